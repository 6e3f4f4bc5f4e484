// Layout and emission of a rewritten PE image (see ImageWriter.h).
//
// Raw data: sections keep their file offsets until the first change, then
// shift by whole FileAlignment units (every PointerToRawData and SizeOfRawData
// written is a multiple of it, as the loader expects); the overlay (anything after the last section's raw data, such as
// the COFF symbol table or a certificate) follows the last section. Virtual
// layout: a replaced section may grow into the gap before the next section;
// beyond that the sections after it move only when all of them are
// discardable (.reloc, debug sections), because nothing in the code refers to
// those by address. File offsets and RVAs held in headers, data directories
// and debug directory entries follow their data; base relocations are not
// rebased, so an image with a relocation in or into a section that moves is
// refused.
//
// A signature covers the whole image, so any change breaks it: the
// certificate table is removed (its directory cleared, and its bytes dropped
// when they end the file), and the writer says so in its notes.
#include "ImageWriter.h"

#include <algorithm>

#include "rtl/Format.h"

namespace pe {

namespace {

template <typename T>
void Put(Bytes& out, uint64_t offset, const T& value) {
    // The layout guarantees the room; a miss is a bug here, not bad input.
    if (offset > out.size() || sizeof(T) > out.size() - offset) throw rtl::EFormatError(u"image writer: field outside the new image");
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

void Put32(Bytes& out, uint64_t offset, uint32_t value) { Put(out, offset, le32(value)); }

// The multiple of `alignment` (a power of two) at or above value, also below zero.
int64_t AlignUpSigned(int64_t value, uint64_t alignment) {
    return value >= 0 ? int64_t(AlignUp(uint64_t(value), alignment)) : -(int64_t(uint64_t(-value) & ~(alignment - 1)));
}

uint32_t Fit32(uint64_t value, rtl::WideStringView what) {
    if (value > UINT32_MAX) FormatError(u"%s (0x%x) does not fit in 32 bits: the image would be too large", {what, value});
    return static_cast<uint32_t>(value);
}

} // namespace

ImageWriter::ImageWriter(ByteView file, const Image& image) : file_(file), image_(image) {
    file_.Scope(u"the file");
    for (const Section& s : image.Sections) {
        Planned p;
        p.Header = s;
        p.Old = s;
        sections_.push_back(std::move(p));
    }
}

void ImageWriter::ReplaceSection(size_t index, uint32_t contentSize) {
    if (index >= sections_.size() || !sections_[index].Old) FormatError(u"there is no section %u to replace", {index});
    if (contentSize == 0) FormatError(u"section \"%s\" would be empty", {NameText(sections_[index].Header.Name)});
    sections_[index].Changed = true;
    sections_[index].ContentSize = contentSize;
    laidOut_ = false;
}

size_t ImageWriter::AppendSection(std::string_view name, uint32_t contentSize, uint32_t characteristics) {
    if (name.size() > 8) FormatError(u"section name \"%s\" is longer than 8 bytes", {NameText(name)});
    if (contentSize == 0) FormatError(u"section \"%s\" would be empty", {NameText(name)});
    Planned p;
    p.Header.Name = std::string(name);
    p.Header.Characteristics = characteristics;
    p.Changed = true;
    p.ContentSize = contentSize;
    sections_.push_back(std::move(p));
    laidOut_ = false;
    return sections_.size() - 1;
}

void ImageWriter::SetDirectory(uint32_t directory, size_t section, uint32_t size) {
    if (directory >= image_.Directories.size()) {
        FormatError(u"the image has no data directory %u (NumberOfRvaAndSizes is %u)", {directory, image_.Directories.size()});
    }
    directoryTargets_.push_back({directory, section, size});
    laidOut_ = false;
}

void ImageWriter::Layout() {
    notes_.clear();
    CheckOriginalLayout();
    LayoutHeaders();
    LayoutRawData();
    LayoutVirtual();
    CheckRelocations();
    LayoutDirectories();
    laidOut_ = true;
}

void ImageWriter::CheckOriginalLayout() const {
    if (image_.FileAlignment > 0x10000) {
        FormatError(u"FileAlignment (0x%x) is larger than 64 KB", {image_.FileAlignment});
    }
    uint64_t tableEnd = image_.SectionTableOffset() + uint64_t(image_.Sections.size()) * sizeof(SectionHeader);
    if (image_.SizeOfHeaders < tableEnd) {
        FormatError(u"SizeOfHeaders (0x%x) ends inside the section table, which ends at 0x%x", {image_.SizeOfHeaders, tableEnd});
    }
    uint64_t virtualEnd = image_.SizeOfHeaders;
    uint64_t rawEnd = image_.SizeOfHeaders;
    for (const Section& s : image_.Sections) {
        if (s.VirtualAddress < virtualEnd) {
            FormatError(u"section \"%s\" (RVA 0x%x) overlaps the headers or the section before it", {NameText(s.Name), s.VirtualAddress});
        }
        virtualEnd = uint64_t(s.VirtualAddress) + AlignUp(s.VirtualExtent(), image_.SectionAlignment);
        if (s.SizeOfRawData == 0) continue;
        SectionData(file_, s);
        if (s.PointerToRawData < rawEnd) {
            FormatError(u"section \"%s\" raw data (offset 0x%x) overlaps the headers or the section before it", {NameText(s.Name), s.PointerToRawData});
        }
        rawEnd = uint64_t(s.PointerToRawData) + s.SizeOfRawData;
    }
}

void ImageWriter::LayoutHeaders() {
    uint64_t oldTableEnd = image_.SectionTableOffset() + uint64_t(image_.Sections.size()) * sizeof(SectionHeader);
    uint64_t tableEnd = image_.SectionTableOffset() + uint64_t(sections_.size()) * sizeof(SectionHeader);
    uint64_t size = image_.SizeOfHeaders;
    if (tableEnd > size) size = AlignUp(tableEnd, image_.FileAlignment);
    if (!image_.Sections.empty() && size > image_.Sections.front().VirtualAddress) {
        FormatError(u"no room for another section header: the headers would end at 0x%x, past the first section at RVA 0x%x",
                    {size, image_.Sections.front().VirtualAddress});
    }
    sizeOfHeaders_ = Fit32(size, u"SizeOfHeaders");

    directories_ = image_.Directories;
    for (uint32_t i = 0; i < directories_.size(); ++i) {
        DataDirectory& d = directories_[i];
        if (i == CertificateDirectory || d.VirtualAddress == 0) continue;
        uint64_t end = uint64_t(d.VirtualAddress) + d.Size;
        if (end <= oldTableEnd || d.VirtualAddress >= tableEnd) continue;
        // Bound imports only speed up loading; the loader ignores a missing table.
        if (i == BoundImportDirectory) {
            d = {};
            continue;
        }
        FormatError(u"data directory %u (RVA 0x%x) lies where the new section header goes", {i, d.VirtualAddress});
    }
}

void ImageWriter::LayoutRawData() {
    const uint64_t fileAlignment = image_.FileAlignment;
    uint64_t cursor = sizeOfHeaders_;
    int64_t shift = 0;
    for (Planned& p : sections_) {
        if (!p.Changed) {
            if (p.Old->SizeOfRawData == 0) continue;
            // The loader rounds PointerToRawData down to FileAlignment, so an
            // unchanged section moves by whole alignment units only: it keeps
            // the bytes the loader reads, also after a section whose old raw
            // size was not a multiple of the alignment.
            int64_t move = std::max<int64_t>(shift, int64_t(cursor) - int64_t(p.Old->PointerToRawData));
            move = AlignUpSigned(move, fileAlignment);
            uint64_t pointer = uint64_t(int64_t(p.Old->PointerToRawData) + move);
            shift = move;
            p.Header.PointerToRawData = Fit32(pointer, u"PointerToRawData");
            // A raw size short of the alignment is padded with zeros, which is
            // what the loader maps past the raw data anyway; a section sized
            // by its raw data alone keeps its extent.
            p.Header.SizeOfRawData = Fit32(AlignUp(p.Old->SizeOfRawData, fileAlignment), u"SizeOfRawData");
            if (p.Header.SizeOfRawData != p.Old->SizeOfRawData && p.Header.VirtualSize == 0) p.Header.VirtualSize = p.Old->SizeOfRawData;
            cursor = pointer + p.Header.SizeOfRawData;
            continue;
        }
        uint64_t raw = AlignUp(p.ContentSize, fileAlignment);
        bool hadRaw = p.Old && p.Old->SizeOfRawData != 0;
        int64_t candidate = hadRaw ? int64_t(p.Old->PointerToRawData) + shift : -1;
        uint64_t pointer = candidate >= int64_t(cursor) ? uint64_t(candidate) : cursor;
        pointer = AlignUp(pointer, fileAlignment);
        p.Header.PointerToRawData = Fit32(pointer, u"PointerToRawData");
        p.Header.SizeOfRawData = Fit32(raw, u"SizeOfRawData");
        if (hadRaw) shift = int64_t(pointer + raw) - int64_t(uint64_t(p.Old->PointerToRawData) + p.Old->SizeOfRawData);
        cursor = pointer + raw;
    }
    oldOverlay_ = std::min<uint64_t>(image_.EndOfSectionData(), file_.size());
    oldOverlayEnd_ = file_.size();
    DataDirectory certificate = image_.Directory(CertificateDirectory);
    if (certificate.VirtualAddress != 0 && certificate.VirtualAddress >= oldOverlay_ &&
        uint64_t(certificate.VirtualAddress) + certificate.Size == file_.size()) {
        oldOverlayEnd_ = certificate.VirtualAddress;
    }
    int64_t candidate = int64_t(oldOverlay_) + shift;
    newOverlay_ = candidate >= int64_t(cursor) ? uint64_t(candidate) : AlignUp(cursor, 8);
    newFileSize_ = newOverlay_ + (oldOverlayEnd_ - oldOverlay_);
    Fit32(newFileSize_, u"file size");

    int64_t initialized = image_.SizeOfInitializedData;
    for (const Planned& p : sections_) {
        if (p.Changed && (p.Header.Characteristics & ScnCntInitializedData)) {
            initialized += int64_t(p.Header.SizeOfRawData) - int64_t(p.Old ? p.Old->SizeOfRawData : 0);
        }
    }
    sizeOfInitializedData_ = static_cast<uint32_t>(std::clamp<int64_t>(initialized, 0, UINT32_MAX));
}

void ImageWriter::LayoutVirtual() {
    const uint64_t sectionAlignment = image_.SectionAlignment;
    const size_t oldCount = image_.Sections.size();
    auto movableFrom = [&](size_t first) {
        for (size_t k = first; k < oldCount; ++k) {
            if (!(image_.Sections[k].Characteristics & ScnMemDiscardable)) return false;
        }
        return true;
    };

    int64_t shift = 0;
    uint64_t end = AlignUp(sizeOfHeaders_, sectionAlignment);
    for (size_t i = 0; i < oldCount; ++i) {
        Planned& p = sections_[i];
        p.VirtualShift = shift;
        uint64_t address = uint64_t(int64_t(p.Old->VirtualAddress) + shift);
        p.Header.VirtualAddress = Fit32(address, u"VirtualAddress");
        if (p.Changed) {
            uint64_t size = p.ContentSize;
            uint64_t newEnd = address + AlignUp(size, sectionAlignment);
            if (i + 1 < oldCount) {
                const Section& next = image_.Sections[i + 1];
                uint64_t nextAddress = uint64_t(int64_t(next.VirtualAddress) + shift);
                if (movableFrom(i + 1)) {
                    shift += int64_t(newEnd) - int64_t(nextAddress);
                } else if (newEnd <= nextAddress) {
                    // Cover the whole gap: the loader wants the sections contiguous.
                    if (AlignUp(size, sectionAlignment) < nextAddress - address) size = nextAddress - address;
                } else {
                    FormatError(u"section \"%s\" cannot grow to 0x%x bytes: section \"%s\" at RVA 0x%x follows it and cannot move",
                                {NameText(p.Header.Name), p.ContentSize, NameText(next.Name), next.VirtualAddress});
                }
            }
            p.Header.VirtualSize = Fit32(size, u"VirtualSize");
        }
        end = std::max(end, uint64_t(p.Header.VirtualAddress) + AlignUp(p.Header.VirtualExtent(), sectionAlignment));
    }
    for (size_t i = oldCount; i < sections_.size(); ++i) {
        Planned& p = sections_[i];
        p.Header.VirtualAddress = Fit32(end, u"VirtualAddress");
        p.Header.VirtualSize = p.ContentSize;
        end = uint64_t(p.Header.VirtualAddress) + AlignUp(p.ContentSize, sectionAlignment);
    }
    sizeOfImage_ = Fit32(end, u"SizeOfImage");
}

std::optional<int64_t> ImageWriter::VirtualShiftOf(uint32_t oldRva) const {
    for (const Planned& p : sections_) {
        if (p.Old && p.Old->ContainsRva(oldRva)) return p.VirtualShift;
    }
    return std::nullopt;
}

void ImageWriter::CheckRelocations() const {
    const Planned* firstMoved = nullptr;
    for (const Planned& p : sections_) {
        if (p.Old && p.VirtualShift != 0) {
            firstMoved = &p;
            break;
        }
    }
    DataDirectory d = image_.Directory(BaseRelocationDirectory);
    if (!firstMoved || d.VirtualAddress == 0 || d.Size == 0) return;

    auto movedSectionOf = [&](uint32_t rva) -> const Planned* {
        for (const Planned& p : sections_) {
            if (p.Old && p.VirtualShift != 0 && p.Old->ContainsRva(rva)) return &p;
        }
        return nullptr;
    };
    auto at = image_.RvaToOffset(d.VirtualAddress, d.Size);
    if (!at) {
        FormatError(u"section \"%s\" would move, but the base relocation table (RVA 0x%x, 0x%x bytes) cannot be read to check it",
                    {NameText(firstMoved->Old->Name), d.VirtualAddress, d.Size});
    }
    ByteView table = file_.Sub(*at, d.Size, u"base relocation table");
    uint64_t block = 0;
    while (block + 8 <= table.size()) {
        uint32_t page = table.U32(block, u"relocation page");
        uint32_t blockSize = table.U32(block + 4, u"relocation block size");
        if (blockSize < 8 || blockSize > table.size() - block) {
            FormatError(u"base relocation block at offset 0x%x of the table has size 0x%x, outside the table (0x%x bytes)",
                        {block, blockSize, table.size()});
        }
        for (uint64_t e = block + 8; e + 2 <= block + blockSize; e += 2) {
            uint16_t entry = table.U16(e, u"relocation entry");
            uint32_t type = entry >> 12;
            if (type == RelBasedAbsolute) continue;
            uint32_t site = page + (entry & 0xFFF);
            if (const Planned* moved = movedSectionOf(site)) {
                FormatError(u"a base relocation at RVA 0x%x lies in section \"%s\", which would move by 0x%x; relocations are not rebased",
                            {site, NameText(moved->Old->Name), moved->VirtualShift});
            }
            if (type == RelBasedHighAdj) {
                e += 2;   // its second slot is a parameter, not an entry
                continue;
            }
            uint32_t width = type == RelBasedDir64 ? 8 : type == RelBasedHighLow ? 4 : 0;
            if (width == 0) continue;
            auto siteAt = image_.RvaToOffset(site, width);
            if (!siteAt) continue;   // uninitialised data: nothing stored there yet
            uint64_t value = width == 8 ? uint64_t(file_.Read<LittleEndian<uint64_t>>(*siteAt, u"relocated address"))
                                         : file_.U32(*siteAt, u"relocated address");
            if (value < image_.ImageBase || value - image_.ImageBase > UINT32_MAX) continue;
            uint32_t target = static_cast<uint32_t>(value - image_.ImageBase);
            if (const Planned* moved = movedSectionOf(target)) {
                FormatError(u"a base relocation at RVA 0x%x points to RVA 0x%x in section \"%s\", which would move by 0x%x; "
                            u"relocations are not rebased",
                            {site, target, NameText(moved->Old->Name), moved->VirtualShift});
            }
        }
        block += blockSize;
    }
}

std::optional<uint64_t> ImageWriter::RemapOffset(uint64_t oldOffset) const {
    if (oldOffset < image_.SizeOfHeaders) return oldOffset;
    for (const Planned& p : sections_) {
        if (p.Changed || !p.Old || p.Old->SizeOfRawData == 0) continue;
        uint64_t start = p.Old->PointerToRawData;
        if (oldOffset >= start && oldOffset < start + p.Old->SizeOfRawData) {
            return p.Header.PointerToRawData + (oldOffset - start);
        }
    }
    if (oldOffset >= oldOverlay_ && oldOffset <= oldOverlayEnd_) return newOverlay_ + (oldOffset - oldOverlay_);
    return std::nullopt;
}

void ImageWriter::LayoutDirectories() {
    for (uint32_t i = 0; i < directories_.size(); ++i) {
        DataDirectory& d = directories_[i];
        if (d.VirtualAddress == 0) continue;
        bool retargeted = std::any_of(directoryTargets_.begin(), directoryTargets_.end(),
                                      [&](const DirectoryTarget& t) { return t.Directory == i; });
        if (retargeted) continue;
        if (i == CertificateDirectory) {
            notes_.push_back(rtl::Format(u"the image was signed; the signature no longer matches the changed image, so its "
                                         u"certificate table (0x%x bytes at offset 0x%x) was removed",
                                         {d.Size, d.VirtualAddress}));
            d = {};
            continue;
        }
        for (const Planned& p : sections_) {
            if (p.Changed && p.Old && p.Old->ContainsRva(d.VirtualAddress)) {
                FormatError(u"data directory %u (RVA 0x%x) lies in section \"%s\", whose content is replaced",
                            {i, d.VirtualAddress, NameText(p.Old->Name)});
            }
        }
        if (auto shift = VirtualShiftOf(d.VirtualAddress)) d.VirtualAddress = static_cast<uint32_t>(int64_t(d.VirtualAddress) + *shift);
    }
    for (const DirectoryTarget& t : directoryTargets_) {
        directories_[t.Directory] = {sections_.at(t.Section).Header.VirtualAddress, t.Size};
    }

    pointerToSymbolTable_ = image_.PointerToSymbolTable;
    numberOfSymbols_ = image_.NumberOfSymbols;
    if (pointerToSymbolTable_ != 0) {
        auto offset = RemapOffset(pointerToSymbolTable_);
        pointerToSymbolTable_ = offset ? static_cast<uint32_t>(*offset) : 0;
        if (!offset) numberOfSymbols_ = 0;
    }
    for (Planned& p : sections_) {
        auto remap = [&](uint32_t& field) {
            if (field == 0) return;
            auto offset = p.Changed ? std::nullopt : RemapOffset(field);
            field = offset ? static_cast<uint32_t>(*offset) : 0;
        };
        remap(p.Header.PointerToRelocations);
        remap(p.Header.PointerToLinenumbers);
        if (p.Header.PointerToRelocations == 0) p.Header.NumberOfRelocations = 0;
        if (p.Header.PointerToLinenumbers == 0) p.Header.NumberOfLinenumbers = 0;
    }
}

// Real images have a handful; the rest of a larger directory is left as it is.
constexpr uint64_t MaxDebugEntries = 64;

void ImageWriter::PatchDebugDirectory(Bytes& out) const {
    if (DebugDirectory >= directories_.size()) return;
    DataDirectory d = directories_[DebugDirectory];
    if (d.VirtualAddress == 0) return;
    uint64_t offset = 0;
    bool found = false;
    for (const Planned& p : sections_) {
        const Section& s = p.Header;
        if (s.ContainsRva(d.VirtualAddress) && uint64_t(d.VirtualAddress - s.VirtualAddress) + d.Size <= s.SizeOfRawData) {
            offset = s.PointerToRawData + (d.VirtualAddress - s.VirtualAddress);
            found = !p.Changed;
            break;
        }
    }
    if (!found) return;
    ByteView view(out);
    uint64_t count = d.Size / sizeof(DebugDirectoryEntry);
    for (uint64_t k = 0; k < std::min<uint64_t>(count, MaxDebugEntries); ++k) {
        uint64_t at = offset + k * sizeof(DebugDirectoryEntry);
        if (!view.Contains(at, sizeof(DebugDirectoryEntry))) break;
        auto entry = view.Read<DebugDirectoryEntry>(at, u"debug directory entry");
        if (entry.AddressOfRawData != 0) {
            if (auto shift = VirtualShiftOf(entry.AddressOfRawData)) entry.AddressOfRawData = static_cast<uint32_t>(int64_t(entry.AddressOfRawData) + *shift);
        }
        if (entry.PointerToRawData != 0) {
            if (auto moved = RemapOffset(entry.PointerToRawData)) entry.PointerToRawData = static_cast<uint32_t>(*moved);
        }
        Put(out, at, entry);
    }
}

Bytes ImageWriter::Write(const Filler& fill) const {
    if (!laidOut_) throw rtl::EFormatError(u"image writer: Write before Layout");
    Bytes out(newFileSize_, 0);
    uint64_t headerBytes = std::min<uint64_t>({image_.SizeOfHeaders, file_.size(), out.size()});
    std::memcpy(out.data(), file_.data(), headerBytes);

    auto fileHeader = file_.Read<FileHeader>(image_.FileHeaderOffset(), u"file header");
    fileHeader.NumberOfSections = static_cast<uint16_t>(sections_.size());
    fileHeader.PointerToSymbolTable = pointerToSymbolTable_;
    fileHeader.NumberOfSymbols = numberOfSymbols_;
    Put(out, image_.FileHeaderOffset(), fileHeader);

    uint64_t optional = image_.OptionalHeaderOffset();
    Put32(out, optional + OptSizeOfInitializedData, sizeOfInitializedData_);
    Put32(out, optional + OptSizeOfImage, sizeOfImage_);
    Put32(out, optional + OptSizeOfHeaders, sizeOfHeaders_);
    Put32(out, optional + OptCheckSum, 0);
    for (size_t i = 0; i < directories_.size(); ++i) {
        DataDirectoryEntry entry;
        entry.VirtualAddress = directories_[i].VirtualAddress;
        entry.Size = directories_[i].Size;
        Put(out, image_.DataDirectoriesOffset() + i * sizeof(DataDirectoryEntry), entry);
    }

    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i].Header;
        SectionHeader h{};
        std::memcpy(h.Name, s.Name.data(), std::min<size_t>(s.Name.size(), 8));
        h.VirtualSize = s.VirtualSize;
        h.VirtualAddress = s.VirtualAddress;
        h.SizeOfRawData = s.SizeOfRawData;
        h.PointerToRawData = s.PointerToRawData;
        h.PointerToRelocations = s.PointerToRelocations;
        h.PointerToLinenumbers = s.PointerToLinenumbers;
        h.NumberOfRelocations = s.NumberOfRelocations;
        h.NumberOfLinenumbers = s.NumberOfLinenumbers;
        h.Characteristics = s.Characteristics;
        Put(out, image_.SectionTableOffset() + i * sizeof(SectionHeader), h);
    }

    for (size_t i = 0; i < sections_.size(); ++i) {
        const Planned& p = sections_[i];
        if (p.Changed) {
            fill(i, p.Header.VirtualAddress, std::span<uint8_t>(out.data() + p.Header.PointerToRawData, p.ContentSize));
        } else if (p.Old->SizeOfRawData != 0) {
            std::memcpy(out.data() + p.Header.PointerToRawData, file_.data() + p.Old->PointerToRawData, p.Old->SizeOfRawData);
        }
    }
    std::memcpy(out.data() + newOverlay_, file_.data() + oldOverlay_, oldOverlayEnd_ - oldOverlay_);

    PatchDebugDirectory(out);
    Put32(out, image_.CheckSumOffset(), ComputeChecksum(ByteView(out), image_.CheckSumOffset()));
    return out;
}

} // namespace pe
