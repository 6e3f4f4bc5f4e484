// The unit table: the framework's units in dependency order, as the program
// family has always started them. Units that this program does not carry
// have no entry.
#include "Units.h"

#include "CheckWinInetAndAdo.h"
#include "MarrowindMainFrm.h"
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXFlashMsg.h"
#include "QorLX/QorLXForms.h"
#include "QorLX/QorLXMapiUtils.h"
#include "QorLX/QorLXSetupUtils.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVarArrayDataSet.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/ExceptDlg.h"
#include "QorTrx/QorExceptDlg.h"
#include "QorTrx/QorStackUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxForms.h"
#include "QorTrx/QorTrxMinimumDll.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxSysInit.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrx/QorTrxUtils.h"

namespace Marrowind {

namespace {
const UnitEntry kUnits[] = {
    {"QorLXVerUtils", &QorLXVerUtils::Initialize, &QorLXVerUtils::Finalize},
    {"QorLXUtils", &QorLXUtils::Initialize, &QorLXUtils::Finalize},
    {"QorLXClasses", &QorLXClasses::Initialize, &QorLXClasses::Finalize},
    {"QorLXForms", &QorLXForms::Initialize, &QorLXForms::Finalize},
    {"QorTrxForms", &QorTrxForms::Initialize, &QorTrxForms::Finalize},
    {"QorLXFlashMsg", &QorLXFlashMsg::Initialize, &QorLXFlashMsg::Finalize},
    {"QorTrxDfmUtils", &QorTrxDfmUtils::Initialize, &QorTrxDfmUtils::Finalize},
    {"QorLXDataSet", &QorLXDataSet::Initialize, &QorLXDataSet::Finalize},
    {"QorLXVarArrayDataSet", &QorLXVarArrayDataSet::Initialize, &QorLXVarArrayDataSet::Finalize},
    {"ExceptDlg", &ExceptDlg::Initialize, &ExceptDlg::Finalize},
    {"QorStackUtils", &QorStackUtils::Initialize, &QorStackUtils::Finalize},
    {"QorTrxUtils", &QorTrxUtils::Initialize, &QorTrxUtils::Finalize},
    {"QorTrxTable", &QorTrxTable::Initialize, &QorTrxTable::Finalize},
    {"QorTrxMinimumDll", &QorTrxMinimumDll::Initialize, &QorTrxMinimumDll::Finalize},
    {"QorTrxResourceUtils", &QorTrxResourceUtils::Initialize, &QorTrxResourceUtils::Finalize},
    {"QorTrxSysInit", &QorTrxSysInit::Initialize, &QorTrxSysInit::Finalize},
    {"QorLXMapiUtils", &QorLXMapiUtils::Initialize, &QorLXMapiUtils::Finalize},
    {"QorExceptDlg", &QorExceptDlg::Initialize, &QorExceptDlg::Finalize},
    {"CheckWinInetAndAdo", &CheckWinInetAndAdo::Initialize, &CheckWinInetAndAdo::Finalize},
    {"QorLXSetupUtils", &QorLXSetupUtils::Initialize, &QorLXSetupUtils::Finalize},
    {"MarrowindMainFrm", &MarrowindMainFrm::Initialize, &MarrowindMainFrm::Finalize},
};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
int g_started = 0;
} // namespace

void InitializeUnits() {
    try {
        for (; g_started < kUnitCount; ++g_started) kUnits[g_started].initialize();
    } catch (...) {
        FinalizeUnits();
        throw;
    }
}

void FinalizeUnits() noexcept {
    while (g_started > 0) {
        --g_started;
        try {
            kUnits[g_started].finalize();
        } catch (...) {
            // Shut-down goes on with the remaining units.
        }
    }
}

} // namespace Marrowind
