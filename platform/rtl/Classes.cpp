// Streams and the wide string list.
#include "Classes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include "StrUtils.h"

namespace rtl {

int64_t TStream::Size() {
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
    if (count && Read(buffer, count) != count) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count && Write(buffer, count) != count) throw EWriteError(u"Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

namespace {
int64_t SeekIn(size_t& pos, size_t size, int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(pos) : static_cast<int64_t>(size);
    int64_t target = base + offset;
    if (target < 0) target = 0;
    pos = static_cast<size_t>(target);
    return target;
}
} // namespace

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (pos_ >= data_.size()) return 0;
    size_t n = std::min(count, data_.size() - pos_);
    if (n) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    if (count) std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) { return SeekIn(pos_, data_.size(), offset, origin); }

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
    if (pos_ >= size_) return 0;
    size_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

size_t TReadOnlyMemoryStream::Write(const void*, size_t) {
    throw EStreamError(u"Can't write to a read-only resource stream");
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) { return SeekIn(pos_, size_, offset, origin); }

// --- TQorStringList ---------------------------------------------------------

TQorStringList::~TQorStringList() { Clear(); }

void TQorStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStringListError(Format(u"List index out of bounds (%d)", {index}));
}

void TQorStringList::DropObject(TObject* object) {
    if (OwnsObjects) delete object;
}

const WideString& TQorStringList::Strings(int index) const {
    CheckIndex(index);
    return items_[index].text;
}

void TQorStringList::SetStrings(int index, WideString s) {
    if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
    CheckIndex(index);
    items_[index].text = std::move(s);
}

TObject* TQorStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[index].object;
}

void TQorStringList::SetObjects(int index, TObject* object) {
    CheckIndex(index);
    if (items_[index].object != object) DropObject(items_[index].object);
    items_[index].object = object;
}

int TQorStringList::CompareStrings(WideStringView a, WideStringView b) const {
    return caseSensitive_ ? WideCompareStr(a, b) : WideCompareText(a, b);
}

int TQorStringList::Add(WideString s, TObject* object) {
    int index = Count();
    if (sorted_) {
        if (Find(s, index)) {
            if (Duplicates == TDuplicates::dupIgnore) {
                if (object && object != items_[index].object) DropObject(object);
                return index;
            }
            if (Duplicates == TDuplicates::dupError) throw EStringListError(u"String list does not allow duplicates");
        }
    }
    items_.insert(items_.begin() + index, Item{std::move(s), object});
    return index;
}

void TQorStringList::Insert(int index, WideString s, TObject* object) {
    if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
    if (index < 0 || index > Count()) throw EStringListError(Format(u"List index out of bounds (%d)", {index}));
    items_.insert(items_.begin() + index, Item{std::move(s), object});
}

void TQorStringList::Delete(int index) {
    CheckIndex(index);
    TObject* o = items_[index].object;
    items_.erase(items_.begin() + index);
    DropObject(o);
}

void TQorStringList::Clear() {
    std::vector<Item> old;
    old.swap(items_);
    for (auto& it : old) DropObject(it.object);
}

void TQorStringList::Append(const TQorStringList& other) {
    for (const auto& it : other.items_) Add(it.text, it.object);
}

void TQorStringList::Assign(const TQorStringList& other) {
    if (&other == this) return;
    Clear();
    items_.reserve(other.items_.size());
    for (const auto& it : other.items_) Add(it.text, it.object);
}

int TQorStringList::IndexOf(WideStringView s) const {
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[i].text, s) == 0) return i;
    return -1;
}

int TQorStringList::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].object == object) return i;
    return -1;
}

bool TQorStringList::Find(WideStringView s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareStrings(items_[mid].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TQorStringList::Sort() {
    // A long list compares the sort keys of its strings, each made once,
    // rather than asking for the comparison of every pair; the same order.
    // The keys stand in one buffer; each entry carries its key's first eight
    // bytes as a number, which settles most comparisons.
    if (items_.size() > 16) {
        std::vector<SortKeyEntry> entries;
        std::string arena;
        std::vector<WideStringView> texts;
        texts.reserve(items_.size());
        for (const Item& item : items_) texts.emplace_back(item.text);
        if (MakeSortKeys(texts, !caseSensitive_, entries, arena)) {
            const char* base = arena.data();
            std::stable_sort(entries.begin(), entries.end(),
                             [base](const SortKeyEntry& a, const SortKeyEntry& b) { return CompareSortKeys(a, b, base) < 0; });
            std::vector<Item> sorted;
            sorted.reserve(items_.size());
            for (const SortKeyEntry& e : entries) sorted.push_back(std::move(items_[e.index]));
            items_.swap(sorted);
            return;
        }
    }
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TQorStringList::CustomSort(int (*compare)(const TQorStringList&, int, int)) {
    // Sort a permutation, then apply it, so the comparer sees stable indexes.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(std::move(items_[i]));
    items_.swap(sorted);
}

void TQorStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    std::swap(items_[a], items_[b]);
}

void TQorStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TQorStringList::SetCaseSensitive(bool value) {
    if (value == caseSensitive_) return;
    caseSensitive_ = value;
    if (sorted_) Sort();
}

WideString TQorStringList::Names(int index) const {
    const WideString& s = Strings(index);
    size_t eq = s.find(u'=');
    return eq == WideString::npos ? WideString() : s.substr(0, eq);
}

WideString TQorStringList::ValueFromIndex(int index) const {
    const WideString& s = Strings(index);
    size_t eq = s.find(u'=');
    return eq == WideString::npos ? WideString() : s.substr(eq + 1);
}

int TQorStringList::IndexOfName(WideStringView name) const {
    for (int i = 0; i < Count(); ++i) {
        const WideString& s = items_[i].text;
        size_t eq = s.find(u'=');
        if (eq != WideString::npos && CompareStrings(WideStringView(s).substr(0, eq), name) == 0) return i;
    }
    return -1;
}

WideString TQorStringList::Values(WideStringView name) const {
    int i = IndexOfName(name);
    return i < 0 ? WideString() : ValueFromIndex(i);
}

void TQorStringList::SetValues(WideStringView name, WideStringView value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    WideString line = WideString(name) + u"=" + WideString(value);
    if (i < 0) {
        Add(std::move(line));
    } else if (sorted_) {
        TObject* o = items_[i].object;
        items_.erase(items_.begin() + i);
        Add(std::move(line), o);
    } else {
        items_[i].text = std::move(line);
    }
}

WideString TQorStringList::Text() const {
    WideString out;
    for (const auto& it : items_) {
        out += it.text;
        out += u"\r\n";
    }
    return out;
}

void TQorStringList::SetText(WideStringView text) {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
        Add(WideString(text.substr(i, j - i)));
        if (j < text.size() && text[j] == u'\r') ++j;
        if (j < text.size() && text[j] == u'\n') ++j;
        i = j;
    }
}

WideString TQorStringList::CommaText() const {
    WideString out;
    for (int i = 0; i < Count(); ++i) {
        if (i) out += u',';
        const WideString& s = items_[i].text;
        bool quote = s.empty() || s.find_first_of(u" ,\"") != WideString::npos;
        if (!quote) {
            out += s;
            continue;
        }
        out += u'"';
        for (char16_t c : s) {
            if (c == u'"') out += u'"';
            out += c;
        }
        out += u'"';
    }
    return out;
}

} // namespace rtl
