// Files, folders, file streams and resource streams.
#include "Files.h"

#include "SysCalls.h"

namespace win {

DWORD GetFileAttributesAuto(const WideString& name) {
    if (IsWin9x()) return GetFileAttributesA(rtl::WideToAnsi(name).c_str());
    return GetFileAttributesW(WStr(name));
}

bool FileExists(const WideString& name) {
    DWORD a = GetFileAttributesAuto(name);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const WideString& name) {
    DWORD a = GetFileAttributesAuto(name);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}


TQorFileStream::TQorFileStream(const WideString& fileName, uint32_t mode) : fileName_(fileName) {
    if (mode == fmCreate) {
        handle_ = CreateFileAuto(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (handle_ == INVALID_HANDLE_VALUE) throw rtl::EFCreateError(u"Cannot create file %s", {fileName});
        return;
    }
    static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    switch (mode & 0xF0) {
        case fmShareExclusive: share = 0; break;
        case fmShareDenyWrite: share = FILE_SHARE_READ; break;
        default: break;
    }
    handle_ = CreateFileAuto(fileName, access[(mode & 3) < 3 ? (mode & 3) : 0], share, OPEN_EXISTING);
    if (handle_ == INVALID_HANDLE_VALUE) throw rtl::EFOpenError(u"Cannot open file %s", {fileName});
}

TQorFileStream::~TQorFileStream() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

size_t TQorFileStream::Read(void* buffer, size_t count) {
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
    return done;
}

size_t TQorFileStream::Write(const void* buffer, size_t count) {
    DWORD done = 0;
    if (!WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
    return done;
}

int64_t TQorFileStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
    // SetFilePointer with the high half: SetFilePointerEx is not on the 9x family.
    DWORD method = origin == rtl::TSeekOrigin::soBeginning ? FILE_BEGIN : origin == rtl::TSeekOrigin::soCurrent ? FILE_CURRENT : FILE_END;
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    return (static_cast<int64_t>(high) << 32) | low;
}

void TQorResourceStream::Locate(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const WideString& shownName) {
    HRSRC info = FindResourceW(instance, name, type);
    if (!info) throw rtl::EResNotFound(u"Resource %s not found", {shownName});
    global_ = LoadResource(instance, info);
    const void* data = global_ ? LockResource(global_) : nullptr;
    if (!data) throw rtl::EResNotFound(u"Resource %s not found", {shownName});
    Reset(data, SizeofResource(instance, info));
}

TQorResourceStream::TQorResourceStream(HINSTANCE instance, const WideString& resName, const wchar_t* resType) {
    Locate(instance, WStr(resName), resType, resName);
}

TQorResourceStream::TQorResourceStream(HINSTANCE instance, WORD resId, const wchar_t* resType) {
    Locate(instance, MAKEINTRESOURCEW(resId), resType, rtl::IntToStr(resId));
}

TQorResourceStream::~TQorResourceStream() {
    // Win32 resources need no unlocking; FreeResource is a no-op kept for symmetry.
    if (global_) FreeResource(global_);
}

} // namespace win
