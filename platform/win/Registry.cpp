// Registry reads and the few writes that tests and stand-ins need.
#include "Registry.h"

#include <optional>

namespace win {

namespace {
WideString Relative(WideStringView key) {
    WideString k(key);
    if (!k.empty() && k[0] == u'\\') k.erase(0, 1);
    return k;
}

[[noreturn]] void RegistryError(const char16_t* format, WideStringView name) {
    throw rtl::ERegistryException(format, {WideString(name)});
}

LONG OpenOrCreate(HKEY root, const WideString& key, REGSAM access, bool create, HKEY& out) {
    if (IsWin9x()) {
        std::string narrow = rtl::WideToAnsi(key);
        if (create) {
            DWORD disposition = 0;
            return RegCreateKeyExA(root, narrow.c_str(), 0, nullptr, 0, access, nullptr, &out, &disposition);
        }
        return RegOpenKeyExA(root, narrow.c_str(), 0, access, &out);
    }
    if (create) {
        DWORD disposition = 0;
        return RegCreateKeyExW(root, WStr(key), 0, nullptr, 0, access, nullptr, &out, &disposition);
    }
    return RegOpenKeyExW(root, WStr(key), 0, access, &out);
}
// The name of the Index-th subkey, or nothing past the last.
std::optional<WideString> EnumKeyName(HKEY key, DWORD index) {
    DWORD len = 256;
    if (IsWin9x()) {
        char buf[256];
        if (RegEnumKeyExA(key, index, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return std::nullopt;
        return rtl::AnsiToWide(std::string_view(buf, len));
    }
    wchar_t buf[256];
    if (RegEnumKeyExW(key, index, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return std::nullopt;
    return FromW(buf, len);
}
} // namespace

bool TQorRegistry::OpenKey(WideStringView key, bool canCreate) {
    HKEY k = nullptr;
    if (OpenOrCreate(RootKey, Relative(key), access_, canCreate, k) != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = k;
    return true;
}

bool TQorRegistry::OpenKeyReadOnly(WideStringView key) {
    REGSAM saved = access_;
    access_ = KEY_READ;
    bool ok = OpenKey(key, false);
    access_ = saved;
    return ok;
}

void TQorRegistry::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
}

bool TQorRegistry::KeyExists(WideStringView key) {
    HKEY k = nullptr;
    if (OpenOrCreate(RootKey, Relative(key), KEY_READ, false, k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool TQorRegistry::QueryValue(WideStringView name, DWORD& type, std::vector<uint8_t>& data) {
    if (!current_) return false;
    WideString n(name);
    if (IsWin9x()) {
        std::string narrowName = rtl::WideToAnsi(n);
        DWORD size = 0;
        if (RegQueryValueExA(current_, narrowName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        data.assign(size, 0);
        if (RegQueryValueExA(current_, narrowName.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            RegistryError(u"Failed to get data for '%s'", name);
        data.resize(size);
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // Hand back wide bytes so callers see one form.
            std::string text(reinterpret_cast<const char*>(data.data()), data.size());
            while (!text.empty() && text.back() == '\0') text.pop_back();
            WideString wide = rtl::AnsiToWide(text);
            data.assign(reinterpret_cast<const uint8_t*>(wide.data()), reinterpret_cast<const uint8_t*>(wide.data() + wide.size()));
        }
        return true;
    }
    DWORD size = 0;
    if (RegQueryValueExW(current_, WStr(n), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.assign(size, 0);
    if (RegQueryValueExW(current_, WStr(n), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        RegistryError(u"Failed to get data for '%s'", name);
    data.resize(size);
    return true;
}

bool TQorRegistry::ValueExists(WideStringView name) {
    DWORD type = 0;
    if (!current_) return false;
    WideString n(name);
    if (IsWin9x()) return RegQueryValueExA(current_, rtl::WideToAnsi(n).c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    return RegQueryValueExW(current_, WStr(n), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
}

WideString TQorRegistry::ReadString(WideStringView name) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data)) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) RegistryError(u"Invalid data type for '%s'", name);
    WideString text(data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
    size_t nul = text.find(u'\0');
    if (nul != WideString::npos) text.resize(nul);
    return text;
}

int32_t TQorRegistry::ReadInteger(WideStringView name) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data) || type != REG_DWORD || data.size() < 4) RegistryError(u"Invalid data type for '%s'", name);
    int32_t v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

std::vector<WideString> TQorRegistry::GetKeyNames() {
    std::vector<WideString> names;
    if (!current_) return names;
    for (DWORD i = 0;; ++i) {
        std::optional<WideString> name = EnumKeyName(current_, i);
        if (!name) break;
        names.push_back(*name);
    }
    return names;
}

std::vector<WideString> TQorRegistry::GetValueNames() {
    std::vector<WideString> names;
    if (!current_) return names;
    for (DWORD i = 0;; ++i) {
        DWORD len = 16384;
        if (IsWin9x()) {
            std::vector<char> buf(len);
            if (RegEnumValueA(current_, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.push_back(rtl::AnsiToWide(std::string_view(buf.data(), len)));
            continue;
        }
        std::vector<wchar_t> buf(len);
        if (RegEnumValueW(current_, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(FromW(buf.data(), len));
    }
    return names;
}

void TQorRegistry::WriteString(WideStringView name, WideStringView value) {
    WideString n(name), v(value);
    LONG result = ERROR_INVALID_HANDLE;
    if (current_ && IsWin9x()) {
        std::string narrow = rtl::WideToAnsi(v);
        result = RegSetValueExA(current_, rtl::WideToAnsi(n).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(narrow.c_str()),
                                static_cast<DWORD>(narrow.size() + 1));
    } else if (current_) {
        result = RegSetValueExW(current_, WStr(n), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                static_cast<DWORD>((v.size() + 1) * 2));
    }
    if (result != ERROR_SUCCESS) RegistryError(u"Failed to set data for '%s'", name);
}

void TQorRegistry::WriteInteger(WideStringView name, int32_t value) {
    WideString n(name);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    LONG result = ERROR_INVALID_HANDLE;
    if (current_)
        result = IsWin9x() ? RegSetValueExA(current_, rtl::WideToAnsi(n).c_str(), 0, REG_DWORD, bytes, 4)
                           : RegSetValueExW(current_, WStr(n), 0, REG_DWORD, bytes, 4);
    if (result != ERROR_SUCCESS) RegistryError(u"Failed to set data for '%s'", name);
}

bool TQorRegistry::DeleteValue(WideStringView name) {
    WideString n(name);
    if (!current_) return false;
    if (IsWin9x()) return RegDeleteValueA(current_, rtl::WideToAnsi(n).c_str()) == ERROR_SUCCESS;
    return RegDeleteValueW(current_, WStr(n)) == ERROR_SUCCESS;
}

bool TQorRegistry::DeleteKey(WideStringView key) {
    WideString k = Relative(key);
    HKEY h = nullptr;
    if (OpenOrCreate(RootKey, k, KEY_ALL_ACCESS, false, h) != ERROR_SUCCESS) return false;
    for (;;) {
        std::optional<WideString> sub = EnumKeyName(h, 0);
        if (!sub || !DeleteKey(k + u"\\" + *sub)) break;
    }
    RegCloseKey(h);
    if (IsWin9x()) return RegDeleteKeyA(RootKey, rtl::WideToAnsi(k).c_str()) == ERROR_SUCCESS;
    return RegDeleteKeyW(RootKey, WStr(k)) == ERROR_SUCCESS;
}

} // namespace win
