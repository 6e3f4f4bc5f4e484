// Builds small PE images and resource sections in code, independently of the
// writers under test, so each test can state exactly which bytes it reads.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "pe/Resources.h"
#include "pe/Structures.h"

namespace petest {

using pe::Bytes;

struct SectionSpec {
    SectionSpec(std::string name = {}, Bytes data = {}, uint32_t characteristics = pe::ScnCntInitializedData | pe::ScnMemRead,
                std::optional<uint32_t> virtualSize = std::nullopt)
        : name(std::move(name)), data(std::move(data)), characteristics(characteristics), virtualSize(virtualSize) {}
    std::string name;
    Bytes data;
    uint32_t characteristics;
    std::optional<uint32_t> virtualSize;   // data.size() when not given
};

struct ImageSpec {
    bool is64 = false;
    uint32_t fileAlignment = 0x200;
    uint32_t sectionAlignment = 0x1000;
    uint32_t numberOfRvaAndSizes = 16;
    std::vector<SectionSpec> sections;
    std::map<uint32_t, pe::DataDirectory> directories;
    Bytes overlay;
    uint32_t pointerToSymbolTable = 0;   // set to the overlay start when symbolsInOverlay
    bool symbolsInOverlay = false;
};

constexpr uint32_t LfaNew = 0x80;

inline uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

inline uint32_t HeadersEnd(const ImageSpec& spec) {
    uint32_t optional = spec.is64 ? 112 : 96;
    return LfaNew + 4 + 20 + optional + 8 * spec.numberOfRvaAndSizes + 40 * static_cast<uint32_t>(spec.sections.size());
}

inline uint32_t SizeOfHeaders(const ImageSpec& spec) { return static_cast<uint32_t>(Align(HeadersEnd(spec), spec.fileAlignment)); }

// The RVA section `index` gets; sections follow each other from the first
// section-aligned address after the headers.
inline uint32_t VirtualAddressOf(const ImageSpec& spec, size_t index) {
    uint64_t va = Align(SizeOfHeaders(spec), spec.sectionAlignment);
    for (size_t i = 0; i < index; ++i) {
        const SectionSpec& s = spec.sections[i];
        va += Align(std::max<uint64_t>(s.virtualSize.value_or(static_cast<uint32_t>(s.data.size())), 1), spec.sectionAlignment);
    }
    return static_cast<uint32_t>(va);
}

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}
inline void Put64(Bytes& b, size_t at, uint64_t v) {
    Put32(b, at, uint32_t(v));
    Put32(b, at + 4, uint32_t(v >> 32));
}
inline uint32_t Get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

inline Bytes Utf16(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

// Field offsets in a built image.
inline uint32_t FileHeaderAt() { return LfaNew + 4; }
inline uint32_t OptionalAt() { return LfaNew + 24; }
inline uint32_t DirectoryAt(const ImageSpec& spec, uint32_t index) { return OptionalAt() + (spec.is64 ? 112 : 96) + 8 * index; }
inline uint32_t SectionHeaderAt(const ImageSpec& spec, size_t index) {
    return OptionalAt() + (spec.is64 ? 112 : 96) + 8 * spec.numberOfRvaAndSizes + 40 * static_cast<uint32_t>(index);
}

inline Bytes BuildImage(const ImageSpec& spec) {
    uint32_t headers = SizeOfHeaders(spec);
    Bytes b(headers, 0);
    Put16(b, 0, 0x5A4D);
    Put32(b, 0x3C, LfaNew);
    Put32(b, LfaNew, 0x00004550);
    uint32_t fh = FileHeaderAt();
    Put16(b, fh, spec.is64 ? 0x8664 : 0x14C);
    Put16(b, fh + 2, static_cast<uint16_t>(spec.sections.size()));
    Put16(b, fh + 16, static_cast<uint16_t>((spec.is64 ? 112 : 96) + 8 * spec.numberOfRvaAndSizes));
    Put16(b, fh + 18, 0x2102);   // executable DLL
    uint32_t oh = OptionalAt();
    Put16(b, oh, spec.is64 ? 0x20B : 0x10B);
    if (spec.is64) Put64(b, oh + 24, 0x180000000ull);
    else Put32(b, oh + 28, 0x10000000);
    Put32(b, oh + 32, spec.sectionAlignment);
    Put32(b, oh + 36, spec.fileAlignment);
    Put16(b, oh + 48, 4);   // subsystem version 4.0
    Put32(b, oh + 60, headers);
    Put16(b, oh + 68, 2);   // GUI
    Put32(b, oh + (spec.is64 ? 108 : 92), spec.numberOfRvaAndSizes);

    uint32_t raw = headers;
    uint32_t initialized = 0;
    uint64_t end = 0;
    for (size_t i = 0; i < spec.sections.size(); ++i) {
        const SectionSpec& s = spec.sections[i];
        uint32_t at = SectionHeaderAt(spec, i);
        std::memcpy(b.data() + at, s.name.data(), std::min<size_t>(s.name.size(), 8));
        uint32_t va = VirtualAddressOf(spec, i);
        uint32_t vs = s.virtualSize.value_or(static_cast<uint32_t>(s.data.size()));
        uint32_t rawSize = static_cast<uint32_t>(Align(s.data.size(), spec.fileAlignment));
        Put32(b, at + 8, vs);
        Put32(b, at + 12, va);
        Put32(b, at + 16, rawSize);
        Put32(b, at + 20, rawSize ? raw : 0);
        Put32(b, at + 36, s.characteristics);
        if (rawSize) {
            b.resize(raw + rawSize, 0);
            std::memcpy(b.data() + raw, s.data.data(), s.data.size());
            raw += rawSize;
        }
        if (s.characteristics & pe::ScnCntInitializedData) initialized += rawSize;
        end = va + Align(std::max<uint32_t>(vs, 1), spec.sectionAlignment);
    }
    Put32(b, oh + 8, initialized);
    Put32(b, oh + 56, static_cast<uint32_t>(std::max<uint64_t>(end, Align(headers, spec.sectionAlignment))));
    for (const auto& [index, d] : spec.directories) {
        Put32(b, DirectoryAt(spec, index), d.VirtualAddress);
        Put32(b, DirectoryAt(spec, index) + 4, d.Size);
    }
    if (spec.symbolsInOverlay) Put32(b, fh + 8, static_cast<uint32_t>(b.size()));
    else if (spec.pointerToSymbolTable) Put32(b, fh + 8, spec.pointerToSymbolTable);
    b.insert(b.end(), spec.overlay.begin(), spec.overlay.end());
    return b;
}

// A resource as the test builds it; lists must come in directory order.
struct ResSpec {
    pe::ResourceId type;
    pe::ResourceId name;
    uint16_t language = 0;
    Bytes data;
};

// A resource section laid out depth first (each table followed by its
// subtrees), unlike the writer under test: names and data at the end.
inline Bytes BuildResourceSection(const std::vector<ResSpec>& resources, uint32_t sectionRva) {
    struct Pending {
        size_t entryAt;
        std::u16string name;
    };
    Bytes b;
    std::vector<Pending> names;
    std::vector<std::pair<size_t, const ResSpec*>> data;
    auto table = [&](size_t named, size_t ids) {
        size_t at = b.size();
        b.resize(at + 16 + 8 * (named + ids), 0);
        Put16(b, at + 12, uint16_t(named));
        Put16(b, at + 14, uint16_t(ids));
        return at;
    };
    auto setEntry = [&](size_t tableAt, size_t index, const pe::ResourceId& id, uint32_t target) {
        size_t at = tableAt + 16 + 8 * index;
        if (id.IsName()) names.push_back({at, id.Name()});
        else Put32(b, at, id.Id());
        Put32(b, at + 4, target);
    };
    auto distinct = [](auto first, auto last, auto key) {
        std::vector<decltype(first)> starts;
        for (auto it = first; it != last; ++it) {
            if (starts.empty() || !(key(**starts.rbegin()) == key(*it))) starts.push_back(it);
        }
        return starts;
    };
    auto typeStarts = distinct(resources.begin(), resources.end(), [](const ResSpec& r) { return r.type; });
    size_t namedTypes = std::count_if(typeStarts.begin(), typeStarts.end(), [](auto it) { return it->type.IsName(); });
    size_t root = table(namedTypes, typeStarts.size() - namedTypes);
    for (size_t t = 0; t < typeStarts.size(); ++t) {
        auto typeEnd = t + 1 < typeStarts.size() ? typeStarts[t + 1] : resources.end();
        auto nameStarts = distinct(typeStarts[t], typeEnd, [](const ResSpec& r) { return r.name; });
        size_t namedNames = std::count_if(nameStarts.begin(), nameStarts.end(), [](auto it) { return it->name.IsName(); });
        size_t typeTable = table(namedNames, nameStarts.size() - namedNames);
        setEntry(root, t, typeStarts[t]->type, 0x80000000u | uint32_t(typeTable));
        for (size_t n = 0; n < nameStarts.size(); ++n) {
            auto nameEnd = n + 1 < nameStarts.size() ? nameStarts[n + 1] : typeEnd;
            size_t languages = static_cast<size_t>(nameEnd - nameStarts[n]);
            size_t nameTable = table(0, languages);
            setEntry(typeTable, n, nameStarts[n]->name, 0x80000000u | uint32_t(nameTable));
            for (size_t l = 0; l < languages; ++l) {
                const ResSpec& r = *(nameStarts[n] + l);
                size_t entry = b.size();
                b.resize(entry + 16, 0);
                setEntry(nameTable, l, pe::ResourceId(r.language), uint32_t(entry));
                data.push_back({entry, &r});
            }
        }
    }
    for (const Pending& p : names) {
        size_t at = b.size();
        Put16(b, at, uint16_t(p.name.size()));
        Bytes text = Utf16(p.name);
        b.insert(b.end(), text.begin(), text.end());
        Put32(b, p.entryAt, 0x80000000u | uint32_t(at));
    }
    for (const auto& [entry, r] : data) {
        b.resize(Align(b.size(), 4), 0);
        Put32(b, entry, sectionRva + uint32_t(b.size()));
        Put32(b, entry + 4, uint32_t(r->data.size()));
        b.insert(b.end(), r->data.begin(), r->data.end());
    }
    return b;
}

// Hand-placed resource structures, for trees no writer would make.
struct RawResources {
    Bytes b;
    explicit RawResources(size_t size) : b(size, 0) {}
    void Table(size_t at, uint16_t named, uint16_t ids) {
        Put16(b, at + 12, named);
        Put16(b, at + 14, ids);
    }
    void Entry(size_t at, uint32_t nameOrId, uint32_t target) {
        Put32(b, at, nameOrId);
        Put32(b, at + 4, target);
    }
    void DataEntry(size_t at, uint32_t rva, uint32_t size) {
        Put32(b, at, rva);
        Put32(b, at + 4, size);
    }
    void Name(size_t at, std::u16string_view text) {
        Put16(b, at, uint16_t(text.size()));
        Bytes t = Utf16(text);
        std::copy(t.begin(), t.end(), b.begin() + at + 2);
    }
};

} // namespace petest

namespace petest {

// The message of the EFormatError that f raises, or "<no error>".
template <typename F>
std::string FormatErrorOf(F&& f) {
    try {
        f();
    } catch (const rtl::EFormatError& e) {
        return rtl::ToUtf8(e.Message());
    }
    return "<no error>";
}

} // namespace petest

namespace petest {

// One of Wine's own PE DLLs: the installed 64-bit builtins on the host, the
// prefix's system folder when the test runs under Wine. Empty when absent.
inline std::filesystem::path WineDll(const char* name) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "C:/windows/system32"}) {
        std::error_code error;
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p, error)) return p;
    }
    return {};
}

inline Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace petest
