// The prerequisite table: constant columns, probes run once at start-up, and
// the system report that the exception dialog adds to its error details.
#include "CheckWinInetAndAdo.h"

#include "MarrowindConfig.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/QorExceptDlg.h"
#include "ResStrings.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "win/DateTime.h"
#include "win/Files.h"
#include "win/Modules.h"

namespace CheckWinInetAndAdo {

TNeededComp NeededComps[kNeededCompCount];
rtl::TQorStringList* ReportFiles = nullptr;

namespace {

using QorLXVerUtils::VersionToText;

constexpr int32_t MM(int major, int minor) { return (major << 16) | minor; }
constexpr int32_t kNoLimit = 0x7FFFFFFF;
const char16_t kMdacSwitches[] = u"/q /c:\"dasetup.exe /q /n\"";
const char16_t kCrystalSwitches[] = u"/s /v/f /v/qr";
const char16_t kDashLine[] = u"-------------------------------------";

std::string Narrow(unsigned id) { return rtl::WideToAnsi(win::LoadResString(id)); }

using Probe = int64_t (*)();

struct Row {
    unsigned description;
    const char16_t* key;
    int32_t min, max;
    const char16_t* installer;
    const char16_t* switches;
    int32_t restartCode;
    Probe probe;
};

const Row kRows[kNeededCompCount] = {
    {QorLXUtils::Res::SIE5orNewer, u"IE", MM(5, 0), kNoLimit, u"", u"", 0, &QorLXUtils::GetIEVersion},
    {Res::SMapiDesc, u"MAPI", MM(1, 0), kNoLimit, u"", u"", 0, &QorLXUtils::GetMapiVersion},
    {Res::SCapiComDesc, u"CAPICOM", MM(2, 0), kNoLimit, u"InstallCAPICOM.exe", u"", 0, &QorLXUtils::GetCapicomVersion},
    {Res::SMdacDesc, u"MDAC", MM(2, 50), kNoLimit, u"mdac25sp1.exe", kMdacSwitches, 3010, &QorLXUtils::GetMdacVersion},
    {Res::SJetDesc, u"JET", MM(4, 0), MM(4, 0), u"mdac25sp1.exe", kMdacSwitches, 3010, &QorLXUtils::GetJetVersion},
    {Res::SDaoDesc, u"DAO", MM(3, 60), MM(3, 60), u"AddDAO36.exe", u"", 0, &QorLXUtils::GetDaoVersion},
    {Res::SSqlDmoDesc, u"SQL-DMO", MM(1998, 11), kNoLimit, u"VoZerUru.exe", u"", 0, &QorLXUtils::GetSqlDmoVersion},
    {Res::SCrystal, u"CRPE", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010,
     &QorLXUtils::GetCrpeVersion},
    {Res::SCrystalSQL, u"CRPE-SQL", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010,
     &QorLXUtils::GetCrpeSqlVersion},
    {Res::SCrystalUFL, u"CRPE-UFL", MM(8, 0), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010,
     &QorLXUtils::GetCrpeUflVersion},
    {Res::SCrystalXLS, u"CRPE-XLS", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010,
     &QorLXUtils::GetCrpeXlsVersion},
};

void AddReportFileLines(rtl::TQorStringList& lines) {
    if (!ReportFiles) return;
    for (int i = 0; i < ReportFiles->Count(); ++i) {
        const WideString& path = (*ReportFiles)[i];
        WideString name = QorLXUtils::FileNameWithoutExt(path);
        if (win::FileExists(path))
            lines.Add(name + u": " + VersionToText(QorLXVerUtils::vsRelease, QorLXVerUtils::ReadFileVersion(path)));
        else
            lines.Add(name + u": (Not Installed)");
    }
}

void AddMachineLines(rtl::TQorStringList& lines) {
    lines.Add(u"OS = " + QorLXUtils::GetOSVersionText());
    WideString productName;
    int64_t kernel = QorLXUtils::GetKernelVersion(productName);
    lines.Add(u"Kernel = " + VersionToText(QorLXVerUtils::vsFull, kernel) + u" (" + productName + u")");
    if (win::GetOSVersion().PlatformId == VER_PLATFORM_WIN32_NT)
        lines.Add(rtl::WideString(u"Administrator = ") + (QorLXUtils::IsAdministrator() ? u"True" : u"False"));
    lines.Add(u"Computer Name = " + QorLXUtils::GetComputerNameText() + u" (" + QorLXUtils::GetUserNameText() + u")");

    LCID systemLocale = GetSystemDefaultLCID();
    LCID userLocale = GetUserDefaultLCID();
    lines.Add(u"System Locale ID = " + rtl::IntToStr(systemLocale) + u": " + QorLXUtils::GetLocaleName(systemLocale));
    if (userLocale != systemLocale)
        lines.Add(u"User Locale ID = " + rtl::IntToStr(userLocale) + u": " + QorLXUtils::GetLocaleName(userLocale));
    // The one line a report may go without: whatever fails here, the rest
    // of the report still reaches the user.
    try {
        lines.Add(u"Sort Order = " + QorLXUtils::GetSortOrderName());
    } catch (...) {
    }
    UINT codePage = GetACP();
    lines.Add(u"ANSI Code Page = " + rtl::IntToStr(codePage) + u",  " + QorLXUtils::GetCodePageName(codePage));
    lines.Add(u"System Time = " + win::NowToStr());
}

void AddMemoryLines(rtl::TQorStringList& lines) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    lines.Add(rtl::Format(u"Total Physical Memory: %d MB", {static_cast<int64_t>(status.dwTotalPhys >> 20)}));
    lines.Add(rtl::Format(u"Avail Physical Memory: %d MB", {static_cast<int64_t>(status.dwAvailPhys >> 20)}));
    lines.Add(rtl::Format(u"Memory Load: %d%%", {static_cast<int64_t>(status.dwMemoryLoad)}));
}

void AddDiskLines(rtl::TQorStringList& lines) {
    WideString windows = QorLXUtils::GetWindowsFolder();
    QorLXUtils::TDriveSpace space = QorLXUtils::GetDriveSpace(windows);
    lines.Add(rtl::Format(u"Total Windows HD Space (%s) = %d MB", {QorLXUtils::ExtractDrive(windows), space.TotalMB}));
    lines.Add(rtl::Format(u"Free Windows HD Space = %d MB", {space.FreeMB}));
}

bool StartsWithCompuServe(WideStringView company) {
    constexpr WideStringView kCompuServe = u"CompuServe";
    return company.size() >= kCompuServe.size() &&
           rtl::CompareOrdinalIgnoreCase(company.substr(0, kCompuServe.size()), kCompuServe) == 0;
}

void AddComponentLines(rtl::TQorStringList& lines) {
    for (const TNeededComp& c : NeededComps) {
        WideString line = c.Key + u"\t(" + VersionToText(QorLXVerUtils::vsFull, c.InstalledVersion) + u")";
        if (c.Key == u"MAPI") line += u"   (" + QorLXUtils::GetMapiCompany() + u")";
        lines.Add(line);
    }
    WideString company;
    int64_t rpaWInet = QorLXUtils::GetRpaWInetVersion(company);
    if (rpaWInet != 0)
        lines.Add(u"RpaWInet.dll\t(" + VersionToText(QorLXVerUtils::vsFull, rpaWInet) + u")   (" + company + u")");
    // CompuServe's RpaWInet before 3.14 is known to take the program down with it.
    if (rpaWInet < QorLXVerUtils::PackVersion(3, 14, 0, 0) && StartsWithCompuServe(company))
        lines.Add(u"Warning: your version of RpaWInet.dll is known to be unstable.");
}

void AddOfficeLines(rtl::TQorStringList& lines) {
    for (int app = QorLXUtils::oaWord; app <= QorLXUtils::oaAccess; ++app) {
        auto member = static_cast<QorLXUtils::TOfficeApps>(app);
        lines.Add(WideString(QorLXUtils::OfficeAppName(member)) + u"=" + QorLXUtils::OfficeVersion(member));
    }
}

void ReleaseTable() {
    for (auto& c : NeededComps) c = TNeededComp{};
}

} // namespace

int32_t MajorMinorOf(int64_t version) {
    uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(version) >> 32);
    return high > static_cast<uint32_t>(kNoLimit) ? kNoLimit : static_cast<int32_t>(high);
}

bool SqlDmoOutOfDate() {
    const TNeededComp& row = NeededComps[kSqlDmoRow];
    return row.InstalledMajorMinor < row.MinMajorMinor;
}

void AddReportFile(const WideString& fileName) {
    if (ReportFiles && ReportFiles->IndexOf(fileName) < 0) ReportFiles->Add(fileName);
}

void FillSystemReport(rtl::TQorStringList& lines) {
    lines.Clear();
    AddReportFileLines(lines);
    lines.Add(kDashLine);
    AddMachineLines(lines);
    lines.Add(kDashLine);
    AddMemoryLines(lines);
    lines.Add(kDashLine);
    AddDiskLines(lines);
    lines.Add(kDashLine);
    AddComponentLines(lines);
    lines.Add(kDashLine);
    AddOfficeLines(lines);
    lines.Add(kDashLine);
}

void Initialize() {
    for (int i = 0; i < kNeededCompCount; ++i) {
        const Row& r = kRows[i];
        TNeededComp& c = NeededComps[i];
        c = TNeededComp{};
        c.Description = Narrow(r.description);
        c.Key = r.key;
        c.MinMajorMinor = r.min;
        c.MaxMajorMinor = r.max;
        c.InstallerProgram = r.installer;
        c.InstallerSwitches = r.switches;
        c.RestartCode = r.restartCode;
        c.RestartFlag = r.restartCode ? 1 : 0;
    }
    NeededComps[0].DownloadLocation = Narrow(QorLXUtils::Res::SIEWebLink);
    NeededComps[1].DownloadLocation = Narrow(Res::SMapiWebLink);
    for (auto& c : NeededComps)
        if (!c.InstallerProgram.empty()) c.DownloadLocation = rtl::WideToAnsi(rtl::W(MARROWIND_DOWNLOAD_BASE));

    delete ReportFiles;
    ReportFiles = new rtl::TQorStringList;
    try {
        AddReportFile(win::ProgramFileName());
        for (int i = 0; i < kNeededCompCount; ++i) NeededComps[i].InstalledVersion = kRows[i].probe();
    } catch (...) {
        // A probe's registry error stops the program; leave nothing half-made.
        delete ReportFiles;
        ReportFiles = nullptr;
        ReleaseTable();
        throw;
    }
    for (auto& c : NeededComps) c.InstalledMajorMinor = MajorMinorOf(c.InstalledVersion);

    QorExceptDlg::SystemReportProc = &FillSystemReport;
}

void Finalize() {
    QorExceptDlg::SystemReportProc = nullptr;
    delete ReportFiles;
    ReportFiles = nullptr;
    ReleaseTable();
}

} // namespace CheckWinInetAndAdo
