// The error report's system block (Windows, processor, display) and module
// block (every module of the process, by base address, with its version).
#include "QorTrx/ExceptDlgSystem.h"

#include <windows.h>
#include <tlhelp32.h>
// The narrow Tool Help entry under its plain name, which a wide build
// otherwise maps to the wide one (the 9x family has only the narrow).
#undef Module32First
#undef Module32Next
#undef MODULEENTRY32
#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <type_traits>
#include <cstring>

#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "ResStrings.h"
#include "pe/Image.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "win/SysCalls.h"
#include "win/Files.h"
#include "win/Modules.h"

namespace ExceptDlg {

using rtl::WideString;
using rtl::WideStringView;

namespace {

WideString RsText(unsigned id) { return win::LoadResString(id); }
WideString AnsiLine(WideStringView text) { return rtl::AnsiToWide(rtl::WideToAnsi(text)); }

// Both module-line prefixes are as wide as "<" + a pointer in hexadecimal + "> ".
int PrefixWidth() { return static_cast<int>(sizeof(void*) * 2 + 3); }

WideString CpuidText(const unsigned (&regs)[4], std::initializer_list<int> order) {
    std::string text;
    for (int r : order) text.append(reinterpret_cast<const char*>(&regs[r]), 4);
    return rtl::Trim(rtl::W(text.substr(0, text.find('\0'))));
}

WideString VendorName(const WideString& vendorId) {
    static const struct {
        const char16_t* id;
        const char16_t* name;
    } kVendors[] = {
        {u"GenuineIntel", u"Intel"},       {u"AuthenticAMD", u"AMD"},    {u"CyrixInstead", u"Cyrix"},
        {u"CentaurHauls", u"IDT"},         {u"NexGenDriven", u"NexGen"}, {u"UMC UMC UMC ", u"UMC"},
        {u"RiseRiseRise", u"Rise"},        {u"GenuineTMx86", u"Transmeta"}, {u"HygonGenuine", u"Hygon"},
    };
    for (const auto& v : kVendors)
        if (vendorId == v.id) return v.name;
    return vendorId;
}

// The clock measured against the performance counter over about 20 ms.
int MeasureMhz() {
    LARGE_INTEGER frequency, start, now;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0;
    QueryPerformanceCounter(&start);
    const uint64_t tscStart = __rdtsc();
    const LONGLONG wait = frequency.QuadPart / 50;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < wait);
    const uint64_t cycles = __rdtsc() - tscStart;
    const double seconds = double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    return seconds > 0 ? static_cast<int>(double(cycles) / seconds / 1e6 + 0.5) : 0;
}

// The Pentium's division fault: 4195835 / 3145727 came out wrong in the
// fourth significant digit.
bool HasFdivBug() {
    volatile double x = 4195835.0, y = 3145727.0;
    return x - (x / y) * y > 1.0;
}

void AddProcessorLine(rtl::TQorStringList& report) {
    try {
        TProcessorInfo cpu = GetProcessorInfo();
        report.Add(AnsiLine(rtl::Format(RsText(Res::RsProcessor), {cpu.Vendor, cpu.Name, RoundFrequency(cpu.Mhz),
                                                                  WideString(cpu.Mmx ? u"MMX" : u""),
                                                                  WideString(cpu.FdivBug ? u" [FDIV Bug]" : u"")})));
    } catch (const rtl::Exception& e) {
        const WideString banner = u"---------------- Exception during CPU Info --------------";
        report.Add(banner);
        report.Add(AnsiLine(rtl::W(e.ClassName()) + u": " + e.Message()));
        report.Add(banner);
    }
}

struct TOsFacts {
    OSVERSIONINFOEXW info{};
    bool extended = false;
};

TOsFacts ReadOsFacts() {
    TOsFacts facts;
    facts.info.dwOSVersionInfoSize = sizeof facts.info;
    if (!win::IsWin9x() && GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&facts.info))) {
        facts.extended = true;
    } else {
        // The 9x family knows neither the extended record nor the wide call.
        OSVERSIONINFOA narrow{};
        narrow.dwOSVersionInfoSize = sizeof narrow;
        if (GetVersionExA(&narrow)) {
            facts.info.dwPlatformId = narrow.dwPlatformId;
            facts.info.dwMajorVersion = narrow.dwMajorVersion;
            facts.info.dwMinorVersion = narrow.dwMinorVersion;
            facts.info.dwBuildNumber = narrow.dwBuildNumber;
            WideString csd = rtl::AnsiToWide(narrow.szCSDVersion);
            csd.resize(std::min<size_t>(csd.size(), 127));
            std::memcpy(facts.info.szCSDVersion, csd.c_str(), (csd.size() + 1) * sizeof(char16_t));
        }
    }
    return facts;
}

// Tool Help is looked up at run time: Windows NT 4 has none of it, the 9x
// family only the narrow calls (under the plain names), the later NT family
// both.
void AddModuleEntries(std::vector<TModuleEntry>& modules) {
    const char16_t* const unreadable = u"The module list cannot be read.";
    auto snapshotOf = win::SystemProc<HANDLE(WINAPI*)(DWORD, DWORD)>("kernel32.dll", "CreateToolhelp32Snapshot");
    if (!snapshotOf) throw rtl::Exception(unreadable);
    HANDLE snapshot = snapshotOf(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) throw rtl::Exception(unreadable);
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{snapshot};
    auto walk = [&](auto& entry, const char* firstName, const char* nextName, auto fileName) {
        using Walk = BOOL(WINAPI*)(HANDLE, std::remove_reference_t<decltype(entry)>*);
        auto first = win::SystemProc<Walk>("kernel32.dll", firstName);
        auto next = win::SystemProc<Walk>("kernel32.dll", nextName);
        if (!first || !next) throw rtl::Exception(unreadable);
        entry.dwSize = sizeof entry;
        for (BOOL ok = first(snapshot, &entry); ok; ok = next(snapshot, &entry)) {
            TModuleEntry& m = modules.emplace_back();
            m.Base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
            m.FileName = fileName(entry);
        }
    };
    if (win::IsWin9x()) {
        MODULEENTRY32 entry{};
        walk(entry, "Module32First", "Module32Next",
             [](const MODULEENTRY32& e) { return rtl::AnsiToWide(reinterpret_cast<const char*>(e.szExePath)); });
    } else {
        MODULEENTRY32W entry{};
        walk(entry, "Module32FirstW", "Module32NextW", [](const MODULEENTRY32W& e) { return win::FromW(e.szExePath); });
    }
    if (modules.empty()) throw rtl::Exception(u"The module list is empty.");
}

// The image base the module's file asks for, from its headers on disk (the
// loader may have rewritten the copy in memory); 0 when it cannot be read.
uint64_t HeaderImageBase(const WideString& fileName) {
    try {
        win::TQorFileStream file(fileName, win::fmOpenRead | win::fmShareDenyNone);
        std::vector<uint8_t> head(4096);
        head.resize(file.Read(head.data(), head.size()));
        return pe::ReadImage(pe::ByteView(head.data(), head.size())).ImageBase;
    } catch (const rtl::Exception&) {
        return 0;
    }
}

void ReadModuleVersion(TModuleEntry& m) {
    try {
        if (!QorLXVerUtils::ReadVersionInfo(m.FileName)) return;
        QorLXVerUtils::TFixedFileInfo fixed = QorLXVerUtils::ReadFixedFileInfo(m.FileName);
        m.HasVersion = true;
        m.Version[0] = static_cast<uint16_t>(fixed.dwFileVersionMS >> 16);
        m.Version[1] = static_cast<uint16_t>(fixed.dwFileVersionMS & 0xFFFF);
        m.Version[2] = static_cast<uint16_t>(fixed.dwFileVersionLS >> 16);
        m.Version[3] = static_cast<uint16_t>(fixed.dwFileVersionLS & 0xFFFF);
        m.FileVersion = QorLXVerUtils::ReadVersionString(u"FileVersion", m.FileName, 0, 0);
        m.Description = QorLXVerUtils::ReadVersionString(u"FileDescription", m.FileName, 0, 0);
    } catch (const rtl::Exception&) {
        m.HasVersion = false;
    }
}

} // namespace

WideString WindowsVersionName(uint32_t platformId, uint32_t major, uint32_t minor, WideStringView csd) {
    const char16_t letter = csd.size() > 1 ? csd[1] : u' ';
    if (platformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
        if (minor == 0) return letter == u'B' || letter == u'C' ? u"Windows 95 OSR2" : u"Windows 95";
        if (minor == 10) return letter == u'A' ? u"Windows 98 SE" : u"Windows 98";
        if (minor == 90) return u"Windows ME";
    } else if (platformId == VER_PLATFORM_WIN32_NT) {
        if (major == 3) return rtl::Format(u"Windows NT 3.%u", {minor});
        if (major == 4) return rtl::Format(u"Windows NT 4.%u", {minor});
        if (major == 5 && minor == 0) return u"Windows 2000";
        if (major == 5 && minor == 1) return u"Windows XP";
    }
    return {};
}

WideString ProductTypeName(uint32_t platformId, uint32_t major, uint32_t minor, uint8_t productType,
                           uint16_t suiteMask) {
    if (platformId != VER_PLATFORM_WIN32_NT) return {};
    if (productType == VER_NT_WORKSTATION) {
        if (major < 5) return u"Workstation";
        if (suiteMask & VER_SUITE_PERSONAL) return u"Home Edition";
        return u"Professional";
    }
    if (productType == VER_NT_SERVER || productType == VER_NT_DOMAIN_CONTROLLER) {
        if (suiteMask & VER_SUITE_DATACENTER) return u"Datacenter Server";
        if (suiteMask & VER_SUITE_ENTERPRISE) return u"Advanced Server";
        return u"Server";
    }
    return {};
}

int RoundFrequency(int mhz) {
    if (mhz <= 0) return mhz;
    static const int kSteps[] = {0, 20, 33, 50, 60, 66, 80, 90, 100};
    const int hundreds = mhz / 100 * 100, rest = mhz % 100;
    int best = 0;
    for (int step : kSteps)
        if (std::abs(rest - step) <= std::abs(rest - best)) best = step;   // a tie goes to the higher step
    return hundreds + best;
}

TProcessorInfo GetProcessorInfo() {
    unsigned regs[4] = {};
    if (!__get_cpuid(0, &regs[0], &regs[1], &regs[2], &regs[3]))
        throw rtl::Exception(u"The processor does not identify itself.");
    TProcessorInfo cpu;
    cpu.Vendor = VendorName(CpuidText(regs, {1, 3, 2}));
    unsigned features[4] = {};
    if (__get_cpuid(1, &features[0], &features[1], &features[2], &features[3])) cpu.Mmx = (features[3] >> 23) & 1;
    unsigned highest = __get_cpuid_max(0x80000000, nullptr);
    if (highest >= 0x80000004) {
        WideString name;
        for (unsigned leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
            unsigned part[4] = {};
            __get_cpuid(leaf, &part[0], &part[1], &part[2], &part[3]);
            std::string text(reinterpret_cast<const char*>(part), 16);
            name += rtl::W(text.substr(0, text.find('\0')));
        }
        cpu.Name = rtl::Trim(name);
    }
    if (cpu.Name.empty())
        cpu.Name = rtl::Format(u"Family %d Model %d", {static_cast<int>((features[0] >> 8) & 0xF),
                                                       static_cast<int>((features[0] >> 4) & 0xF)});
    cpu.Mhz = MeasureMhz();
    cpu.FdivBug = HasFdivBug();
    return cpu;
}

void AddSystemBlock(rtl::TQorStringList& report) {
    TOsFacts os = ReadOsFacts();
    const OSVERSIONINFOEXW& v = os.info;
    WideString csd = win::FromW(v.szCSDVersion);
    const uint32_t build = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? (v.dwBuildNumber & 0xFFFF) : v.dwBuildNumber;
    report.Add(AnsiLine(rtl::Format(
        RsText(Res::RsOSVersion),
        {WindowsVersionName(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, csd),
         os.extended ? ProductTypeName(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, v.wProductType, v.wSuiteMask)
                     : WideString(),
         static_cast<int>(v.dwMajorVersion), static_cast<int>(v.dwMinorVersion), build, csd})));
    AddProcessorLine(report);
    HDC dc = GetDC(nullptr);
    int depth = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    report.Add(rtl::Format(RsText(Res::RsScreenRes),
                           {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), depth}));
    report.Add(ReportSeparator());
}

void AddModuleLines(rtl::TQorStringList& report, const TModuleEntry& m, const WideString& missingVersion) {
    report.Add(AnsiLine(rtl::Format(u"[%p] %s", {reinterpret_cast<const void*>(m.Base), m.FileName})));
    WideString prefix;
    if (m.HeaderImageBase != 0 && m.HeaderImageBase != m.Base)
        prefix = rtl::Format(u"<%p> ", {reinterpret_cast<const void*>(static_cast<uintptr_t>(m.HeaderImageBase))});
    else
        prefix = WideString(PrefixWidth(), u' ');
    if (m.HasVersion) {
        report.Add(AnsiLine(prefix + rtl::Format(u"%u.%u.%u.%u - %s", {m.Version[0], m.Version[1], m.Version[2],
                                                                        m.Version[3], m.FileVersion})));
        if (!m.Description.empty()) report.Add(AnsiLine(WideString(PrefixWidth(), u' ') + m.Description));
    } else {
        report.Add(prefix + missingVersion);
    }
}

void AddModuleBlock(rtl::TQorStringList& report) {
    std::vector<TModuleEntry> modules;
    try {
        AddModuleEntries(modules);
    } catch (const rtl::Exception&) {
        return;
    }
    std::sort(modules.begin(), modules.end(), [](const TModuleEntry& a, const TModuleEntry& b) { return a.Base < b.Base; });
    const WideString missing = RsText(Res::RsMissingVersionInfo);
    report.Add(RsText(Res::RsModulesList));
    for (TModuleEntry& m : modules) {
        m.HeaderImageBase = HeaderImageBase(m.FileName);
        ReadModuleVersion(m);
        AddModuleLines(report, m, missing);
    }
    report.Add(ReportSeparator());
}

} // namespace ExceptDlg
