// Simple MAPI: the three records of a message and the call that sends it.
#include "QorLX/QorLXMapiUtils.h"

#include <windows.h>
#include <mapi.h>

#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win/Shell.h"
#include "win/StackTrace.h"
#include "win/WinApi.h"

namespace QorLXMapiUtils {

using rtl::WideString;

namespace {

// Text fields of the records point into these strings; nil when empty.
LPSTR TextOrNil(const std::string& text) { return text.empty() ? nullptr : const_cast<LPSTR>(text.c_str()); }

HMODULE LoadMapiLibrary() {
    if (win::IsWin9x()) return LoadLibraryA("MAPI32.DLL");
    return LoadLibraryW(L"MAPI32.DLL");
}

} // namespace

WideString MapiErrorText(uint32_t code) {
    static const struct {
        uint32_t code;
        const char16_t* text;
    } kTexts[] = {
        {MAPI_USER_ABORT, u"The user canceled one of the dialog boxes. No message was sent."},
        {MAPI_E_FAILURE, u"One or more unspecified errors occurred. No message was sent."},
        {MAPI_E_LOGIN_FAILURE, u"There was no default logon, and the user failed to log on successfully when the "
                               u"logon dialog box was displayed. No message was sent."},
        {MAPI_E_INSUFFICIENT_MEMORY, u"There was insufficient memory to proceed. No message was sent."},
        {MAPI_E_TOO_MANY_FILES, u"There were too many file attachments. No message was sent."},
        {MAPI_E_TOO_MANY_RECIPIENTS, u"There were too many recipients. No message was sent."},
        {MAPI_E_ATTACHMENT_NOT_FOUND, u"The specified attachment was not found. No message was sent."},
        {MAPI_E_ATTACHMENT_OPEN_FAILURE, u"The specified attachment could not be opened. No message was sent."},
        {MAPI_E_UNKNOWN_RECIPIENT, u"A recipient did not appear in the address list. No message was sent."},
        {MAPI_E_BAD_RECIPTYPE, u"The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent."},
        {MAPI_E_TEXT_TOO_LARGE, u"The text in the message was too large. No message was sent."},
        {MAPI_E_AMBIGUOUS_RECIPIENT, u"A recipient matched more than one of the recipient descriptor structures and "
                                     u"MAPI_DIALOG was not set. No message was sent."},
        {MAPI_E_INVALID_RECIPS, u"One or more recipients were invalid or did not resolve to any address."},
    };
    for (const auto& entry : kTexts)
        if (entry.code == code) return entry.text;
    return rtl::Format(u"MAPISendMail resulted in an error (%d).", {static_cast<int64_t>(code)});
}

void SendMapiMail(const std::string& subject, const std::string& body, const std::string& attachmentPath,
                  const std::string& fromName, const std::string& fromAddress, const std::string& toName,
                  const std::string& toAddress, bool sendSilently) {
    std::vector<std::string> attachments;
    if (!attachmentPath.empty()) attachments.push_back(attachmentPath);
    SendMapiMail(subject, body, attachments, fromName, fromAddress, toName, toAddress, sendSilently);
}

void SendMapiMail(const std::string& subject, const std::string& body, const std::vector<std::string>& attachmentPaths,
                  const std::string& fromName, const std::string& fromAddress, const std::string& toName,
                  const std::string& toAddress, bool sendSilently) {
    // The texts the records point at live until the call has returned.
    const std::string fromShown = fromName.empty() ? fromAddress : fromName;
    const std::string fromSmtp = "SMTP:" + fromAddress;
    const std::string toShown = toName.empty() ? toAddress : toName;
    const std::string toSmtp = "SMTP:" + toAddress;

    MapiRecipDesc originator{};
    originator.ulRecipClass = MAPI_ORIG;
    originator.lpszName = TextOrNil(fromShown);
    originator.lpszAddress = TextOrNil(fromSmtp);

    MapiRecipDesc recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = TextOrNil(toShown);
    recipient.lpszAddress = TextOrNil(toSmtp);

    std::vector<MapiFileDesc> attachments;
    for (const std::string& path : attachmentPaths) {
        if (path.empty()) continue;
        MapiFileDesc& attachment = attachments.emplace_back();
        attachment.nPosition = 0xFFFFFFFFu;   // not placed inside the body text
        attachment.lpszPathName = TextOrNil(path);
    }

    MapiMessage message{};
    message.lpszSubject = TextOrNil(subject);
    message.lpszNoteText = TextOrNil(body);
    if (!fromAddress.empty()) message.lpOriginator = &originator;
    if (!toAddress.empty()) {
        message.nRecipCount = 1;
        message.lpRecips = &recipient;
    }
    if (!attachments.empty()) {
        message.nFileCount = static_cast<ULONG>(attachments.size());
        message.lpFiles = attachments.data();
    }

    win::ModuleHandle library(LoadMapiLibrary());
    if (!library) throw rtl::Exception(u"Mapi32.dll is not available at this time.");
    auto* send = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(library.get(), "MAPISendMail")));
    if (!send) throw rtl::Exception(u"MAPISendMail is not available at this time (in Mapi32.dll).");
    FLAGS flags = MAPI_LOGON_UI;
    if (!sendSilently) flags |= MAPI_DIALOG;
    // The mail client's code runs in our process: a fault inside it comes
    // back as an exception, and the program (with its open error dialog) goes on.
    ULONG result = 0;
    const ULONG_PTR parent = reinterpret_cast<ULONG_PTR>(win::ApplicationWindow());
    win::CallGuarded([&] { result = send(0, parent, &message, flags, 0); });
    if (result == SUCCESS_SUCCESS) return;
    if (result == MAPI_USER_ABORT) throw rtl::EAbort(u"");
    throw rtl::Exception(rtl::AnsiToWide(rtl::WideToAnsi(MapiErrorText(result))));
}

void Initialize() {}
void Finalize() {}

} // namespace QorLXMapiUtils
