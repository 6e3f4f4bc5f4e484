// Unit QorExceptDlg: the exception dialog's process-wide settings — the
// support address that error reports are mailed to and the callback that adds
// the system report to them.
#pragma once
#include "rtl/Classes.h"

namespace QorExceptDlg {

extern rtl::WideString SupportEmailAddress;

// Called with an empty list each time an error report is built; fills it
// with the system report's lines. None when no unit has installed one.
using TSystemReportProc = void (*)(rtl::TQorStringList& lines);
extern TSystemReportProc SystemReportProc;

void Initialize();
void Finalize();

} // namespace QorExceptDlg
