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

WideString DecodeLine(std::string_view s, const std::string& fileName, int line) {
    WideString out;
    if (!rtl::DecodeUtf8(s, out)) Fail(fileName, line, "the text is not valid UTF-8");
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One quoted string with its escapes; s is the rest of the line from the
// opening quote.
WideString ParseQuoted(std::string_view s, const std::string& fileName, int line) {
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
    return DecodeLine(bytes, fileName, line);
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

void WriteString(std::string& out, const char* keyword, const WideString& text) {
    std::string utf8 = rtl::ToUtf8(text);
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

PoFile ParsePo(std::string_view text, const std::string& fileName) {
    PoFile file;
    PoEntry entry;
    bool started = false;   // the entry has a keyword
    bool hasId = false, hasStr = false;
    Field field = Field::None;
    int lineNo = 0;

    auto finish = [&](int line) {
        if (!started) return;
        if (!hasId) Fail(fileName, entry.Line, "an entry without msgid");
        if (!hasStr) Fail(fileName, entry.Line, "an entry without msgstr");
        file.Entries.push_back(std::move(entry));
        entry = PoEntry();
        started = hasId = hasStr = false;
        field = Field::None;
        (void)line;
    };

    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        std::string_view line = TrimAscii(raw);
        if (line.empty()) {
            finish(lineNo);
            continue;
        }
        if (line[0] == '#') {
            // A comment after a keyword begins the next entry.
            if (started) finish(lineNo);
            if (line.size() >= 2 && (line[1] == '~' || line[1] == '|')) continue;
            char kind = line.size() >= 2 ? line[1] : ' ';
            std::string_view rest = line.size() >= 2 ? TrimAscii(line.substr(2)) : std::string_view();
            switch (kind) {
            case '.': entry.ExtractedComments.push_back(DecodeLine(rest, fileName, lineNo)); break;
            case ':': entry.References.push_back(DecodeLine(rest, fileName, lineNo)); break;
            case ',': {
                for (std::string& f : SplitFlags(rest)) entry.Flags.push_back(std::move(f));
                break;
            }
            case ' ':
            case '\t': entry.TranslatorComments.push_back(DecodeLine(rest, fileName, lineNo)); break;
            default:
                // "#text" without a space is a translator comment too.
                entry.TranslatorComments.push_back(DecodeLine(line.substr(1), fileName, lineNo));
            }
            continue;
        }
        if (line[0] == '"') {
            WideString piece = ParseQuoted(line, fileName, lineNo);
            switch (field) {
            case Field::Context: entry.Context += piece; break;
            case Field::Id: entry.Id += piece; break;
            case Field::Str: entry.Str += piece; break;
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
            if (started) finish(lineNo);
            entry.Line = lineNo;
            started = true;
            entry.HasContext = true;
            entry.Context = ParseQuoted(rest, fileName, lineNo);
            field = Field::Context;
        } else if (keyword == "msgid") {
            if (hasId) finish(lineNo);
            if (!started) entry.Line = lineNo;
            started = hasId = true;
            entry.Id = ParseQuoted(rest, fileName, lineNo);
            field = Field::Id;
        } else if (keyword == "msgstr") {
            if (!hasId || hasStr) Fail(fileName, lineNo, "msgstr without its msgid");
            hasStr = true;
            entry.Str = ParseQuoted(rest, fileName, lineNo);
            field = Field::Str;
        } else {
            Fail(fileName, lineNo, "unknown keyword '" + std::string(keyword) + "'");
        }
    }
    finish(lineNo);
    if (!entry.TranslatorComments.empty() || !entry.Flags.empty() || !entry.References.empty() || !entry.ExtractedComments.empty())
        Fail(fileName, lineNo, "comments at the end of the file belong to no entry");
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
        if (e.HasContext) WriteString(out, "msgctxt", e.Context);
        WriteString(out, "msgid", e.Id);
        WriteString(out, "msgstr", e.Str);
    }
    return out;
}

} // namespace qortrx
