// Rewrites a PE image with one section's content replaced and/or new sections
// appended, keeping every other section, the overlay and the image's validity
// (section table, SizeOfImage, SizeOfInitializedData, data directories,
// alignment, the header checksum). The whole layout is computed first
// (Layout), then the new file is allocated once and emitted (Write).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>
#include "Image.h"

namespace pe {

class ImageWriter {
public:
    ImageWriter(ByteView file, const Image& image);

    // Plans new content of contentSize bytes for an existing section; its
    // VirtualSize becomes contentSize (or covers the gap to a section that
    // cannot move).
    void ReplaceSection(size_t index, uint32_t contentSize);
    // Plans a new section after the last one; VirtualSize is exactly
    // contentSize. Returns its index.
    size_t AppendSection(std::string_view name, uint32_t contentSize, uint32_t characteristics);
    // Points a data directory at the start of a section, with that size.
    void SetDirectory(uint32_t directory, size_t section, uint32_t size);

    // Computes the new layout; raises EFormatError when the image cannot take
    // the change (the messages name the section or field that is in the way).
    // A sections that moves must not hold a base relocation or be the target
    // of one: relocations are not rebased, so such an image is refused.
    void Layout();
    // After Layout: what the writer changed beyond what was asked, one
    // sentence each (a signature that no longer matched is removed).
    const std::vector<rtl::WideString>& Notes() const { return notes_; }
    // After Layout: the header of a section as it will be written.
    const Section& NewSection(size_t index) const { return sections_.at(index).Header; }

    // Emits the new file. `fill` writes the content of each replaced or
    // appended section into `content` (contentSize bytes, zeroed).
    using Filler = std::function<void(size_t section, uint32_t virtualAddress, std::span<uint8_t> content)>;
    Bytes Write(const Filler& fill) const;

private:
    struct Planned {
        Section Header;                 // new header (old values until Layout)
        std::optional<Section> Old;     // the section as read; empty when appended
        bool Changed = false;
        uint32_t ContentSize = 0;
        int64_t VirtualShift = 0;
    };
    struct DirectoryTarget {
        uint32_t Directory;
        size_t Section;
        uint32_t Size;
    };

    std::optional<uint64_t> RemapOffset(uint64_t oldOffset) const;
    std::optional<int64_t> VirtualShiftOf(uint32_t oldRva) const;
    void CheckOriginalLayout() const;
    void LayoutHeaders();
    void LayoutRawData();
    void LayoutVirtual();
    void LayoutDirectories();
    void CheckRelocations() const;
    void PatchDebugDirectory(Bytes& out) const;

    ByteView file_;
    const Image& image_;
    std::vector<Planned> sections_;
    std::vector<DirectoryTarget> directoryTargets_;
    bool laidOut_ = false;

    // Results of Layout.
    uint32_t sizeOfHeaders_ = 0;
    uint32_t sizeOfImage_ = 0;
    uint32_t sizeOfInitializedData_ = 0;
    uint64_t oldOverlay_ = 0;
    uint64_t oldOverlayEnd_ = 0;   // the file size, or where a removed certificate table began
    uint64_t newOverlay_ = 0;
    uint64_t newFileSize_ = 0;
    uint32_t pointerToSymbolTable_ = 0;
    uint32_t numberOfSymbols_ = 0;
    std::vector<DataDirectory> directories_;
    std::vector<rtl::WideString> notes_;
};

} // namespace pe
