#include "registry_values.h"

#include "file_bytes.h"

#include <stdexcept>
#include <utility>

namespace {

class Key {
public:
    Key(HKEY root, const std::wstring& path, REGSAM access)
    {
        if (RegOpenKeyExW(root, path.c_str(), 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key()
    {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

}  // namespace

bool RegistryKeyExists(HKEY root, const std::wstring& path)
{
    return Key(root, path, KEY_READ).Get() != nullptr;
}

bool ReadRegistryValue(HKEY root, const std::wstring& path, const std::wstring& name, RegistryValue& value)
{
    Key key(root, path, KEY_READ);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (!key.Get() || RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string bytes(size, '\0');
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    value = {name, type, bytes};
    return true;
}

void WriteRegistryValue(HKEY root, const std::wstring& path, const RegistryValue& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a registry key");
    const LONG result = RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                       reinterpret_cast<const BYTE*>(value.bytes.data()),
                                       static_cast<DWORD>(value.bytes.size()));
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot write a registry value");
}

void DeleteRegistryKey(HKEY root, const std::wstring& path)
{
    RegDeleteTreeW(root, path.c_str());
    HKEY link = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &link) == ERROR_SUCCESS) {
        RegDeleteKeyW(link, L"");
        RegCloseKey(link);
    }
}

void MakeDanglingRegistryLink(HKEY root, const std::wstring& path)
{
    DeleteRegistryKey(root, path);
    HKEY link = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_WRITE | KEY_CREATE_LINK, nullptr, &link, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a registry link");
    const std::wstring target = L"\\Registry\\Machine\\Software\\KitNoSuchParent\\Target";
    const LONG result = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                       reinterpret_cast<const BYTE*>(target.data()),
                                       static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot point a registry link");
}

::testing::AssertionResult RegistryValueIs(HKEY root, const std::wstring& path, const std::wstring& name,
                                           DWORD type, const std::string& bytes)
{
    RegistryValue actual;
    if (!ReadRegistryValue(root, path, name, actual))
        return ::testing::AssertionFailure() << Narrow(path) << " has no value " << Narrow(name);
    if (actual.type != type || actual.bytes != bytes)
        return ::testing::AssertionFailure()
               << Narrow(name) << ": type " << actual.type << ", " << actual.bytes.size() << " bytes ["
               << Hex(actual.bytes) << "]; expected type " << type << ", " << bytes.size() << " bytes ["
               << Hex(bytes) << "]";
    return ::testing::AssertionSuccess();
}

RegistryKeySnapshot::RegistryKeySnapshot(HKEY root, std::wstring path) : root_(root), path_(std::move(path))
{
    Key key(root_, path_, KEY_READ);
    existed_ = key.Get() != nullptr;
    for (DWORD index = 0; existed_; ++index) {
        wchar_t name[16384];
        DWORD nameChars = 16384;
        if (RegEnumValueW(key.Get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        RegistryValue value;
        if (ReadRegistryValue(root_, path_, name, value))
            values_.push_back(value);
    }
}

RegistryKeySnapshot::~RegistryKeySnapshot()
{
    DeleteRegistryKey(root_, path_);
    if (!existed_)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    for (const RegistryValue& value : values_)
        RegSetValueExW(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                       static_cast<DWORD>(value.bytes.size()));
    RegCloseKey(key);
}
