// The headers and section table of a PE image (PE32 or PE32+), as read from a
// file, with the lookups that the resource and section readers need.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "ByteView.h"
#include "Structures.h"

namespace pe {

struct DataDirectory {
    uint32_t VirtualAddress = 0;
    uint32_t Size = 0;
    bool operator==(const DataDirectory&) const = default;
};

struct Section {
    std::string Name;   // the 8-byte field up to its first NUL
    uint32_t VirtualSize = 0;
    uint32_t VirtualAddress = 0;
    uint32_t SizeOfRawData = 0;
    uint32_t PointerToRawData = 0;
    uint32_t PointerToRelocations = 0;
    uint32_t PointerToLinenumbers = 0;
    uint16_t NumberOfRelocations = 0;
    uint16_t NumberOfLinenumbers = 0;
    uint32_t Characteristics = 0;

    // The size the loader maps: VirtualSize, or the raw size when it is 0.
    uint32_t VirtualExtent() const { return VirtualSize != 0 ? VirtualSize : SizeOfRawData; }
    bool ContainsRva(uint32_t rva) const {
        return rva >= VirtualAddress && uint64_t(rva) < uint64_t(VirtualAddress) + VirtualExtent();
    }
    bool operator==(const Section&) const = default;
};

struct Image {
    uint64_t FileSize = 0;
    uint32_t PeHeaderOffset = 0;   // e_lfanew
    bool Is64 = false;

    // File header.
    uint16_t Machine = 0;
    uint32_t TimeDateStamp = 0;
    uint32_t PointerToSymbolTable = 0;
    uint32_t NumberOfSymbols = 0;
    uint16_t SizeOfOptionalHeader = 0;
    uint16_t Characteristics = 0;

    // Optional header.
    uint64_t ImageBase = 0;
    uint32_t SizeOfInitializedData = 0;
    uint32_t SectionAlignment = 0;
    uint32_t FileAlignment = 0;
    uint32_t SizeOfImage = 0;
    uint32_t SizeOfHeaders = 0;
    uint32_t CheckSum = 0;
    uint16_t Subsystem = 0;
    std::vector<DataDirectory> Directories;   // NumberOfRvaAndSizes entries, at most 16

    std::vector<Section> Sections;

    uint64_t FileHeaderOffset() const { return uint64_t(PeHeaderOffset) + 4; }
    uint64_t OptionalHeaderOffset() const { return FileHeaderOffset() + sizeof(FileHeader); }
    uint64_t CheckSumOffset() const { return OptionalHeaderOffset() + OptCheckSum; }
    uint64_t DataDirectoriesOffset() const {
        return OptionalHeaderOffset() + (Is64 ? sizeof(OptionalHeader64) : sizeof(OptionalHeader32));
    }
    uint64_t SectionTableOffset() const { return OptionalHeaderOffset() + SizeOfOptionalHeader; }

    DataDirectory Directory(uint32_t index) const {
        return index < Directories.size() ? Directories[index] : DataDirectory{};
    }
    // The first section with that name, or nullptr.
    const Section* FindSection(std::string_view name) const;
    // The section whose mapped range holds rva, or nullptr.
    const Section* SectionOfRva(uint32_t rva) const;
    // The file offset of [rva, rva + size) when the whole range lies in the
    // headers or in the mapped raw data of one section, inside the file;
    // nullopt otherwise. An empty range may end a section.
    std::optional<uint64_t> RvaToOffset(uint32_t rva, uint32_t size) const;
    // End of the last section's raw data: where the overlay begins.
    uint64_t EndOfSectionData() const;
};

// Reads and checks the DOS header, PE headers and section table. Section raw
// data is not required to lie inside the file here: readers of a section's
// bytes check that themselves (see SectionData).
Image ReadImage(ByteView file);

// The raw data of a section, [PointerToRawData, + SizeOfRawData), which must
// lie inside the file.
ByteView SectionData(ByteView file, const Section& section);

// The text a section carries, as the id map section "QOR.DRC" does: the first
// min(VirtualSize, SizeOfRawData) bytes as UTF-16LE, byte count div 2
// characters. Raises EFormatError when those bytes are not all in the file.
rtl::WideString ReadSectionText(ByteView file, const Section& section);

// The PE header checksum of a file: 16-bit one's-complement-style sum of all
// words (the checksum field counted as zero) plus the file length.
uint32_t ComputeChecksum(ByteView file, uint64_t checksumOffset);

} // namespace pe
