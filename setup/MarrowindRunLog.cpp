// The record of one run (see MarrowindRunLog.h).
#include "MarrowindRunLog.h"

#include <windows.h>

#include <string>

#include "QorLX/QorLXVerUtils.h"
#include "rtl/Format.h"
#include "win/SysCalls.h"

namespace MarrowindRunLog {

namespace {

WideString g_fileName;
WideString g_failure;

constexpr size_t kStampWidth = 21;   // "YYYY-MM-DD hh:mm:ss  "

WideString Stamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return rtl::Format(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d  ", {int(t.wYear), int(t.wMonth), int(t.wDay), int(t.wHour), int(t.wMinute), int(t.wSecond)});
}

// Every line break as CR LF, and one after the last line.
WideString AsLines(WideStringView text, const WideString& firstPrefix, const WideString& nextPrefix) {
    WideString out = firstPrefix;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            out += c;
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        out += u"\r\n";
        // An empty line stays empty.
        if (i + 1 < text.size() && text[i + 1] != u'\r' && text[i + 1] != u'\n') out += nextPrefix;
    }
    if (!rtl::EndsWith(out, u"\r\n")) out += u"\r\n";
    return out;
}

// Appends Text to the file, with the byte-order mark first when the file is
// empty. On the NT family each write lands at the end even when another
// process appends to the same file; the 9x family knows no append access and
// seeks to the end instead.
void Append(const WideString& text) {
    if (g_fileName.empty() || !g_failure.empty()) return;
    const bool win9x = win::IsWin9x();
    HANDLE file = win::CreateFileAuto(g_fileName, win9x ? GENERIC_WRITE : FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    DWORD error = 0;
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        std::string bytes;
        DWORD high = 0;
        DWORD size = GetFileSize(file, &high);
        if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) error = GetLastError();
        else if (size == 0 && high == 0) bytes = "\xEF\xBB\xBF";
        bytes += rtl::ToUtf8(text);
        if (!error && win9x && SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            error = GetLastError();
        DWORD written = 0;
        if (!error && !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) error = GetLastError();
        else if (!error && written != bytes.size()) error = ERROR_WRITE_FAULT;
        CloseHandle(file);
    }
    if (error)
        g_failure = rtl::Format(u"The log file %s could not be written: %s (code %d)",
                                {g_fileName, rtl::Trim(rtl::SysErrorMessage(error)), static_cast<int64_t>(error)});
}

} // namespace

void Open(const WideString& fileName) {
    Close();
    g_fileName = win::GetFullPathNameAuto(fileName).value_or(fileName);
}

void Close() {
    g_fileName.clear();
    g_failure.clear();
}

bool Active() { return !g_fileName.empty() && g_failure.empty(); }
WideString FileName() { return g_fileName; }

// Nothing that goes wrong in writing the log may reach the run.
void Add(WideStringView text) {
    try {
        if (Active()) Append(AsLines(text, Stamp(), WideString(kStampWidth, u' ')));
    } catch (...) {
    }
}

void AddBlock(WideStringView text) {
    try {
        if (Active()) Append(AsLines(text, WideString(), WideString()));
    } catch (...) {
    }
}

void FileWritten(const WideString& fileName) {
    if (!Active()) return;
    WideString version = u"(none)";
    try {
        if (int64_t v = QorLXVerUtils::ReadFileVersion(fileName)) version = QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, v);
    } catch (...) {
        version = u"(unreadable)";
    }
    Add(u"Written " + fileName + u", version " + version);
}

WideString WriteFailure() { return g_failure; }

} // namespace MarrowindRunLog
