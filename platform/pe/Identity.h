// The build identity of the program and the id-map section, both put into the
// linked image by the stamping tool: the section "QOR.DRC" carries the
// resource-string id map, the RCDATA resource "QOR_TRX_GUID" a GUID text
// derived from the image's own bytes.
#pragma once
#include <vector>
#include <array>
#include <cstdint>
#include "ByteView.h"

namespace pe {

// The text the build puts into "QOR_TRX_GUID" before stamping; it stands for
// "no identity".
inline constexpr char16_t GuidPlaceholder[] = u"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
inline constexpr char IdMapSectionName[] = "QOR.DRC";
inline constexpr char16_t IdentityResourceName[] = u"QOR_TRX_GUID";

// A GUID in registry text form (braces, upper-case hex) from the first 16
// bytes of a digest, marked as a version 8 (custom), RFC 4122 variant GUID.
rtl::WideString GuidTextFromDigest(const std::array<uint8_t, 32>& digest);

// The identity of an image: SHA-256 of all its bytes with the identity text
// at guidOffset taken as the placeholder and the header checksum as zero.
rtl::WideString ComputeImageIdentity(ByteView image, uint64_t guidOffset, uint64_t checksumOffset);

// Stamps a linked image: appends the section "QOR.DRC" holding exactly the
// bytes of idMap (VirtualSize = their count), overwrites the placeholder in
// "QOR_TRX_GUID" with the image's identity and recomputes the checksum.
// An image that already has the section or no placeholder raises
// EFormatError, so an image is never stamped twice. What the writer changed
// beyond that (a removed signature) is added to `notes` when given.
Bytes StampImage(ByteView image, ByteView idMap, std::vector<rtl::WideString>* notes = nullptr);

} // namespace pe
