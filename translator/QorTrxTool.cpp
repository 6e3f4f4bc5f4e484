// qortrx: the translators' tool. Creates the resource module of a language
// for a program, moves its texts out to a gettext PO file and back in, and
// tells how far a module is translated. Runs on the same units as the
// program, so a module it writes is exactly one the program would write.
#include <windows.h>

#include <cstdio>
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
#include "win/Files.h"
#include "win/Forms.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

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
    "      object-pascal-format on format strings.\n"
    "  qortrx import MODULE FILE.po [--program PROGRAM.exe]\n"
    "      Applies a PO file to the module. A non-empty msgstr sets the text and\n"
    "      marks it translated; with the fuzzy flag it sets the text but leaves it\n"
    "      untranslated; an empty msgstr changes nothing. Translator comments become\n"
    "      the text's comment. Every entry is checked first (unknown keys, format\n"
    "      strings whose arguments differ from the program's) and nothing is written\n"
    "      unless all pass.\n"
    "  qortrx status MODULE [--program PROGRAM.exe]\n"
    "      Prints the number of texts, of translated ones, and of stale entries:\n"
    "      comments and marks kept for texts the program no longer has.\n"
    "  qortrx --help\n"
    "      Prints this text.\n"
    "\n"
    "The program of a module is the file beside it with the same name and the\n"
    "extension .exe, unless --program names it.\n"
    "Exit code: 0 done, 1 failed (the reason is printed), 2 wrong usage.\n";

struct EUsage {
    std::string Message;
};

void Print(FILE* stream, const std::string& utf8) { fwrite(utf8.data(), 1, utf8.size(), stream); }

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

// The units the table and the module builder rely on, started in the
// program's order and shut down in reverse.
class Units {
public:
    Units() {
        Start(&QorLXVerUtils::Initialize, &QorLXVerUtils::Finalize);
        Start(&QorLXUtils::Initialize, &QorLXUtils::Finalize);
        Start(&QorLXClasses::Initialize, &QorLXClasses::Finalize);
        Start(&QorTrxDfmUtils::Initialize, &QorTrxDfmUtils::Finalize);
        Start(&QorLXDataSet::Initialize, &QorLXDataSet::Finalize);
        Start(&QorLXVarArrayDataSet::Initialize, &QorLXVarArrayDataSet::Finalize);
        Start(&QorTrxUtils::Initialize, &QorTrxUtils::Finalize);
        Start(&QorTrxTable::Initialize, &QorTrxTable::Finalize);
        Start(&QorTrxResourceUtils::Initialize, &QorTrxResourceUtils::Finalize);
        // A console tool shows no flash messages.
        QorTrxDfmUtils::ShowBusyMessage = nullptr;
    }
    ~Units() {
        for (auto it = finalizers_.rbegin(); it != finalizers_.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
            }
        }
    }

private:
    void Start(void (*init)(), void (*fini)()) {
        init();
        finalizers_.push_back(fini);
    }
    std::vector<void (*)()> finalizers_;
};

WideString FullPath(const WideString& name) { return QorLXUtils::GetLongPath(name); }


std::string ReadBytes(const WideString& fileName) {
    win::TQorFileStream file(fileName, win::fmOpenRead | win::fmShareDenyWrite);
    std::string bytes(static_cast<size_t>(file.Seek(0, rtl::TSeekOrigin::soEnd)), '\0');
    file.Seek(0, rtl::TSeekOrigin::soBeginning);
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size()) win::RaiseLastOSError();
    return bytes;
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

// The program beside a module: the same name with the extension ".exe".
WideString ProgramOfModule(const WideString& moduleName, const WideString& given) {
    if (!given.empty()) {
        WideString program = FullPath(given);
        if (!win::FileExists(program)) throw rtl::EQorGeneralError(u"The program " + program + u" does not exist.");
        return program;
    }
    size_t dot = moduleName.find_last_of(u'.');
    size_t sep = moduleName.find_last_of(u"\\/:");
    WideString base = dot == WideString::npos || (sep != WideString::npos && dot < sep) ? moduleName : moduleName.substr(0, dot);
    WideString program = base + u".exe";
    if (!win::FileExists(program))
        throw rtl::EQorGeneralError(u"The program of " + moduleName + u" is not beside it (" + program + u"); name it with --program.");
    return program;
}

WideString RequireModule(const WideString& given) {
    WideString module = FullPath(given);
    if (!win::FileExists(module)) throw rtl::EQorGeneralError(u"The module " + module + u" does not exist.");
    return module;
}

uint32_t ParseLanguage(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 5)
        return static_cast<uint32_t>(std::stoul(text));
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") && text.size() <= 6 &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
        return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
    uint16_t id = QorTrxUtils::TrxLangs->LangIdOfAbbrev(rtl::W(text));
    if (id == 0) throw rtl::EQorGeneralError(rtl::W("Unknown language '" + text + "': give its abbreviation (such as DEU) or its id."));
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

// The header: gettext's required fields, all derived from the program and
// the module so that exporting the same module twice gives the same file.
qortrx::PoEntry Header(const WideString& program, const WideString& module) {
    uint16_t lang = QorTrxUtils::ModuleLanguage(program, module);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    SYSTEMTIME t{};
    if (GetFileAttributesExW(win::WStr(program), GetFileExInfoStandard, &data)) FileTimeToSystemTime(&data.ftLastWriteTime, &t);
    char date[64];
    snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u+0000", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    WideString iso = LocaleText(lang, LOCALE_SISO639LANGNAME);
    WideString team = LocaleText(lang, LOCALE_SENGLANGUAGE);
    size_t slash = program.find_last_of(u"\\/");
    qortrx::PoEntry header;
    header.Str = u"Project-Id-Version: " + program.substr(slash + 1) + u"\n" + u"PO-Revision-Date: " + rtl::W(date) + u"\n" +
                 u"Last-Translator: \n" + u"Language-Team: " + team + u"\n" + u"Language: " + iso + u"\n" +
                 u"MIME-Version: 1.0\n" + u"Content-Type: text/plain; charset=UTF-8\n" + u"Content-Transfer-Encoding: 8bit\n" +
                 u"X-Generator: qortrx\n";
    return header;
}

// The program's own text of a row: its reference value where it has one,
// else the program's current text.
WideString ProgramText(TQorTransTable& module, TQorTransTable& program) {
    if (!module.RefValue().empty()) return module.RefValue();
    if (program.LocateTranID(module.TranID())) return program.TranValue();
    return module.TranValue();
}

int Create(const std::vector<std::string>& args) {
    if (args.size() != 2) throw EUsage{"create takes a program and a language"};
    WideString program = FullPath(rtl::W(args[0]));
    if (!win::FileExists(program)) throw rtl::EQorGeneralError(u"The program " + program + u" does not exist.");
    uint32_t lang = ParseLanguage(args[1]);
    WideString module = QorTrxResourceUtils::CreateTranslationModule(program, lang);
    Print(stdout, "Created " + U8(module) + "\n");
    return 0;
}

int Export(const std::vector<std::string>& args, const WideString& programOption) {
    if (args.size() != 2) throw EUsage{"export takes a module and a PO file"};
    WideString module = RequireModule(rtl::W(args[0]));
    WideString program = ProgramOfModule(module, programOption);
    TQorTransTable own;
    own.LoadFromModule(program, program);
    TQorTransTable table;
    table.LoadFromModule(program, module);

    qortrx::PoFile po;
    po.Entries.push_back(Header(program, module));
    for (table.First(); !table.Eof(); table.Next()) {
        qortrx::PoEntry e;
        e.HasContext = true;
        e.Context = table.TranID();
        e.Id = ProgramText(table, own);
        if (table.Translated()) e.Str = table.TranValue();
        if (!table.Comment().empty()) e.TranslatorComments.push_back(table.Comment());
        e.References.push_back(table.TranType());
        if (table.IsResourceString() && IsFormatString(e.Id)) e.Flags.push_back("object-pascal-format");
        po.Entries.push_back(std::move(e));
    }
    WriteBytes(FullPath(rtl::W(args[1])), qortrx::WritePo(po));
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

int Import(const std::vector<std::string>& args, const WideString& programOption) {
    if (args.size() != 2) throw EUsage{"import takes a module and a PO file"};
    WideString module = RequireModule(rtl::W(args[0]));
    WideString program = ProgramOfModule(module, programOption);
    std::string poName = args[1];
    qortrx::PoFile po = qortrx::ParsePo(ReadBytes(FullPath(rtl::W(poName))), poName);

    TQorTransTable own;
    own.LoadFromModule(program, program);
    TQorTransTable table;
    table.LoadFromModule(program, module);

    // Every entry is checked before anything changes.
    std::vector<std::string> errors;
    std::map<WideString, int> seen;
    auto where = [&](const qortrx::PoEntry& e) { return poName + ":" + std::to_string(e.Line) + ": "; };
    for (const qortrx::PoEntry& e : po.Entries) {
        if (e.IsHeader()) continue;
        if (!e.HasContext) {
            errors.push_back(where(e) + "an entry without msgctxt names no text of the module");
            continue;
        }
        if (auto [it, fresh] = seen.emplace(e.Context, e.Line); !fresh) {
            errors.push_back(where(e) + "'" + U8(e.Context) + "' appears again (first at line " + std::to_string(it->second) + ")");
            continue;
        }
        if (!table.LocateTranID(e.Context)) {
            errors.push_back(where(e) + "unknown key '" + U8(e.Context) + "'");
            continue;
        }
        if (e.Str.empty() || !table.IsResourceString()) continue;
        try {
            rtl::CheckFormatMatch(ProgramText(table, own), e.Str);
        } catch (const rtl::Exception& x) {
            errors.push_back(where(e) + U8(e.Context) + ": " + U8(x.Message()));
        }
    }
    if (!errors.empty()) {
        for (const std::string& error : errors) Print(stderr, error + "\n");
        Print(stderr, "qortrx: nothing was imported.\n");
        return 1;
    }

    int changed = 0;
    for (const qortrx::PoEntry& e : po.Entries) {
        if (e.IsHeader()) continue;
        table.LocateTranID(e.Context);
        WideString comment = JoinComments(e.TranslatorComments);
        bool setText = !e.Str.empty();
        bool translated = setText ? !e.HasFlag("fuzzy") : table.Translated();
        if (comment == table.Comment() && (!setText || (e.Str == table.TranValue() && translated == table.Translated()))) continue;
        try {
            table.Edit();
            table.SetComment(comment);
            if (setText) {
                table.SetTranValue(e.Str);
                table.SetTranslated(translated);
            }
            table.Post();
        } catch (const rtl::Exception& x) {
            table.Cancel();
            Print(stderr, where(e) + U8(e.Context) + ": " + U8(x.Message()) + "\nqortrx: nothing was imported.\n");
            return 1;
        }
        ++changed;
    }
    if (changed) table.SaveToModule();
    Print(stdout, std::to_string(changed) + " texts changed in " + U8(module) + "\n");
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

int Status(const std::vector<std::string>& args, const WideString& programOption) {
    if (args.size() != 1) throw EUsage{"status takes a module"};
    WideString module = RequireModule(rtl::W(args[0]));
    WideString program = ProgramOfModule(module, programOption);
    TQorTransTable table;
    table.LoadFromModule(program, module);
    int rows = 0, translated = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++rows;
        if (table.Translated()) ++translated;
    }
    int stale = StaleEntries(module, table);
    Print(stdout, "texts: " + std::to_string(rows) + "\ntranslated: " + std::to_string(translated) + "\nuntranslated: " +
                      std::to_string(rows - translated) + "\nstale entries: " + std::to_string(stale) + "\n");
    return 0;
}

int Run(std::vector<std::string> args) {
    if (args.empty()) throw EUsage{"no command given"};
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        Print(stdout, kHelp);
        return 0;
    }
    WideString programOption;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--program") {
            if (i + 1 >= args.size()) throw EUsage{"--program needs a file"};
            programOption = rtl::W(args[i + 1]);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (args[i].rfind("--", 0) == 0) {
            throw EUsage{"unknown option " + args[i]};
        } else {
            ++i;
        }
    }
    if (command == "create") {
        if (!programOption.empty()) throw EUsage{"create takes no --program"};
        return Create(args);
    }
    if (command == "export") return Export(args, programOption);
    if (command == "import") return Import(args, programOption);
    if (command == "status") return Status(args, programOption);
    throw EUsage{"unknown command '" + command + "'"};
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    win::InstallRuntimeHooks();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(rtl::ToUtf8(win::FromW(argv[i])));
    win::TApplication application;
    try {
        Units units;
        return Run(args);
    } catch (const EUsage& e) {
        Print(stderr, "qortrx: " + e.Message + "\nRun 'qortrx --help' for the commands.\n");
        return 2;
    } catch (const rtl::Exception& e) {
        Print(stderr, "qortrx: " + U8(e.Message()) + "\n");
        return 1;
    }
}
