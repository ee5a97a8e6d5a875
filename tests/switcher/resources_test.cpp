// The resources of the built tarnix.exe: both dialog templates field by field, the About
// menu text, the icon, the version block and the absence of a manifest.
#include "kit_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kButtonClass = 0x0080;

// Reads a dialog template from front to back, keeping each item DWORD-aligned.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}

    template <class T>
    T Read()
    {
        T value{};
        if (at_ + sizeof(T) > bytes_.size()) {
            overrun_ = true;
            return value;
        }
        memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    // A text, or an ordinal as "#<number>", as templates store a class, title or menu.
    std::wstring ReadTextOrOrdinal()
    {
        const WORD first = Read<WORD>();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Read<WORD>());
        std::wstring text;
        for (WORD c = first; c != 0 && !overrun_; c = Read<WORD>())
            text += static_cast<wchar_t>(c);
        return text;
    }
    void AlignToDword() { at_ = (at_ + 3) & ~size_t{3}; }
    bool Overrun() const { return overrun_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
    bool overrun_ = false;
};

struct Item {
    DWORD style, exStyle;
    short x, y, cx, cy;
    DWORD id;
    std::wstring className, title;
};

class TarnixResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExW(KIT_TARNIX_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    // The Chinese (PRC) resource of that type and id; empty when there is none.
    std::string Resource(LPCWSTR type, WORD id) const
    {
        HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), kChinesePrc);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module_, found);
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

TEST_F(TarnixResources, SwitchWindowTemplateIsAnInvisibleSizedPopupWithOnePicture)
{
    const std::string bytes = Resource(RT_DIALOG, 102);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in(bytes);

    EXPECT_EQ(in.Read<WORD>(), 1);       // dlgVer
    EXPECT_EQ(in.Read<WORD>(), 0xFFFF);  // extended template
    EXPECT_EQ(in.Read<DWORD>(), 0u);     // helpID
    EXPECT_EQ(in.Read<DWORD>(), static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(in.Read<DWORD>(), static_cast<DWORD>(WS_POPUP | WS_VISIBLE | DS_SETFONT));
    EXPECT_EQ(in.Read<WORD>(), 1);  // items
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 320);
    EXPECT_EQ(in.Read<short>(), 200);
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // menu
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // class
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // title
    EXPECT_EQ(in.Read<WORD>(), 9);           // point size
    EXPECT_EQ(in.Read<WORD>(), 0);           // weight
    EXPECT_EQ(in.Read<BYTE>(), 0);           // italic
    EXPECT_EQ(in.Read<BYTE>(), DEFAULT_CHARSET);
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"宋体");

    in.AlignToDword();
    EXPECT_EQ(in.Read<DWORD>(), 0u);  // helpID
    EXPECT_EQ(in.Read<DWORD>(), 0u);  // exStyle
    EXPECT_EQ(in.Read<DWORD>(), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | SS_BITMAP));
    EXPECT_EQ(in.Read<short>(), 71);
    EXPECT_EQ(in.Read<short>(), 66);
    EXPECT_EQ(in.Read<short>(), 48);
    EXPECT_EQ(in.Read<short>(), 39);
    EXPECT_EQ(in.Read<DWORD>(), 0xFFFFFFFFu);  // id -1
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"#" + std::to_wstring(kStaticClass));
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // no picture named
    EXPECT_EQ(in.Read<WORD>(), 0);           // no creation data
    EXPECT_FALSE(in.Overrun());
}

TEST_F(TarnixResources, AboutBoxTemplateHasIconTextAndOkButton)
{
    const std::string bytes = Resource(RT_DIALOG, 100);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in(bytes);

    EXPECT_EQ(in.Read<DWORD>(), static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(in.Read<DWORD>(), 0u);  // no extended style
    const WORD count = in.Read<WORD>();
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 235);
    EXPECT_EQ(in.Read<short>(), 55);
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // menu
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"");  // class
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"关于 Quelmo");
    EXPECT_EQ(in.Read<WORD>(), 9);
    EXPECT_EQ(in.ReadTextOrOrdinal(), L"宋体");

    std::vector<Item> items;
    for (WORD i = 0; i < count && !in.Overrun(); ++i) {
        in.AlignToDword();
        Item item = {};
        item.style = in.Read<DWORD>();
        item.exStyle = in.Read<DWORD>();
        item.x = in.Read<short>();
        item.y = in.Read<short>();
        item.cx = in.Read<short>();
        item.cy = in.Read<short>();
        item.id = in.Read<WORD>();
        item.className = in.ReadTextOrOrdinal();
        item.title = in.ReadTextOrOrdinal();
        in.Read<WORD>();  // creation data
        items.push_back(item);
    }
    EXPECT_FALSE(in.Overrun());
    ASSERT_EQ(items.size(), 3u);

    const std::wstring staticClass = L"#" + std::to_wstring(kStaticClass);
    const Item expected[] = {
        {WS_CHILD | WS_VISIBLE | SS_ICON, 0, 11, 17, 20, 20, 0xFFFF, staticClass, L"#128"},
        {WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 40, 10, 119, 8, 0xFFFF, staticClass,
         L"Quelmo 1.0 版"},
        {WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 178, 7, 50, 14, IDOK,
         L"#" + std::to_wstring(kButtonClass), L"确定"},
    };
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].style, expected[i].style) << i;
        EXPECT_EQ(items[i].exStyle, expected[i].exStyle) << i;
        EXPECT_EQ(items[i].x, expected[i].x) << i;
        EXPECT_EQ(items[i].y, expected[i].y) << i;
        EXPECT_EQ(items[i].cx, expected[i].cx) << i;
        EXPECT_EQ(items[i].cy, expected[i].cy) << i;
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].className, expected[i].className) << i;
        EXPECT_EQ(items[i].title, expected[i].title) << i;
    }
}

TEST_F(TarnixResources, AboutMenuTextIsString101)
{
    // Strings come in blocks of 16; string 101 is the sixth of block 7.
    const std::string block = Resource(RT_STRING, 101 / 16 + 1);
    ASSERT_FALSE(block.empty());
    size_t at = 0;
    std::wstring text;
    for (int index = 0; index <= 101 % 16 && at + 2 <= block.size(); ++index) {
        WORD length = 0;
        memcpy(&length, block.data() + at, 2);
        at += 2;
        text.assign(reinterpret_cast<const wchar_t*>(block.data() + at),
                    std::min<size_t>(length, (block.size() - at) / 2));
        at += length * 2u;
    }
    EXPECT_EQ(text, L"关于tarnix&A)...");
}

TEST_F(TarnixResources, IconIs128)
{
    EXPECT_FALSE(Resource(RT_GROUP_ICON, 128).empty());
    EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_F(TarnixResources, NoManifestAsksForAnExecutionLevelOrAssembly)
{
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
}

// Lists the keys and texts of the version resource's string table "080404b0".
std::map<std::wstring, std::wstring> VersionStrings(const std::vector<BYTE>& info)
{
    std::map<std::wstring, std::wstring> strings;
    UINT size = 0;
    const wchar_t* keys[] = {L"Comments", L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                             L"LegalCopyright", L"LegalTrademarks", L"OriginalFilename", L"PrivateBuild",
                             L"ProductName", L"ProductVersion", L"SpecialBuild"};
    for (const wchar_t* key : keys) {
        wchar_t* value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
        if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &size) && value)
            strings[key] = value;
    }
    return strings;
}

TEST(TarnixVersion, VersionBlockIsOneZeroZeroOneInChinesePrc)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(KIT_TARNIX_EXE, &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(KIT_TARNIX_EXE, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD* translation = nullptr;
    UINT translationSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &translationSize));
    ASSERT_EQ(translationSize, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    const std::map<std::wstring, std::wstring> expected = {
        {L"FileVersion", L"1, 0, 0, 1"},    {L"InternalName", L"tarnix"},
        {L"OriginalFilename", L"tarnix.exe"}, {L"ProductName", L"tarnix"},
        {L"ProductVersion", L"1, 0, 0, 1"},
    };
    EXPECT_EQ(VersionStrings(info), expected);
}

}  // namespace
