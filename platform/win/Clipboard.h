// The clipboard: text in and out, Unicode (CF_UNICODETEXT) or ANSI (CF_TEXT).
#pragma once
#include <string>

#include "WinApi.h"

namespace win {

// Opens the clipboard for the life of the object; waits briefly while
// another program holds it. EOSError when it stays taken.
class ClipboardScope {
public:
    explicit ClipboardScope(HWND owner = nullptr);
    ~ClipboardScope();
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
};

class TQorClipboard {
public:
    // Replaces the clipboard's contents with the text (CF_UNICODETEXT; the
    // system offers it as CF_TEXT too). On the 9x family, which has no
    // Unicode clipboard format, as CF_TEXT in the ANSI code page.
    void SetAsText(WideStringView text);
    // Replaces the contents with narrow text in the ANSI code page (CF_TEXT).
    void SetAsAnsiText(std::string_view text);
    // The text on the clipboard (Unicode when offered, else ANSI); empty
    // when it holds none.
    WideString AsText();
};

TQorClipboard& Clipboard();

} // namespace win
