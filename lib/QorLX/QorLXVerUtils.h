// Unit QorLXVerUtils: packed four-part versions and the version information
// of executable files (fixed file info, translation, version strings).
#pragma once
#include <cstdint>
#include <memory>

#include "rtl/WideString.h"

namespace QorLXVerUtils {

using rtl::WideString;
using rtl::WideStringView;

// a.b.c.d as a*2^48 + b*2^32 + c*2^16 + d; 0 means absent. The high 32 bits
// are the major.minor value.
int64_t PackVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
inline int32_t MajorMinor(int64_t version) { return static_cast<int32_t>(static_cast<uint64_t>(version) >> 32); }

enum TVersionStyle { vsFull = 0, vsThree = 1, vsRelease = 2, vsShort = 3 };
// "%d.%d.%d.%d", "%d.%d.%d", "%d.%d r%d" or "%d.%d"; any other style gives
// the text passed in as Previous (the result "as it was").
WideString VersionToText(int style, int64_t version, WideStringView previous = {});

// The Windows fixed file information: thirteen 32-bit words, 52 bytes.
struct TFixedFileInfo {
    uint32_t dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS,
        dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(TFixedFileInfo) == 52);

struct FreeBlock {
    void operator()(uint8_t* p) const;
};
using VersionBlock = std::unique_ptr<uint8_t[], FreeBlock>;

// Each of these first requires an existing file (a folder does not count) and
// raises Exception "Internal Error: File does not exist: <FileName>" otherwise.
// No version resource, a failed read or a failed query give no block, zeros,
// 0 or empty text.
VersionBlock ReadVersionInfo(const WideString& fileName);
TFixedFileInfo ReadFixedFileInfo(const WideString& fileName);
int64_t ReadFileVersion(const WideString& fileName);
uint32_t ReadTranslation(const WideString& fileName);
WideString ReadVersionString(WideStringView key, const WideString& fileName, uint16_t language, uint16_t codePage);

void Initialize();
void Finalize();

} // namespace QorLXVerUtils
