// qor_unicows.dll: the three resource-update calls for systems that lack
// them (the Windows 9x family), on the bounds-checked PE layer. The image is
// read whole at the start, edited in memory and written back at the end:
// beside the module first, then put in its place, so a failed write never
// costs the module. It calls only what the 9x family has: narrow file calls,
// GetFileSize, MoveFileA.
#include <windows.h>

#include <memory>

#include "pe/Image.h"
#include "pe/Resources.h"

namespace {

struct Update {
    std::string FileName;   // in the system's ANSI code page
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

// The file name in the ANSI code page, as the narrow calls take it; false
// when a character has no narrow form (the 9x family could not open it).
bool NarrowFileName(LPCWSTR wide, std::string& narrow) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    narrow.assign(static_cast<size_t>(n), '\0');
    BOOL lossy = FALSE;
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow.data(), n, nullptr, &lossy)) return false;
    narrow.resize(static_cast<size_t>(n - 1));
    if (lossy) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// Keeps the first error across the clean-up calls that follow it.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool ReadWhole(const std::string& fileName, pe::Bytes& bytes) {
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(file, &high);
    DWORD error = GetLastError();
    bool ok = !(low == INVALID_FILE_SIZE && error != NO_ERROR);
    if (ok && (high != 0 || low > 0x7FFFFFFF)) {
        ok = false;
        error = ERROR_FILE_TOO_LARGE;
    }
    if (ok) {
        bytes.resize(low);
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), low, &got, nullptr) && got == low);
        error = ok ? NO_ERROR : GetLastError() != NO_ERROR ? GetLastError() : ERROR_READ_FAULT;
    }
    CloseHandle(file);
    return ok || Fail(error);
}

// Writes Bytes to a new file beside FileName, then puts it in FileName's
// place: the old module goes aside, the new one takes its name, and the old
// one is deleted only then. Any failure, that delete's too, leaves FileName
// as it was.
bool WriteWhole(const std::string& fileName, const pe::Bytes& bytes) {
    size_t slash = fileName.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
    char temp[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder.c_str(), "qru", 0, temp)) return false;
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DeleteFileA(temp);
        return Fail(error);
    }
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size() &&
              FlushFileBuffers(file);
    DWORD error = ok ? NO_ERROR : GetLastError() != NO_ERROR ? GetLastError() : ERROR_WRITE_FAULT;
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(temp);
        return Fail(error);
    }
    char aside[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder.c_str(), "qro", 0, aside)) {
        error = GetLastError();
        DeleteFileA(temp);
        return Fail(error);
    }
    DeleteFileA(aside);   // made by GetTempFileName; the move needs the name free
    if (!MoveFileA(fileName.c_str(), aside)) {
        error = GetLastError();
        DeleteFileA(temp);
        return Fail(error);
    }
    if (!MoveFileA(temp, fileName.c_str())) {
        error = GetLastError();
        MoveFileA(aside, fileName.c_str());
        DeleteFileA(temp);
        return Fail(error);
    }
    SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(aside)) {
        // Not a success with the old module left under a temporary name: the
        // old module goes back to its place and the new file is removed.
        error = GetLastError();
        if (MoveFileA(fileName.c_str(), temp)) MoveFileA(aside, fileName.c_str());
        DeleteFileA(temp);
        return Fail(error);
    }
    return true;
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
        if (!NarrowFileName(fileName, update->FileName)) return nullptr;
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
