// Version-information resources (VS_VERSIONINFO): a tree of keyed blocks,
// each with a binary or text value. The root "VS_VERSION_INFO" holds the
// fixed file information; "StringFileInfo" holds string tables keyed by
// language and code page ("040904E4"), "VarFileInfo" the translations.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include "ByteView.h"

namespace pe {

struct VersionBlock {
    rtl::WideString Key;
    bool IsText = false;   // wType 1: the value is UTF-16 text
    // The value's bytes as stored; for text, the characters and usually the
    // terminating NUL.
    Bytes Value;
    std::vector<VersionBlock> Children;

    // The value as text, up to its first NUL.
    rtl::WideString Text() const;
    void SetText(rtl::WideStringView text);
    const VersionBlock* Child(rtl::WideStringView key) const;

    bool operator==(const VersionBlock&) const = default;
};

struct FixedFileInfo {
    uint32_t StrucVersion = 0x00010000;
    uint32_t FileVersionMS = 0, FileVersionLS = 0;
    uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0, FileFlags = 0, FileOS = 0, FileType = 0, FileSubtype = 0;
    uint32_t FileDateMS = 0, FileDateLS = 0;
    bool operator==(const FixedFileInfo&) const = default;
};

// Reads the block tree of a version resource. Blocks must lie inside their
// parent, keys must be terminated, nesting is limited; violations raise
// EFormatError naming the block and the field.
VersionBlock ReadVersionInfo(ByteView resource);

// The bytes of a version resource for the tree; raises EFormatError when a
// block does not fit in its 16-bit length.
Bytes WriteVersionInfo(const VersionBlock& root);

// The block at a path as the version calls take it: "\" is the root,
// "\VarFileInfo\Translation", "\StringFileInfo\040904E4\CompanyName". Keys
// compare without regard to ASCII case. nullptr when there is no such block.
const VersionBlock* QueryVersionValue(const VersionBlock& root, rtl::WideStringView path);

// The root's fixed file information; nullopt when the root has none (value
// not 52 bytes or wrong signature).
std::optional<FixedFileInfo> ReadFixedFileInfo(const VersionBlock& root);
Bytes FixedFileInfoBytes(const FixedFileInfo& info);

// The (language, code page) pairs of "\VarFileInfo\Translation".
std::vector<std::pair<uint16_t, uint16_t>> VersionTranslations(const VersionBlock& root);

} // namespace pe
