// Writes version-information blocks: header, key, value and children, each
// on a 32-bit boundary, wLength counting up to the end of the last child.
#include "Structures.h"
#include "VersionInfo.h"

namespace pe {

namespace {

uint32_t BlockLength(const VersionBlock& b) {
    uint64_t length = AlignUp(sizeof(VersionBlockHeader) + 2 * (uint64_t(b.Key.size()) + 1), 4) + b.Value.size();
    for (const VersionBlock& c : b.Children) length = AlignUp(length, 4) + BlockLength(c);
    if (length > 0xFFFF) {
        FormatError(u"version block \"%s\" needs %u bytes, more than its 16-bit length allows", {b.Key, length});
    }
    return static_cast<uint32_t>(length);
}

void Emit(const VersionBlock& b, Bytes& out) {
    size_t start = out.size();
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto pad = [&] {
        while ((out.size() - start) % 4 != 0) out.push_back(0);
    };
    put16(static_cast<uint16_t>(BlockLength(b)));
    put16(static_cast<uint16_t>(b.IsText ? b.Value.size() / 2 : b.Value.size()));
    put16(b.IsText ? 1 : 0);
    for (char16_t c : b.Key) put16(c);
    put16(0);
    pad();
    out.insert(out.end(), b.Value.begin(), b.Value.end());
    for (const VersionBlock& c : b.Children) {
        pad();
        Emit(c, out);
    }
}

} // namespace

Bytes WriteVersionInfo(const VersionBlock& root) {
    Bytes out;
    out.reserve(BlockLength(root));
    Emit(root, out);
    return out;
}

Bytes FixedFileInfoBytes(const FixedFileInfo& info) {
    FixedFileInfoRecord r{};
    r.dwSignature = FixedFileInfoSignature;
    r.dwStrucVersion = info.StrucVersion;
    r.dwFileVersionMS = info.FileVersionMS;
    r.dwFileVersionLS = info.FileVersionLS;
    r.dwProductVersionMS = info.ProductVersionMS;
    r.dwProductVersionLS = info.ProductVersionLS;
    r.dwFileFlagsMask = info.FileFlagsMask;
    r.dwFileFlags = info.FileFlags;
    r.dwFileOS = info.FileOS;
    r.dwFileType = info.FileType;
    r.dwFileSubtype = info.FileSubtype;
    r.dwFileDateMS = info.FileDateMS;
    r.dwFileDateLS = info.FileDateLS;
    Bytes out(sizeof(r));
    std::memcpy(out.data(), &r, sizeof(r));
    return out;
}

} // namespace pe
