// The PO reader and writer: a line-oriented parser with gettext's C-style
// string escapes, and a writer whose output msgfmt accepts.
#include "PoFile.h"

#include <algorithm>

namespace qortrx {

namespace {

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& message) {
    throw EPoError(rtl::W(fileName + ":" + std::to_string(line) + ": " + message));
}

std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Turns a string's bytes into text in the file's charset.
class Decoder {
public:
    Decoder(uint32_t codePage, TCodePageDecoder convert) : codePage_(codePage), convert_(convert) {}
    WideString operator()(std::string_view s, const std::string& fileName, int line) const {
        WideString out;
        bool ok;
        if (s.empty()) {
            ok = true;
        } else if (codePage_ == kUtf8) {
            ok = rtl::DecodeUtf8(s, out);
        } else if (codePage_ == kLatin1Bytes) {
            out.assign(s.begin(), s.end());
            for (char16_t& c : out) c &= 0xFF;
            ok = true;
        } else {
            ok = convert_(codePage_, s, out);
        }
        if (!ok) Fail(fileName, line, codePage_ == kUtf8 ? "the text is not valid UTF-8" : "the text is not valid in the file's charset");
        return out;
    }
    static constexpr uint32_t kUtf8 = 65001;
    // Each byte as the character of its value: reads any file, for finding
    // the header before the charset is known.
    static constexpr uint32_t kLatin1Bytes = 0xFFFFFFFF;

private:
    uint32_t codePage_;
    TCodePageDecoder convert_;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One quoted string with its escapes; s is the rest of the line from the
// opening quote.
WideString ParseQuoted(std::string_view s, const std::string& fileName, int line, const Decoder& decode) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') Fail(fileName, line, "a quoted string was expected");
    std::string bytes;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') Fail(fileName, line, "an unescaped '\"' inside a string");
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i + 1 > s.size() - 1) Fail(fileName, line, "a string ends with a lone backslash");
        char e = s[i];
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 'v': bytes += '\v'; break;
        case '\\': bytes += '\\'; break;
        case '"': bytes += '"'; break;
        case '\'': bytes += '\''; break;
        case '?': bytes += '?'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (i + 1 < s.size() - 1 && HexValue(s[i + 1]) >= 0 && digits < 2) value = value * 16 + HexValue(s[++i]), ++digits;
            if (digits == 0) Fail(fileName, line, "\\x without hexadecimal digits");
            bytes += static_cast<char>(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                while (digits < 3 && i + 1 < s.size() - 1 && s[i + 1] >= '0' && s[i + 1] <= '7') value = value * 8 + (s[++i] - '0'), ++digits;
                if (value > 255) Fail(fileName, line, "an octal escape above \\377");
                bytes += static_cast<char>(value);
            } else {
                Fail(fileName, line, std::string("unknown escape \\") + e);
            }
        }
    }
    return decode(bytes, fileName, line);
}

std::vector<std::string> SplitFlags(std::string_view s) {
    std::vector<std::string> flags;
    while (!s.empty()) {
        size_t comma = s.find(',');
        std::string_view flag = TrimAscii(s.substr(0, comma));
        if (!flag.empty()) flags.emplace_back(flag);
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return flags;
}

enum class Field { None, Context, Id, Str };

void Escape(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                const char digits[] = "01234567";
                unsigned v = static_cast<unsigned char>(c);
                out += '\\';
                out += digits[(v >> 6) & 7];
                out += digits[(v >> 3) & 7];
                out += digits[v & 7];
            } else {
                out += c;
            }
        }
    }
}

// Prefix starts every line: "#| " for a previous message.
void WriteString(std::string& out, const char* prefix, const char* keyword, const WideString& text) {
    std::string utf8 = rtl::ToUtf8(text);
    out += prefix;
    out += keyword;
    size_t newline = utf8.find('\n');
    if (newline == std::string::npos || newline + 1 == utf8.size()) {
        out += " \"";
        Escape(out, utf8);
        out += "\"\n";
        return;
    }
    out += " \"\"\n";
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        end = end == std::string::npos ? utf8.size() : end + 1;
        out += prefix;
        out += '"';
        Escape(out, std::string_view(utf8).substr(start, end - start));
        out += "\"\n";
        start = end;
    }
}

void WriteComment(std::string& out, const char* marker, const WideString& text) {
    out += marker;
    if (!text.empty()) {
        out += ' ';
        out += rtl::ToUtf8(text);
    }
    out += '\n';
}

} // namespace

bool PoEntry::HasFlag(std::string_view flag) const { return std::find(Flags.begin(), Flags.end(), flag) != Flags.end(); }

namespace {

// One pass over the file with a known charset.
PoFile Parse(std::string_view text, const std::string& fileName, const Decoder& decode) {
    PoFile file;
    PoEntry entry;
    bool started = false;   // the entry has a keyword
    bool hasId = false, hasStr = false;
    Field field = Field::None;
    Field previous = Field::None;   // the keyword of the last "#|" line
    int lineNo = 0;
    std::vector<std::pair<size_t, int>> pieces;   // of the entry's msgstr

    auto finish = [&] {
        if (!started) return;
        if (!hasId) Fail(fileName, entry.Line, "an entry without msgid");
        if (!hasStr) Fail(fileName, entry.Line, "an entry without msgstr");
        if (file.Entries.empty() && entry.IsHeader()) file.HeaderPieces = std::move(pieces);
        pieces.clear();
        file.Entries.push_back(std::move(entry));
        entry = PoEntry();
        started = hasId = hasStr = false;
        field = previous = Field::None;
    };
    auto hasComments = [&] {
        return !entry.TranslatorComments.empty() || !entry.Flags.empty() || !entry.References.empty() ||
               !entry.ExtractedComments.empty() || entry.HasPreviousContext || entry.HasPreviousId;
    };

    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        std::string_view line = TrimAscii(raw);
        if (line.empty()) {
            finish();
            continue;
        }
        if (line[0] == '#') {
            // A comment after a keyword begins the next entry.
            if (started) finish();
            char kind = line.size() >= 2 ? line[1] : ' ';
            std::string_view rest = line.size() >= 2 ? TrimAscii(line.substr(2)) : std::string_view();
            switch (kind) {
            case '~':
                // An obsolete entry, skipped whole: the comments and flags
                // in front of it are its own.
                entry = PoEntry();
                previous = Field::None;
                break;
            case '|': {
                // The previous message of a fuzzy entry: msgctxt, msgid
                // (msgid_plural is read and dropped), or a continuation.
                if (!rest.empty() && rest[0] == '"') {
                    WideString piece = ParseQuoted(rest, fileName, lineNo, decode);
                    if (previous == Field::Context) entry.PreviousContext += piece;
                    else if (previous == Field::Id) entry.PreviousId += piece;
                    else if (previous == Field::None) Fail(fileName, lineNo, "a string outside any #| msgctxt or #| msgid");
                    break;
                }
                size_t space = rest.find_first_of(" \t");
                std::string_view keyword = rest.substr(0, space);
                std::string_view value = space == std::string_view::npos ? std::string_view() : TrimAscii(rest.substr(space));
                WideString text = ParseQuoted(value, fileName, lineNo, decode);
                if (keyword == "msgctxt" && !entry.HasPreviousContext && !entry.HasPreviousId) {
                    entry.HasPreviousContext = true;
                    entry.PreviousContext = std::move(text);
                    previous = Field::Context;
                } else if (keyword == "msgid" && !entry.HasPreviousId) {
                    entry.HasPreviousId = true;
                    entry.PreviousId = std::move(text);
                    previous = Field::Id;
                } else if (keyword == "msgid_plural" && entry.HasPreviousId) {
                    previous = Field::Str;
                } else {
                    Fail(fileName, lineNo, "an unexpected '#| " + std::string(keyword) + "'");
                }
                break;
            }
            case '.': entry.ExtractedComments.push_back(decode(rest, fileName, lineNo)); break;
            case ':': entry.References.push_back(decode(rest, fileName, lineNo)); break;
            case ',': {
                for (std::string& f : SplitFlags(rest)) entry.Flags.push_back(std::move(f));
                break;
            }
            case ' ':
            case '\t': entry.TranslatorComments.push_back(decode(rest, fileName, lineNo)); break;
            default:
                // "#text" without a space is a translator comment too.
                entry.TranslatorComments.push_back(decode(line.substr(1), fileName, lineNo));
            }
            continue;
        }
        if (line[0] == '"') {
            WideString piece = ParseQuoted(line, fileName, lineNo, decode);
            switch (field) {
            case Field::Context: entry.Context += piece; break;
            case Field::Id: entry.Id += piece; break;
            case Field::Str:
                pieces.emplace_back(entry.Str.size(), lineNo);
                entry.Str += piece;
                break;
            case Field::None: Fail(fileName, lineNo, "a string outside any msgctxt, msgid or msgstr");
            }
            continue;
        }
        size_t space = line.find_first_of(" \t");
        std::string_view keyword = line.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view() : TrimAscii(line.substr(space));
        if (keyword == "msgid_plural" || keyword.substr(0, 7) == "msgstr[")
            Fail(fileName, lineNo, "plural forms are not used by these texts");
        if (keyword == "msgctxt") {
            if (started) finish();
            entry.Line = lineNo;
            started = true;
            entry.HasContext = true;
            entry.Context = ParseQuoted(rest, fileName, lineNo, decode);
            field = Field::Context;
        } else if (keyword == "msgid") {
            if (hasId) finish();
            if (!started) entry.Line = lineNo;
            started = hasId = true;
            entry.Id = ParseQuoted(rest, fileName, lineNo, decode);
            field = Field::Id;
        } else if (keyword == "msgstr") {
            if (!hasId || hasStr) Fail(fileName, lineNo, "msgstr without its msgid");
            hasStr = true;
            pieces.emplace_back(0, lineNo);
            entry.Str = ParseQuoted(rest, fileName, lineNo, decode);
            field = Field::Str;
        } else {
            Fail(fileName, lineNo, "unknown keyword '" + std::string(keyword) + "'");
        }
    }
    finish();
    if (hasComments()) Fail(fileName, lineNo, "comments at the end of the file belong to no entry");
    return file;
}

bool SameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The charset of a Content-Type value: what follows "charset=", up to a
// ";" or blank.
std::string CharsetOf(std::string_view contentType) {
    for (size_t i = 0; i + 8 <= contentType.size(); ++i) {
        if (!SameAsciiText(contentType.substr(i, 8), "charset=")) continue;
        std::string_view value = contentType.substr(i + 8);
        size_t stop = value.find_first_of("; \t");
        return std::string(value.substr(0, stop));
    }
    return {};
}

} // namespace

uint32_t CodePageOfCharset(std::string_view charset) {
    std::string name;
    for (char c : charset) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != '-' && c != '_') name += c;   // "ISO-8859-1", "iso8859_1", "UTF8"
    }
    if (name == "utf8") return 65001;
    if (name == "ascii" || name == "usascii") return 20127;
    if (name.rfind("iso8859", 0) == 0) {
        static const std::pair<const char*, uint32_t> iso[] = {{"1", 28591}, {"2", 28592}, {"3", 28593}, {"4", 28594},
                                                               {"5", 28595}, {"6", 28596}, {"7", 28597}, {"8", 28598},
                                                               {"9", 28599}, {"13", 28603}, {"15", 28605}};
        for (const auto& [part, codePage] : iso)
            if (name.substr(7) == part) return codePage;
        return 0;
    }
    for (const char* prefix : {"windows", "cp"}) {
        size_t n = std::string_view(prefix).size();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string number = name.substr(n);
        if (number == "874") return 874;
        if (number.size() == 4 && number.rfind("125", 0) == 0 && number[3] >= '0' && number[3] <= '8')
            return static_cast<uint32_t>(1250 + (number[3] - '0'));
    }
    if (name == "koi8r") return 20866;
    if (name == "koi8u") return 21866;
    if (name == "eucjp") return 20932;
    if (name == "euckr") return 51949;
    if (name == "euccn" || name == "gb2312") return 936;   // GB2312's bytes read the same in GBK
    return 0;
}

const PoEntry* PoFile::Header() const { return !Entries.empty() && Entries[0].IsHeader() ? &Entries[0] : nullptr; }

std::string PoFile::HeaderField(std::string_view name, int* line) const {
    if (line) *line = 0;
    const PoEntry* header = Header();
    if (!header) return {};
    const WideString& text = header->Str;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == WideString::npos) end = text.size();
        std::string field = rtl::ToUtf8(WideString(text, start, end - start));
        size_t colon = field.find(':');
        if (colon != std::string::npos && SameAsciiText(TrimAscii(std::string_view(field).substr(0, colon)), name)) {
            if (line) {
                for (const auto& [offset, at] : HeaderPieces)
                    if (offset <= start) *line = at;
            }
            return std::string(TrimAscii(std::string_view(field).substr(colon + 1)));
        }
        start = end + 1;
    }
    return {};
}

PoFile ParsePo(std::string_view text, const std::string& fileName, TCodePageDecoder decoder) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The header is found first with every byte read as itself; the file is
    // then read in the charset it names.
    PoFile bytes = Parse(text, fileName, Decoder(Decoder::kLatin1Bytes, nullptr));
    int line = 0;
    std::string charset = CharsetOf(bytes.HeaderField("Content-Type", &line));
    if (charset.empty() || charset == "CHARSET") charset = "UTF-8";   // none, or a template's placeholder
    uint32_t codePage = CodePageOfCharset(charset);
    if (codePage == 0 || (codePage != Decoder::kUtf8 && !decoder))
        Fail(fileName, line, "the charset '" + charset + "' cannot be read here: save the file as UTF-8");
    PoFile file = Parse(text, fileName, Decoder(codePage, decoder));
    file.Charset = charset;
    file.CharsetLine = line;
    return file;
}

std::string WritePo(const PoFile& file) {
    std::string out;
    bool first = true;
    for (const PoEntry& e : file.Entries) {
        if (!first) out += '\n';
        first = false;
        for (const WideString& c : e.TranslatorComments) WriteComment(out, "#", c);
        for (const WideString& c : e.ExtractedComments) WriteComment(out, "#.", c);
        for (const WideString& c : e.References) WriteComment(out, "#:", c);
        if (!e.Flags.empty()) {
            out += "#,";
            for (size_t i = 0; i < e.Flags.size(); ++i) out += (i ? ", " : " ") + e.Flags[i];
            out += '\n';
        }
        if (e.HasPreviousContext) WriteString(out, "#| ", "msgctxt", e.PreviousContext);
        if (e.HasPreviousId) WriteString(out, "#| ", "msgid", e.PreviousId);
        if (e.HasContext) WriteString(out, "", "msgctxt", e.Context);
        WriteString(out, "", "msgid", e.Id);
        WriteString(out, "", "msgstr", e.Str);
    }
    return out;
}

} // namespace qortrx
