// Unit QorLXUtils: the framework's general utilities — COM server paths and
// component probes, system information, files and folders, temporary files,
// shell operations, variant comparison and small helpers.
#pragma once
#include <cstdint>

#include "QorLX/QorLXUtilsVariants.h"
#include "rtl/Classes.h"
#include "rtl/WideString.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace QorLXUtils {

using rtl::WideString;
using rtl::WideStringView;

// --- COM class registrations ------------------------------------------------
#ifdef _WIN32
// The in-process server file registered for the class, as stored (no
// expansion of environment references), or empty text.
WideString GetComServerPath(const GUID& clsid);
#endif
WideString GetProgIdServerPath(WideStringView progId);
// The packed file version of the ProgID's server file, or 0.
int64_t GetProgIdVersion(WideStringView progId);
// The installed SQL-DMO: "SQLDMO.Application.7.0", else "SQLDMO.Application".
int64_t GetSqlDmoVersion();

#ifdef _WIN32
// --- Component probes ---------------------------------------------------------
// Each gives the installed packed version, 0 when the component is absent.
// The full path of the file Windows loads for the module name, or empty text.
// The file is mapped without running its start-up code or loading its
// imports; a module the process had loaded already stays loaded.
WideString GetModulePath(WideStringView moduleName);
int64_t GetIEVersion();        // module "wininet"
int64_t GetMapiVersion();      // module "mapi32"
int64_t GetCapicomVersion();   // "CAPICOM.EncryptedData"
int64_t GetMdacVersion();      // "RowPosition.RowPosition", else "RowPosition.RowPosition.1"
int64_t GetJetVersion();       // "Microsoft.Jet.OLEDB.4.0"
int64_t GetDaoVersion();       // "DAO.TableDef.36", else "DAO.TableDef"
int64_t GetCrpeVersion();      // module "Crpe32"
int64_t GetCrpeSqlVersion();   // Windows folder + "\Crystal\p2soledb.dll"
int64_t GetCrpeUflVersion();   // Windows folder + "\Crystal\u2lcom.dll"
int64_t GetCrpeXlsVersion();   // Windows folder + "\Crystal\U2FXLS.DLL"
// "kernel32" with its ProductName, "Rpawinet" with its CompanyName (empty
// text when the module is absent).
int64_t GetKernelVersion(WideString& productName);
int64_t GetRpaWInetVersion(WideString& companyName);
// The CompanyName of "mapi32", or empty text.
WideString GetMapiCompany();

// --- Microsoft Office ---------------------------------------------------------
enum TOfficeApps { oaWord, oaExcel, oaOutlook, oaAccess };
inline constexpr int kOfficeAppCount = 4;
// "11.0", "10.0" or "9.0": the newest Office version whose registered install
// root holds ExeName; empty text when none does.
WideString GetOfficeVersion(WideStringView appName, WideStringView exeName);
// "Word", "Excel", "Outlook", "Access" (the member's name without "oa") and
// "WINWORD.EXE", "EXCEL.EXE", "OUTLOOK.EXE", "MSACCESS.EXE".
const char16_t* OfficeAppName(TOfficeApps app);
const char16_t* OfficeExeName(TOfficeApps app);
// The version found for the application at start-up, or empty text.
const WideString& OfficeVersion(TOfficeApps app);
// The unit's start-up fills the versions, its shut-down releases them.
void DetectOfficeVersions();
void ReleaseOfficeVersions();

// --- System information -------------------------------------------------------
// "Win32s" for 0, "Win9x" for 1, "NT" for 2, otherwise the number in decimal.
WideString GetPlatformName(int platformId);
// "%s %d.%d (Build %d) %s": platform name, version, build and service pack
// (a system without service pack ends the text with a space).
WideString GetOSVersionText();
// Whether the token of the thread (else of the process) lists the built-in
// Administrators group; always true outside the NT family, false when the
// token or its groups cannot be read.
bool IsAdministrator();
WideString GetComputerNameText();
WideString GetUserNameText();
// One locale information item, or "???" when Windows gives none.
WideString GetLocaleText(LCID locale, LCTYPE infoType);
// "English language (English country)", e.g. "English (United States)".
WideString GetLocaleName(LCID locale);
// The name of the user default locale's sort order.
WideString GetSortOrderName();
// The ISO name of an ANSI code page, or "(Unknown ISO equivalent)".
WideString GetCodePageName(unsigned codePage);
// The folders as Windows gives them: no backslash added or removed.
WideString GetWindowsFolder();
WideString GetSystemFolder();
WideString GetTempFolder();
// The full path of the running program's file; raises EOSError on failure.
WideString GetProgramFileName();
// Count * Factor1 * Factor2 / 1,048,576, the remainder dropped; a product
// outside signed 64 bits raises EIntOverflow.
int64_t DriveSpaceMB(int64_t count, int64_t factor1, int64_t factor2);
// The drive part of a path: "C:" or the server and share of a network path
// ("\\server\share"); empty text when the path has neither.
WideString ExtractDrive(WideStringView path);
struct TDriveSpace {
    int64_t TotalMB = 0;
    int64_t FreeMB = 0;
};
// The size and free space of the drive that holds Path; figures Windows
// cannot supply stay 0.
TDriveSpace GetDriveSpace(WideStringView path);

// --- Paths, files and folders -----------------------------------------------------
WideString AddTrailingBackslash(WideStringView path);
WideString RemoveTrailingBackslash(WideStringView path);
// The file-name part (after the last backslash or colon) without extension.
WideString FileNameWithoutExt(WideStringView path);
// Creates the folder and its missing parents. Raises EQorGeneralError "Could
// not create %s" on failure, after removing the folders this call created.
void ForceFolder(const WideString& path);
// Removes the read-only attribute of an existing file or folder.
void ClearReadOnly(const WideString& path);
// Deletes a file, a read-only one too; raises EOSError on failure.
void DeleteFileForced(const WideString& path);
// The full path with every element in its long form as stored on disk; an
// element that does not exist stays as written.
WideString GetLongPath(const WideString& path);
// Raises a general error "Internal Error: File does not exist: <name>" when
// FileName is not an existing file.
void CheckFileExists(const WideString& fileName);

// --- Temporary folders and files, deleted at shut-down ---------------------------
// Folders made by CreateTempFolder (each with a trailing backslash) and names
// handed out by CreateTempFileName. Exist between Initialize and Finalize.
extern rtl::TQorStringList* GarbageCollectedFolderList;
extern rtl::TQorStringList* GarbageCollectedFileList;
// Passed as Folder to MakeTempFileName: the Windows temporary folder.
inline constexpr char16_t WideGetTempPathSentinel[] = u"**WideGetTempPath**";

WideString CreateTempFolder();
// Folder + Prefix + "-" + a random 16-bit hexadecimal number + Suffix, a name
// no existing file has; the folder is created, the file is not.
WideString MakeTempFileName(WideStringView suffix, WideStringView folder, WideStringView prefix);
WideString CreateTempFileName(WideStringView suffix);
// The clean-up operations; none of them raises for a folder or file that
// cannot be deleted.
void DeleteTempFolder(const WideString& path);
void DeleteTempFolders();
void DeleteTempFiles();

// --- Shell operations -------------------------------------------------------------
// One SHFileOperation; a failure or a user abort raises EAbort.
void ShellFileOperation(HWND wnd, UINT operation, const WideString& from, const WideString& to, uint16_t flags,
                        const WideString& progressTitle);
// Deletes a folder tree through the shell.
void ShellDeleteFolder(const WideString& path, uint16_t flags, const WideString& progressTitle);
// ShellExecute; a failure raises EQorGeneralError with the system's condition
// in words, or EQorInternalError with the code when it is not a known one.
void ShellExecuteChecked(HWND wnd, const WideString& operation, const WideString& fileName,
                         const WideString& parameters, const WideString& folder, int showCommand);
void ShellOpen(const WideString& fileName, const WideString& parameters = {}, const WideString& folder = {},
               int showCommand = SW_SHOWNORMAL);

// --- Cursor stack and keyboard -------------------------------------------------------
// Pushes the screen cursor and shows Cursor; PopCursor shows the pushed one
// again, or the default cursor when the stack is empty.
void PushCursor(int16_t cursor);
void PopCursor();
// Whether the key is held down now.
bool IsKeyDown(int virtualKey);
#endif

// --- Unit start-up and shut-down ---------------------------------------------
void Initialize();
void Finalize();

} // namespace QorLXUtils
