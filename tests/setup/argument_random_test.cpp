// Random argument texts from a fixed seed through the switch matching: a mode exactly when the
// text is one of the four switches, and nothing read past the text's terminator.
#include "setup_entry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include <random>
#include <string>

namespace {

constexpr unsigned kSeed = 29;
constexpr int kRandomTexts = 5000;

// The independent oracle: the four switches, nothing else.
InstallMode Oracle(const std::wstring& text)
{
    if (text == L"-i")
        return InstallMode::Install;
    if (text == L"-u")
        return InstallMode::Uninstall;
    if (text == L"-c")
        return InstallMode::Check;
    if (text == L"-p")
        return InstallMode::PreInstall;
    return InstallMode::None;
}

// Characters that make near misses: the switch letters in both cases, signs that look like a
// minus, blanks, control characters, quotes, non-ASCII and lone surrogates.
const wchar_t kNearMisses[] = L"-iucpIUCP/ \t\"'\x01\x1f\x7f\x00A0\x2212\x2013\xFF0D\x00E7\xD800\xDC00\xFEFF";

std::wstring RandomText(std::mt19937& random)
{
    static const size_t kLengths[] = {0, 1, 2, 3, 4, 259, 260, 261, 600};
    const size_t length = random() % 8 ? random() % 5 : kLengths[random() % std::size(kLengths)];
    std::wstring text;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = random() % 4 ? kNearMisses[random() % (std::size(kNearMisses) - 1)]
                                 : static_cast<wchar_t>(1 + random() % 0xFFFF);
        text += c;
    }
    // Half of the short texts start as a real switch.
    if (random() % 2 && !text.empty())
        text.replace(0, std::min<size_t>(2, text.size()), std::wstring(L"-") + L"iucp"[random() % 4]);
    return text;
}

TEST(ArgumentRandom, ASwitchMatchesExactlyWhenTheTextIsOneOfTheFour)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    int matched = 0;
    for (int i = 0; i < kRandomTexts; ++i) {
        const std::wstring text = RandomText(random);
        const InstallMode expected = Oracle(text);
        ASSERT_EQ(MatchInstallMode(text.c_str()), expected) << "random text " << i;
        matched += expected != InstallMode::None;
    }
    EXPECT_GT(matched, kRandomTexts / 50);
}

struct PagesRelease {
    void operator()(void* pages) const { VirtualFree(pages, 0, MEM_RELEASE); }
};

// The text ends at the end of a readable page, with no access behind it: the matching must stop
// at the terminator.
TEST(ArgumentRandom, MatchingReadsNothingBehindTheTerminator)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const std::unique_ptr<void, PagesRelease> pages(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    auto* base = static_cast<char*>(pages.get());
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));

    for (const wchar_t* text : {L"", L"-", L"c", L"-c", L"-x"}) {
        const size_t chars = wcslen(text) + 1;
        auto* placed = reinterpret_cast<wchar_t*>(base + page) - chars;
        wmemcpy(placed, text, chars);
        EXPECT_EQ(MatchInstallMode(placed), Oracle(text)) << "[" << text << "]";
    }
}

}  // namespace
