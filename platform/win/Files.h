// Files, folders and streams over them; resources as read-only streams.
#pragma once
#include "WinApi.h"
#include "rtl/Classes.h"

namespace win {

// True when Name is an existing file (a folder does not count).
bool FileExists(const WideString& name);
bool DirectoryExists(const WideString& name);
DWORD GetFileAttributesAuto(const WideString& name);

// File open modes of the stream (a create mode, or an open mode with a share mode).
enum : uint32_t {
    fmCreate = 0xFF00,
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
};

// A file as a stream. fmCreate creates or replaces the file for reading and
// writing with no sharing; a failure raises EFCreateError "Cannot create file
// %s". Opening raises EFOpenError "Cannot open file %s".
class TQorFileStream : public rtl::TStream {
public:
    TQorFileStream(const WideString& fileName, uint32_t mode);
    ~TQorFileStream() override;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
    HANDLE Handle() const { return handle_; }
    const WideString& FileName() const { return fileName_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    WideString fileName_;
};

// A resource of a module as a read-only stream. A missing resource raises
// EResNotFound "Resource %s not found".
class TQorResourceStream : public rtl::TReadOnlyMemoryStream {
public:
    TQorResourceStream(HINSTANCE instance, const WideString& resName, const wchar_t* resType);
    TQorResourceStream(HINSTANCE instance, WORD resId, const wchar_t* resType);
    ~TQorResourceStream() override;

private:
    void Locate(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const WideString& shownName);
    HGLOBAL global_ = nullptr;
};

} // namespace win
