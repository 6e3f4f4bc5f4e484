// The translation table: loading a module's texts into rows, the row events
// that apply edits to the in-memory module, merging and saving.
#include "QorTrx/QorTrxTable.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxUtils.h"
#include "pe/StringTable.h"
#include "rtl/FormatCheck.h"
#include "rtl/StrUtils.h"
#include "win/Files.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace QorTrxTable {

using db::TDataSetState;
using db::TFieldType;
using QorTrxDfmUtils::TDfmProperty;

namespace {

constexpr int kMaxText = 2147483647;

// Calls Visit(start, end) for each line of Text: lines end at CR LF, CR or
// LF, and a final line end makes no empty last line.
template <class Visit>
void ForEachLine(WideStringView text, Visit&& visit) {
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != u'\r' && text[end] != u'\n') ++end;
        visit(pos, end);
        if (end == size) break;
        pos = end + (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n' ? 2 : 1);
    }
}

std::vector<WideString> Lines(WideStringView text) {
    std::vector<WideString> lines;
    ForEachLine(text, [&](size_t start, size_t end) { lines.emplace_back(text.substr(start, end - start)); });
    return lines;
}

// Texts as the case-insensitive comparison tells them apart: texts it calls
// equal share a key, and texts it tells apart do not. The key is the
// comparison's own sort key; a comparison that makes none is asked itself,
// through a sorted index. Nothing here assumes how the comparison treats a
// letter (ASCII case, "ß" and "SS", a Turkish dotless i).
bool TextKeyOf(WideStringView text, std::string& key) { return rtl::WideSortKey(text, true, key); }

struct LessText {
    bool operator()(const WideString& a, const WideString& b) const { return rtl::WideCompareText(a, b) < 0; }
};

// A set of texts under the case-insensitive comparison.
class TextSet {
public:
    // False when a text equal to Text is in the set already. Key is Text's
    // key (TextKeyOf), or none when the comparison makes none.
    bool Insert(const WideString& text, const std::string* key) {
        if (key) return keyed_.insert(*key).second;
        return compared_.insert(text).second;
    }

private:
    std::unordered_set<std::string> keyed_;
    std::set<WideString, LessText> compared_;
};

// The entries of a mark resource by key; each is used by one row at most. A
// row takes the entry written with its own key exactly when there is one
// (two rows whose keys differ only in case each get back what they saved),
// otherwise the first entry whose key the comparison calls equal to its own.
class StoredEntries {
public:
    explicit StoredEntries(WideStringView text) {
        for (WideString& line : Lines(text)) {
            size_t eq = line.find(u'=');
            if (eq == WideString::npos) continue;   // "." and anything else without a key
            entries_.push_back({line.substr(0, eq), line.substr(eq + 1), false});
        }
        std::string key;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!keyed_.empty() || i == 0) {
                if (TextKeyOf(entries_[i].key, key)) {
                    keyed_[key].push_back(i);
                    continue;
                }
                keyed_.clear();   // no keys after all: every entry is compared
                for (size_t k = 0; k <= i; ++k) compared_[entries_[k].key].push_back(k);
                continue;
            }
            compared_[entries_[i].key].push_back(i);
        }
    }
    bool Empty() const { return entries_.empty(); }
    // The value of the entry of Id, which is then used; false when there is
    // none. RowKey is Id's key when the comparison makes keys.
    bool Take(WideStringView id, const std::string* rowKey, WideString& value) {
        if (entries_.empty()) return false;
        const std::vector<size_t>* candidates = nullptr;
        if (rowKey && !keyed_.empty()) {
            auto it = keyed_.find(*rowKey);
            if (it != keyed_.end()) candidates = &it->second;
        } else if (!compared_.empty()) {
            auto it = compared_.find(WideString(id));
            if (it != compared_.end()) candidates = &it->second;
        }
        if (!candidates) return false;
        Entry* chosen = nullptr;
        for (size_t i : *candidates) {
            Entry& e = entries_[i];
            if (e.used) continue;
            if (e.key == id) {
                chosen = &e;
                break;
            }
            if (!chosen) chosen = &e;
        }
        if (!chosen) return false;
        chosen->used = true;
        value = std::move(chosen->value);
        return true;
    }

private:
    struct Entry {
        WideString key, value;
        bool used;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> keyed_;
    std::map<WideString, std::vector<size_t>, LessText> compared_;
};

// A source text on one line of "QOR_TRX_SRC", and back.
WideString EscapeSource(WideStringView text) {
    WideString out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\\') out += u"\\\\";
        else if (c == u'\r') out += u"\\r";
        else if (c == u'\n') out += u"\\n";
        else out += c;
    }
    return out;
}

WideString UnescapeSource(WideStringView text) {
    WideString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char16_t c = text[++i];
        out += c == u'r' ? u'\r' : c == u'n' ? u'\n' : c;
    }
    return out;
}

WideString OneLine(WideString text) {
    for (char16_t& c : text)
        if (c == u'\r' || c == u'\n') c = u' ';
    return text;
}

// A stored value as the field accessors read it: no value reads as false or
// as empty text. StoredView views wide text in place; Owned holds any other.
bool StoredFlag(const rtl::Variant* v) { return v && !v->IsNull() && v->AsBoolean(); }
WideString StoredText(const rtl::Variant* v) { return v && !v->IsNull() ? v->AsWideString() : WideString(); }
WideStringView StoredView(const rtl::Variant* v, WideString& owned) {
    if (v && v->VarType() == rtl::varOleStr) return v->WideText();
    owned = StoredText(v);
    return owned;
}

WideString FullPath(const WideString& name) { return win::GetFullPathNameAuto(name).value_or(name); }

// Restores Filtered and enables the controls when a load, merge or save ends.
class QuietScope {
public:
    explicit QuietScope(db::TDataSet& dataSet) : dataSet_(dataSet), filtered_(dataSet.Filtered()) {
        dataSet_.DisableControls();
        dataSet_.SetFiltered(false);
    }
    ~QuietScope() {
        try {
            dataSet_.SetFiltered(filtered_);
        } catch (...) {
        }
        dataSet_.EnableControls();
    }

private:
    db::TDataSet& dataSet_;
    bool filtered_;
};

// Whether a path is on a form's list of translatable properties, as the
// list's comparison finds it: through the comparison's keys of the listed
// paths, a hash lookup per property instead of a search that asks the
// comparison at every step.
class ListedPaths {
public:
    void Fill(const rtl::TQorStringList& listed) {
        for (int i = 0; i < listed.Count() && keyed_; ++i) {
            if (!TextKeyOf(listed.Strings(i), key_)) keyed_ = false;
            else keys_.insert(key_);
        }
        if (!keyed_) keys_.clear();
    }
    // Key is Path's key (TextKeyOf), or none when the comparison makes none.
    bool Contains(const WideString& path, const std::string* key, const rtl::TQorStringList& listed) const {
        if (keyed_ && key) return keys_.count(*key) != 0;
        int index;
        return listed.Find(path, index);
    }

private:
    bool keyed_ = true;
    std::string key_;
    std::unordered_set<std::string> keys_;
};

// The load's own state: the stored marks and comments.
struct LoadState {
    StoredEntries Marks;
    StoredEntries Comments;
};

} // namespace

TQorTransTable::TQorTransTable() {
    FieldDefs().Add("TranID", TFieldType::ftWideString, kMaxText, true);
    FieldDefs().Add("TranType", TFieldType::ftWideString, kMaxText, true);
    FieldDefs().Add("StringTableIDOrPDfmProp", TFieldType::ftInteger, 0, true);
    FieldDefs().Add("RefValue", TFieldType::ftWideString, kMaxText, false);
    FieldDefs().Add("TranValue", TFieldType::ftWideString, kMaxText, false);
    FieldDefs().Add("Comment", TFieldType::ftWideString, kMaxText, false);
    FieldDefs().Add("Translated", TFieldType::ftBoolean, 0, true);
    CreateFields();
    BindFieldReferences();
    stringIdMap_.SetSorted(true);
    StringBlocks.OwnsObjects = true;
}

TQorTransTable::~TQorTransTable() { Close(); }

void TQorTransTable::BindFieldReferences() {
    FieldTranID = FieldByName("TranID");
    FieldTranType = FieldByName("TranType");
    FieldStringTableIDOrPDfmProp = FieldByName("StringTableIDOrPDfmProp");
    FieldRefValue = FieldByName("RefValue");
    FieldTranValue = FieldByName("TranValue");
    FieldComment = FieldByName("Comment");
    FieldTranslated = FieldByName("Translated");
}

void TQorTransTable::AfterCreateFields() {
    BindFieldReferences();
    FieldTranID->DisplayWidth = 30;
    FieldTranType->DisplayWidth = 20;
    FieldStringTableIDOrPDfmProp->Visible = false;
    FieldRefValue->DisplayWidth = 50;
    FieldTranValue->DisplayWidth = 40;
    FieldComment->DisplayWidth = 40;
    FieldTranslated->DisplayWidth = 15;
}

// --- row events --------------------------------------------------------------------

void TQorTransTable::DoAfterInsert() {
    TQorVarArrayDataSet::DoAfterInsert();
    FieldTranslated->SetAsBoolean(false);
}

void TQorTransTable::DoBeforePost() {
    TQorVarArrayDataSet::DoBeforePost();
    // A string table stores an empty string as no string: the row would be
    // gone at the next load, with its mark and comment, and could never be
    // given a text again.
    if (IsResourceString() && TranValue().empty())
        throw rtl::EQorGeneralError(u"The resource string %s can not be set to an empty text.", {TranID()});
    if (IsResourceString() && !RefValue().empty()) rtl::CheckFormatMatch(RefValue(), TranValue());
    if (State() == TDataSetState::dsEdit) ApplyValue();
}

void TQorTransTable::ApplyValue() {
    if (IsResourceString())
        QorTrxResourceUtils::SetTableString(StringBlocks, StringTableID(), TranValue());
    else
        PDfmProp()->SetWideValue(TranValue());
}

// --- loading -------------------------------------------------------------------------

void TQorTransTable::LoadFromModule(const WideString& appFileName, const WideString& moduleFileName) {
    if (moduleFileName.empty()) throw rtl::EQorInternalError(u"No filename given to initialize the translation table.");
    if (!win::FileExists(moduleFileName)) throw rtl::EQorGeneralError(u"File %s doesn't exist.", {moduleFileName});
    QorTrxUtils::CheckModulePrepared(moduleFileName);
    QuietScope quiet(*this);
    IsApplicationFile = rtl::WideSameText(FullPath(appFileName), FullPath(moduleFileName));
    ModuleFileName = moduleFileName;

    Close();
    SetSort({});
    FieldTranValue->ReadOnly = false;
    FieldTranslated->ReadOnly = false;
    Open();
    while (!IsEmpty()) Delete();

    win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(moduleFileName));
    LoadState stored{StoredEntries(QorTrxResourceUtils::ReadRcText(module.get(), u"QOR.XRS")),
                     StoredEntries(QorTrxResourceUtils::ReadRcText(module.get(), u"QOR_TRX_XRC"))};
    sourceTexts_.clear();
    for (const WideString& line : Lines(QorTrxResourceUtils::ReadRcText(module.get(), u"QOR_TRX_SRC"))) {
        size_t eq = line.find(u'=');
        if (eq != WideString::npos && eq > 0)
            sourceTexts_.emplace(line.substr(0, eq), UnescapeSource(WideStringView(line).substr(eq + 1)));
    }
    // The rows go straight into the storage: loading runs none of the row
    // events, and the view is sorted once at the end.
    std::vector<rtl::Variant> row(static_cast<size_t>(FieldCount()), rtl::Variant::Null());
    // Each value is moved into the record, which leaves the row's cells empty.
    // Key: Id's key when the caller has made it.
    std::string rowKey;
    auto appendRow = [&](WideString id, const std::string* key, WideStringView type, int32_t reference, WideString value) {
        WideString mark, comment;
        if (!stored.Marks.Empty() || !stored.Comments.Empty()) {
            if (!key && TextKeyOf(id, rowKey)) key = &rowKey;
            stored.Marks.Take(id, key, mark);
            stored.Comments.Take(id, key, comment);
        }
        row[static_cast<size_t>(FieldTranID->Index())] = rtl::Variant(std::move(id));
        row[static_cast<size_t>(FieldTranType->Index())] = type;
        row[static_cast<size_t>(FieldStringTableIDOrPDfmProp->Index())] = reference;
        row[static_cast<size_t>(FieldRefValue->Index())] = rtl::Variant::Null();
        row[static_cast<size_t>(FieldTranValue->Index())] = rtl::Variant(std::move(value));
        row[static_cast<size_t>(FieldTranslated->Index())] = !mark.empty() && !rtl::WideSameText(mark, u"false");
        row[static_cast<size_t>(FieldComment->Index())] = rtl::Variant(std::move(comment));
        AppendRecordValues(std::move(row));
    };

    // Form properties: the listed ones, each path once.
    QorTrxDfmUtils::ReadDfmForms(module.get(), moduleFileName, Forms, AllProps);
    TextSet seen;
    std::string pathKey;
    std::unordered_map<const QorTrxDfmUtils::TDfmForm*, ListedPaths> listedByForm;
    const QorTrxDfmUtils::TDfmForm* lastForm = nullptr;
    ListedPaths* listed = nullptr;
    for (size_t i = 0; i < AllProps.size(); ++i) {
        // The properties and their owners a few steps ahead are fetched
        // while this one is looked at.
        if (i + 16 < AllProps.size()) __builtin_prefetch(AllProps[i + 16]);
        if (i + 8 < AllProps.size()) __builtin_prefetch(AllProps[i + 8]->Owner);
        TDfmProperty* p = AllProps[i];
        const QorTrxDfmUtils::TDfmForm* form = p->Owner->Form;
        if (!form->TranslatableProps) continue;
        if (form != lastForm) {   // the properties come form by form
            auto [entry, made] = listedByForm.try_emplace(form);
            if (made) entry->second.Fill(*form->TranslatableProps);
            lastForm = form;
            listed = &entry->second;
        }
        if (rtl::SameTextAscii(p->Name, "resourcestring")) continue;
        WideString path = rtl::AnsiToWide(p->Path());
        const std::string* key = TextKeyOf(path, pathKey) ? &pathKey : nullptr;
        if (!listed->Contains(path, key, *form->TranslatableProps)) continue;
        if (!seen.Insert(path, key)) continue;
        appendRow(std::move(path), key, rtl::AnsiToWide(p->Name), static_cast<int32_t>(i), p->GetWideValue());
    }

    // The id map: the section of an application file, the resource of a module.
    WideString map = QorTrxResourceUtils::HasPeSection(moduleFileName, "QOR.DRC")
                         ? QorTrxResourceUtils::ReadPeSectionText(moduleFileName, "QOR.DRC")
                         : QorTrxResourceUtils::ReadRcText(module.get(), u"QOR.DRC");
    stringIdMap_.Clear();
    idMapText_.clear();
    idMapPending_ = false;
    // The named ids, by id: where the name of each starts and ends in the map.
    struct NamedId {
        uint32_t id;
        uint32_t nameStart;
        uint32_t nameEnd;
    };
    std::vector<NamedId> named;
    named.reserve(map.size() / 16);
    ForEachLine(map, [&](size_t start, size_t end) {
        WideStringView line(map.data() + start, end - start);
        size_t eq = line.find(u'=');
        if (eq == WideStringView::npos || eq == 0 || eq > 5) return;
        uint32_t id = 0;
        bool digits = true;
        for (size_t k = 0; k < eq; ++k) {
            digits = digits && line[k] >= u'0' && line[k] <= u'9';
            id = id * 10 + static_cast<uint32_t>(line[k] - u'0');
        }
        if (digits && id <= 0xFFFF) named.push_back({id, static_cast<uint32_t>(start + eq + 1), static_cast<uint32_t>(end)});
    });
    // The first line of an id counts, as the first entry of a name would. The
    // map is written in id order, so the sort is mostly a check.
    auto byId = [](const NamedId& a, const NamedId& b) { return a.id < b.id; };
    if (!std::is_sorted(named.begin(), named.end(), byId)) std::stable_sort(named.begin(), named.end(), byId);
    auto nameOf = [&](uint32_t id) -> WideStringView {
        auto it = std::lower_bound(named.begin(), named.end(), id, [](const NamedId& n, uint32_t v) { return n.id < v; });
        if (it == named.end() || it->id != id) return {};
        return WideStringView(map).substr(it->nameStart, it->nameEnd - it->nameStart);
    };

    // Resource strings with a name, from the first block of each number: a
    // block that is there in more languages is edited (SetTableString) in
    // the first of them, and the others are written back as they were read,
    // so no string has two rows.
    QorTrxResourceUtils::ReadStringTables(module.get(), StringBlocks);
    std::unordered_set<uint32_t> blockNumbers;
    for (int b = 0; b < StringBlocks.Count(); ++b) {
        auto* block = static_cast<rtl::TQorStringList*>(StringBlocks.Objects(b));
        if (block->Count() == 0) continue;
        if (!blockNumbers.insert(pe::StringBlockOf(QorTrxResourceUtils::StringIdOfItem(*block, 0))).second) continue;
        for (int i = 0; i < block->Count(); ++i) {
            uint32_t id = QorTrxResourceUtils::StringIdOfItem(*block, i);
            WideStringView name = nameOf(id);
            if (name.empty()) continue;
            appendRow(WideString(name), nullptr, kResourceStringType, static_cast<int32_t>(id), block->Strings(i));
        }
    }

    // The id map's text, for the list made when it is first asked for.
    idMapText_ = std::move(map);
    idMapPending_ = true;

    FieldTranValue->ReadOnly = IsApplicationFile;
    FieldTranslated->ReadOnly = IsApplicationFile;
    SetSort("TranID");
    First();
}

rtl::TQorStringList& TQorTransTable::StringIdMap() {
    if (idMapPending_) {
        stringIdMap_.SetSorted(false);
        for (WideString& line : Lines(idMapText_)) stringIdMap_.Add(std::move(line));
        stringIdMap_.SetSorted(true);
        idMapText_ = {};
        idMapPending_ = false;
    }
    return stringIdMap_;
}

WideString TQorTransTable::SourceText(const WideString& key) const {
    auto it = sourceTexts_.find(key);
    return it == sourceTexts_.end() ? WideString() : it->second;
}

void TQorTransTable::SetSourceText(const WideString& key, const WideString& text) {
    if (text.empty()) sourceTexts_.erase(key);
    else sourceTexts_[key] = text;
}

bool TQorTransTable::LocateTranID(const WideString& key) {
    if (!IsEmpty() && TranID() == key) return true;
    return Locate("TranID", rtl::Variant(key), db::TLocateOptions{db::loCaseInsensitive});
}

// --- merging ----------------------------------------------------------------------------

void TQorTransTable::MergeFrom(TQorTransTable& source) {
    QuietScope quiet(*this);
    db::TBookmark position = Bookmark();
    struct Return {
        TQorTransTable& table;
        const db::TBookmark& position;
        ~Return() {
            try {
                if (!position.empty()) table.GotoBookmark(position);
            } catch (...) {
            }
        }
    } returnTo{*this, position};

    // The walk reads both tables' stored values in place; only a row that
    // changes is made current, edited and posted, as the cursor walk that
    // this stands for would do (the same posts, the same checks). Both
    // indexes move on as that walk's cursors would: from where a post left
    // this table's row, and from where a search left Source's, which stays
    // on its last row at the end.
    const int idField = FieldTranID->Index(), typeField = FieldTranType->Index(), valueField = FieldTranValue->Index(),
              commentField = FieldComment->Index(), translatedField = FieldTranslated->Index();
    // A pending edit of either table is posted first, as moving to its
    // first row would post it.
    CheckBrowseMode();
    if (!source.IsEmpty()) source.CheckBrowseMode();
    // Source's record of every translated row that this table has; a row
    // taken over gets it with its translation, and at the save only the
    // translated rows keep theirs.
    for (const auto& [key, text] : source.sourceTexts_)
        if (source.LocateTranID(key) && source.Translated() && LocateTranID(key)) sourceTexts_[TranID()] = text;
    int from = source.IsEmpty() ? -1 : 0;   // Source's current row
    WideString ownedId, ownedFrom, ownedValue;
    // The rows to visit are this table's records as the walk begins, each
    // visited once: a post may move its row past rows of an equal key (two
    // keys that differ only in case), so the walk follows the records, not
    // the places a post leaves them at.
    const std::vector<QorLXDataSet::TRecordHandle> records = RecordsInView();
    int row = -1;
    for (QorLXDataSet::TRecordHandle record : records) {
        row = PlaceOfRecord(record, row + 1);
        const WideStringView id = StoredView(StoredValue(row, idField), ownedId);
        bool found = from >= 0 && StoredView(source.StoredValue(from, idField), ownedFrom) == id;
        if (!found && from >= 0) {
            source.SetRecNo(from + 1);
            found = source.LocateTranID(WideString(id));
            from = source.RecNo() - 1;
            // Of Source's rows of the same text, the one of this very key
            // when there is one: two keys that differ only in case are two
            // texts, each with its own translation.
            for (int k = from + 1; found && StoredView(source.StoredValue(from, idField), ownedFrom) != id &&
                                   k < source.RecordList->Count();
                 ++k) {
                const WideStringView other = StoredView(source.StoredValue(k, idField), ownedFrom);
                if (!rtl::WideSameText(other, id)) break;
                if (other == id) from = k;
            }
        }
        if (found) {
            const bool translated = StoredFlag(source.StoredValue(from, translatedField));
            const bool isString = StoredView(source.StoredValue(from, typeField), ownedFrom) == kResourceStringType;
            if (translated) {
                WideString value = StoredText(source.StoredValue(from, valueField));
                if (isString) value = rtl::CanonicalizeFormat(value);
                const WideString comment = StoredText(source.StoredValue(from, commentField));
                row = PostRowChange(row, [&] {
                    SetTranValue(value);
                    SetComment(comment);
                    SetTranslated(true);
                });
            } else if (isString) {
                WideString canonical = rtl::CanonicalizeFormat(StoredText(source.StoredValue(from, valueField)));
                if (StoredView(StoredValue(row, valueField), ownedValue) != canonical)
                    row = PostRowChange(row, [&] { SetTranValue(canonical); });
            }
        }
        if (from >= 0 && from + 1 < source.RecordList->Count()) ++from;
    }
}

std::vector<QorLXDataSet::TRecordHandle> TQorTransTable::RecordsInView() const {
    std::vector<QorLXDataSet::TRecordHandle> records(static_cast<size_t>(RecordList->Count()));
    for (int i = 0; i < RecordList->Count(); ++i) records[static_cast<size_t>(i)] = RecordList->Get(i);
    return records;
}

int TQorTransTable::PlaceOfRecord(QorLXDataSet::TRecordHandle record, int guess) {
    // A post moves a row among its equal-keyed neighbours at most, so the
    // record is nearly always where the walk expects it.
    for (int place : {guess, guess - 1, guess + 1, guess - 2})
        if (place >= 0 && place < RecordList->Count() && RecordList->Get(place) == record) return place;
    return RecordList->IndexOf(record);
}

void TQorTransTable::CanonicalizeFormats(bool keepReference) {
    // Read in place; only the rows that change are made current.
    const int typeField = FieldTranType->Index(), valueField = FieldTranValue->Index();
    const std::vector<QorLXDataSet::TRecordHandle> records = RecordsInView();
    // Each record once, wherever a post moves it (see MergeFrom).
    int row = -1;
    for (QorLXDataSet::TRecordHandle record : records) {
        row = PlaceOfRecord(record, row + 1);
        WideString owned;
        if (StoredView(StoredValue(row, typeField), owned) != kResourceStringType) continue;
        WideString text = StoredText(StoredValue(row, valueField));
        WideString canonical = rtl::CanonicalizeFormat(text);
        if (canonical == text) continue;
        row = PostRowChange(row, [&] {
            if (keepReference) SetRefValue(text);
            SetTranValue(canonical);
        });
    }
}

const rtl::Variant* TQorTransTable::StoredValue(int row, int field) { return PeekRecordValue(RecordList->Get(row), field); }

int TQorTransTable::PostRowChange(int row, const std::function<void()>& change) {
    SetRecNo(row + 1);
    Edit();
    change();
    Post();
    return CurrentIndex;
}

// --- saving ------------------------------------------------------------------------------

void TQorTransTable::SaveToModule() {
    if (IsApplicationFile)
        throw rtl::EQorInternalError(u"You can not save changes directly to the application exe (%s).", {ModuleFileName});
    QuietScope quiet(*this);
    // The rows in view order, read in place: the cursor stays where it is.
    // A pending edit is posted first, as moving to the first row would.
    CheckBrowseMode();
    WideString marks, comments, sources;
    {
        const int idField = FieldTranID->Index(), commentField = FieldComment->Index(), translatedField = FieldTranslated->Index();
        for (int row = 0; row < RecordList->Count(); ++row) {
            const bool translated = StoredFlag(StoredValue(row, translatedField));
            WideString owned;
            const WideStringView comment = StoredView(StoredValue(row, commentField), owned);
            if (!translated && comment.empty()) continue;
            const WideString key = StoredText(StoredValue(row, idField));
            if (translated) marks += key + u"=TRUE\r\n";
            if (translated && !sourceTexts_.empty()) {
                auto it = sourceTexts_.find(key);
                if (it != sourceTexts_.end()) sources += key + u"=" + EscapeSource(it->second) + u"\r\n";
            }
            if (!comment.empty()) comments += key + u"=" + OneLine(WideString(comment)) + u"\r\n";
        }
    }
    if (comments.empty()) comments = u".\r\n";
    if (marks.empty()) marks = u".\r\n";
    if (sources.empty()) sources = u".\r\n";

    HANDLE update = QorTrxResourceUtils::BeginResourceUpdate(ModuleFileName, false);
    if (!update) QorTrxResourceUtils::RaiseUpdateFailed(ModuleFileName);
    try {
        QorTrxDfmUtils::WriteDfmForms(update, Forms);
        QorTrxResourceUtils::WriteStringTables(update, StringBlocks);
        QorTrxResourceUtils::SaveRcText(update, u"QOR_TRX_XRC", comments);
        QorTrxResourceUtils::SaveRcText(update, u"QOR.XRS", marks);
        QorTrxResourceUtils::SaveRcText(update, u"QOR_TRX_SRC", sources);
    } catch (...) {
        // Nothing of a failed save reaches the file.
        QorTrxResourceUtils::EndResourceUpdate(update, true);
        throw;
    }
    if (!QorTrxResourceUtils::EndResourceUpdate(update, false)) QorTrxResourceUtils::RaiseUpdateFailed(ModuleFileName);
}

// --- the current row ------------------------------------------------------------------------

WideString TQorTransTable::TranID() const { return FieldTranID->AsWideString(); }
void TQorTransTable::SetTranID(const WideString& value) { FieldTranID->SetAsWideString(value); }
WideString TQorTransTable::TranType() const { return FieldTranType->AsWideString(); }
void TQorTransTable::SetTranType(const WideString& value) { FieldTranType->SetAsWideString(value); }
WideString TQorTransTable::RefValue() const { return FieldRefValue->AsWideString(); }
void TQorTransTable::SetRefValue(const WideString& value) { FieldRefValue->SetAsWideString(value); }
WideString TQorTransTable::TranValue() const { return FieldTranValue->AsWideString(); }
void TQorTransTable::SetTranValue(const WideString& value) { FieldTranValue->SetAsWideString(value); }
WideString TQorTransTable::Comment() const { return FieldComment->AsWideString(); }
void TQorTransTable::SetComment(const WideString& value) { FieldComment->SetAsWideString(value); }
bool TQorTransTable::Translated() const { return FieldTranslated->AsBoolean(); }
void TQorTransTable::SetTranslated(bool value) { FieldTranslated->SetAsBoolean(value); }
bool TQorTransTable::IsResourceString() const { return TranType() == kResourceStringType; }

uint32_t TQorTransTable::StringTableID() const {
    if (!IsResourceString()) throw rtl::EQorInternalError(u"Can not get StringTableID if not a string resource.");
    return static_cast<uint32_t>(FieldStringTableIDOrPDfmProp->AsInteger());
}

void TQorTransTable::SetStringTableID(uint32_t value) {
    if (!IsResourceString()) throw rtl::EQorInternalError(u"Can not set StringTableID if not a string resource.");
    FieldStringTableIDOrPDfmProp->SetAsInteger(static_cast<int32_t>(value));
}

TDfmProperty* TQorTransTable::PDfmProp() const {
    if (TranType().empty()) throw rtl::EQorInternalError(u"Can not get PDfmProp for an undefined type.");
    if (IsResourceString()) throw rtl::EQorInternalError(u"Can not get PDfmProp for a string resource.");
    int32_t index = FieldStringTableIDOrPDfmProp->AsInteger();
    if (index < 0 || static_cast<size_t>(index) >= AllProps.size())
        throw rtl::EQorInternalError(u"Internal Error: The row's form property is not one of the table's forms.");
    return AllProps[static_cast<size_t>(index)];
}

void TQorTransTable::SetPDfmProp(TDfmProperty* value) {
    if (TranType().empty()) throw rtl::EQorInternalError(u"Can not set PDfmProp for an undefined type.");
    if (IsResourceString()) throw rtl::EQorInternalError(u"Can not set PDfmProp for a string resource.");
    auto it = std::find(AllProps.begin(), AllProps.end(), value);
    if (it == AllProps.end())
        throw rtl::EQorInternalError(u"Internal Error: The row's form property is not one of the table's forms.");
    FieldStringTableIDOrPDfmProp->SetAsInteger(static_cast<int32_t>(it - AllProps.begin()));
}

void Initialize() {}
void Finalize() {}

} // namespace QorTrxTable
