// Reads the headers and the section table of a PE image from a bounded view.
#include "Image.h"

namespace pe {

namespace {

// The fields both optional-header forms share.
template <class Header>
void CopyOptionalHeader(Image& image, const Header& h, uint32_t& rvaCount) {
    image.ImageBase = h.ImageBase;
    image.SizeOfInitializedData = h.SizeOfInitializedData;
    image.SectionAlignment = h.SectionAlignment;
    image.FileAlignment = h.FileAlignment;
    image.SizeOfImage = h.SizeOfImage;
    image.SizeOfHeaders = h.SizeOfHeaders;
    image.CheckSum = h.CheckSum;
    image.Subsystem = h.Subsystem;
    rvaCount = h.NumberOfRvaAndSizes;
}

std::string SectionName(const uint8_t (&name)[8]) {
    size_t length = 0;
    while (length < 8 && name[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(name), length);
}

} // namespace

const Section* Image::FindSection(std::string_view name) const {
    for (const Section& s : Sections) {
        if (s.Name == name) return &s;
    }
    return nullptr;
}

const Section* Image::SectionOfRva(uint32_t rva) const {
    for (const Section& s : Sections) {
        if (s.ContainsRva(rva)) return &s;
    }
    return nullptr;
}

std::optional<uint64_t> Image::RvaToOffset(uint32_t rva, uint32_t size) const {
    uint64_t end = uint64_t(rva) + size;
    if (end <= SizeOfHeaders) {
        if (end <= FileSize) return rva;
        return std::nullopt;
    }
    // The range must be mapped and backed by raw data; an empty range may sit
    // at the very end of a section.
    for (const Section& s : Sections) {
        if (rva < s.VirtualAddress) continue;
        uint64_t inSection = rva - s.VirtualAddress;
        if (inSection + size > s.VirtualExtent() || inSection + size > s.SizeOfRawData) continue;
        uint64_t offset = uint64_t(s.PointerToRawData) + inSection;
        if (offset + size > FileSize) return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

uint64_t Image::EndOfSectionData() const {
    uint64_t end = SizeOfHeaders;
    for (const Section& s : Sections) {
        if (s.SizeOfRawData != 0) end = std::max(end, uint64_t(s.PointerToRawData) + s.SizeOfRawData);
    }
    return end;
}

Image ReadImage(ByteView file) {
    file.Scope(u"the file");
    Image image;
    image.FileSize = file.size();
    if (file.size() < sizeof(DosHeader)) {
        FormatError(u"the file (%u bytes) is too small for a DOS header (64 bytes)", {file.size()});
    }
    auto dos = file.Read<DosHeader>(0, u"DOS header");
    if (dos.e_magic != DosSignature) {
        FormatError(u"DOS signature (0x%x) is not \"MZ\"", {uint16_t(dos.e_magic)});
    }
    image.PeHeaderOffset = dos.e_lfanew;
    uint32_t signature = file.U32(image.PeHeaderOffset, u"PE signature at e_lfanew");
    if (signature != PeSignature) {
        FormatError(u"PE signature (0x%.8x) at e_lfanew (0x%x) is not \"PE\\0\\0\"", {signature, image.PeHeaderOffset});
    }

    auto fileHeader = file.Read<FileHeader>(image.FileHeaderOffset(), u"file header");
    image.Machine = fileHeader.Machine;
    image.TimeDateStamp = fileHeader.TimeDateStamp;
    image.PointerToSymbolTable = fileHeader.PointerToSymbolTable;
    image.NumberOfSymbols = fileHeader.NumberOfSymbols;
    image.SizeOfOptionalHeader = fileHeader.SizeOfOptionalHeader;
    image.Characteristics = fileHeader.Characteristics;

    uint64_t optional = image.OptionalHeaderOffset();
    uint16_t magic = file.U16(optional, u"optional header magic");
    uint32_t fixedSize = 0;
    uint32_t rvaCount = 0;
    if (magic == Pe32Magic) {
        fixedSize = sizeof(OptionalHeader32);
        if (image.SizeOfOptionalHeader < fixedSize) {
            FormatError(u"SizeOfOptionalHeader (%u) is smaller than the %u bytes of a PE32 optional header", {image.SizeOfOptionalHeader, fixedSize});
        }
        CopyOptionalHeader(image, file.Read<OptionalHeader32>(optional, u"optional header"), rvaCount);
    } else if (magic == Pe32PlusMagic) {
        image.Is64 = true;
        fixedSize = sizeof(OptionalHeader64);
        if (image.SizeOfOptionalHeader < fixedSize) {
            FormatError(u"SizeOfOptionalHeader (%u) is smaller than the %u bytes of a PE32+ optional header", {image.SizeOfOptionalHeader, fixedSize});
        }
        CopyOptionalHeader(image, file.Read<OptionalHeader64>(optional, u"optional header"), rvaCount);
    } else {
        FormatError(u"optional header magic (0x%x) is neither PE32 (0x10B) nor PE32+ (0x20B)", {magic});
    }

    if (uint64_t(rvaCount) * sizeof(DataDirectoryEntry) > image.SizeOfOptionalHeader - fixedSize) {
        FormatError(u"NumberOfRvaAndSizes (%u) does not fit in SizeOfOptionalHeader (%u)", {rvaCount, image.SizeOfOptionalHeader});
    }
    uint32_t directories = std::min(rvaCount, MaxDataDirectories);
    for (uint32_t i = 0; i < directories; ++i) {
        auto entry = file.Read<DataDirectoryEntry>(image.DataDirectoriesOffset() + i * sizeof(DataDirectoryEntry), u"data directory");
        image.Directories.push_back({entry.VirtualAddress, entry.Size});
    }

    if (!IsPowerOfTwo(image.FileAlignment)) {
        FormatError(u"FileAlignment (0x%x) is not a power of two", {image.FileAlignment});
    }
    if (!IsPowerOfTwo(image.SectionAlignment)) {
        FormatError(u"SectionAlignment (0x%x) is not a power of two", {image.SectionAlignment});
    }
    if (image.SectionAlignment < image.FileAlignment) {
        FormatError(u"SectionAlignment (0x%x) is smaller than FileAlignment (0x%x)", {image.SectionAlignment, image.FileAlignment});
    }

    uint16_t count = fileHeader.NumberOfSections;
    ByteView table = file.Sub(image.SectionTableOffset(), uint64_t(count) * sizeof(SectionHeader),
                              u"section table");
    image.Sections.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto h = table.Read<SectionHeader>(uint64_t(i) * sizeof(SectionHeader), u"section header");
        Section s;
        s.Name = SectionName(h.Name);
        s.VirtualSize = h.VirtualSize;
        s.VirtualAddress = h.VirtualAddress;
        s.SizeOfRawData = h.SizeOfRawData;
        s.PointerToRawData = h.PointerToRawData;
        s.PointerToRelocations = h.PointerToRelocations;
        s.PointerToLinenumbers = h.PointerToLinenumbers;
        s.NumberOfRelocations = h.NumberOfRelocations;
        s.NumberOfLinenumbers = h.NumberOfLinenumbers;
        s.Characteristics = h.Characteristics;
        if (uint64_t(s.VirtualAddress) + s.VirtualExtent() > UINT32_MAX) {
            FormatError(u"section \"%s\" (RVA 0x%x, 0x%x bytes) overflows the 32-bit address space",
                        {NameText(s.Name), s.VirtualAddress, s.VirtualExtent()});
        }
        image.Sections.push_back(std::move(s));
    }
    return image;
}

ByteView SectionData(ByteView file, const Section& section) {
    file.Scope(u"the file");
    return file.Sub(section.PointerToRawData, section.SizeOfRawData,
                    rtl::Format(u"section \"%s\" raw data", {NameText(section.Name)}));
}

rtl::WideString ReadSectionText(ByteView file, const Section& section) {
    file.Scope(u"the file");
    uint32_t size = std::min(section.VirtualSize, section.SizeOfRawData);
    ByteView bytes = file.Sub(section.PointerToRawData, size, rtl::Format(u"section \"%s\" text", {NameText(section.Name)}));
    return bytes.Utf16(0, size / 2, u"section text");
}

uint32_t ComputeChecksum(ByteView file, uint64_t checksumOffset) {
    const uint8_t* p = file.data();
    size_t size = file.size();
    auto byteAt = [&](size_t i) -> uint32_t {
        return i >= size || (i >= checksumOffset && i < checksumOffset + 4) ? 0 : p[i];
    };
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 2) {
        sum += byteAt(i) | (byteAt(i + 1) << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

} // namespace pe
