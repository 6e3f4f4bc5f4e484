// Stamping a linked image with its id map and build identity.
#include "Identity.h"

#include "Image.h"
#include "ImageWriter.h"
#include "Resources.h"
#include "Sha256.h"
#include "StringTable.h"

namespace pe {

namespace {

constexpr size_t GuidChars = sizeof(GuidPlaceholder) / sizeof(char16_t) - 1;
constexpr uint64_t GuidBytes = 2 * GuidChars;

} // namespace

rtl::WideString GuidTextFromDigest(const std::array<uint8_t, 32>& digest) {
    std::array<uint8_t, 16> g;
    std::copy(digest.begin(), digest.begin() + 16, g.begin());
    g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x80);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    static const char16_t hex[] = u"0123456789ABCDEF";
    rtl::WideString text = u"{";
    for (size_t i = 0; i < g.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
        text += hex[g[i] >> 4];
        text += hex[g[i] & 0xF];
    }
    text += u'}';
    return text;
}

rtl::WideString ComputeImageIdentity(ByteView image, uint64_t guidOffset, uint64_t checksumOffset) {
    image.Scope(u"the image");
    image.Require(guidOffset, GuidBytes, u"identity text");
    image.Require(checksumOffset, 4, u"header checksum");
    Bytes placeholder = TextResourceBytes(GuidPlaceholder);
    Sha256 hash;
    for (uint64_t at = 0; at < image.size();) {
        if (at == guidOffset) {
            hash.Update(placeholder.data(), placeholder.size());
            at += GuidBytes;
        } else if (at == checksumOffset) {
            const uint8_t zeros[4] = {};
            hash.Update(zeros, sizeof(zeros));
            at += 4;
        } else {
            uint64_t next = image.size();
            if (guidOffset > at) next = std::min(next, guidOffset);
            if (checksumOffset > at) next = std::min(next, checksumOffset);
            hash.Update(image.data() + at, static_cast<size_t>(next - at));
            at = next;
        }
    }
    return GuidTextFromDigest(hash.Final());
}

Bytes StampImage(ByteView file, ByteView idMap, std::vector<rtl::WideString>* notes) {
    file.Scope(u"the image");
    Image image = ReadImage(file);
    if (image.FindSection(IdMapSectionName) != nullptr) {
        FormatError(u"the image is already stamped: it has a \"%s\" section", {NameText(IdMapSectionName)});
    }
    ResourceTree resources = ReadResources(file, image);
    const Resource* guid = resources.Find(RtRcData, IdentityResourceName, 0);
    if (guid == nullptr) {
        FormatError(u"the image has no RCDATA resource \"%s\" (language 0)", {IdentityResourceName});
    }
    if (guid->Data.size() != GuidBytes) {
        FormatError(u"\"%s\" holds %u bytes, not the %u bytes of a GUID text", {IdentityResourceName, guid->Data.size(), GuidBytes});
    }
    if (guid->Data != TextResourceBytes(GuidPlaceholder)) {
        FormatError(u"the image is already stamped: \"%s\" holds %s, not the placeholder", {IdentityResourceName, ReadTextResource(guid->Data)});
    }
    if (idMap.empty()) FormatError(u"the id map is empty");
    if (idMap.size() > UINT32_MAX) FormatError(u"the id map (%u bytes) is too large for a section", {idMap.size()});

    ImageWriter writer(file, image);
    writer.AppendSection(IdMapSectionName, static_cast<uint32_t>(idMap.size()), ScnCntInitializedData | ScnMemRead);
    writer.Layout();
    if (notes) notes->insert(notes->end(), writer.Notes().begin(), writer.Notes().end());
    Bytes out = writer.Write([&](size_t, uint32_t, std::span<uint8_t> content) { std::memcpy(content.data(), idMap.data(), idMap.size()); });

    // Appending a section keeps every RVA, but file offsets may have moved.
    Image stamped = ReadImage(out);
    auto at = stamped.RvaToOffset(guid->DataRva, static_cast<uint32_t>(GuidBytes));
    if (!at) FormatError(u"\"%s\" (RVA 0x%x) is not in the stamped image's section data", {IdentityResourceName, guid->DataRva});
    Bytes identity = TextResourceBytes(ComputeImageIdentity(out, *at, stamped.CheckSumOffset()));
    std::memcpy(out.data() + *at, identity.data(), identity.size());
    uint32_t checksum = ComputeChecksum(out, stamped.CheckSumOffset());
    le32 field(checksum);
    std::memcpy(out.data() + stamped.CheckSumOffset(), &field, sizeof(field));
    return out;
}

} // namespace pe
