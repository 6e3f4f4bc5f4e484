// qor_unicows.dll: the three resource-update calls for systems that lack
// them (the Windows 9x family), on the bounds-checked PE layer. The image is
// read whole at the start, edited in memory and written back at the end.
#include <windows.h>

#include <memory>

#include "pe/Image.h"
#include "pe/Resources.h"

namespace {

struct Update {
    std::wstring FileName;
    pe::Bytes File;
    pe::Image Image;
    pe::ResourceTree Tree;
};

// An integer id, "#123" as the system reads it, or a name.
pe::ResourceId IdOf(LPCWSTR value) {
    if (IS_INTRESOURCE(value)) return pe::ResourceId(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value)));
    if (value[0] == L'#') {
        unsigned long n = 0;
        const wchar_t* p = value + 1;
        while (*p >= L'0' && *p <= L'9' && n <= 0xFFFF) n = n * 10 + static_cast<unsigned long>(*p++ - L'0');
        if (*p == 0 && p != value + 1 && n <= 0xFFFF) return pe::ResourceId(static_cast<uint16_t>(n));
    }
    return pe::ResourceId(rtl::WideString(reinterpret_cast<const char16_t*>(value)));
}

bool ReadWhole(const std::wstring& fileName, pe::Bytes& bytes) {
    HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 0x7FFFFFFF;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
        if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
    } else if (GetLastError() == ERROR_SUCCESS) {
        SetLastError(ERROR_FILE_TOO_LARGE);
    }
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

bool WriteWhole(const std::wstring& fileName, const pe::Bytes& bytes) {
    HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

} // namespace

// windows.h declares these as imports; here they are defined and exported.
#pragma GCC diagnostic ignored "-Wattributes"

extern "C" {

__declspec(dllexport) HANDLE WINAPI BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExisting) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto update = std::make_unique<Update>();
        update->FileName = fileName;
        if (!ReadWhole(update->FileName, update->File)) return nullptr;
        update->Image = pe::ReadImage(pe::ByteView(update->File));
        if (!deleteExisting) update->Tree = pe::ReadResources(pe::ByteView(update->File), update->Image);
        return update.release();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
    }
    return nullptr;
}

__declspec(dllexport) BOOL WINAPI UpdateResourceW(HANDLE handle, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size) {
    auto* update = static_cast<Update*>(handle);
    if (!update || !type || !name || (!data && size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        if (!data) {
            update->Tree.Remove(IdOf(type), IdOf(name), language);
        } else {
            auto* bytes = static_cast<const uint8_t*>(data);
            update->Tree.Set(IdOf(type), IdOf(name), language, pe::Bytes(bytes, bytes + size));
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

__declspec(dllexport) BOOL WINAPI EndUpdateResourceW(HANDLE handle, BOOL discard) {
    std::unique_ptr<Update> update(static_cast<Update*>(handle));
    if (!update) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (discard) return TRUE;
    try {
        return WriteWhole(update->FileName, pe::RebuildResources(pe::ByteView(update->File), update->Image, update->Tree));
    } catch (...) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
}

} // extern "C"
