// The resources of an image as an editable model: one entry per (type, name,
// language) with its bytes, in the order the directory lists them.
#pragma once
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>
#include "ByteView.h"
#include "Image.h"

namespace pe {

// A resource type or name: a 16-bit integer id or a string.
class ResourceId {
public:
    ResourceId() = default;
    ResourceId(uint16_t id) : value_(id) {}
    ResourceId(rtl::WideString name) : value_(std::move(name)) {}
    ResourceId(const char16_t* name) : value_(rtl::WideString(name)) {}

    bool IsName() const { return std::holds_alternative<rtl::WideString>(value_); }
    uint16_t Id() const { return IsName() ? 0 : std::get<uint16_t>(value_); }
    const rtl::WideString& Name() const;
    // "#6" for an id, the name itself otherwise; for messages and listings.
    rtl::WideString Text() const;

    // Directory order: names first, by UTF-16 code units; then ids ascending.
    std::strong_ordering operator<=>(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const = default;

private:
    std::variant<uint16_t, rtl::WideString> value_{uint16_t(0)};
};

struct Resource {
    ResourceId Type;
    ResourceId Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    Bytes Data;
    // Where the reader found the bytes (an RVA); not part of the value.
    uint32_t DataRva = 0;

    bool operator==(const Resource& other) const {
        return Type == other.Type && Name == other.Name && Language == other.Language && CodePage == other.CodePage && Data == other.Data;
    }
};

struct ResourceTree {
    // The root table's header fields; the writer gives them to every table.
    uint32_t Characteristics = 0;
    uint32_t TimeDateStamp = 0;
    uint16_t MajorVersion = 0;
    uint16_t MinorVersion = 0;
    std::vector<Resource> Resources;

    const Resource* Find(const ResourceId& type, const ResourceId& name, uint16_t language) const;
    Resource* Find(const ResourceId& type, const ResourceId& name, uint16_t language);
    // Replaces the bytes of an existing entry or appends a new one.
    Resource& Set(const ResourceId& type, const ResourceId& name, uint16_t language, Bytes data);
    bool Remove(const ResourceId& type, const ResourceId& name, uint16_t language);
    // Puts the entries in directory order (type, name, language).
    void Sort();

    bool operator==(const ResourceTree& other) const = default;
};

// Resolves a data entry's RVA and size to its bytes; nullopt when they are
// not all available.
using ResourceDataResolver = std::function<std::optional<ByteView>(uint32_t rva, uint32_t size)>;

// Reads a resource tree whose root table starts at offset 0 of `directory`
// (every table, entry and name must lie inside it). The tree must have the
// standard three levels (type, name, language); loops, shared subtrees,
// duplicate ids and data adding up to more than `dataLimit` bytes are
// rejected with EFormatError.
ResourceTree ReadResourceDirectory(ByteView directory, const ResourceDataResolver& data, uint64_t dataLimit);

// The resources of an image; an empty tree when it has none.
ResourceTree ReadResources(ByteView file, const Image& image);

// The bytes of a resource section holding `tree` at `sectionRva`: all
// directory tables first, then data entries, names and data. The layout is
// computed on construction; Write emits it into a buffer of Size() bytes.
class ResourceSectionWriter {
public:
    explicit ResourceSectionWriter(const ResourceTree& tree);
    uint32_t Size() const { return size_; }
    void Write(uint32_t sectionRva, std::span<uint8_t> out) const;

private:
    struct Table {
        uint32_t Offset;
        uint16_t Named, Ids;
    };
    struct Entry {
        uint32_t At;          // where the entry record goes
        uint32_t NameOrId;    // as written: an id, or the high bit and a name's offset
        uint32_t Target;      // table or data entry offset
        bool ToTable;
    };
    struct Data {
        uint32_t EntryOffset;
        uint32_t DataOffset;
        const Resource* Source;
    };

    const ResourceTree& tree_;
    std::vector<const Resource*> sorted_;
    std::vector<Table> tables_;
    std::vector<Entry> entries_;
    std::vector<Data> data_;
    std::vector<std::pair<uint32_t, const rtl::WideString*>> names_;
    uint32_t size_ = 0;
};

Bytes WriteResourceSection(const ResourceTree& tree, uint32_t sectionRva);

// The image with its resources replaced by `tree`: the resource section is
// rebuilt (or a ".rsrc" section appended when the image had none) and
// everything else kept (see ImageWriter). What the writer changed beyond
// that (a removed signature) is added to `notes` when given.
Bytes RebuildResources(ByteView file, const Image& image, const ResourceTree& tree, std::vector<rtl::WideString>* notes = nullptr);

} // namespace pe
