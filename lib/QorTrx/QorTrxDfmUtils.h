// Unit QorTrxDfmUtils: the form description model. Reads every form of a
// module as the platform's text form, parses it into objects and properties,
// names each property by a dotted path (the translation key), converts chosen
// property values to and from wide text, and renders the forms back exactly.
//
// The parse and render keep every value as the text the platform wrote: after
// parsing, Render gives back the parsed text character for character, and
// Load refuses a form for which it does not (the render check).
//
// Failures:
//   the rendering differs from the parsed text   EQorInternalError "Internal Error: DFM did not render correctly.  See the files: ..."
//   lines run out while properties are expected  EQorInternalError "Dfm parse error: No more strings to find properties."
//   lines run out while children are expected    EQorInternalError "Dfm parse error: No more strings to find objects."
//   no line left for an object's end             EQorInternalError "Dfm parse error: Object %s has no ending."
//   an object ending in something but "end"      EQorInternalError "Dfm parse error: Object %s ended with \"%s\"."
//   a collection item line that is not "item"    Exception "Collection Item (%s) must be = 'item': %s"
//   a malformed collection value                 Exception "Collection Property must have 2 lines (...)." and
//                                                "Collection must start with \"<\": '...'", "Collection must end with \"end>\": '...'"
//   a property without converter read or set     EQorInternalError "Property can not be converted for : " + name
#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace QorTrxDfmUtils {

using rtl::WideString;
using rtl::WideStringView;

class TDfmForm;
class TDfmProperty;

// The lines of a text being parsed; they view the text, which must outlive the parse.
using TDfmLines = std::vector<std::string_view>;
// Every property of a set of forms, in text order; it owns none of them.
using TDfmPropertyList = std::vector<TDfmProperty*>;

// A.B, or A alone when B is empty.
std::string JoinPath(std::string_view a, std::string_view b);
// (leading spaces + 1) div 2.
int IndentLevel(std::string_view line);

// One object of a form description: a component, or a collection item.
class TDfmObject : public rtl::TObject {
public:
    TDfmObject() = default;
    ~TDfmObject() override;
    TDfmObject(const TDfmObject&) = delete;
    TDfmObject& operator=(const TDfmObject&) = delete;

    TDfmForm* Form = nullptr;
    // The naming owner: the object whose path prefixes this one's; the root
    // is its own.
    TDfmObject* Owner = nullptr;
    int32_t Level = 0;
    std::string Path;
    std::string Keyword;       // "object", "inherited", "inline"; empty for items
    std::string ObjectName;    // "item" for collection items; may be empty
    std::string ObjectClass;   // as written after the ":"; empty for items
    std::vector<std::unique_ptr<TDfmProperty>> Properties;
    std::vector<std::unique_ptr<TDfmObject>> Children;

    // Parses the object starting at Lines[lineIndex] and everything below it,
    // and moves lineIndex past its "end". ItemName is given for a collection
    // item. Every property made below is also appended to allProps when given.
    void Parse(TDfmForm* form, TDfmObject* owner, const std::string& itemName, TDfmPropertyList* allProps,
               int& lineIndex, const TDfmLines& lines, int32_t level);
    // The text form of the object and everything below it, ending with CR LF.
    std::string Render();
    void RenderTo(std::string& out);
    // Whether Render would give exactly Text (without making the rendering).
    bool RendersAs(std::string_view text);

private:
    template <class Sink>
    void RenderInto(Sink& sink);
    void ParseHeader(const std::string& itemName, int& lineIndex, const TDfmLines& lines);
    void ParseProperties(TDfmPropertyList* allProps, int& lineIndex, const TDfmLines& lines);
    void ParseCollection(TDfmProperty& property, TDfmPropertyList* allProps);
    void ParseChildren(TDfmPropertyList* allProps, int& lineIndex, const TDfmLines& lines);
    void ParseEnd(int& lineIndex, const TDfmLines& lines);
};

// The root object of one form resource.
class TDfmForm : public TDfmObject {
public:
    // Full paths of the properties that may be translated (from the root's
    // "QorTranslatableProps.WideStrings"); none when the form has no such list.
    std::unique_ptr<rtl::TQorStringList> TranslatableProps;
    // Classes whose instances name their children (from the root's
    // "QorInlineClasses.WideStrings"); none when the form has no such list.
    std::unique_ptr<rtl::TQorStringList> InlineClasses;

    // Parses a whole text form with this object as the root.
    void ParseText(std::string_view text, TDfmPropertyList* allProps);
    // Parses Text and checks that it renders back unchanged; on a mismatch
    // calls Mismatch with the text and the rendering (it must raise), or,
    // without one, raises EQorInternalError "Internal Error: DFM did not
    // render correctly.".
    using TRenderMismatchProc = void (*)(const std::string& text, const std::string& rendered);
    void ParseChecked(const std::string& text, TDfmPropertyList* allProps, TRenderMismatchProc mismatch);
#ifdef _WIN32
    // Parses Text and checks that it renders back unchanged; on a mismatch
    // writes the two dump files and raises.
    void LoadFromText(const std::string& text, TDfmPropertyList* allProps);
    // Reads the RCDATA form resource ResName of Module.
    void Load(HMODULE module, const WideString& resName, TDfmPropertyList* allProps);
#endif
    // The resource the form was read from, and is written back to; empty
    // for a form not read from a module (written as "T" + its name, language 0).
    WideString ResName;
    uint16_t ResLanguage = 0;
};

// One property line with its continuation lines.
class TDfmProperty : public rtl::TObject {
public:
    TDfmObject* Owner = nullptr;
    // The items of a non-empty collection value; none otherwise.
    std::unique_ptr<std::vector<std::unique_ptr<TDfmObject>>> Items;
    std::string Name;    // as written, trimmed; may be dotted
    // The first line's text after " = ", trimmed, then CR LF and each
    // continuation line unchanged.
    std::string Value;

    // The translation key: the owner's path and the name. Made when asked
    // for: most properties of a form are never looked up by it.
    std::string Path() const;

    WideString GetWideValue() const;
    void SetWideValue(WideStringView text);
    // Rebuilds Value from the rendering of Items.
    void RebuildCollectionValue();
};

// --- Converters --------------------------------------------------------------
using TDfmToWide = WideString (*)(const std::string& value);
using TDfmFromWide = std::string (*)(WideStringView text);
struct TDfmConverter {
    TDfmToWide ToWide;
    TDfmFromWide FromWide;
};

// Property names compare without ASCII letter case. Registering a name again
// replaces its converter.
void RegisterDfmConverter(const std::string& propertyName, const TDfmConverter& converter);
// None when the name has no converter (or the unit is not initialised).
const TDfmConverter* FindDfmConverter(std::string_view propertyName);

// A string value (quoted runs, "#" codes, " +" continuations) as wide text;
// raises the text parser's EParserError for anything else.
WideString DfmStringToWide(const std::string& value);
// Wide text as a string value: runs of printable ASCII in quotes, every other
// character as "#" and its code; more than 64 characters start on a new line
// and break with " +" after every 64.
std::string WideToDfmString(WideStringView text);
// A shortcut value (0..65535) as its text (rtl/ShortCut.h); a non-number
// raises EConvertError, a number out of range ERangeError.
WideString DfmShortCutToWide(const std::string& value);
std::string WideToDfmShortCut(WideStringView text);
// Clears List; then, when Value is a list "(" ... ")", adds its strings. A
// list without its ")" ends at the end of the text.
void ParseDfmStringList(const std::string& value, rtl::TQorStringList& list);

// --- Modules -------------------------------------------------------------------
using TDfmFormList = std::vector<std::unique_ptr<TDfmForm>>;

// One form resource of a module: its name, language and bytes (a binary
// form description), which must outlive the read.
struct TDfmFormResource {
    WideString Name;
    uint16_t Language = 0;
    std::span<const uint8_t> Data;
};
// Replaces both lists' contents with the forms of Resources, in order, each
// read with the render check (see TDfmForm::ParseChecked), and all their
// properties, in text order. A form that fails to read is in neither list:
// they hold what was read before it. The core of ReadDfmForms.
void ReadDfmFormResources(const std::vector<TDfmFormResource>& resources, TDfmFormList& forms, TDfmPropertyList& allProps,
                          TDfmForm::TRenderMismatchProc mismatch = nullptr);

// Where the render check's dump files go: this folder first, the temporary
// folder when it cannot be written. "c:\" unless a test points it elsewhere.
extern WideString DfmDumpFolder;

// Shows a message while forms are read; the object returned removes it when
// destroyed. The translation start-up installs the flash message; none (the
// default) shows nothing.
using TShowBusyMessageProc = std::unique_ptr<rtl::TObject> (*)(const WideString& text);
extern TShowBusyMessageProc ShowBusyMessage;

#ifdef _WIN32
// Replaces both lists' contents with every form of Module (each resource
// name in each of its languages) and all their properties (collection
// items' included), in text order. A form that fails to read is in neither
// list: they hold what was read before it.
void ReadDfmForms(HMODULE module, const WideString& fileName, TDfmFormList& forms, TDfmPropertyList& allProps);
// Writes every form as RCDATA under the name and language it was read from
// ("T" + its upper-cased component name, language 0, for a form not read
// from a module); a failed write raises the system error.
void WriteDfmForms(HANDLE update, const TDfmFormList& forms);
#endif

// Creates the converter registry with its four entries; Finalize frees it.
void Initialize();
void Finalize();

} // namespace QorTrxDfmUtils
