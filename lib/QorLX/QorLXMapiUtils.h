// Unit QorLXMapiUtils: a message handed to the user's mail client through
// Simple MAPI (MAPISendMail of MAPI32.DLL, loaded when a mail is sent).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/WideString.h"

namespace QorLXMapiUtils {

// Composes the message and hands it to the mail client; all text is ANSI.
// An empty Subject, Body or AttachmentPath is left out; an empty FromAddress
// or ToAddress leaves out the originator or the recipient (the names default
// to the addresses). Unless SendSilently, the client shows its compose
// window. The user's cancelling raises EAbort; every other failure raises
// Exception with a readable message. The library is released on every path.
void SendMapiMail(const std::string& subject, const std::string& body, const std::string& attachmentPath,
                  const std::string& fromName, const std::string& fromAddress, const std::string& toName,
                  const std::string& toAddress, bool sendSilently);

// The same with any number of attachments, in their order (none when empty).
void SendMapiMail(const std::string& subject, const std::string& body, const std::vector<std::string>& attachmentPaths,
                  const std::string& fromName, const std::string& fromAddress, const std::string& toName,
                  const std::string& toAddress, bool sendSilently);

// The text for a MAPISendMail result code (not 0).
rtl::WideString MapiErrorText(uint32_t code);

void Initialize();
void Finalize();

} // namespace QorLXMapiUtils
