// The prerequisite table: constant columns, probes run once at start-up.
#include "CheckWinInetAndAdo.h"

#include "MarrowindConfig.h"
#include "QorLX/QorLXUtils.h"
#include "ResStrings.h"
#include "win/Modules.h"

namespace CheckWinInetAndAdo {

TNeededComp NeededComps[kNeededCompCount];
rtl::TQorStringList* ReportFiles = nullptr;

namespace {

constexpr int32_t MM(int major, int minor) { return (major << 16) | minor; }
constexpr int32_t kNoLimit = 0x7FFFFFFF;
const char16_t kMdacSwitches[] = u"/q /c:\"dasetup.exe /q /n\"";
const char16_t kCrystalSwitches[] = u"/s /v/f /v/qr";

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

// The probes of the other components come with their detection code; until
// then those rows read as absent.
const Row kRows[kNeededCompCount] = {
    {QorLXUtils::Res::SIE5orNewer, u"IE", MM(5, 0), kNoLimit, u"", u"", 0, nullptr},
    {Res::SMapiDesc, u"MAPI", MM(1, 0), kNoLimit, u"", u"", 0, nullptr},
    {Res::SCapiComDesc, u"CAPICOM", MM(2, 0), kNoLimit, u"InstallCAPICOM.exe", u"", 0, nullptr},
    {Res::SMdacDesc, u"MDAC", MM(2, 50), kNoLimit, u"mdac25sp1.exe", kMdacSwitches, 3010, nullptr},
    {Res::SJetDesc, u"JET", MM(4, 0), MM(4, 0), u"mdac25sp1.exe", kMdacSwitches, 3010, nullptr},
    {Res::SDaoDesc, u"DAO", MM(3, 60), MM(3, 60), u"AddDAO36.exe", u"", 0, nullptr},
    {Res::SSqlDmoDesc, u"SQL-DMO", MM(1998, 11), kNoLimit, u"VoZerUru.exe", u"", 0, &QorLXUtils::GetSqlDmoVersion},
    {Res::SCrystal, u"CRPE", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010, nullptr},
    {Res::SCrystalSQL, u"CRPE-SQL", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010, nullptr},
    {Res::SCrystalUFL, u"CRPE-UFL", MM(8, 0), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010, nullptr},
    {Res::SCrystalXLS, u"CRPE-XLS", MM(8, 5), kNoLimit, u"crpe85setup1.exe", kCrystalSwitches, 3010, nullptr},
};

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

    ReportFiles = new rtl::TQorStringList;
    AddReportFile(win::ProgramFileName());

    for (int i = 0; i < kNeededCompCount; ++i)
        if (kRows[i].probe) NeededComps[i].InstalledVersion = kRows[i].probe();
    for (auto& c : NeededComps) c.InstalledMajorMinor = MajorMinorOf(c.InstalledVersion);
}

void Finalize() {
    delete ReportFiles;
    ReportFiles = nullptr;
    for (auto& c : NeededComps) c = TNeededComp{};
}

} // namespace CheckWinInetAndAdo
