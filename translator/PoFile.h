// GNU gettext PO files, as the translator's tool reads and writes them: one
// entry per message with its comments, flags, previous message, context,
// msgid and msgstr. Portable: the text is wide in memory; on disk it is
// UTF-8 when written, and read in the charset its header names.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
    bool HasPreviousContext = false;
    WideString PreviousContext;                   // "#| msgctxt"
    bool HasPreviousId = false;
    WideString PreviousId;                        // "#| msgid": the text a fuzzy translation was made for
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
    // The header's charset as written ("UTF-8" when it names none) and the
    // line that names it (0 when none does).
    std::string Charset = "UTF-8";
    int CharsetLine = 0;

    // Where each piece of the header's msgstr starts in it, and its line.
    std::vector<std::pair<size_t, int>> HeaderPieces;

    // The header: the first entry when it is one, else none.
    const PoEntry* Header() const;
    // A field of the header ("Language", say): its value, trimmed; empty
    // when there is no such field. Line, when given, is set to the line that
    // holds the field (0 when none does).
    std::string HeaderField(std::string_view name, int* line = nullptr) const;
};

// The code page of a charset whose bytes below 0x80 are ASCII, so that a PO
// file in it parses byte by byte (ISO-8859-x, Windows-125x, KOI8-R/U,
// EUC-JP/KR/CN, ASCII); 65001 for UTF-8; 0 for any other (Shift_JIS, Big5,
// GBK, UTF-16: their bytes can look like quotes and backslashes).
uint32_t CodePageOfCharset(std::string_view charset);

// Converts a string's bytes from a code page; false when they are not valid
// text in it. The Windows tool passes the system's conversion.
using TCodePageDecoder = bool (*)(uint32_t codePage, std::string_view bytes, WideString& out);

// Reads a whole PO file. Its text is read in the header's charset: UTF-8
// directly, another through Decoder, and a charset that the reader cannot
// convert (or any but UTF-8 without a decoder) is refused at the header's
// line. Obsolete entries ("#~") are skipped whole, with the comments and
// flags in front of them; previous-message comments ("#|") are kept. Plural
// entries are refused, as are unknown keywords, bad escapes, text that is not
// valid in the charset and entries without msgid or msgstr. FileName only
// labels the messages.
PoFile ParsePo(std::string_view text, const std::string& fileName, TCodePageDecoder decoder = nullptr);

// The file's text in UTF-8: comments, flags, previous message, msgctxt,
// msgid, msgstr per entry, entries separated by a blank line. A string
// holding line breaks is written as "" followed by one line per "\n"-ended
// piece, as gettext's own tools do.
std::string WritePo(const PoFile& file);

} // namespace qortrx
