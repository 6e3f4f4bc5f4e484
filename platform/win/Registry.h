// The registry object the framework reads component registrations and
// settings through. Wide calls on the NT family, narrow ones on Windows 9x.
#pragma once
#include <cstring>
#include <vector>

#include "WinApi.h"

namespace win {

class TQorRegistry {
public:
    explicit TQorRegistry(REGSAM access = KEY_ALL_ACCESS) : access_(access) {}
    ~TQorRegistry() { CloseKey(); }
    TQorRegistry(const TQorRegistry&) = delete;
    TQorRegistry& operator=(const TQorRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;
    REGSAM Access() const { return access_; }
    void SetAccess(REGSAM access) { access_ = access; }

    // Opens Key below RootKey (a leading backslash is ignored); with CanCreate
    // a missing key is created. False when it cannot be opened.
    bool OpenKey(WideStringView key, bool canCreate);
    bool OpenKeyReadOnly(WideStringView key);
    void CloseKey();
    bool KeyExists(WideStringView key);
    HKEY CurrentKey() const { return current_; }

    bool ValueExists(WideStringView name);
    // REG_SZ or REG_EXPAND_SZ taken as stored (no expansion). A missing value
    // gives empty text; another type raises ERegistryException "Invalid data
    // type for '%s'"; a failed fetch "Failed to get data for '%s'".
    WideString ReadString(WideStringView name);
    // REG_DWORD; other types raise "Invalid data type for '%s'".
    int32_t ReadInteger(WideStringView name);
    std::vector<WideString> GetKeyNames();
    std::vector<WideString> GetValueNames();

    void WriteString(WideStringView name, WideStringView value);
    void WriteInteger(WideStringView name, int32_t value);
    bool DeleteValue(WideStringView name);
    // Deletes Key and everything below it.
    bool DeleteKey(WideStringView key);

private:
    bool QueryValue(WideStringView name, DWORD& type, std::vector<uint8_t>& data);
    REGSAM access_;
    HKEY current_ = nullptr;
};

} // namespace win
