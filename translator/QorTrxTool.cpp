// The commands of qortrx: create, export, import, status and template, with
// the checks that keep a module whole whatever a PO file or a failure does.
#include "QorTrxTool.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PoFile.h"
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVarArrayDataSet.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrx/QorTrxUtils.h"
#include "rtl/FormatCheck.h"
#include "rtl/StrUtils.h"
#include "win/Files.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace qortrx {

namespace {

using rtl::WideString;
using QorTrxTable::TQorTransTable;

const char kHelp[] =
    "qortrx: makes and fills the translation resource modules of a program.\n"
    "\n"
    "usage:\n"
    "  qortrx create PROGRAM.exe LANG\n"
    "      Makes the resource module of a language for the program: a copy of its\n"
    "      forms and resource strings, untranslated, named like the program with the\n"
    "      language's abbreviation as extension (Marrowind.DEU for Marrowind.exe and\n"
    "      German). LANG is that abbreviation (DEU, FRA, ...) or a language id\n"
    "      (1031 or 0x0407). An existing module is never overwritten.\n"
    "  qortrx export MODULE FILE.po [--program PROGRAM.exe]\n"
    "      Writes the module's texts as a gettext PO file: one entry per text, the\n"
    "      key as msgctxt, the program's own text as msgid, the module's text as\n"
    "      msgstr where it is translated (empty otherwise), the comment as a\n"
    "      translator comment, the kind of text as a reference and the flag\n"
    "      object-pascal-format on format strings. A text that is not translated\n"
    "      but differs from the program's is written as a fuzzy entry; so is a\n"
    "      translation made for an earlier text of the program, with that text as\n"
    "      the previous msgid (#| msgid) for the translator to review.\n"
    "  qortrx import MODULE FILE.po [--program PROGRAM.exe] [--force] [--clear-empty]\n"
    "      Applies a PO file to the module. A non-empty msgstr sets the text and\n"
    "      marks it translated; with the fuzzy flag it sets the text but leaves it\n"
    "      untranslated (a fuzzy entry with the module's own text changes nothing);\n"
    "      an empty msgstr changes nothing, or with --clear-empty gives the text\n"
    "      back the program's own, untranslated. Translator comments become the\n"
    "      text's comment. The file is read in the charset its header names. Every\n"
    "      entry is checked first (unknown keys, keys given twice, format strings\n"
    "      whose arguments differ from the program's, texts too long for a string\n"
    "      table, a header Language other than the module's unless --force) and\n"
    "      nothing is written unless all pass. The module is written beside itself\n"
    "      and then replaced, so a failure leaves it as it was.\n"
    "  qortrx status MODULE [--program PROGRAM.exe]\n"
    "      Prints the number of texts, of translated ones, and of stale entries:\n"
    "      comments and marks kept for texts the program no longer has.\n"
    "  qortrx template PROGRAM.exe FILE.pot\n"
    "      Writes a PO template of every translatable text of the program, for\n"
    "      msginit, msgmerge and PO editors; a PO file made from it imports like\n"
    "      an exported one.\n"
    "  qortrx --help\n"
    "      Prints this text.\n"
    "\n"
    "The program of a module is the file beside it with the same name and the\n"
    "extension .exe, unless --program names it. A module or program that is\n"
    "damaged or not prepared for translation is refused.\n"
    "Exit code: 0 done, 1 failed (the reason is printed), 2 wrong usage.\n";

// A string-table entry counts its characters in 16 bits.
constexpr size_t kMaxStringLength = 0xFFFF;

struct EUsage {
    std::string Message;
};

// A failure whose message is already complete (printed after "qortrx: ").
struct EFailed {
    std::string Message;
};

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

WideString FullPath(const WideString& name) { return QorLXUtils::GetLongPath(name); }

// A file named on the command line: its full path for the work, and the
// name as the user gave it for the messages.
struct FileArg {
    std::string Given;
    WideString Path;
};

FileArg Arg(const std::string& given) { return {given, FullPath(rtl::W(given))}; }

std::string ReadBytes(const WideString& fileName) {
    win::TQorFileStream file(fileName, win::fmOpenRead | win::fmShareDenyWrite);
    std::string bytes(static_cast<size_t>(file.Seek(0, rtl::TSeekOrigin::soEnd)), '\0');
    file.Seek(0, rtl::TSeekOrigin::soBeginning);
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size()) win::RaiseLastOSError();
    return bytes;
}

// A PO file is never written over a module, a program or any other image.
void RefuseImageOutput(const FileArg& output, const std::vector<WideString>& inputs) {
    bool image = false;
    for (const WideString& input : inputs) image = image || rtl::WideSameText(input, output.Path);
    if (!image && win::FileExists(output.Path)) {
        try {
            win::TQorFileStream file(output.Path, win::fmOpenRead | win::fmShareDenyNone);
            char magic[2] = {};
            image = file.Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
        } catch (const rtl::Exception&) {
        }
    }
    if (image) throw EFailed{output.Given + " is a module or a program, not a PO file: nothing was written."};
}

// Written beside the target and moved over it, so a failed write never
// leaves half a PO file.
void WriteBytes(const WideString& fileName, const std::string& bytes) {
    WideString temporary = fileName + u".qortrx";
    {
        win::TQorFileStream file(temporary, win::fmCreate);
        if (file.Write(bytes.data(), bytes.size()) != bytes.size()) win::RaiseLastOSError();
    }
    if (!win::ReplaceFileAuto(temporary, fileName)) {
        DWORD error = GetLastError();
        win::DeleteFileAuto(temporary);
        win::RaiseOSError(error);
    }
}

// Refuses a module or program that the program could not use either.
void Screen(const WideString& program, const FileArg& file) {
    WideString defect = QorTrxResourceUtils::ModuleDefect(program, file.Path);
    if (!defect.empty()) throw EFailed{file.Given + " cannot be used: " + U8(defect) + "."};
}

FileArg RequireFile(const std::string& given, const char* what) {
    FileArg file = Arg(given);
    if (!win::FileExists(file.Path)) throw EFailed{std::string("The ") + what + " " + given + " does not exist."};
    return file;
}

// The program beside a module: the same name with the extension ".exe".
FileArg ProgramOfModule(const FileArg& module, const std::string& given) {
    if (!given.empty()) return RequireFile(given, "program");
    auto withoutExtension = [](const std::string& name) {
        size_t dot = name.find_last_of('.');
        size_t sep = name.find_last_of("\\/:");
        return dot == std::string::npos || (sep != std::string::npos && dot < sep) ? name : name.substr(0, dot);
    };
    FileArg program = Arg(withoutExtension(module.Given) + ".exe");
    if (!win::FileExists(program.Path))
        throw EFailed{"The program of " + module.Given + " is not beside it (" + program.Given + "); name it with --program."};
    return program;
}

// The module and its program, both screened.
struct ModuleArgs {
    FileArg Module;
    FileArg Program;
};

ModuleArgs OpenModule(const std::string& moduleGiven, const std::string& programGiven) {
    ModuleArgs m{RequireFile(moduleGiven, "module"), {}};
    m.Program = ProgramOfModule(m.Module, programGiven);
    Screen(m.Program.Path, m.Program);
    Screen(m.Program.Path, m.Module);
    return m;
}

uint32_t ParseLanguage(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 5)
        return static_cast<uint32_t>(std::stoul(text));
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") && text.size() <= 6 &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
        return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
    uint16_t id = QorTrxUtils::TrxLangs->LangIdOfAbbrev(rtl::W(text));
    if (id == 0) throw EFailed{"Unknown language '" + text + "': give its abbreviation (such as DEU) or its id."};
    return id;
}

// A text whose directives the format routines accept and that takes at least
// one argument.
bool IsFormatString(const WideString& text) {
    if (text.find(u'%') == WideString::npos) return false;
    try {
        rtl::CheckFormatMatch(text, text);
    } catch (const rtl::Exception&) {
        return false;
    }
    try {
        rtl::CheckFormatMatch(text, u"");
        return false;
    } catch (const rtl::Exception&) {
        return true;
    }
}

WideString LocaleText(uint16_t lang, LCTYPE type) {
    return win::GetLocaleInfoAuto(MAKELCID(lang, SORT_DEFAULT), type, 128).value_or(WideString());
}

std::string FileDate(const WideString& program) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    SYSTEMTIME t{};
    if (GetFileAttributesExW(win::WStr(program), GetFileExInfoStandard, &data)) FileTimeToSystemTime(&data.ftLastWriteTime, &t);
    char date[64];
    snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u+0000", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return date;
}

WideString FileNamePart(const WideString& path) { return path.substr(path.find_last_of(u"\\/") + 1); }

// The header: gettext's required fields, all derived from the program and
// the module so that exporting the same module twice gives the same file.
PoEntry Header(const WideString& program, const WideString& module) {
    uint16_t lang = QorTrxUtils::ModuleLanguage(program, module);
    PoEntry header;
    header.Str = u"Project-Id-Version: " + FileNamePart(program) + u"\n" + u"PO-Revision-Date: " + rtl::W(FileDate(program)) +
                 u"\n" + u"Last-Translator: \n" + u"Language-Team: " + LocaleText(lang, LOCALE_SENGLANGUAGE) + u"\n" +
                 u"Language: " + LocaleText(lang, LOCALE_SISO639LANGNAME) + u"\n" + u"MIME-Version: 1.0\n" +
                 u"Content-Type: text/plain; charset=UTF-8\n" + u"Content-Transfer-Encoding: 8bit\n" + u"X-Generator: qortrx\n";
    return header;
}

// The program's own text of a row: its reference value where it has one,
// else the program's current text.
WideString ProgramText(TQorTransTable& module, TQorTransTable& program) {
    if (!module.RefValue().empty()) return module.RefValue();
    if (program.LocateTranID(module.TranID())) return program.TranValue();
    return module.TranValue();
}

// The text an untranslated row holds for the program's own: a resource
// string in canonical form, as a new module holds it.
WideString UntranslatedText(const WideString& programText, bool isString) {
    if (!isString) return programText;
    try {
        return rtl::CanonicalizeFormat(programText);
    } catch (const rtl::Exception&) {
        return programText;
    }
}

// An entry of a text: key, program's text, reference, format flag.
PoEntry TextEntry(TQorTransTable& table, const WideString& programText) {
    PoEntry e;
    e.HasContext = true;
    e.Context = table.TranID();
    e.Id = programText;
    e.References.push_back(table.TranType());
    if (table.IsResourceString() && IsFormatString(programText)) e.Flags.push_back("object-pascal-format");
    return e;
}

int Create(const std::vector<std::string>& args, std::string& out) {
    if (args.size() != 2) throw EUsage{"create takes a program and a language"};
    FileArg program = RequireFile(args[0], "program");
    Screen(program.Path, program);
    uint32_t lang = ParseLanguage(args[1]);
    WideString module = QorTrxResourceUtils::CreateTranslationModule(program.Path, lang);
    // Named as the program was given, with the module's extension.
    std::string given = program.Given;
    size_t dot = given.find_last_of('.'), sep = given.find_last_of("\\/:");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) given.erase(dot);
    out += "Created " + given + U8(module.substr(module.find_last_of(u'.'))) + "\n";
    return 0;
}

int Export(const std::vector<std::string>& args, const std::string& programOption) {
    if (args.size() != 2) throw EUsage{"export takes a module and a PO file"};
    ModuleArgs m = OpenModule(args[0], programOption);
    FileArg output = Arg(args[1]);
    RefuseImageOutput(output, {m.Module.Path, m.Program.Path});
    TQorTransTable own;
    own.LoadFromModule(m.Program.Path, m.Program.Path);
    TQorTransTable table;
    table.LoadFromModule(m.Program.Path, m.Module.Path);

    PoFile po;
    po.Entries.push_back(Header(m.Program.Path, m.Module.Path));
    for (table.First(); !table.Eof(); table.Next()) {
        PoEntry e = TextEntry(table, ProgramText(table, own));
        if (!table.Comment().empty()) e.TranslatorComments.push_back(table.Comment());
        bool fuzzy = false;
        if (table.Translated()) {
            e.Str = table.TranValue();
            // Made for an earlier text of the program: to be reviewed.
            WideString source = table.SourceText(table.TranID());
            if (!source.empty() && source != e.Id) {
                fuzzy = true;
                e.HasPreviousId = true;
                e.PreviousId = source;
            }
        } else if (table.TranValue() != e.Id && table.TranValue() != UntranslatedText(e.Id, table.IsResourceString())) {
            // A text of its own that is not marked translated.
            fuzzy = true;
            e.Str = table.TranValue();
        }
        if (fuzzy) e.Flags.insert(e.Flags.begin(), "fuzzy");
        po.Entries.push_back(std::move(e));
    }
    WriteBytes(output.Path, WritePo(po));
    return 0;
}

int Template(const std::vector<std::string>& args) {
    if (args.size() != 2) throw EUsage{"template takes a program and a PO template file"};
    FileArg program = RequireFile(args[0], "program");
    Screen(program.Path, program);
    FileArg output = Arg(args[1]);
    RefuseImageOutput(output, {program.Path});
    TQorTransTable own;
    own.LoadFromModule(program.Path, program.Path);
    PoFile po;
    PoEntry header;
    header.TranslatorComments = {u"Translations of " + FileNamePart(program.Path) + u"."};
    header.Flags = {"fuzzy"};
    header.Str = u"Project-Id-Version: " + FileNamePart(program.Path) + u"\n" + u"POT-Creation-Date: " +
                 rtl::W(FileDate(program.Path)) + u"\n" + u"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n" +
                 u"Last-Translator: FULL NAME <EMAIL@ADDRESS>\n" + u"Language-Team: LANGUAGE <LL@li.org>\n" + u"Language: \n" +
                 u"MIME-Version: 1.0\n" + u"Content-Type: text/plain; charset=UTF-8\n" + u"Content-Transfer-Encoding: 8bit\n" +
                 u"X-Generator: qortrx\n";
    po.Entries.push_back(std::move(header));
    for (own.First(); !own.Eof(); own.Next()) po.Entries.push_back(TextEntry(own, own.TranValue()));
    WriteBytes(output.Path, WritePo(po));
    return 0;
}

WideString JoinComments(const std::vector<WideString>& lines) {
    WideString out;
    for (const WideString& l : lines) {
        if (l.empty()) continue;
        if (!out.empty()) out += u' ';
        out += l;
    }
    return out;
}

// The system's conversion from a code page, refusing bytes not valid in it.
bool SystemDecode(uint32_t codePage, std::string_view bytes, WideString& out) {
    if (!IsValidCodePage(codePage)) return false;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                               reinterpret_cast<wchar_t*>(out.data()), n) == n;
}

// LOCALE_SISO639LANGNAME2, which the headers for this Windows version lack.
constexpr LCTYPE kIso639Name2 = 0x67;

// The language part of a gettext language name: "de" of "de_DE@euro".
std::string LanguagePart(const std::string& name) {
    std::string part = name.substr(0, name.find_first_of("_-@."));
    for (char& c : part)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return part;
}

// A file for another language than the module's is refused unless forced.
void CheckLanguage(const PoFile& po, const std::string& poName, const ModuleArgs& m, bool force, std::vector<std::string>& errors) {
    int line = 0;
    std::string language = LanguagePart(po.HeaderField("Language", &line));
    uint16_t lang = QorTrxUtils::ModuleLanguage(m.Program.Path, m.Module.Path);
    if (language.empty() || lang == 0 || force) return;
    std::string two = LanguagePart(U8(LocaleText(lang, LOCALE_SISO639LANGNAME)));
    std::string three = LanguagePart(U8(LocaleText(lang, kIso639Name2)));
    if (language == two || language == three) return;
    errors.push_back(poName + ":" + std::to_string(line) + ": the file is for the language '" + language + "', " + m.Module.Given +
                     " for '" + two + "' (give --force to import it all the same)");
}

std::string TextsChanged(int n) { return std::to_string(n) + (n == 1 ? " text changed" : " texts changed"); }

int Import(const std::vector<std::string>& args, const std::string& programOption, bool force, bool clearEmpty,
           std::string& out, std::string& err) {
    if (args.size() != 2) throw EUsage{"import takes a module and a PO file"};
    ModuleArgs m = OpenModule(args[0], programOption);
    const std::string& poName = args[1];
    FileArg poFile = RequireFile(poName, "PO file");
    PoFile po = ParsePo(ReadBytes(poFile.Path), poName, &SystemDecode);

    TQorTransTable own;
    own.LoadFromModule(m.Program.Path, m.Program.Path);
    TQorTransTable table;
    table.LoadFromModule(m.Program.Path, m.Module.Path);

    // Every entry is checked before anything changes.
    std::vector<std::string> errors;
    CheckLanguage(po, poName, m, force, errors);
    struct Seen {
        WideString Key;
        int Line;
    };
    std::map<WideString, Seen> seen;   // by the key in upper case: the table's keys ignore case
    auto where = [&](const PoEntry& e) { return poName + ":" + std::to_string(e.Line) + ": "; };
    for (const PoEntry& e : po.Entries) {
        if (e.IsHeader()) continue;
        if (!e.HasContext) {
            errors.push_back(where(e) + "an entry without msgctxt names no text of the module");
            continue;
        }
        WideString upper = e.Context;
        win::CharUpperAuto(upper);
        if (auto [it, fresh] = seen.emplace(upper, Seen{e.Context, e.Line}); !fresh) {
            if (it->second.Key == e.Context)
                errors.push_back(where(e) + "'" + U8(e.Context) + "' appears again (first at line " + std::to_string(it->second.Line) + ")");
            else
                errors.push_back(where(e) + "'" + U8(e.Context) + "' differs only in case from '" + U8(it->second.Key) + "' (line " +
                                 std::to_string(it->second.Line) + "): both name the same text");
            continue;
        }
        if (!table.LocateTranID(e.Context)) {
            errors.push_back(where(e) + "unknown key '" + U8(e.Context) + "'");
            continue;
        }
        if (e.Str.empty() || !table.IsResourceString()) continue;
        if (e.Str.size() > kMaxStringLength) {
            errors.push_back(where(e) + U8(e.Context) + ": the text has " + std::to_string(e.Str.size()) +
                             " characters; a resource string holds at most " + std::to_string(kMaxStringLength));
            continue;
        }
        try {
            rtl::CheckFormatMatch(ProgramText(table, own), e.Str);
        } catch (const rtl::Exception& x) {
            errors.push_back(where(e) + U8(e.Context) + ": " + U8(x.Message()));
        }
    }
    if (!errors.empty()) {
        for (const std::string& error : errors) err += error + "\n";
        err += "qortrx: nothing was imported.\n";
        return 1;
    }

    int changed = 0;
    for (const PoEntry& e : po.Entries) {
        if (e.IsHeader()) continue;
        table.LocateTranID(e.Context);
        const WideString key = table.TranID();
        const WideString comment = JoinComments(e.TranslatorComments);
        WideString text = table.TranValue();
        bool translated = table.Translated();
        WideString source = table.SourceText(key);
        if (!e.Str.empty() && !e.HasFlag("fuzzy")) {
            text = e.Str;
            translated = true;
            source = e.Id;   // what the translator translated
        } else if (!e.Str.empty() && e.Str != text) {
            // A fuzzy entry with a text of its own: set, to be reviewed.
            text = e.Str;
            translated = false;
            source.clear();
        } else if (e.Str.empty() && clearEmpty) {
            text = UntranslatedText(ProgramText(table, own), table.IsResourceString());
            translated = false;
            source.clear();
        }
        if (!translated) source.clear();
        if (comment == table.Comment() && text == table.TranValue() && translated == table.Translated() && source == table.SourceText(key))
            continue;
        try {
            table.Edit();
            table.SetComment(comment);
            table.SetTranValue(text);
            table.SetTranslated(translated);
            table.Post();
        } catch (const rtl::Exception& x) {
            table.Cancel();
            err += where(e) + U8(e.Context) + ": " + U8(x.Message()) + "\nqortrx: nothing was imported.\n";
            return 1;
        }
        table.SetSourceText(key, source);
        ++changed;
    }
    if (changed) {
        try {
            QorTrxResourceUtils::SaveModuleBeside(table);
        } catch (const rtl::Exception& x) {
            throw EFailed{U8(x.Message()) + "\nqortrx: nothing was imported; " + m.Module.Given + " is as it was."};
        }
    }
    out += TextsChanged(changed) + " in " + m.Module.Given + "\n";
    return 0;
}

// Entries of a mark resource ("QOR.XRS", "QOR_TRX_XRC") whose key is no
// longer a text of the module: they go at its next save.
int StaleEntries(const WideString& module, TQorTransTable& table) {
    int stale = 0;
    win::ModuleHandle loaded(QorTrxResourceUtils::LoadDataFile(module));
    for (const char16_t* resource : {u"QOR.XRS", u"QOR_TRX_XRC"}) {
        WideString text = QorTrxResourceUtils::ReadRcText(loaded.get(), resource);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u"\r\n", start);
            if (end == WideString::npos) end = text.size();
            WideString line = text.substr(start, end - start);
            start = end + 2;
            if (line.empty() || line == u".") continue;
            if (!table.LocateTranID(line.substr(0, line.find(u'=')))) ++stale;
        }
    }
    return stale;
}

int Status(const std::vector<std::string>& args, const std::string& programOption, std::string& out) {
    if (args.size() != 1) throw EUsage{"status takes a module"};
    ModuleArgs m = OpenModule(args[0], programOption);
    TQorTransTable table;
    table.LoadFromModule(m.Program.Path, m.Module.Path);
    int rows = 0, translated = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++rows;
        if (table.Translated()) ++translated;
    }
    int stale = StaleEntries(m.Module.Path, table);
    out += "texts: " + std::to_string(rows) + "\ntranslated: " + std::to_string(translated) +
           "\nuntranslated: " + std::to_string(rows - translated) + "\nstale entries: " + std::to_string(stale) + "\n";
    return 0;
}

int Run(std::vector<std::string> args, std::string& out, std::string& err) {
    if (args.empty()) throw EUsage{"no command given"};
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        out += kHelp;
        return 0;
    }
    std::string programOption;
    bool force = false, clearEmpty = false;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--program") {
            if (i + 1 >= args.size()) throw EUsage{"--program needs a file"};
            programOption = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if ((args[i] == "--force" || args[i] == "--clear-empty") && command == "import") {
            (args[i] == "--force" ? force : clearEmpty) = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (args[i].rfind("--", 0) == 0) {
            throw EUsage{"unknown option " + args[i] + (command == "import" ? "" : " for " + command)};
        } else {
            ++i;
        }
    }
    if ((command == "create" || command == "template") && !programOption.empty()) throw EUsage{command + " takes no --program"};
    if (command == "create") return Create(args, out);
    if (command == "template") return Template(args);
    if (command == "export") return Export(args, programOption);
    if (command == "import") return Import(args, programOption, force, clearEmpty, out, err);
    if (command == "status") return Status(args, programOption, out);
    throw EUsage{"unknown command '" + command + "'"};
}

} // namespace

ToolUnits::ToolUnits() {
    auto start = [&](void (*init)(), void (*fini)()) {
        init();
        finalizers_.push_back(fini);
    };
    start(&QorLXVerUtils::Initialize, &QorLXVerUtils::Finalize);
    start(&QorLXUtils::Initialize, &QorLXUtils::Finalize);
    start(&QorLXClasses::Initialize, &QorLXClasses::Finalize);
    start(&QorTrxDfmUtils::Initialize, &QorTrxDfmUtils::Finalize);
    start(&QorLXDataSet::Initialize, &QorLXDataSet::Finalize);
    start(&QorLXVarArrayDataSet::Initialize, &QorLXVarArrayDataSet::Finalize);
    start(&QorTrxUtils::Initialize, &QorTrxUtils::Finalize);
    start(&QorTrxTable::Initialize, &QorTrxTable::Finalize);
    start(&QorTrxResourceUtils::Initialize, &QorTrxResourceUtils::Finalize);
    // A console tool shows no flash messages.
    QorTrxDfmUtils::ShowBusyMessage = nullptr;
}

ToolUnits::~ToolUnits() {
    for (auto it = finalizers_.rbegin(); it != finalizers_.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
        }
    }
}

int RunTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
    try {
        return Run(args, out, err);
    } catch (const EUsage& e) {
        err += "qortrx: " + e.Message + "\nRun 'qortrx --help' for the commands.\n";
        return 2;
    } catch (const EFailed& e) {
        err += "qortrx: " + e.Message + "\n";
        return 1;
    } catch (const EPoError& e) {
        err += U8(e.Message()) + "\nqortrx: nothing was imported.\n";
        return 1;
    } catch (const rtl::Exception& e) {
        err += "qortrx: " + U8(e.Message()) + "\n";
        return 1;
    }
}

} // namespace qortrx
