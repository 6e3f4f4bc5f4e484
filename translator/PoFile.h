// GNU gettext PO files, as the translator's tool reads and writes them: one
// entry per message with its comments, flags, context, msgid and msgstr.
// Portable: the text is UTF-8 on disk and wide in memory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/WideString.h"

namespace qortrx {

using rtl::WideString;

// A PO file that cannot be read; the message starts with "FILE:LINE: ".
using rtl::Exception;
RTL_DECLARE_EXCEPTION(EPoError, Exception);

struct PoEntry {
    std::vector<WideString> TranslatorComments;   // "# text"
    std::vector<WideString> ExtractedComments;    // "#. text"
    std::vector<WideString> References;           // "#: text"
    std::vector<std::string> Flags;               // "#, a, b"
    bool HasContext = false;
    WideString Context;                           // msgctxt
    WideString Id;                                // msgid
    WideString Str;                               // msgstr
    int Line = 0;                                 // where the entry's first keyword stands

    bool HasFlag(std::string_view flag) const;
    // The header: no context and an empty msgid.
    bool IsHeader() const { return !HasContext && Id.empty(); }
};

struct PoFile {
    std::vector<PoEntry> Entries;
};

// Reads a whole PO file. Obsolete entries ("#~") and previous-message
// comments ("#|") are skipped; plural entries are refused, as are unknown
// keywords, bad escapes, text that is not UTF-8 and entries without msgid
// or msgstr. FileName only labels the messages.
PoFile ParsePo(std::string_view text, const std::string& fileName);

// The file's text: comments, flags, msgctxt, msgid, msgstr per entry, entries
// separated by a blank line. A string holding line breaks is written as ""
// followed by one line per "\n"-ended piece, as gettext's own tools do.
std::string WritePo(const PoFile& file);

} // namespace qortrx
