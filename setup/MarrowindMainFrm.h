// Unit MarrowindMainFrm: the main form and its one-shot installation run.
#pragma once
#include "QorTrx/QorTrxForms.h"
#include "win/Forms.h"

namespace MarrowindMainFrm {

using rtl::WideString;

class TForm1 : public QorTrxForms::TQorTrxForm {
public:
    explicit TForm1(win::TComponent* owner);
    const char* ClassName() const override { return "TForm1"; }

    win::TTimer* Timer1 = nullptr;
    // The whole installation run (see the .cpp).
    void Timer1Timer(rtl::TObject* sender);
};

extern TForm1* Form1;

// Writes the "FILE" resource ResName of the program's own module to
// FileName, replacing the file. A missing resource raises EResNotFound, a
// file that cannot be created EFCreateError, a short write EWriteError.
void SaveResourceToFile(const WideString& resName, const WideString& fileName);

// The system folder with a trailing backslash.
WideString SystemFolder();

// How the installation run ended, whichever way its error was shown; the
// program's exit code comes from it (see ExitCode).
enum class RunOutcome {
    NotRun,               // the program ended before the run (window closed first)
    Current,              // SQL-DMO was already new enough
    Installed,            // the files were written and sqldmo.dll registered
    WriteFailed,          // a file could not be written (or another error stopped the run)
    RegistrationFailed,   // the files were written, registering sqldmo.dll failed
};
RunOutcome Outcome();

// The exit code for the outcome: 0 current or installed, 1 files not
// written, 2 registration failed, 3 the run never happened.
int ExitCode();

void Initialize();
void Finalize();

} // namespace MarrowindMainFrm
