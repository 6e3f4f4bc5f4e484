// Building resource modules: a new module from the template image and the
// executable's resources, and the rebuild of an outdated module that carries
// its translations over without ever putting the old file at risk.
#include <windows.h>

#include <memory>

#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxMinimumDll.h"
#include "QorTrx/QorTrxResourceFiles.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrx/QorTrxUtils.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "win/Files.h"
#include "win/SysCalls.h"

namespace QorTrxResourceUtils {

namespace {

bool SameFileName(const WideString& a, const WideString& b) { return rtl::WideSameText(a, b); }

void CheckStep() {
    if (OperationFails()) win::RaiseLastOSError();
}

// Best effort: a file this code made and no longer needs.
void RemoveQuietly(const WideString& fileName) {
    try {
        if (win::FileExists(fileName)) QorLXUtils::DeleteFileForced(fileName);
    } catch (const rtl::Exception&) {
    }
}

void WriteTemplate(const WideString& fileName) {
    CheckStep();
    win::TQorFileStream file(fileName, win::fmCreate);
    std::span<const uint8_t> image = QorTrxMinimumDll::MinimumDllImage();
    if (file.Write(image.data(), image.size()) != image.size()) win::RaiseLastOSError();
}

// The template with the executable's resources copied in, loaded into Table,
// every format string of several arguments put in canonical form; nothing of
// that is saved yet. KeepReference keeps each such string's own text as the
// row's reference, which its post then checks the canonical form against.
void BuildModuleTable(const WideString& exeName, const WideString& fileName, QorTrxTable::TQorTransTable& table,
                      bool keepReference) {
    WriteTemplate(fileName);
    CopyModuleResources(exeName, fileName);
    table.DisableControls();
    try {
        table.LoadFromModule(exeName, fileName);
        table.CanonicalizeFormats(keepReference);
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

// Puts the finished new module in the old one's place: in one step on the NT
// family; on the 9x family, which has no replacing move, the old file is
// renamed aside, the new one renamed in, and only then the old one deleted.
// Either way a failure leaves the old module as it was.
void ReplaceModule(const WideString& newFile, const WideString& moduleName) {
    // A read-only module is replaced as well, as deleting it would.
    DWORD attributes = win::GetFileAttributesAuto(moduleName);
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) win::SetFileAttributesAuto(moduleName, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (OperationFails() || !win::ReplaceFileAuto(newFile, moduleName)) {
        DWORD error = GetLastError();
        if (readOnly) win::SetFileAttributesAuto(moduleName, attributes);
        RemoveQuietly(newFile);
        win::RaiseOSError(error);
    }
}

} // namespace

WideString RebuildFileName(const WideString& moduleName) { return moduleName + u".new"; }

WideString SaveFileName(const WideString& moduleName) { return moduleName + u".save"; }

void SaveModuleBeside(QorTrxTable::TQorTransTable& table) {
    const WideString moduleName = table.ModuleFileName;
    DWORD attributes = win::GetFileAttributesAuto(moduleName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) win::RaiseOSError(ERROR_ACCESS_DENIED);
    const WideString copy = SaveFileName(moduleName);
    RemoveQuietly(copy);   // left over from a save that was cut short
    try {
        CheckStep();
        {
            win::TQorFileStream source(moduleName, win::fmOpenRead | win::fmShareDenyWrite);
            std::vector<uint8_t> bytes(static_cast<size_t>(source.Seek(0, rtl::TSeekOrigin::soEnd)));
            source.Seek(0, rtl::TSeekOrigin::soBeginning);
            source.ReadBuffer(bytes.data(), bytes.size());
            win::TQorFileStream target(copy, win::fmCreate);
            if (target.Write(bytes.data(), bytes.size()) != bytes.size()) win::RaiseLastOSError();
        }
        table.ModuleFileName = copy;
        struct Restore {
            QorTrxTable::TQorTransTable& table;
            const WideString& name;
            ~Restore() { table.ModuleFileName = name; }
        } restore{table, moduleName};
        table.SaveToModule();
    } catch (...) {
        RemoveQuietly(copy);
        throw;
    }
    ReplaceModule(copy, moduleName);
}

WideString CreateTranslationModule(const WideString& exeName, uint32_t lang) {
    WideString moduleName = QorTrxUtils::ModuleFileForLanguage(exeName, lang);
    if (win::FileExists(moduleName))
        throw rtl::EQorInternalError(rtl::Format(u"Internal Error: This translation already exists (%s).", {moduleName}));
    try {
        QorTrxTable::TQorTransTable table;
        BuildModuleTable(exeName, moduleName, table, true);
        table.SaveToModule();
    } catch (...) {
        RemoveQuietly(moduleName);
        throw;
    }
    return moduleName;
}

void UpdateTranslationModule(const WideString& exeName, const WideString& moduleName) {
    // The flash message while the rebuild runs, removed on every way out.
    std::unique_ptr<rtl::TObject> flash;
    if (QorTrxDfmUtils::ShowBusyMessage) flash = QorTrxDfmUtils::ShowBusyMessage(u"Updating Translation Resource (" + moduleName + u")");
    QorTrxTable::TQorTransTable oldTable;
    oldTable.LoadFromModule(exeName, moduleName);

    uint16_t lang = QorTrxUtils::ModuleLanguage(exeName, moduleName);
    if (!SameFileName(QorTrxUtils::ModuleFileForLanguage(exeName, lang), moduleName))
        rtl::AssertionFailed(u"Assertion failure", "lib\\QorTrx\\QorTrxResourceUtils", 422);

    // A program without its id map or identity cannot give the new module
    // either; said before anything is written, about the module in question.
    if (!QorTrxUtils::IsModulePrepared(exeName))
        throw rtl::EQorInternalError(
            rtl::Format(u"Internal Error: %s or %s resource not created.  (%s)", {u"QOR.DRC", u"QOR_TRX_GUID", moduleName}));

    WideString newFile = RebuildFileName(moduleName);
    RemoveQuietly(newFile);   // left over from a rebuild that was cut short
    // The new module's table is merged before its first save, so the new file
    // is written once: the same file as saving the fresh module, loading it
    // again and merging into that. Without references, as a table loaded from
    // the saved module would have, the merged translations are not checked
    // against the new program's texts.
    try {
        QorTrxTable::TQorTransTable newTable;
        BuildModuleTable(exeName, newFile, newTable, false);
        newTable.MergeFrom(oldTable);
        newTable.SaveToModule();
    } catch (...) {
        RemoveQuietly(newFile);
        throw;
    }
    ReplaceModule(newFile, moduleName);
}

} // namespace QorTrxResourceUtils
