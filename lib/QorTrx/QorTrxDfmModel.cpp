// The form description model: parsing the text form into objects and
// properties, paths, rendering, and the value converters. Portable.
#include <algorithm>
#include <map>

#include "QorTrx/QorTrxDfmUtils.h"
#include "rtl/FormDesc.h"
#include "rtl/ShortCut.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace QorTrxDfmUtils {

TShowBusyMessageProc ShowBusyMessage = nullptr;

namespace {

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}
std::string Trim(std::string_view s) { return std::string(TrimView(s)); }
std::string_view TrimLeftView(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b);
}
std::string_view TrimRightView(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(0, e);
}

WideString Wide(std::string_view s) { return rtl::AnsiToWide(s); }

// Lines split at CR LF; a final line end makes no empty last line.
TDfmLines SplitLines(std::string_view text) {
    TDfmLines lines;
    lines.reserve(text.size() / 24);   // about the length of a form's lines
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// A sorted, case-insensitive wide list of the strings of a string-list value.
std::unique_ptr<rtl::TQorStringList> StringListOf(const std::string& value, std::string_view prefix) {
    auto list = std::make_unique<rtl::TQorStringList>();
    ParseDfmStringList(value, *list);
    if (!prefix.empty())
        for (int i = 0; i < list->Count(); ++i) list->SetStrings(i, Wide(JoinPath(prefix, rtl::WideToAnsi(list->Strings(i)))));
    list->SetSorted(true);
    return list;
}

// --- string values, read the way the text parser reads them ------------------

class ValueReader {
public:
    explicit ValueReader(std::string_view text) : s_(text) {}

    bool AtEnd() {
        Skip();
        return pos_ >= s_.size();
    }
    bool TakeSymbol(char c) {
        Skip();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool PeekSymbol(char c) {
        Skip();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    // One string with its "+" continuations.
    WideString StringWithContinuations() {
        WideString s = String();
        while (TakeSymbol('+')) s += String();
        return s;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const {
        int line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
            if (s_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        throw rtl::EParserError(reason, line, static_cast<int>(pos_ - lineStart) + 1);
    }

    void Skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    }

    // Quoted runs and "#" codes side by side: one string token.
    WideString String() {
        Skip();
        if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#')) Fail("String expected");
        WideString out;
        while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
            if (s_[pos_] == '#') {
                ++pos_;
                if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') Fail("a decimal character code must follow \"#\"");
                uint32_t code = 0;
                while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                    code = code * 10 + static_cast<uint32_t>(s_[pos_] - '0');
                    if (code > 0xFFFF) Fail("the character code is larger than 65535");
                    ++pos_;
                }
                out.push_back(static_cast<char16_t>(code));
                continue;
            }
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n') Fail("the string has no closing quote");
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '\'') {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        out.push_back(u'\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c < 0x80) {
                    out.push_back(c);
                    ++pos_;
                } else if (!rtl::TakeUtf8Char(s_, pos_, out)) {
                    Fail("the string is not valid UTF-8");
                }
            }
        }
        return out;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// --- the converter registry ----------------------------------------------------

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
            return lower(x) < lower(y);
        });
    }
};
std::map<std::string, TDfmConverter, NameLess>* g_converters = nullptr;

} // namespace

std::string JoinPath(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out += a;
    if (!b.empty()) {
        out += '.';
        out += b;
    }
    return out;
}

int IndentLevel(std::string_view line) {
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ') ++spaces;
    return static_cast<int>((spaces + 1) / 2);
}

// --- parsing -------------------------------------------------------------------------

TDfmObject::~TDfmObject() = default;

void TDfmObject::Parse(TDfmForm* form, TDfmObject* owner, const std::string& itemName, TDfmPropertyList* allProps,
                       int& lineIndex, const TDfmLines& lines, int32_t level) {
    Form = form;
    Owner = owner;
    Level = level;
    ParseHeader(itemName, lineIndex, lines);
    ParseProperties(allProps, lineIndex, lines);
    ParseChildren(allProps, lineIndex, lines);
    ParseEnd(lineIndex, lines);
}

void TDfmObject::ParseHeader(const std::string& itemName, int& lineIndex, const TDfmLines& lines) {
    if (lineIndex >= static_cast<int>(lines.size()))
        throw rtl::EQorInternalError(u"Dfm parse error: No more strings to find objects.");
    std::string_view line = TrimView(lines[static_cast<size_t>(lineIndex)]);
    ++lineIndex;
    if (!itemName.empty()) {
        if (!rtl::SameTextAscii(line, "item"))
            throw rtl::Exception(u"Collection Item (%s) must be = 'item': %s", {Wide(itemName), Wide(line)});
        ObjectName = "item";
        Path = JoinPath(Owner->Path, itemName);
        return;
    }
    size_t space = line.find(' ');
    Keyword = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : TrimLeftView(line.substr(space + 1));
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        ObjectClass = rest;
    } else {
        ObjectName = TrimRightView(rest.substr(0, colon));
        ObjectClass = TrimLeftView(rest.substr(colon + 1));
    }
    Path = Owner == this ? ObjectName : JoinPath(Owner->Path, ObjectName);
}

void TDfmObject::ParseProperties(TDfmPropertyList* allProps, int& lineIndex, const TDfmLines& lines) {
    const int count = static_cast<int>(lines.size());
    for (;;) {
        if (lineIndex >= count) throw rtl::EQorInternalError(u"Dfm parse error: No more strings to find properties.");
        std::string_view line = lines[static_cast<size_t>(lineIndex)];
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        ++lineIndex;
        if (Properties.empty()) Properties.reserve(8);
        auto property = std::make_unique<TDfmProperty>();
        TDfmProperty& p = *property;
        p.Owner = this;
        p.Name = TrimView(line.substr(0, equals));
        std::string value(TrimView(line.substr(equals + 1)));
        while (lineIndex < count && IndentLevel(lines[static_cast<size_t>(lineIndex)]) >= Level + 2) {
            value += "\r\n";
            value += lines[static_cast<size_t>(lineIndex)];
            ++lineIndex;
        }
        p.Value = std::move(value);
        Properties.push_back(std::move(property));
        if (allProps) allProps->push_back(&p);
        if (Level == 0 && Form == this) {
            if (rtl::SameTextAscii(p.Name, "QorTranslatableProps.WideStrings"))
                Form->TranslatableProps = StringListOf(p.Value, ObjectName);
            else if (rtl::SameTextAscii(p.Name, "QorInlineClasses.WideStrings"))
                Form->InlineClasses = StringListOf(p.Value, {});
        }
        // The value's first line is trimmed already: only a value that starts
        // on the next line needs looking into.
        if (!p.Value.empty() &&
            (p.Value[0] == '<' || (static_cast<unsigned char>(p.Value[0]) <= ' ' && TrimLeftView(p.Value).starts_with('<'))))
            ParseCollection(p, allProps);
    }
}

void TDfmObject::ParseCollection(TDfmProperty& property, TDfmPropertyList* allProps) {
    if (property.Value == "<>") return;
    TDfmLines lines = SplitLines(property.Value);
    if (lines.size() < 2)
        throw rtl::Exception(u"Collection Property must have 2 lines (" + Wide(property.Value) + u").");
    if (TrimView(lines.front()) != "<")
        throw rtl::Exception(u"Collection must start with \"<\": '" + Wide(Trim(lines.front())) + u"'");
    if (TrimView(lines.back()) != "end>")
        throw rtl::Exception(u"Collection must end with \"end>\": '" + Wide(Trim(lines.back())) + u"'");
    lines.erase(lines.begin());
    lines.back() = "end";
    property.Items = std::make_unique<std::vector<std::unique_ptr<TDfmObject>>>();
    int lineIndex = 0;
    int counter = 0;
    while (lineIndex < static_cast<int>(lines.size())) {
        auto item = std::make_unique<TDfmObject>();
        TDfmObject* raw = item.get();
        property.Items->push_back(std::move(item));
        raw->Parse(property.Owner->Form, property.Owner, property.Name + "[" + std::to_string(counter) + "]", allProps,
                   lineIndex, lines, property.Owner->Level + 2);
        ++counter;
    }
}

void TDfmObject::ParseChildren(TDfmPropertyList* allProps, int& lineIndex, const TDfmLines& lines) {
    for (;;) {
        if (lineIndex >= static_cast<int>(lines.size()))
            throw rtl::EQorInternalError(u"Dfm parse error: No more strings to find objects.");
        if (rtl::SameTextAscii(TrimView(lines[static_cast<size_t>(lineIndex)]), "end")) return;
        TDfmObject* namingOwner = Owner;
        if (Form && Form->InlineClasses) {
            int index;
            if (Form->InlineClasses->Find(Wide(ObjectClass), index)) namingOwner = this;
        }
        auto child = std::make_unique<TDfmObject>();
        TDfmObject* raw = child.get();
        Children.push_back(std::move(child));
        raw->Parse(Form, namingOwner, {}, allProps, lineIndex, lines, Level + 1);
    }
}

void TDfmObject::ParseEnd(int& lineIndex, const TDfmLines& lines) {
    if (lineIndex >= static_cast<int>(lines.size()))
        throw rtl::EQorInternalError(u"Dfm parse error: Object %s has no ending.", {Wide(ObjectName)});
    std::string_view line = TrimView(lines[static_cast<size_t>(lineIndex)]);
    if (line != "end")
        throw rtl::EQorInternalError(u"Dfm parse error: Object %s ended with \"%s\".", {Wide(ObjectName), Wide(line)});
    ++lineIndex;
}

void TDfmForm::ParseText(std::string_view text, TDfmPropertyList* allProps) {
    TDfmLines lines = SplitLines(text);
    int lineIndex = 0;
    Parse(this, this, {}, allProps, lineIndex, lines, 0);
}

void TDfmForm::ParseChecked(const std::string& text, TDfmPropertyList* allProps, TRenderMismatchProc mismatch) {
    ParseText(text, allProps);
    if (RendersAs(text)) return;
    std::string rendered;
    rendered.reserve(text.size());
    RenderTo(rendered);
    if (mismatch) mismatch(text, rendered);
    throw rtl::EQorInternalError(u"Internal Error: DFM did not render correctly.");
}

void ReadDfmFormResources(const std::vector<TDfmFormResource>& resources, TDfmFormList& forms, TDfmPropertyList& allProps,
                          TDfmForm::TRenderMismatchProc mismatch) {
    allProps.clear();
    forms.clear();
    for (const TDfmFormResource& resource : resources) {
        auto form = std::make_unique<TDfmForm>();
        const size_t propsBefore = allProps.size();
        try {
            form->ParseChecked(rtl::FormBinaryToText(resource.Data), &allProps, mismatch);
        } catch (...) {
            // The form goes with the properties it has made.
            allProps.resize(propsBefore);
            throw;
        }
        form->ResName = resource.Name;
        form->ResLanguage = resource.Language;
        forms.push_back(std::move(form));
        // The forms of a module are often alike in size: room for as many
        // properties again per form saves growing the list step by step.
        if (forms.size() == 1) allProps.reserve(allProps.size() * resources.size() * 5 / 4);
    }
}

// --- rendering -------------------------------------------------------------------------

std::string TDfmObject::Render() {
    std::string out;
    RenderTo(out);
    return out;
}

namespace {

// Where a rendering goes: appended to a text, or compared with one piece by
// piece (the render check, which then writes nothing).
struct AppendSink {
    std::string& out;
    void Put(std::string_view s) { out.append(s); }
    void Put(char c) { out += c; }
    void Spaces(size_t n) { out.append(n, ' '); }
};

struct CompareSink {
    std::string_view text;
    size_t pos = 0;
    bool same = true;
    void Put(std::string_view s) {
        same = same && text.size() - pos >= s.size() && text.compare(pos, s.size(), s) == 0;
        pos += s.size();
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    void Spaces(size_t n) {
        for (size_t i = 0; same && i < n; ++i) same = pos + i < text.size() && text[pos + i] == ' ';
        pos += n;
    }
};

template <class Sink>
void Indented(Sink& sink, int level, std::string_view s) {
    sink.Spaces(static_cast<size_t>(std::max(level, 0)) * 2);
    sink.Put(TrimView(s));
}

} // namespace

template <class Sink>
void TDfmObject::RenderInto(Sink& sink) {
    if (!Keyword.empty() || ObjectName.empty() || !ObjectClass.empty()) {
        Indented(sink, Level, Keyword);
        if (!ObjectName.empty()) {
            sink.Put(' ');
            sink.Put(ObjectName);
            sink.Put(": ");
        } else {
            sink.Put(' ');
        }
        sink.Put(ObjectClass);
    } else {
        Indented(sink, Level, ObjectName);
    }
    sink.Put("\r\n");
    for (auto& p : Properties) {
        if (p->Items) p->RebuildCollectionValue();
        Indented(sink, Level + 1, p->Name);
        sink.Put(" = ");
        sink.Put(p->Value);
        sink.Put("\r\n");
    }
    for (auto& child : Children) child->RenderInto(sink);
    Indented(sink, Level, "end");
    sink.Put("\r\n");
}

void TDfmObject::RenderTo(std::string& out) {
    AppendSink sink{out};
    RenderInto(sink);
}

bool TDfmObject::RendersAs(std::string_view text) {
    CompareSink sink{text};
    RenderInto(sink);
    return sink.same && sink.pos == text.size();
}

void TDfmProperty::RebuildCollectionValue() {
    std::string text;
    for (auto& item : *Items) item->RenderTo(text);
    Value = "<\r\n";
    Value += TrimRightView(text);
    Value += '>';
}

// --- values -------------------------------------------------------------------------------

std::string TDfmProperty::Path() const { return Owner ? JoinPath(Owner->Path, Name) : Name; }

WideString TDfmProperty::GetWideValue() const {
    const TDfmConverter* converter = FindDfmConverter(Name);
    if (!converter) throw rtl::EQorInternalError(u"Property can not be converted for : " + Wide(Name));
    return converter->ToWide(Value);
}

void TDfmProperty::SetWideValue(WideStringView text) {
    const TDfmConverter* converter = FindDfmConverter(Name);
    if (!converter) throw rtl::EQorInternalError(u"Property can not be converted for : " + Wide(Name));
    Value = converter->FromWide(text);
}

WideString DfmStringToWide(const std::string& value) {
    ValueReader reader(value);
    return reader.StringWithContinuations();
}

std::string WideToDfmString(WideStringView w) {
    constexpr size_t kLine = 64;
    if (w.empty()) return "''";
    std::string out;
    if (w.size() > kLine) out += "\r\n";
    size_t k = 0, i = 0;
    auto plain = [](char16_t c) { return c >= u' ' && c != u'\'' && c <= 127; };
    while (i < w.size()) {
        bool lineFull;
        if (plain(w[i])) {
            size_t j = i;
            while (i < w.size() && plain(w[i]) && i - k < kLine) ++i;
            lineFull = i - k >= kLine;
            out += '\'';
            for (size_t c = j; c < i; ++c) out += static_cast<char>(w[c]);
            out += '\'';
        } else {
            out += '#';
            out += std::to_string(static_cast<unsigned>(w[i]));
            ++i;
            lineFull = i - k >= kLine;
        }
        if (lineFull && i < w.size()) {
            out += " +\r\n";
            k = i;
        }
    }
    return out;
}

WideString DfmShortCutToWide(const std::string& value) {
    std::string_view v = TrimView(value);
    size_t start = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    bool number = v.size() > start && v.size() <= 20 &&
                  std::all_of(v.begin() + static_cast<long>(start), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) throw rtl::EConvertError(u"'%s' is not a valid integer value", {Wide(value)});
    long long n = 0;
    try {
        n = std::stoll(std::string(v));
    } catch (const std::exception&) {
        throw rtl::ERangeError(u"Range check error");
    }
    if (n < 0 || n > 65535) throw rtl::ERangeError(u"Range check error");
    return rtl::ShortCutToText(static_cast<rtl::TShortCut>(n));
}

std::string WideToDfmShortCut(WideStringView text) { return std::to_string(rtl::TextToShortCut(text)); }

void ParseDfmStringList(const std::string& value, rtl::TQorStringList& list) {
    list.Clear();
    ValueReader reader(value);
    if (!reader.TakeSymbol('(')) return;
    while (!reader.AtEnd() && !reader.PeekSymbol(')')) list.Add(reader.StringWithContinuations());
}

// --- registry -------------------------------------------------------------------------------

void RegisterDfmConverter(const std::string& propertyName, const TDfmConverter& converter) {
    if (!g_converters) g_converters = new std::map<std::string, TDfmConverter, NameLess>();
    (*g_converters)[propertyName] = converter;
}

const TDfmConverter* FindDfmConverter(std::string_view propertyName) {
    if (!g_converters) return nullptr;
    auto it = g_converters->find(std::string(propertyName));
    return it == g_converters->end() ? nullptr : &it->second;
}

void Initialize() {
    delete g_converters;
    g_converters = new std::map<std::string, TDfmConverter, NameLess>();
    const TDfmConverter text{&DfmStringToWide, &WideToDfmString};
    RegisterDfmConverter("Caption", text);
    RegisterDfmConverter("Title.Caption", text);
    RegisterDfmConverter("Hint", text);
    RegisterDfmConverter("ShortCut", {&DfmShortCutToWide, &WideToDfmShortCut});
}

void Finalize() {
    delete g_converters;
    g_converters = nullptr;
}

} // namespace QorTrxDfmUtils
