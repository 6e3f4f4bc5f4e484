// The exception dialog's process-wide settings.
#include "QorTrx/QorExceptDlg.h"

namespace QorExceptDlg {

rtl::WideString SupportEmailAddress;
TSystemReportProc SystemReportProc = nullptr;

void Initialize() {}
void Finalize() {
    SystemReportProc = nullptr;
}

} // namespace QorExceptDlg
