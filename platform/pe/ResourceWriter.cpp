// Lays out and emits a resource section from the resource model, and
// rebuilds an image's resource section with it.
//
// Layout: the root table, the name tables of every type, the language tables
// of every name, then all data entries, then the counted names, then the data,
// each datum on an 8-byte boundary. Entries are sorted as the loader's binary
// search expects: names first by code units, then ids ascending.
#include <algorithm>
#include "ImageWriter.h"
#include "Resources.h"

namespace pe {

namespace {

constexpr uint64_t MaxSectionOffset = 0x7FFFFFFF;   // offsets in entries have 31 bits

struct NameGroup {
    size_t First, Count;
};
struct TypeGroup {
    size_t First;
    std::vector<NameGroup> Names;
};

uint16_t NamedCount(const std::vector<const ResourceId*>& ids) {
    return static_cast<uint16_t>(std::count_if(ids.begin(), ids.end(), [](const ResourceId* id) { return id->IsName(); }));
}

} // namespace

ResourceSectionWriter::ResourceSectionWriter(const ResourceTree& tree) : tree_(tree) {
    for (const Resource& r : tree.Resources) sorted_.push_back(&r);
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Resource* a, const Resource* b) {
        if (auto c = a->Type <=> b->Type; c != 0) return c < 0;
        if (auto c = a->Name <=> b->Name; c != 0) return c < 0;
        return a->Language < b->Language;
    });

    std::vector<TypeGroup> types;
    for (size_t i = 0; i < sorted_.size(); ++i) {
        const Resource& r = *sorted_[i];
        if (i > 0 && r.Type == sorted_[i - 1]->Type && r.Name == sorted_[i - 1]->Name && r.Language == sorted_[i - 1]->Language) {
            FormatError(u"resource %s/%s/%u is listed twice", {r.Type.Text(), r.Name.Text(), r.Language});
        }
        if (types.empty() || !(r.Type == sorted_[types.back().First]->Type)) types.push_back({i, {}});
        auto& names = types.back().Names;
        if (names.empty() || !(r.Name == sorted_[names.back().First]->Name)) names.push_back({i, 0});
        ++names.back().Count;
    }
    if (types.size() > 0xFFFF) FormatError(u"too many resource types (%u)", {types.size()});

    uint64_t offset = 0;
    auto place = [&](uint64_t size, rtl::WideStringView what) {
        uint64_t at = offset;
        offset += size;
        if (offset > MaxSectionOffset) FormatError(u"the resources do not fit in a resource section: %s ends past 0x%x", {what, offset});
        return static_cast<uint32_t>(at);
    };
    auto tableSize = [](size_t entries) { return sizeof(ResourceDirectoryTable) + entries * sizeof(ResourceDirectoryEntry); };

    // Tables, breadth first.
    std::vector<const ResourceId*> typeIds;
    for (const TypeGroup& t : types) typeIds.push_back(&sorted_[t.First]->Type);
    uint32_t root = place(tableSize(types.size()), u"the root table");
    tables_.push_back({root, NamedCount(typeIds), static_cast<uint16_t>(types.size() - NamedCount(typeIds))});
    std::vector<uint32_t> typeTables;
    for (const TypeGroup& t : types) {
        if (t.Names.size() > 0xFFFF) FormatError(u"too many resources of type %s (%u)", {sorted_[t.First]->Type.Text(), t.Names.size()});
        std::vector<const ResourceId*> ids;
        for (const NameGroup& n : t.Names) ids.push_back(&sorted_[n.First]->Name);
        typeTables.push_back(place(tableSize(ids.size()), u"a name table"));
        tables_.push_back({typeTables.back(), NamedCount(ids), static_cast<uint16_t>(ids.size() - NamedCount(ids))});
    }
    std::vector<std::vector<uint32_t>> nameTables(types.size());
    for (size_t ti = 0; ti < types.size(); ++ti) {
        for (const NameGroup& n : types[ti].Names) {
            if (n.Count > 0xFFFF) FormatError(u"too many languages of resource %s/%s (%u)", {sorted_[n.First]->Type.Text(), sorted_[n.First]->Name.Text(), n.Count});
            nameTables[ti].push_back(place(tableSize(n.Count), u"a language table"));
            tables_.push_back({nameTables[ti].back(), 0, static_cast<uint16_t>(n.Count)});
        }
    }
    std::vector<uint32_t> dataEntries;
    for (size_t i = 0; i < sorted_.size(); ++i) dataEntries.push_back(place(sizeof(ResourceDataEntry), u"a data entry"));

    // Entries, each with its id or the offset of its counted name.
    auto idOf = [&](const ResourceId& id) -> uint32_t {
        if (!id.IsName()) return id.Id();
        const rtl::WideString& name = id.Name();
        if (name.size() > 0xFFFF) FormatError(u"resource name \"%s...\" is longer than 65535 characters", {name.substr(0, 32)});
        names_.push_back({place(2 + 2 * uint64_t(name.size()), u"a resource name"), &name});
        return ResourceHighBit | names_.back().first;
    };
    auto addEntry = [&](uint32_t table, size_t index, uint32_t nameOrId, uint32_t target, bool toTable) {
        uint32_t at = table + static_cast<uint32_t>(sizeof(ResourceDirectoryTable) + index * sizeof(ResourceDirectoryEntry));
        entries_.push_back({at, nameOrId, target, toTable});
    };
    for (size_t ti = 0; ti < types.size(); ++ti) {
        const TypeGroup& t = types[ti];
        addEntry(root, ti, idOf(sorted_[t.First]->Type), typeTables[ti], true);
        for (size_t ni = 0; ni < t.Names.size(); ++ni) {
            const NameGroup& n = t.Names[ni];
            addEntry(typeTables[ti], ni, idOf(sorted_[n.First]->Name), nameTables[ti][ni], true);
            for (size_t li = 0; li < n.Count; ++li) {
                addEntry(nameTables[ti][ni], li, sorted_[n.First + li]->Language, dataEntries[n.First + li], false);
            }
        }
    }

    for (size_t i = 0; i < sorted_.size(); ++i) {
        offset = AlignUp(offset, 8);
        uint32_t at = place(sorted_[i]->Data.size(), u"resource data");
        data_.push_back({dataEntries[i], at, sorted_[i]});
    }
    size_ = static_cast<uint32_t>(offset);
}

void ResourceSectionWriter::Write(uint32_t sectionRva, std::span<uint8_t> out) const {
    if (out.size() < size_) throw rtl::EFormatError(u"resource section writer: buffer too small");
    if (uint64_t(sectionRva) + size_ > UINT32_MAX) FormatError(u"resource section at RVA 0x%x (0x%x bytes) overflows the address space", {sectionRva, size_});
    auto put = [&](uint32_t at, const auto& value) { std::memcpy(out.data() + at, &value, sizeof(value)); };

    for (const Table& t : tables_) {
        ResourceDirectoryTable h{};
        h.Characteristics = tree_.Characteristics;
        h.TimeDateStamp = tree_.TimeDateStamp;
        h.MajorVersion = tree_.MajorVersion;
        h.MinorVersion = tree_.MinorVersion;
        h.NumberOfNamedEntries = t.Named;
        h.NumberOfIdEntries = t.Ids;
        put(t.Offset, h);
    }
    for (const Entry& e : entries_) {
        ResourceDirectoryEntry record{};
        record.NameOrId = e.NameOrId;
        record.Offset = e.Target | (e.ToTable ? ResourceHighBit : 0);
        put(e.At, record);
    }
    for (const auto& [at, name] : names_) {
        put(at, le16(static_cast<uint16_t>(name->size())));
        for (size_t i = 0; i < name->size(); ++i) put(at + 2 + 2 * static_cast<uint32_t>(i), le16((*name)[i]));
    }
    for (const Data& d : data_) {
        ResourceDataEntry entry{};
        entry.OffsetToData = sectionRva + d.DataOffset;
        entry.Size = static_cast<uint32_t>(d.Source->Data.size());
        entry.CodePage = d.Source->CodePage;
        put(d.EntryOffset, entry);
        if (!d.Source->Data.empty()) std::memcpy(out.data() + d.DataOffset, d.Source->Data.data(), d.Source->Data.size());
    }
}

Bytes WriteResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
    ResourceSectionWriter writer(tree);
    Bytes out(writer.Size(), 0);
    writer.Write(sectionRva, out);
    return out;
}

Bytes RebuildResources(ByteView file, const Image& image, const ResourceTree& tree, std::vector<rtl::WideString>* notes) {
    ResourceSectionWriter resources(tree);
    ImageWriter writer(file, image);
    DataDirectory dir = image.Directory(ResourceDirectory);
    size_t index = 0;
    if (dir.VirtualAddress == 0) {
        if (tree.Resources.empty()) return file.ToBytes();
        index = writer.AppendSection(".rsrc", resources.Size(), ScnCntInitializedData | ScnMemRead);
    } else {
        auto it = std::find_if(image.Sections.begin(), image.Sections.end(), [&](const Section& s) { return s.ContainsRva(dir.VirtualAddress); });
        if (it == image.Sections.end()) FormatError(u"resource directory (RVA 0x%x) lies in no section", {dir.VirtualAddress});
        if (it->VirtualAddress != dir.VirtualAddress) {
            FormatError(u"resource directory (RVA 0x%x) does not start its section \"%s\" (RVA 0x%x), so the section cannot be rebuilt",
                        {dir.VirtualAddress, NameText(it->Name), it->VirtualAddress});
        }
        index = static_cast<size_t>(it - image.Sections.begin());
        writer.ReplaceSection(index, resources.Size());
    }
    writer.SetDirectory(ResourceDirectory, index, resources.Size());
    writer.Layout();
    if (notes) notes->insert(notes->end(), writer.Notes().begin(), writer.Notes().end());
    return writer.Write([&](size_t, uint32_t virtualAddress, std::span<uint8_t> content) { resources.Write(virtualAddress, content); });
}

} // namespace pe
