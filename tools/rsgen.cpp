// rsgen: the resource-string generator. Reads the units' manifests in start-up
// order and writes the string table, the header of ids and the id map.
//
//   rsgen --out-dir DIR Unit1.rstr Unit2.rstr ...
//
// A manifest <Unit>.rstr holds lines  Name = "text"  (UTF-8, with the escapes
// \r \n \t \" \\ and \uXXXX), '#' comment lines and blank lines. Names
// begin with S or Rs. Ids count down from 65535 in manifest order, then line
// order. Outputs in DIR:
//   ResStrings.rc  a language-neutral STRINGTABLE; every text is written in
//                  pure ASCII with \xHHHH escapes, which windres takes verbatim
//   ResStrings.h   namespace <Unit>::Res { inline constexpr unsigned SName = id; }
//   QorDrc.txt     the id map: "id=Unit_Name" CR LF per string, ascending ids,
//                  UTF-16LE without byte-order mark or terminator
// Files whose content is unchanged are not rewritten.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/WideString.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kFirstId = 65535;
// Ids below this stay free for string tables written by hand.
constexpr unsigned kLowestId = 32768;
constexpr size_t kMaxTextLength = 65535;   // a string-table entry's count is 16 bits

struct ResString {
    std::string unit;
    std::string name;
    std::u16string text;
    unsigned id = 0;
};

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
    throw Failure{where + (line ? ":" + std::to_string(line) : "") + ": " + what};
}

bool IsIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!(letter || (i > 0 && c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The quoted text starting at line[pos] (the opening quote); pos ends after the closing one.
std::u16string ParseText(const std::string& line, size_t& pos, const std::string& file, int lineNo) {
    std::u16string text;
    ++pos;
    for (;;) {
        if (pos >= line.size()) Fail(file, lineNo, "the text has no closing quote");
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        if (c == '\\') {
            if (pos + 1 >= line.size()) Fail(file, lineNo, "the text has no closing quote");
            char e = line[pos + 1];
            pos += 2;
            switch (e) {
            case 'r': text.push_back(u'\r'); break;
            case 'n': text.push_back(u'\n'); break;
            case 't': text.push_back(u'\t'); break;
            case '"': text.push_back(u'"'); break;
            case '\\': text.push_back(u'\\'); break;
            case 'u': {
                unsigned v = 0;
                for (int k = 0; k < 4; ++k) {
                    int d = pos < line.size() ? HexValue(line[pos]) : -1;
                    if (d < 0) Fail(file, lineNo, "\\u needs four hex digits");
                    v = v * 16 + static_cast<unsigned>(d);
                    ++pos;
                }
                text.push_back(static_cast<char16_t>(v));
                break;
            }
            default: Fail(file, lineNo, std::string("unknown escape \\") + e);
            }
            continue;
        }
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') Fail(file, lineNo, "a control character in the text; use an escape");
        if (u < 0x80) {
            text.push_back(static_cast<char16_t>(u));
            ++pos;
        } else if (!rtl::TakeUtf8Char(line, pos, text)) {
            Fail(file, lineNo, "the text is not valid UTF-8");
        }
    }
}

void ReadManifest(const std::string& path, std::vector<ResString>& out) {
    fs::path p(path);
    if (p.extension() != ".rstr") Fail(path, 0, "a manifest must be named <Unit>.rstr");
    std::string unit = p.stem().string();
    if (!IsIdentifier(unit)) Fail(path, 0, "the unit name \"" + unit + "\" is not an identifier");
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, "cannot read the manifest");
    std::map<std::string, int> seen;   // lower-case name -> line
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos || line[pos] == '#') continue;
        size_t nameEnd = pos;
        while (nameEnd < line.size() && line[nameEnd] != '=' && line[nameEnd] != ' ' && line[nameEnd] != '\t')
            ++nameEnd;
        std::string name = line.substr(pos, nameEnd - pos);
        if (!IsIdentifier(name)) Fail(path, lineNo, "\"" + name + "\" is not a resource-string name");
        if (name[0] != 'S' && name.rfind("Rs", 0) != 0)
            Fail(path, lineNo, "the resource-string name " + name + " must begin with S or Rs");
        pos = line.find_first_not_of(" \t", nameEnd);
        if (pos == std::string::npos || line[pos] != '=') Fail(path, lineNo, "expected = after " + name);
        pos = line.find_first_not_of(" \t", pos + 1);
        if (pos == std::string::npos || line[pos] != '"') Fail(path, lineNo, "expected the quoted text of " + name);
        std::u16string text = ParseText(line, pos, path, lineNo);
        if (line.find_first_not_of(" \t", pos) != std::string::npos)
            Fail(path, lineNo, "unexpected text after the closing quote");
        if (text.size() > kMaxTextLength)
            Fail(path, lineNo, "the text of " + name + " is longer than 65535 UTF-16 characters");
        auto [it, added] = seen.emplace(Lower(name), lineNo);
        if (!added)
            Fail(path, lineNo, "duplicate resource string " + name + " (first on line " + std::to_string(it->second) + ")");
        out.push_back({unit, name, std::move(text), 0});
    }
}

std::string RcText(const std::u16string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "L\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool trigraph = c == u'?' && i + 1 < text.size() && text[i + 1] == u'?';
        if (c == u'"') {
            out += "\"\"";
        } else if (c == u'\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F && !trigraph) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        }
    }
    return out + "\"";
}

std::string MakeRc(const std::vector<ResString>& strings) {
    std::string rc =
        "// The resource strings of the program's units, made by rsgen from their manifests.\n"
        "// Texts are ASCII with \\xHHHH escapes (windres takes at most four hex digits).\n"
        "LANGUAGE 0, 0\n";
    if (strings.empty()) return rc;
    rc += "STRINGTABLE\nBEGIN\n";
    for (auto it = strings.rbegin(); it != strings.rend(); ++it)
        rc += "  " + std::to_string(it->id) + ", " + RcText(it->text) + "  // " + it->unit + "_" + it->name + "\n";
    return rc + "END\n";
}

std::string MakeHeader(const std::vector<ResString>& strings) {
    std::string h =
        "// Resource-string ids of the program's units, made by rsgen from their manifests.\n"
        "// Load the strings through the resource instance, so a resource module translates them.\n"
        "#pragma once\n";
    std::string unit;
    for (const auto& s : strings) {
        if (s.unit != unit) {
            if (!unit.empty()) h += "} // namespace " + unit + "::Res\n";
            unit = s.unit;
            h += "\nnamespace " + unit + "::Res {\n";
        }
        h += "inline constexpr unsigned " + s.name + " = " + std::to_string(s.id) + ";\n";
    }
    if (!unit.empty()) h += "} // namespace " + unit + "::Res\n";
    return h;
}

std::string MakeIdMap(const std::vector<ResString>& strings) {
    std::string out;
    for (auto it = strings.rbegin(); it != strings.rend(); ++it) {
        std::string line = std::to_string(it->id) + "=" + it->unit + "_" + it->name + "\r\n";
        for (char c : line) {
            out.push_back(c);
            out.push_back('\0');
        }
    }
    return out;
}

void WriteIfChanged(const fs::path& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) return;
        }
    }
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) Fail(temp.string(), 0, "cannot write");
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) Fail(path.string(), 0, "cannot write: " + ec.message());
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir;
    std::vector<std::string> manifests;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out-dir" && i + 1 < argc) outDir = argv[++i];
        else if (arg.rfind("--", 0) == 0) outDir.clear(), i = argc;
        else manifests.push_back(arg);
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: rsgen --out-dir DIR Unit1.rstr Unit2.rstr ...\n");
        return 2;
    }
    try {
        std::vector<ResString> strings;
        std::map<std::string, std::string> units;   // lower-case unit -> manifest
        for (const auto& m : manifests) {
            std::string unit = Lower(fs::path(m).stem().string());
            auto [it, added] = units.emplace(unit, m);
            if (!added) Fail(m, 0, "the unit " + fs::path(m).stem().string() + " is already given by " + it->second);
            ReadManifest(m, strings);
        }
        const size_t capacity = kFirstId - kLowestId + 1;
        if (strings.size() > capacity)
            throw Failure{"too many resource strings: " + std::to_string(strings.size()) + "; ids run from " +
                     std::to_string(kFirstId) + " down to " + std::to_string(kLowestId) + ", so at most " +
                          std::to_string(capacity) + " fit"};
        unsigned id = kFirstId;
        for (auto& s : strings) s.id = id--;
        fs::path dir(outDir);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) Fail(outDir, 0, "cannot create the folder: " + ec.message());
        WriteIfChanged(dir / "ResStrings.rc", MakeRc(strings));
        WriteIfChanged(dir / "ResStrings.h", MakeHeader(strings));
        WriteIfChanged(dir / "QorDrc.txt", MakeIdMap(strings));
    } catch (const Failure& f) {
        std::fprintf(stderr, "rsgen: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}
