// The Windows 9x family as our code meets it, inside a process that Wine
// reports as Windows 98: Wine still answers the wide calls there, a real 9x
// does not. Emulate() points the import-table entries of every module that is
// not the system's at stubs that fail as Windows 98 fails, and filters
// GetProcAddress so that a call looked up at run time fails the same way.
// Modules loaded later through LoadLibraryA/LoadLibraryExA (a COM server
// being registered, in the system folder or not) are patched as they load.
//
// What Windows 98 implements of the wide calls (every other wide call with a
// narrow twin is a stub there that fails with ERROR_CALL_NOT_IMPLEMENTED):
//   EnumResourceLanguagesW, EnumResourceNamesW, EnumResourceTypesW,
//   ExtTextOutW, FindResourceW, FindResourceExW, GetCharWidthW,
//   GetCommandLineW, GetTextExtentExPointW, GetTextExtentPointW,
//   GetTextExtentPoint32W, lstrlenW, MessageBoxW, MessageBoxExW, TextOutW,
//   and MultiByteToWideChar and WideCharToMultiByte (which have no narrow twin).
// Sources: Microsoft Knowledge Base Q210341 "Unicode support in Windows 95 and
// Windows 98" (the Platform SDK's Quick Info list); the Win32 SDK's "Windows 95
// General Limitations" (ExtTextOut, GetCharWidth, GetTextExtentExPoint,
// GetTextExtentPoint, MessageBox, MessageBoxEx, TextOut); J. Richter,
// "Programming Applications for Microsoft Windows", 4th ed., "Windows 98 and
// Unicode" (the same sixteen, with GetTextExtentPoint32W and lstrlenW).
//
// Functions that only the NT family has (see kNtOnly in the source, each with
// the first system its documentation names) are absent: GetProcAddress finds
// nothing, and an import of one fails with ERROR_CALL_NOT_IMPLEMENTED when
// called (the real loader would refuse the module; tools/check-9x-imports
// guards the shipped image against that).
//
// Message-only windows came with Windows 2000: CreateWindowExA refuses
// HWND_MESSAGE as a parent (ERROR_INVALID_WINDOW_HANDLE), as Windows 98 does;
// RefusedCalls names it "CreateWindowExA(HWND_MESSAGE)".
//
// File semantics: MoveFileA and DeleteFileA refuse a file that a process
// holds open or has loaded, with ERROR_SHARING_VIOLATION, as Windows 98 does
// (Wine renames both). What the emulation cannot model is written down in
// docs/win9x.md.
//
// Only the 64-bit build runs here: the stubs rely on its single calling
// convention, in which the caller removes the arguments.
#pragma once
#include <string>
#include <vector>

namespace test_support {

// Patches every module in the process but Wine's own builtins: ours, and
// what the program loads or registers wherever it lies. Idempotent.
void EmulateWin9x();
bool EmulatingWin9x();

// The names of the wide and NT-only calls that the emulation refused, in the
// order of their first refusal.
std::vector<std::string> RefusedCalls();

// A seam for the replace-with-a-copy-aside paths: the next DeleteFileA of a
// file that a MoveFileA of this process made fails with ERROR_ACCESS_DENIED,
// as deleting the old file after the move can fail on a real system.
void FailNextDeleteOfAMovedFile();

// While one lives, the stubs pass calls through to the system: for the test's
// own set-up and reference values, never around the code under test.
class HostCalls {
public:
    HostCalls();
    ~HostCalls();
    HostCalls(const HostCalls&) = delete;
    HostCalls& operator=(const HostCalls&) = delete;
};

// True when Name is a wide call that Windows 98 implements (the list above).
bool ImplementedOn9x(const char* name);
// True when Name is one of the NT-only functions the emulation makes absent.
bool NtOnly(const char* name);

} // namespace test_support
