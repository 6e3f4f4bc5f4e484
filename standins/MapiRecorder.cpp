// A recording MAPI32.DLL for the tests: MAPISendMail writes everything it was
// handed (the session, parent window, flags, and every field of the message,
// recipient, originator and attachment records, with the attachment file's
// content) to the file named by MARROWIND_MAPI_RECORD, and returns the code
// in MARROWIND_MAPI_RESULT (0 when unset). With MARROWIND_MAPI_FAULT set it
// records, then writes through a null pointer, as a mail client that crashes
// inside the call would. It never sends anything.
//
// One "name=value" line per field; a text field is nil or a quoted string in
// which backslash, quote, CR and LF are escaped as \\ \" \r \n.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
    char buffer[1024];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string Quoted(const char* text) {
    if (!text) return "nil";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += *p;
        }
    }
    return out + "\"";
}

std::string Number(unsigned long long value) { return std::to_string(value); }

std::string Pointer(const void* p) { return p ? "set" : "nil"; }

void Recip(std::string& out, const std::string& prefix, const MapiRecipDesc* r) {
    out += prefix + "=" + Pointer(r) + "\n";
    if (!r) return;
    out += prefix + ".ulReserved=" + Number(r->ulReserved) + "\n";
    out += prefix + ".ulRecipClass=" + Number(r->ulRecipClass) + "\n";
    out += prefix + ".lpszName=" + Quoted(r->lpszName) + "\n";
    out += prefix + ".lpszAddress=" + Quoted(r->lpszAddress) + "\n";
    out += prefix + ".ulEIDSize=" + Number(r->ulEIDSize) + "\n";
    out += prefix + ".lpEntryID=" + Pointer(r->lpEntryID) + "\n";
}

std::string FileContent(const char* path) {
    std::string content;
    if (!path) return content;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return content;
    char buffer[4096];
    DWORD n;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n) content.append(buffer, n);
    CloseHandle(file);
    return content;
}

} // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                                           FLAGS flags, ULONG reserved) {
    std::string out;
    out += "session=" + Number(session) + "\n";
    out += "uiParam=" + Number(uiParam) + "\n";
    out += "flags=" + Number(flags) + "\n";
    out += "reserved=" + Number(reserved) + "\n";
    out += "message=" + Pointer(message) + "\n";
    if (message) {
        out += "message.ulReserved=" + Number(message->ulReserved) + "\n";
        out += "message.lpszSubject=" + Quoted(message->lpszSubject) + "\n";
        out += "message.lpszNoteText=" + Quoted(message->lpszNoteText) + "\n";
        out += "message.lpszMessageType=" + Quoted(message->lpszMessageType) + "\n";
        out += "message.lpszDateReceived=" + Quoted(message->lpszDateReceived) + "\n";
        out += "message.lpszConversationID=" + Quoted(message->lpszConversationID) + "\n";
        out += "message.flFlags=" + Number(message->flFlags) + "\n";
        Recip(out, "originator", message->lpOriginator);
        out += "message.nRecipCount=" + Number(message->nRecipCount) + "\n";
        for (ULONG i = 0; message->lpRecips && i < message->nRecipCount; ++i)
            Recip(out, "recip" + Number(i), &message->lpRecips[i]);
        out += "message.nFileCount=" + Number(message->nFileCount) + "\n";
        for (ULONG i = 0; message->lpFiles && i < message->nFileCount; ++i) {
            const MapiFileDesc& f = message->lpFiles[i];
            const std::string p = "file" + Number(i);
            out += p + ".ulReserved=" + Number(f.ulReserved) + "\n";
            out += p + ".flFlags=" + Number(f.flFlags) + "\n";
            out += p + ".nPosition=" + Number(f.nPosition) + "\n";
            out += p + ".lpszPathName=" + Quoted(f.lpszPathName) + "\n";
            out += p + ".lpszFileName=" + Quoted(f.lpszFileName) + "\n";
            out += p + ".lpFileType=" + Pointer(f.lpFileType) + "\n";
            out += p + ".content=" + Quoted(FileContent(f.lpszPathName).c_str()) + "\n";
        }
    }
    const std::string record = Env("MARROWIND_MAPI_RECORD");
    if (!record.empty()) {
        if (FILE* file = std::fopen(record.c_str(), "wb")) {
            std::fwrite(out.data(), 1, out.size(), file);
            std::fclose(file);
        }
    }
    if (!Env("MARROWIND_MAPI_FAULT").empty()) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    const std::string result = Env("MARROWIND_MAPI_RESULT");
    return result.empty() ? SUCCESS_SUCCESS : static_cast<ULONG>(std::strtoul(result.c_str(), nullptr, 10));
}
