// Unit CheckWinInetAndAdo: the table of run-time components the program
// family needs, with their installed versions, and the system report.
#pragma once
#include <cstdint>
#include <string>

#include "rtl/Classes.h"

namespace CheckWinInetAndAdo {

using rtl::WideString;
using rtl::WideStringView;

struct TNeededComp {
    std::string Description;     // narrow: from a resource string
    WideString Key;
    int32_t InstalledMajorMinor = 0;
    int64_t InstalledVersion = 0;
    int32_t MinMajorMinor = 0;
    int32_t MaxMajorMinor = 0;   // 0x7FFFFFFF: no upper limit
    std::string DownloadLocation;
    WideString InstallerProgram;
    WideString InstallerSwitches;
    uint32_t RestartFlag = 0;
    int32_t RestartCode = 0;
};

constexpr int kNeededCompCount = 11;
constexpr int kSqlDmoRow = 6;
extern TNeededComp NeededComps[kNeededCompCount];

// The high 32 bits of a packed version as a signed major.minor value. A major
// part of 32768 or more does not fit; such a version is newer than any the
// table asks for, so it saturates to 0x7FFFFFFF instead of stopping start-up.
int32_t MajorMinorOf(int64_t version);

// SQL-DMO must be installed when its installed major.minor is below the minimum.
bool SqlDmoOutOfDate();

// Files whose versions head the system report; the program's own file first.
extern rtl::TQorStringList* ReportFiles;
// Appends FileName unless the list holds it already.
void AddReportFile(const WideString& fileName);

// The system report: the program, the machine, the components and Microsoft
// Office, one line each. Clears Lines first. Installed as the exception
// dialog's system-report callback between Initialize and Finalize.
void FillSystemReport(rtl::TQorStringList& lines);

void Initialize();
void Finalize();

} // namespace CheckWinInetAndAdo
