// Paths, folders and files; temporary folders and file names that are deleted
// at shut-down; shell file operations and ShellExecute with readable errors.
#include "QorLX/QorLXUtils.h"

#include <shellapi.h>

#include <vector>

#include "ResStrings.h"
#include "win/Modules.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "win/Files.h"
#include "win/Shell.h"
#include "win/SysCalls.h"

namespace QorLXUtils {

rtl::TQorStringList* GarbageCollectedFolderList = nullptr;
rtl::TQorStringList* GarbageCollectedFileList = nullptr;

namespace {

bool IsPathDelimiter(char16_t c) { return c == u'\\' || c == u':'; }

// The folder part: the text before the last backslash, except that a drive
// root keeps its backslash ("C:\").
WideString FolderPart(WideStringView path) {
    size_t slash = path.rfind(u'\\');
    if (slash == WideStringView::npos) return {};
    if (slash > 0 && path[slash - 1] == u':') return WideString(path.substr(0, slash + 1));
    return WideString(path.substr(0, slash));
}

// The text after the last backslash.
WideString LastElement(WideStringView path) {
    size_t slash = path.rfind(u'\\');
    return WideString(slash == WideStringView::npos ? path : path.substr(slash + 1));
}

bool PathExists(const WideString& path) { return win::GetFileAttributesAuto(path) != INVALID_FILE_ATTRIBUTES; }

// Creates Path and its missing parents, recording what it created so that a
// failure further down can be undone.
bool CreateFolders(const WideString& path, std::vector<WideString>& created) {
    WideString folder = RemoveTrailingBackslash(path);
    if (folder.size() < 3 || win::DirectoryExists(folder)) return true;
    size_t cut = folder.size();
    while (cut > 0 && !IsPathDelimiter(folder[cut - 1])) --cut;
    WideString parent = folder.substr(0, cut);
    if (!parent.empty() && parent != folder && !CreateFolders(parent, created)) return false;
    if (win::CreateDirectoryAuto(folder)) {
        created.push_back(folder);
        return true;
    }
    // Someone else may have made it in between.
    return win::DirectoryExists(folder);
}

WideString LongName(const WideString& fullPath) {
    return win::FindFileNameAuto(fullPath).value_or(LastElement(fullPath));
}

WideString LongPathOfFull(const WideString& full) {
    // A network path's server and share are taken as written: the
    // element-by-element search starts below them.
    if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') {
        WideString share = ExtractDrive(full);
        if (full.size() <= share.size() + 1) return full;
    }
    WideString folder = FolderPart(full);
    if (folder.empty()) return LongName(full);
    if (rtl::CompareOrdinalIgnoreCase(folder, full) == 0) return full;
    return AddTrailingBackslash(LongPathOfFull(folder)) + LongName(full);
}

} // namespace

WideString AddTrailingBackslash(WideStringView path) {
    WideString s(path);
    if (s.empty() || s.back() != u'\\') s += u'\\';
    return s;
}

WideString RemoveTrailingBackslash(WideStringView path) {
    WideString s(path);
    if (!s.empty() && s.back() == u'\\') s.pop_back();
    return s;
}

WideString FileNameWithoutExt(WideStringView path) {
    size_t start = path.size();
    while (start > 0 && !IsPathDelimiter(path[start - 1])) --start;
    WideStringView name = path.substr(start);
    size_t dot = name.rfind(u'.');
    return WideString(dot == WideStringView::npos ? name : name.substr(0, dot));
}

void ForceFolder(const WideString& path) {
    if (path.empty()) throw rtl::EQorGeneralError(u"Unable to create directory");
    std::vector<WideString> created;
    if (CreateFolders(path, created)) return;
    // Leave nothing behind: remove what this call made, deepest first.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        if (win::IsWin9x())
            RemoveDirectoryA(rtl::WideToAnsi(*it).c_str());
        else
            RemoveDirectoryW(win::WStr(*it));
    }
    throw rtl::EQorGeneralError(win::LoadResString(Res::SFileCouldntCreate), {path});
}

void ClearReadOnly(const WideString& path) {
    if (!win::FileExists(path) && !win::DirectoryExists(path)) return;
    DWORD attributes = win::GetFileAttributesAuto(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) win::RaiseLastOSError();
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (!win::SetFileAttributesAuto(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
            win::RaiseLastOSError();
    }
}

void DeleteFileForced(const WideString& path) {
    if (win::DeleteFileAuto(path)) return;
    ClearReadOnly(path);
    if (!win::DeleteFileAuto(path)) win::RaiseLastOSError();
}

WideString GetLongPath(const WideString& path) {
    if (path.empty()) return {};
    WideString full = win::GetFullPathNameAuto(path).value_or(path);
    return LongPathOfFull(full);
}

void CheckFileExists(const WideString& fileName) {
    if (!win::FileExists(fileName)) throw rtl::Exception(u"Internal Error: File does not exist: " + fileName);
}

// --- Temporary folders and files ---------------------------------------------------

WideString CreateTempFolder() {
    // Checked before the folder is made, so that a failure leaves nothing behind.
    CheckAssigned(GarbageCollectedFolderList, u"GarbageCollectedFolderList");
    WideString path;
    do {
        path = AddTrailingBackslash(GetTempFolder() + u"Temp" + rtl::IntToStr(RandomInt()));
    } while (PathExists(RemoveTrailingBackslash(path)));
    ForceFolder(path);
    GarbageCollectedFolderList->Add(path);
    return path;
}

WideString MakeTempFileName(WideStringView suffix, WideStringView folder, WideStringView prefix) {
    WideString base = folder == WideStringView(WideGetTempPathSentinel) ? GetTempFolder() : WideString(folder);
    base = AddTrailingBackslash(base);
    ForceFolder(base);
    WideString name;
    do {
        unsigned low = static_cast<uint32_t>(RandomInt()) & 0xFFFFu;
        name = base + WideString(prefix) + u"-" + rtl::Format(u"%x", {low}) + WideString(suffix);
    } while (PathExists(name));
    return name;
}

WideString CreateTempFileName(WideStringView suffix) {
    CheckAssigned(GarbageCollectedFileList, u"GarbageCollectedFileList");
    WideString name = MakeTempFileName(suffix, WideGetTempPathSentinel, u"tmp");
    GarbageCollectedFileList->Add(name);
    return name;
}

void DeleteTempFolder(const WideString& path) {
    try {
        if (win::DirectoryExists(path)) ShellDeleteFolder(path, FOF_NOCONFIRMATION | FOF_NOERRORUI, {});
    } catch (...) {
    }
    try {
        CheckAssigned(GarbageCollectedFolderList, u"GarbageCollectedFolderList");
        int index = GarbageCollectedFolderList->IndexOf(path);
        GarbageCollectedFolderList->Delete(index);
    } catch (...) {
    }
}

void DeleteTempFolders() {
    CheckAssigned(GarbageCollectedFolderList, u"GarbageCollectedFolderList");
    for (int i = GarbageCollectedFolderList->Count() - 1; i >= 0; --i) {
        if (i >= GarbageCollectedFolderList->Count()) continue;
        WideString path = GarbageCollectedFolderList->Strings(i);
        DeleteTempFolder(path);
    }
    GarbageCollectedFolderList->Clear();
}

void DeleteTempFiles() {
    CheckAssigned(GarbageCollectedFileList, u"GarbageCollectedFileList");
    for (int i = 0; i < GarbageCollectedFileList->Count(); ++i) {
        const WideString& name = GarbageCollectedFileList->Strings(i);
        if (win::FileExists(name)) win::DeleteFileAuto(name);
    }
    GarbageCollectedFileList->Clear();
}

// --- Shell operations ----------------------------------------------------------------

void ShellFileOperation(HWND wnd, UINT operation, const WideString& from, const WideString& to, uint16_t flags,
                        const WideString& progressTitle) {
    static const WideString listEnd(2, u'\0');
    win::ShellFileOperationResult r =
        win::SHFileOperationAuto(wnd, operation, from + listEnd, to + listEnd, flags, progressTitle);
    if (r.Code != 0 || r.Aborted) throw rtl::EAbort(u"Operation aborted");
}

void ShellDeleteFolder(const WideString& path, uint16_t flags, const WideString& progressTitle) {
    WideString target = win::DirectoryExists(path) ? RemoveTrailingBackslash(path) : path;
    ShellFileOperation(win::ApplicationWindow(), FO_DELETE, target, {}, flags, progressTitle);
}

void ShellExecuteChecked(HWND wnd, const WideString& operation, const WideString& fileName,
                         const WideString& parameters, const WideString& folder, int showCommand) {
    intptr_t code = win::ShellExecuteAuto(wnd, operation, fileName, parameters, folder, showCommand);
    if (code > 32) return;
    unsigned text = 0;
    switch (code) {
        case 0: text = Res::SShellError_LOW_RESOURCES; break;
        case SE_ERR_FNF: text = Res::SShellError_FNF; break;
        case SE_ERR_PNF: text = Res::SShellError_PNF; break;
        case SE_ERR_ACCESSDENIED: text = Res::SShellError_ACCESSDENIED; break;
        case SE_ERR_OOM: text = Res::SShellError_OOM; break;
        case ERROR_BAD_FORMAT: text = Res::SShellError_BAD_FORMAT; break;
        case SE_ERR_SHARE: text = Res::SShellError_SHARE; break;
        case SE_ERR_ASSOCINCOMPLETE: text = Res::SShellError_ASSOCINCOMPLETE; break;
        case SE_ERR_DDETIMEOUT: text = Res::SShellError_DDETIMEOUT; break;
        case SE_ERR_DDEFAIL: text = Res::SShellError_DDEFAIL; break;
        case SE_ERR_DDEBUSY: text = Res::SShellError_DDEBUSY; break;
        case SE_ERR_NOASSOC:
            text = rtl::CompareOrdinalIgnoreCase(operation, u"print") == 0 ? Res::SShellError_NOASSOC_Print : Res::SShellError_NOASSOC;
            break;
        case SE_ERR_DLLNOTFOUND: text = Res::SShellError_DLLNOTFOUND; break;
        default: break;
    }
    if (text) throw rtl::EQorGeneralError(win::LoadResString(text));
    throw rtl::EQorInternalError(u"Internal Error: ShellExecute() returned code %d for \"%s\".",
                                 {static_cast<int64_t>(code), fileName});
}

void ShellOpen(const WideString& fileName, const WideString& parameters, const WideString& folder, int showCommand) {
    ShellExecuteChecked(win::ApplicationWindow(), u"open", fileName, parameters, folder, showCommand);
}

} // namespace QorLXUtils
