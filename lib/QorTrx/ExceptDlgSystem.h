// The error report's system and module blocks, and the rules they follow
// (version names, product types, frequency rounding, module prefixes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/WideString.h"

namespace ExceptDlg {

// The system block: Windows version, processor, display, separator.
void AddSystemBlock(rtl::TQorStringList& report);
// The module block (left out when the module list cannot be read).
void AddModuleBlock(rtl::TQorStringList& report);

// "Windows 95" ... "Windows XP", or empty text. Csd is the service-pack text
// (on the 9x family its second character tells OSR2 and SE apart).
rtl::WideString WindowsVersionName(uint32_t platformId, uint32_t major, uint32_t minor, rtl::WideStringView csd);
// "Workstation", "Server", ... from the product type and suite mask of the
// NT family, or empty text.
rtl::WideString ProductTypeName(uint32_t platformId, uint32_t major, uint32_t minor, uint8_t productType,
                                uint16_t suiteMask);
// The measured frequency with its last two decimal digits rounded to the
// nearest of 0, 20, 33, 50, 60, 66, 80, 90 and 100 (a tie goes upward).
int RoundFrequency(int mhz);

struct TProcessorInfo {
    rtl::WideString Vendor;
    rtl::WideString Name;
    int Mhz = 0;
    bool Mmx = false;
    bool FdivBug = false;
};
// Raises when the processor cannot be asked.
TProcessorInfo GetProcessorInfo();

// One module of the module block.
struct TModuleEntry {
    uintptr_t Base = 0;
    rtl::WideString FileName;
    uint64_t HeaderImageBase = 0;   // the image base its PE header asks for
    bool HasVersion = false;
    uint16_t Version[4]{};
    rtl::WideString FileVersion;
    rtl::WideString Description;
};
// The lines of one module: "[base] file", the prefix with the version (or
// the missing-version text) and, with a description, a third line.
void AddModuleLines(rtl::TQorStringList& report, const TModuleEntry& module, const rtl::WideString& missingVersion);

} // namespace ExceptDlg
