// The on-disk structures of a PE image, its resource tree and its version
// information, each declared once with little-endian fields and a size check.
#pragma once
#include <cstdint>
#include "Endian.h"

namespace pe {

constexpr uint16_t DosSignature = 0x5A4D;        // "MZ"
constexpr uint32_t PeSignature = 0x00004550;     // "PE\0\0"
constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;
constexpr uint32_t MaxDataDirectories = 16;

enum DirectoryIndex : uint32_t {
    ExportDirectory = 0,
    ImportDirectory = 1,
    ResourceDirectory = 2,
    ExceptionDirectory = 3,
    CertificateDirectory = 4,   // a file offset, not an RVA
    BaseRelocationDirectory = 5,
    DebugDirectory = 6,
    BoundImportDirectory = 11,
};

// Section characteristics.
constexpr uint32_t ScnCntCode = 0x00000020;
constexpr uint32_t ScnCntInitializedData = 0x00000040;
constexpr uint32_t ScnMemDiscardable = 0x02000000;
constexpr uint32_t ScnMemRead = 0x40000000;

// Base relocation types (the high four bits of an entry).
constexpr uint32_t RelBasedAbsolute = 0;   // padding
constexpr uint32_t RelBasedHighLow = 3;    // a 32-bit address
constexpr uint32_t RelBasedHighAdj = 4;    // takes the next slot as its parameter
constexpr uint32_t RelBasedDir64 = 10;     // a 64-bit address

// Standard resource types.
constexpr uint16_t RtString = 6;
constexpr uint16_t RtRcData = 10;
constexpr uint16_t RtVersion = 16;

struct DosHeader {
    le16 e_magic;
    le16 e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp, e_csum, e_ip, e_cs, e_lfarlc, e_ovno;
    le16 e_res[4];
    le16 e_oemid, e_oeminfo;
    le16 e_res2[10];
    le32 e_lfanew;
};
static_assert(sizeof(DosHeader) == 64);

struct FileHeader {
    le16 Machine;
    le16 NumberOfSections;
    le32 TimeDateStamp;
    le32 PointerToSymbolTable;
    le32 NumberOfSymbols;
    le16 SizeOfOptionalHeader;
    le16 Characteristics;
};
static_assert(sizeof(FileHeader) == 20);

// The optional header up to its data directories.
struct OptionalHeader32 {
    le16 Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    le32 SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData, AddressOfEntryPoint, BaseOfCode, BaseOfData;
    le32 ImageBase, SectionAlignment, FileAlignment;
    le16 MajorOperatingSystemVersion, MinorOperatingSystemVersion, MajorImageVersion, MinorImageVersion;
    le16 MajorSubsystemVersion, MinorSubsystemVersion;
    le32 Win32VersionValue, SizeOfImage, SizeOfHeaders, CheckSum;
    le16 Subsystem, DllCharacteristics;
    le32 SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    le32 LoaderFlags, NumberOfRvaAndSizes;
};
static_assert(sizeof(OptionalHeader32) == 96);

struct OptionalHeader64 {
    le16 Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    le32 SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData, AddressOfEntryPoint, BaseOfCode;
    le64 ImageBase;
    le32 SectionAlignment, FileAlignment;
    le16 MajorOperatingSystemVersion, MinorOperatingSystemVersion, MajorImageVersion, MinorImageVersion;
    le16 MajorSubsystemVersion, MinorSubsystemVersion;
    le32 Win32VersionValue, SizeOfImage, SizeOfHeaders, CheckSum;
    le16 Subsystem, DllCharacteristics;
    le64 SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    le32 LoaderFlags, NumberOfRvaAndSizes;
};
static_assert(sizeof(OptionalHeader64) == 112);

// Both optional headers share the layout up to SizeOfInitializedData and from
// SectionAlignment to CheckSum at these offsets.
constexpr uint32_t OptSizeOfInitializedData = 8;
constexpr uint32_t OptSectionAlignment = 32;
constexpr uint32_t OptFileAlignment = 36;
constexpr uint32_t OptSizeOfImage = 56;
constexpr uint32_t OptSizeOfHeaders = 60;
constexpr uint32_t OptCheckSum = 64;

struct DataDirectoryEntry {
    le32 VirtualAddress;
    le32 Size;
};
static_assert(sizeof(DataDirectoryEntry) == 8);

struct SectionHeader {
    uint8_t Name[8];
    le32 VirtualSize;
    le32 VirtualAddress;
    le32 SizeOfRawData;
    le32 PointerToRawData;
    le32 PointerToRelocations;
    le32 PointerToLinenumbers;
    le16 NumberOfRelocations;
    le16 NumberOfLinenumbers;
    le32 Characteristics;
};
static_assert(sizeof(SectionHeader) == 40);

struct DebugDirectoryEntry {
    le32 Characteristics;
    le32 TimeDateStamp;
    le16 MajorVersion, MinorVersion;
    le32 Type;
    le32 SizeOfData;
    le32 AddressOfRawData;
    le32 PointerToRawData;
};
static_assert(sizeof(DebugDirectoryEntry) == 28);

struct ResourceDirectoryTable {
    le32 Characteristics;
    le32 TimeDateStamp;
    le16 MajorVersion, MinorVersion;
    le16 NumberOfNamedEntries;
    le16 NumberOfIdEntries;
};
static_assert(sizeof(ResourceDirectoryTable) == 16);

// High bit of NameOrId: the low 31 bits are the offset of a counted string.
// High bit of Offset: the low 31 bits are the offset of a subdirectory,
// otherwise of a data entry. Offsets count from the start of the root table.
struct ResourceDirectoryEntry {
    le32 NameOrId;
    le32 Offset;
};
static_assert(sizeof(ResourceDirectoryEntry) == 8);
constexpr uint32_t ResourceHighBit = 0x80000000u;

struct ResourceDataEntry {
    le32 OffsetToData;   // an RVA
    le32 Size;
    le32 CodePage;
    le32 Reserved;
};
static_assert(sizeof(ResourceDataEntry) == 16);

// The header of every block of a version resource; the key, the value and the
// children follow, each on a 32-bit boundary.
struct VersionBlockHeader {
    le16 wLength;
    le16 wValueLength;
    le16 wType;
};
static_assert(sizeof(VersionBlockHeader) == 6);

constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;

struct FixedFileInfoRecord {
    le32 dwSignature, dwStrucVersion;
    le32 dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS;
    le32 dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype;
    le32 dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(FixedFileInfoRecord) == 52);

} // namespace pe
