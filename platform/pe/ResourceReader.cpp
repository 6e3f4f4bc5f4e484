// Reads the resource tree of an image into the resource model. Every table,
// entry, name and data entry is checked against the resource section; every
// data range against the image's section data.
#include <algorithm>
#include <set>
#include "Resources.h"

namespace pe {

const rtl::WideString& ResourceId::Name() const {
    static const rtl::WideString empty;
    return IsName() ? std::get<rtl::WideString>(value_) : empty;
}

rtl::WideString ResourceId::Text() const {
    return IsName() ? Name() : u"#" + rtl::IntToStr(Id());
}

std::strong_ordering ResourceId::operator<=>(const ResourceId& other) const {
    if (IsName() != other.IsName()) return IsName() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (IsName()) return Name().compare(other.Name()) <=> 0;
    return Id() <=> other.Id();
}

const Resource* ResourceTree::Find(const ResourceId& type, const ResourceId& name, uint16_t language) const {
    for (const Resource& r : Resources) {
        if (r.Type == type && r.Name == name && r.Language == language) return &r;
    }
    return nullptr;
}

Resource* ResourceTree::Find(const ResourceId& type, const ResourceId& name, uint16_t language) {
    return const_cast<Resource*>(static_cast<const ResourceTree*>(this)->Find(type, name, language));
}

Resource& ResourceTree::Set(const ResourceId& type, const ResourceId& name, uint16_t language, Bytes data) {
    if (Resource* existing = Find(type, name, language)) {
        existing->Data = std::move(data);
        return *existing;
    }
    Resource r;
    r.Type = type;
    r.Name = name;
    r.Language = language;
    r.Data = std::move(data);
    Resources.push_back(std::move(r));
    return Resources.back();
}

bool ResourceTree::Remove(const ResourceId& type, const ResourceId& name, uint16_t language) {
    auto it = std::find_if(Resources.begin(), Resources.end(), [&](const Resource& r) {
        return r.Type == type && r.Name == name && r.Language == language;
    });
    if (it == Resources.end()) return false;
    Resources.erase(it);
    return true;
}

void ResourceTree::Sort() {
    std::stable_sort(Resources.begin(), Resources.end(), [](const Resource& a, const Resource& b) {
        if (auto c = a.Type <=> b.Type; c != 0) return c < 0;
        if (auto c = a.Name <=> b.Name; c != 0) return c < 0;
        return a.Language < b.Language;
    });
}

namespace {

constexpr const char16_t* LevelNames[] = {u"type", u"name", u"language"};

class TreeReader {
public:
    TreeReader(ByteView directory, const ResourceDataResolver& data, uint64_t dataLimit)
        : dir_(directory), data_(data), dataLimit_(dataLimit) {
        dir_.Scope(u"the resource section");
    }

    ResourceTree Read() {
        auto root = dir_.Read<ResourceDirectoryTable>(0, u"resource root table");
        tree_.Characteristics = root.Characteristics;
        tree_.TimeDateStamp = root.TimeDateStamp;
        tree_.MajorVersion = root.MajorVersion;
        tree_.MinorVersion = root.MinorVersion;
        Walk(0, 0);
        return std::move(tree_);
    }

private:
    struct Entry {
        ResourceId Id;
        bool IsDirectory;
        uint32_t Target;
    };

    // The ids read on the way down, for messages: "type/name".
    rtl::WideString PathText() const {
        rtl::WideString text;
        for (const ResourceId& id : path_) text += (text.empty() ? u"" : u"/") + id.Text();
        return text;
    }

    std::vector<Entry> ReadTable(uint32_t offset, int level) {
        auto table = dir_.Read<ResourceDirectoryTable>(offset, u"resource directory table");
        uint32_t count = uint32_t(table.NumberOfNamedEntries) + table.NumberOfIdEntries;
        ByteView records = dir_.Sub(uint64_t(offset) + sizeof(ResourceDirectoryTable), uint64_t(count) * sizeof(ResourceDirectoryEntry),
                                    rtl::Format(u"entries of the resource directory table at offset 0x%x", {offset}));
        // A tree whose tables do not overlap has room for every entry it lists;
        // overlapping tables could otherwise make the walk quadratic.
        entriesRead_ += count;
        if (entriesRead_ * sizeof(ResourceDirectoryEntry) > dir_.size()) {
            FormatError(u"resource directory tables list more entries (%u) than the resource section (%u bytes) can hold",
                        {entriesRead_, dir_.size()});
        }
        std::vector<Entry> entries;
        entries.reserve(count);
        std::set<ResourceId> seen;
        for (uint32_t i = 0; i < count; ++i) {
            auto record = records.Read<ResourceDirectoryEntry>(uint64_t(i) * sizeof(ResourceDirectoryEntry), u"resource directory entry");
            uint32_t nameOrId = record.NameOrId;
            uint32_t target = record.Offset;
            Entry e{ResourceId(), (target & ResourceHighBit) != 0, target & ~ResourceHighBit};
            if (nameOrId & ResourceHighBit) {
                if (level == 2) {
                    FormatError(u"resource language entry under %s has a name, not a number", {PathText()});
                }
                uint32_t at = nameOrId & ~ResourceHighBit;
                uint16_t length = dir_.U16(at, u"resource name length");
                namesRead_ += 2 * uint64_t(length);
                if (namesRead_ > NameBudget()) {
                    FormatError(u"resource names add up to more than %u bytes, too many for a resource section of %u bytes",
                                {NameBudget(), dir_.size()});
                }
                e.Id = ResourceId(dir_.Utf16(uint64_t(at) + 2, length, u"resource name"));
            } else {
                if (nameOrId > 0xFFFF) {
                    FormatError(u"resource %s id (0x%x) does not fit in 16 bits", {LevelNames[level], nameOrId});
                }
                e.Id = ResourceId(static_cast<uint16_t>(nameOrId));
            }
            if (!seen.insert(e.Id).second) {
                FormatError(u"resource directory table at offset 0x%x lists %s %s twice", {offset, LevelNames[level], e.Id.Text()});
            }
            entries.push_back(std::move(e));
        }
        return entries;
    }

    void Walk(uint32_t offset, int level) {
        if (std::find(onPath_.begin(), onPath_.end(), offset) != onPath_.end()) {
            FormatError(u"resource directory table at offset 0x%x contains itself (a loop)", {offset});
        }
        if (!visitedTables_.insert(offset).second) {
            FormatError(u"resource directory table at offset 0x%x is reached twice", {offset});
        }
        onPath_.push_back(offset);
        for (Entry& e : ReadTable(offset, level)) {
            path_.push_back(e.Id);
            if (level < 2) {
                if (!e.IsDirectory) {
                    FormatError(u"resource %s entry %s points to data, not to a directory table", {LevelNames[level], PathText()});
                }
                Walk(e.Target, level + 1);
            } else {
                if (e.IsDirectory) {
                    FormatError(u"resource language entry %s points to a directory table: the tree is deeper than 3 levels", {PathText()});
                }
                ReadData(e.Target);
            }
            path_.pop_back();
        }
        onPath_.pop_back();
    }

    void ReadData(uint32_t offset) {
        if (!visitedData_.insert(offset).second) {
            FormatError(u"resource data entry at offset 0x%x is reached twice", {offset});
        }
        auto entry = dir_.Read<ResourceDataEntry>(offset, u"resource data entry");
        uint32_t rva = entry.OffsetToData;
        uint32_t size = entry.Size;
        dataTotal_ += size;
        if (dataTotal_ > dataLimit_) {
            FormatError(u"resource data of %s (%u bytes) brings the total past %u bytes, the size of the file", {PathText(), size, dataLimit_});
        }
        Resource r;
        r.Type = path_[0];
        r.Name = path_[1];
        r.Language = path_[2].Id();
        r.CodePage = entry.CodePage;
        r.DataRva = rva;
        auto bytes = data_(rva, size);
        if (!bytes) {
            FormatError(u"resource data of %s (RVA 0x%x, %u bytes) lies outside the image's section data", {PathText(), rva, size});
        }
        r.Data = bytes->ToBytes();
        tree_.Resources.push_back(std::move(r));
    }

    // Names may be shared between entries (the same name under several
    // types), but not without bound.
    uint64_t NameBudget() const { return 8 * uint64_t(dir_.size()) + 0x20000; }

    ByteView dir_;
    const ResourceDataResolver& data_;
    uint64_t entriesRead_ = 0;
    uint64_t namesRead_ = 0;
    uint64_t dataLimit_;
    uint64_t dataTotal_ = 0;
    std::vector<uint32_t> onPath_;
    std::set<uint32_t> visitedTables_;
    std::set<uint32_t> visitedData_;
    std::vector<ResourceId> path_;
    ResourceTree tree_;
};

} // namespace

ResourceTree ReadResourceDirectory(ByteView directory, const ResourceDataResolver& data, uint64_t dataLimit) {
    return TreeReader(directory, data, dataLimit).Read();
}

ResourceTree ReadResources(ByteView file, const Image& image) {
    file.Scope(u"the file");
    DataDirectory dir = image.Directory(ResourceDirectory);
    if (dir.VirtualAddress == 0) return {};
    const Section* section = image.SectionOfRva(dir.VirtualAddress);
    if (section == nullptr) {
        FormatError(u"resource directory (RVA 0x%x) lies in no section", {dir.VirtualAddress});
    }
    ByteView raw = SectionData(file, *section);
    ByteView directory = raw.From(dir.VirtualAddress - section->VirtualAddress, u"resource directory in its section");
    auto resolve = [&](uint32_t rva, uint32_t size) -> std::optional<ByteView> {
        auto offset = image.RvaToOffset(rva, size);
        if (!offset) return std::nullopt;
        return file.Sub(*offset, size, u"resource data");
    };
    return ReadResourceDirectory(directory, resolve, file.size());
}

} // namespace pe
