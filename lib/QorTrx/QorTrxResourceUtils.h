// Unit QorTrxResourceUtils: reading and writing the resources of modules —
// enumeration, string tables, text resources, form resources, resource
// updates and the copy of all resources from one module file to another.
#pragma once
#include <windows.h>

#include <cstdint>

#include "rtl/Classes.h"

namespace QorTrxTable {
class TQorTransTable;
}

namespace QorTrxResourceUtils {

using rtl::WideString;
using rtl::WideStringView;

// One resource of a loaded module. Data points into that module and is valid
// only while it stays loaded.
class TResData : public rtl::TObject {
public:
    WideString TypeText;   // a named type's name; empty for an integer id
    WideString NameText;
    LPCWSTR ResType = nullptr;   // an integer id, or TypeText's characters
    LPCWSTR ResName = nullptr;
    uint16_t Language = 0;
    const void* Data = nullptr;
    int32_t Size = 0;

    bool TypeIsId() const { return IS_INTRESOURCE(ResType); }
    bool NameIsId() const { return IS_INTRESOURCE(ResName); }
};

// One string-table block as ReadStringTables reads it: a string list of its
// non-empty strings, with the language of the resource it was read from.
class TStringTableBlock : public rtl::TQorStringList {
public:
    uint16_t Language = 0;
};
// The language of a block of a set; 0 for a plain string list.
uint16_t BlockLanguage(const rtl::TQorStringList& block);

// --- Writing resources -------------------------------------------------------
// On the 9x family these go through the update library "qor_unicows.dll";
// without it they raise EQorGeneralError (SNoTranslationUpdates).
HANDLE BeginResourceUpdate(const WideString& fileName, bool deleteExisting);
bool WriteResource(HANDLE update, LPCWSTR resType, LPCWSTR resName, uint16_t language, const void* data, DWORD size);
bool EndResourceUpdate(HANDLE update, bool discard);
// Tests: asked before every WriteResource; answering false fails that write
// with ERROR_WRITE_FAULT, as a full disk would. None lets every write through.
using TResourceWriteFilter = bool (*)(LPCWSTR resType, LPCWSTR resName);
extern TResourceWriteFilter ResourceWriteFilter;
// Whether the update library is loaded (loads it on first call). A library
// lacking one of its three entry points counts as not loadable.
bool LoadUpdateLibrary();
// An RCDATA text resource; the name must be upper case.
void SaveRcText(HANDLE update, const WideString& resName, WideStringView text);
// Every non-empty block as an RT_STRING resource of its language (see
// BlockLanguage), so that a block goes back where it was read from.
void WriteStringTables(HANDLE update, const rtl::TQorStringList& blocks);
// All resources of SourceFile (and its "QOR.DRC" section as a resource)
// replace those of DestFile.
void CopyModuleResources(const WideString& sourceFile, const WideString& destFile);

// --- Reading resources -------------------------------------------------------
// Appends one TResData per (type, name, language); the list owns them.
void EnumModuleResources(HMODULE module, rtl::TQorStringList& list);
// Blocks: a list owning one TStringTableBlock per RT_STRING resource and
// language, whose items are the non-empty strings with their ids as objects.
void ReadStringTables(HMODULE module, rtl::TQorStringList& blocks);
void ParseStringBlock(const TResData& resource, rtl::TQorStringList& list);
// Replaces the text of an existing, non-empty entry; does nothing otherwise.
void SetTableString(rtl::TQorStringList& blocks, uint32_t id, WideStringView text);
// The id stored as a string item's object.
uint32_t StringIdOfItem(const rtl::TQorStringList& block, int index);

bool HasRcText(HMODULE module, const WideString& resName);
WideString ReadRcText(HMODULE module, const WideString& resName);
// The names of the RCDATA resources that hold binary form descriptions, a
// name once for each of its languages, with the language as its object.
void ListFormResources(HMODULE module, rtl::TQorStringList& names);

// --- PE sections -----------------------------------------------------------------
// False for anything that is not a readable PE file.
bool HasPeSection(const WideString& fileName, const std::string& sectionName);
// The section's text (UTF-16LE); empty when there is no such section.
WideString ReadPeSectionText(const WideString& fileName, const std::string& sectionName);

// Loads a file as a data file; raises the last system error when it cannot.
HMODULE LoadDataFile(const WideString& fileName);
// Whether the file exists, is not a folder and loads as a data file.
bool IsLoadableModule(const WideString& fileName);

// --- The resource module in use ------------------------------------------------
// The file the resource instance was loaded from, by the run time's rule
// repeated; the program's own long file name when no resource module is in
// use. Raises EQorInternalError when the module cannot be found again.
WideString GetResourceModuleName();
// The program module's resource instance (chosen on the first request).
HINSTANCE CurrentResourceInstance();
// Unloads the resource module in use (when it is not the program module) and
// makes Handle the resource instance; returns Handle.
HINSTANCE SetResourceInstance(HINSTANCE handle);

// --- Module checks -------------------------------------------------------------
// Whether the file is a PE image whose headers, sections and resources all
// lie within it (read through the bounds-checked image reader, never mapped).
bool IsIntactModule(const WideString& fileName);
// Why ModuleName cannot be used with the executable ExeName (which may be
// the same file); empty when it can. Usable means intact (above), prepared
// (an id map and an identity) and with every form description it holds
// readable: each form resource of its own and each one it holds under the
// name of a form of the executable.
WideString ModuleDefect(const WideString& exeName, const WideString& moduleName);
// Raises the system's error after a resource update failed; when the system
// gives no error code (Wine's EndUpdateResource on a full disk), an error
// that says the resources of FileName could not be written.
[[noreturn]] void RaiseUpdateFailed(const WideString& fileName);

// --- Building resource modules -------------------------------------------------
// Makes the module for a language (named by ModuleFileForLanguage) from the
// template image and the executable's resources, with every resource string
// that is a format string of several arguments in canonical form (its former
// text kept as the row's reference value). Refuses an existing file with
// EQorInternalError "Internal Error: This translation already exists (%s).";
// a failure part-way removes the half-made file.
WideString CreateTranslationModule(const WideString& exeName, uint32_t lang);
// Rebuilds ModuleName from the executable, carrying its translations over.
// The new module is made and saved beside the old one under a temporary name
// and only then replaces it, so any failure leaves the old file as it was.
// A module whose name is not the one its language gives (a two-letter
// extension, a registry override) is never rebuilt: an assertion failure.
void UpdateTranslationModule(const WideString& exeName, const WideString& moduleName);
// The temporary name the rebuild saves under before it replaces ModuleName.
WideString RebuildFileName(const WideString& moduleName);
// Saves Table into a copy of its module beside it (ModuleName + ".save"),
// then puts the copy in the module's place, as the rebuild does: any failure
// leaves the module byte for byte as it was. A read-only module is refused
// (access denied), as writing it in place would be.
void SaveModuleBeside(QorTrxTable::TQorTransTable& table);
// The temporary name SaveModuleBeside saves under.
WideString SaveFileName(const WideString& moduleName);

// Tests: the resource write, update commit or file step (creating, replacing
// a module file) with this number, counting from 0, fails as a full disk
// would (ERROR_WRITE_FAULT); -1, the default, lets every one through.
extern int FailOperationAt;

void Initialize();
void Finalize();

} // namespace QorTrxResourceUtils
