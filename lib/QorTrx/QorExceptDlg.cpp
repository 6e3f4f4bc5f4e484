// The exception dialog's process-wide settings.
#include "QorTrx/QorJclExceptDlg.h"

namespace QorJclExceptDlg {

rtl::WideString SupportEmailAddress;
TSystemReportProc SystemReportProc = nullptr;

void Initialize() {}
void Finalize() {
    SystemReportProc = nullptr;
}

} // namespace QorJclExceptDlg
