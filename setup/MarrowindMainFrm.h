// Unit MarrowindMainFrm: the main form and its one-shot installation run.
#pragma once
#include "win/Forms.h"

namespace MarrowindMainFrm {

using rtl::WideString;

class TForm1 : public win::TForm {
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

void Initialize();
void Finalize();

} // namespace MarrowindMainFrm
