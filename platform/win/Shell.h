// The shell calls the framework makes (ShellExecute, SHFileOperation) in wide
// text, and the window that owns what the shell shows.
#pragma once
#include <cstdint>

#include "WinApi.h"

namespace win {

// The application's own window, owner of shell dialogs and progress windows.
// Null until the application object registers its window.
HWND ApplicationWindow();
void SetApplicationWindow(HWND window);

// ShellExecute with wide text (the wide call where the system has it); the
// answer is the instance value taken as an integer: above 32 means success,
// otherwise one of the SE_ERR_* codes.
intptr_t ShellExecuteAuto(HWND window, const WideString& operation, const WideString& file,
                          const WideString& parameters, const WideString& folder, int showCommand);

// Tests replace ShellExecute where the real one would start a program or need
// a person. Returns the handler in force before; null restores the real call.
using ShellExecuteHandler = intptr_t (*)(HWND window, const WideString& operation, const WideString& file,
                                         const WideString& parameters, const WideString& folder, int showCommand);
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler);

// SHFileOperation. From and To are passed as given: the caller ends each
// list with the double NUL the shell expects. Answers the call's result and
// whether the user aborted the operation.
struct ShellFileOperationResult {
    int Code = 0;
    bool Aborted = false;
};
ShellFileOperationResult SHFileOperationAuto(HWND window, UINT operation, const WideString& from, const WideString& to,
                                             WORD flags, const WideString& progressTitle);

} // namespace win
