// For the fuzz targets: a resource section on its own, mapped at RVA 0x1000,
// read back as the image reader reads one.
#pragma once
#include <cstdint>
#include <optional>

#include "pe/Resources.h"

namespace fuzz {

constexpr uint32_t SectionRva = 0x1000;

inline pe::ResourceTree ReadSection(pe::ByteView section) {
    auto resolve = [&](uint32_t rva, uint32_t size) -> std::optional<pe::ByteView> {
        if (rva < SectionRva || !section.Contains(rva - SectionRva, size)) return std::nullopt;
        return section.Sub(rva - SectionRva, size, u"resource data");
    };
    return pe::ReadResourceDirectory(section, resolve, section.size());
}

} // namespace fuzz
