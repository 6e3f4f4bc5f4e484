// A small XML reader (elements, attributes, text, comments, CDATA and
// processing instructions; no document types) and the manifest's checks.
#include "ManifestCheck.h"

#include <algorithm>
#include <cctype>
#include <set>
#include "pe/Image.h"
#include "pe/Resources.h"

namespace manifest {

namespace {

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    const std::string* Attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes)
            if (k == key) return &v;
        return nullptr;
    }
    std::vector<const Element*> Children(std::string_view childName) const {
        std::vector<const Element*> out;
        for (const Element& c : children)
            if (c.name == childName) out.push_back(&c);
        return out;
    }
};

struct XmlError {
    size_t at;
    std::string what;
};

class XmlReader {
public:
    explicit XmlReader(std::string_view text) : s_(text) {}

    Element Document() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        if (Starts("<?xml") && i_ + 5 < s_.size() && IsSpace(s_[i_ + 5])) SkipPast("?>", "XML declaration");
        SkipMisc();
        if (Starts("<!DOCTYPE")) Fail("document types are not accepted");
        if (!Starts("<")) Fail("no root element");
        Element root = ReadElement();
        SkipMisc();
        if (i_ < s_.size()) Fail("content after the root element");
        return root;
    }

private:
    [[noreturn]] void Fail(std::string what) const { throw XmlError{i_, std::move(what)}; }
    bool Starts(std::string_view t) const { return s_.substr(i_, t.size()) == t; }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
    static bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }
    void SkipSpace() {
        while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
    }
    void SkipPast(std::string_view end, const char* what) {
        size_t at = s_.find(end, i_);
        if (at == std::string_view::npos) Fail(std::string("unterminated ") + what);
        i_ = at + end.size();
    }
    void SkipComment() {
        i_ += 4;
        size_t at = s_.find("--", i_);
        if (at == std::string_view::npos) Fail("unterminated comment");
        if (s_.substr(at, 3) != "-->") {
            i_ = at;
            Fail("\"--\" inside a comment");
        }
        i_ = at + 3;
    }
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (Starts("<!--")) SkipComment();
            else if (Starts("<?")) SkipPast("?>", "processing instruction");
            else return;
        }
    }
    std::string ReadName() {
        size_t start = i_;
        if (i_ >= s_.size() || !IsNameStart(static_cast<unsigned char>(s_[i_]))) Fail("a name was expected");
        while (i_ < s_.size() && IsNameChar(static_cast<unsigned char>(s_[i_]))) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }
    // "&name;" or "&#n;" / "&#xh;" at i_; moves past it.
    void ReadReference() {
        size_t end = s_.find(';', i_);
        if (end == std::string_view::npos || end - i_ > 12) Fail("'&' that starts no reference");
        std::string_view ref = s_.substr(i_ + 1, end - i_ - 1);
        bool ok = ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos";
        if (!ok && ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
                return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
        }
        if (!ok) Fail("unknown reference &" + std::string(ref) + ";");
        i_ = end + 1;
    }
    Element ReadElement() {
        ++i_;   // '<'
        Element e;
        e.name = ReadName();
        for (;;) {
            size_t before = i_;
            SkipSpace();
            if (Starts("/>")) {
                i_ += 2;
                return e;
            }
            if (Starts(">")) {
                ++i_;
                break;
            }
            if (i_ == before) Fail("space expected before an attribute of <" + e.name + ">");
            std::string key = ReadName();
            if (e.Attribute(key)) Fail("attribute " + key + " given twice");
            SkipSpace();
            if (!Starts("=")) Fail("'=' expected after attribute " + key);
            ++i_;
            SkipSpace();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) Fail("quoted value expected for attribute " + key);
            char quote = s_[i_++];
            size_t start = i_;
            while (i_ < s_.size() && s_[i_] != quote) {
                if (s_[i_] == '<') Fail("'<' in the value of attribute " + key);
                if (s_[i_] == '&') ReadReference();
                else ++i_;
            }
            if (i_ >= s_.size()) Fail("unterminated value of attribute " + key);
            e.attributes.emplace_back(key, std::string(s_.substr(start, i_ - start)));
            ++i_;
        }
        for (;;) {
            if (i_ >= s_.size()) Fail("<" + e.name + "> is never closed");
            if (Starts("</")) {
                i_ += 2;
                std::string closing = ReadName();
                if (closing != e.name) Fail("</" + closing + "> closes <" + e.name + ">");
                SkipSpace();
                if (!Starts(">")) Fail("'>' expected");
                ++i_;
                return e;
            }
            if (Starts("<!--")) SkipComment();
            else if (Starts("<![CDATA[")) SkipPast("]]>", "CDATA section");
            else if (Starts("<?")) SkipPast("?>", "processing instruction");
            else if (Starts("<")) e.children.push_back(ReadElement());
            else if (Starts("&")) ReadReference();
            else if (Starts("]]>")) Fail("\"]]>\" in text");
            else ++i_;
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

std::string Describe(std::string_view xml, const XmlError& e) {
    size_t line = 1 + static_cast<size_t>(std::count(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(std::min(e.at, xml.size())), '\n'));
    return "line " + std::to_string(line) + ": " + e.what;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const Element* Only(const Element& parent, std::string_view name, std::vector<std::string>& problems) {
    auto found = parent.Children(name);
    if (found.size() != 1) {
        problems.push_back("<" + parent.name + "> has " + std::to_string(found.size()) + " <" + std::string(name) + "> elements, not one");
        return nullptr;
    }
    return found[0];
}

void ExpectAttribute(const Element& e, std::string_view key, std::string_view value, std::vector<std::string>& problems) {
    const std::string* v = e.Attribute(key);
    if (!v || *v != value)
        problems.push_back("<" + e.name + "> " + std::string(key) + " is \"" + (v ? *v : std::string("(none)")) + "\", not \"" + std::string(value) + "\"");
}

void FindCommonControls(const Element& e, std::vector<std::string>& problems) {
    const std::string* name = e.Attribute("name");
    if (e.name == "assemblyIdentity" && name && Lower(*name) == "microsoft.windows.common-controls")
        problems.push_back("it depends on Microsoft.Windows.Common-Controls (the forms are laid out for the classic controls)");
    for (const Element& c : e.children) FindCommonControls(c, problems);
}

} // namespace

std::string XmlFault(std::string_view xml) {
    try {
        XmlReader(xml).Document();
        return {};
    } catch (const XmlError& e) {
        return Describe(xml, e);
    }
}

std::vector<std::string> Problems(std::string_view xml) {
    Element root;
    try {
        root = XmlReader(xml).Document();
    } catch (const XmlError& e) {
        return {"not well-formed XML: " + Describe(xml, e)};
    }
    std::vector<std::string> problems;
    if (root.name != "assembly") problems.push_back("the root element is <" + root.name + ">, not <assembly>");
    ExpectAttribute(root, "xmlns", "urn:schemas-microsoft-com:asm.v1", problems);
    ExpectAttribute(root, "manifestVersion", "1.0", problems);

    // Windows XP accepts the trust section only in the asm.v2 namespace, and
    // only with one namespace declaration on the element.
    if (const Element* trust = Only(root, "trustInfo", problems)) {
        if (trust->attributes.size() != 1) problems.push_back("<trustInfo> must carry exactly one attribute, its namespace");
        ExpectAttribute(*trust, "xmlns", "urn:schemas-microsoft-com:asm.v2", problems);
        const Element* security = Only(*trust, "security", problems);
        const Element* privileges = security ? Only(*security, "requestedPrivileges", problems) : nullptr;
        const Element* level = privileges ? Only(*privileges, "requestedExecutionLevel", problems) : nullptr;
        if (level) {
            ExpectAttribute(*level, "level", "requireAdministrator", problems);
            ExpectAttribute(*level, "uiAccess", "false", problems);
        }
    }

    if (const Element* compatibility = Only(root, "compatibility", problems)) {
        ExpectAttribute(*compatibility, "xmlns", "urn:schemas-microsoft-com:compatibility.v1", problems);
        if (const Element* application = Only(*compatibility, "application", problems)) {
            const std::pair<const char*, const char*> systems[] = {
                {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "Windows Vista"},
                {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "Windows 7"},
                {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "Windows 8"},
                {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "Windows 8.1"},
                {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Windows 10 and 11"},
            };
            std::set<std::string> declared;
            for (const Element* os : application->Children("supportedOS")) {
                const std::string* id = os->Attribute("Id");
                declared.insert(id ? Lower(*id) : std::string());
            }
            for (const auto& [id, system] : systems)
                if (!declared.erase(id)) problems.push_back(std::string("no supportedOS entry for ") + system);
            for (const std::string& other : declared) problems.push_back("an unknown supportedOS entry \"" + other + "\"");
        }
    }
    FindCommonControls(root, problems);
    return problems;
}

std::optional<std::string> ImageManifest(pe::ByteView file) {
    pe::Image image = pe::ReadImage(file);
    pe::ResourceTree tree = pe::ReadResources(file, image);
    for (const pe::Resource& r : tree.Resources)
        if (!r.Type.IsName() && r.Type.Id() == 24 && !r.Name.IsName() && r.Name.Id() == 1)
            return std::string(r.Data.begin(), r.Data.end());
    return std::nullopt;
}

} // namespace manifest
