// Reads version-information blocks and answers queries by path.
#include "Structures.h"
#include "VersionInfo.h"

namespace pe {

namespace {

constexpr int MaxVersionDepth = 8;

bool SameKey(rtl::WideStringView a, rtl::WideStringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Reads the block at `offset` of `parent`; returns it and its wLength.
std::pair<VersionBlock, uint32_t> ReadBlock(ByteView parent, uint64_t offset, int depth) {
    auto header = parent.Read<VersionBlockHeader>(offset, u"version block header");
    uint32_t length = header.wLength;
    if (length < sizeof(VersionBlockHeader)) {
        FormatError(u"version block at offset 0x%x has length %u, less than its 6-byte header", {offset, length});
    }
    ByteView block = parent.Sub(offset, length, u"version block");
    block.Scope(u"the enclosing version block");

    VersionBlock b;
    uint64_t keyEnd = sizeof(VersionBlockHeader);
    for (;; keyEnd += 2) {
        if (keyEnd + 2 > length) {
            FormatError(u"version block key at offset 0x%x has no terminating NUL inside the block (%u bytes)", {offset, length});
        }
        if (block.U16(keyEnd, u"version block key") == 0) break;
    }
    b.Key = block.Utf16(sizeof(VersionBlockHeader), (keyEnd - sizeof(VersionBlockHeader)) / 2, u"version block key");
    keyEnd += 2;

    if (header.wType > 1) {
        FormatError(u"version block \"%s\" has type %u (0 for binary or 1 for text expected)", {b.Key, uint16_t(header.wType)});
    }
    b.IsText = header.wType == 1;
    uint64_t valueStart = AlignUp(keyEnd, 4);
    uint64_t valueSize = header.wValueLength;
    uint64_t room = valueStart < length ? length - valueStart : 0;
    if (b.IsText) {
        // Producers disagree on whether a text length counts characters or
        // bytes; take what the block holds.
        valueSize = std::min<uint64_t>(2 * valueSize, room) & ~uint64_t(1);
    } else if (valueSize > room) {
        FormatError(u"version block \"%s\" value (%u bytes) runs past the end of the block (%u bytes)", {b.Key, valueSize, length});
    }
    if (valueSize != 0) b.Value = block.Sub(valueStart, valueSize, u"version block value").ToBytes();

    uint64_t child = AlignUp(valueStart + valueSize, 4);
    while (child + sizeof(VersionBlockHeader) <= length) {
        // A zero length is padding, not a block.
        if (block.U16(child, u"version block length") == 0) break;
        if (depth >= MaxVersionDepth) {
            FormatError(u"version block \"%s\" nests deeper than %d levels", {b.Key, MaxVersionDepth});
        }
        auto [sub, subLength] = ReadBlock(block, child, depth + 1);
        b.Children.push_back(std::move(sub));
        child = AlignUp(child + subLength, 4);
    }
    return {std::move(b), length};
}

} // namespace

rtl::WideString VersionBlock::Text() const {
    ByteView view(Value);
    rtl::WideString text = view.Utf16(0, Value.size() / 2, u"version text");
    size_t nul = text.find(u'\0');
    if (nul != rtl::WideString::npos) text.resize(nul);
    return text;
}

void VersionBlock::SetText(rtl::WideStringView text) {
    IsText = true;
    Value.clear();
    for (char16_t c : text) {
        Value.push_back(static_cast<uint8_t>(c));
        Value.push_back(static_cast<uint8_t>(c >> 8));
    }
    Value.push_back(0);
    Value.push_back(0);
}

const VersionBlock* VersionBlock::Child(rtl::WideStringView key) const {
    for (const VersionBlock& c : Children) {
        if (SameKey(c.Key, key)) return &c;
    }
    return nullptr;
}

VersionBlock ReadVersionInfo(ByteView resource) {
    resource.Scope(u"the version resource");
    VersionBlock root = ReadBlock(resource, 0, 1).first;
    if (root.Key != u"VS_VERSION_INFO") {
        FormatError(u"version resource root key is \"%s\", not \"VS_VERSION_INFO\"", {root.Key});
    }
    return root;
}

const VersionBlock* QueryVersionValue(const VersionBlock& root, rtl::WideStringView path) {
    const VersionBlock* block = &root;
    size_t i = 0;
    while (block != nullptr && i < path.size()) {
        size_t end = path.find(u'\\', i);
        if (end == rtl::WideStringView::npos) end = path.size();
        if (end > i) block = block->Child(path.substr(i, end - i));
        i = end + 1;
    }
    return block;
}

std::optional<FixedFileInfo> ReadFixedFileInfo(const VersionBlock& root) {
    if (root.Value.size() != sizeof(FixedFileInfoRecord)) return std::nullopt;
    auto r = ByteView(root.Value).Read<FixedFileInfoRecord>(0, u"fixed file information");
    if (r.dwSignature != FixedFileInfoSignature) return std::nullopt;
    FixedFileInfo info;
    info.StrucVersion = r.dwStrucVersion;
    info.FileVersionMS = r.dwFileVersionMS;
    info.FileVersionLS = r.dwFileVersionLS;
    info.ProductVersionMS = r.dwProductVersionMS;
    info.ProductVersionLS = r.dwProductVersionLS;
    info.FileFlagsMask = r.dwFileFlagsMask;
    info.FileFlags = r.dwFileFlags;
    info.FileOS = r.dwFileOS;
    info.FileType = r.dwFileType;
    info.FileSubtype = r.dwFileSubtype;
    info.FileDateMS = r.dwFileDateMS;
    info.FileDateLS = r.dwFileDateLS;
    return info;
}

std::vector<std::pair<uint16_t, uint16_t>> VersionTranslations(const VersionBlock& root) {
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    const VersionBlock* block = QueryVersionValue(root, u"\\VarFileInfo\\Translation");
    if (block == nullptr) return pairs;
    ByteView value(block->Value);
    for (uint64_t at = 0; at + 4 <= value.size(); at += 4) {
        pairs.emplace_back(value.U16(at, u"translation language"), value.U16(at + 2, u"translation code page"));
    }
    return pairs;
}

} // namespace pe
