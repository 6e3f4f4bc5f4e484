// The translatable form and its sorted, case-insensitive string lists.
#include "QorTrx/QorTrxForms.h"

#include "rtl/StrUtils.h"
#include "win/FormLoader.h"

namespace QorTrxForms {

// {4333CDA8-D21F-4701-99DC-CD8447E53BF2}
const IID IID_IQorTrxForm = {0x4333CDA8, 0xD21F, 0x4701, {0x99, 0xDC, 0xCD, 0x84, 0x47, 0xE5, 0x3B, 0xF2}};

// --- TQorTrxStringList ----------------------------------------------------------

TQorTrxStringList::TQorTrxStringList() {
    SetSorted(true);
    Duplicates = rtl::TDuplicates::dupIgnore;
}

void TQorTrxStringList::AssignList(const rtl::TQorStringList& source) {
    if (&source == this) return;
    // Copied first, so that a failure leaves the list as it was.
    std::vector<WideString> strings;
    strings.reserve(static_cast<size_t>(source.Count()));
    for (int i = 0; i < source.Count(); ++i) strings.push_back(source[i]);
    Clear();
    for (auto& s : strings) Add(std::move(s));
}

void TQorTrxStringList::RenameComponent(WideStringView oldName, WideStringView newName) {
    if (oldName.empty() || newName.empty()) return;
    rtl::TQorStringList copy;
    copy.Assign(*this);
    for (int i = copy.Count() - 1; i >= 0; --i) {
        const WideString& entry = copy[i];
        size_t dot = entry.rfind(u'.');
        WideStringView prefix = dot == WideString::npos ? WideStringView() : WideStringView(entry).substr(0, dot);
        if (dot == WideString::npos || rtl::CompareOrdinalIgnoreCase(prefix, oldName) != 0) continue;
        copy.SetStrings(i, WideString(newName) + u"." + entry.substr(dot + 1));
    }
    AssignList(copy);
}

void TQorTrxStringList::DefineProperties(rtl::TFiler& filer) {
    filer.DefineProperty(
        "WideStrings", [this](rtl::TReader& r) { ReadWideStrings(r); }, [this](rtl::TWriter& w) { WriteWideStrings(w); },
        HasWideStrings(filer));
}

void TQorTrxStringList::ReadWideStrings(rtl::TReader& reader) {
    reader.ReadListBegin();
    Clear();
    // Narrow and wide strings both arrive as wide text; the sorted list puts
    // them in its own order and drops repeats.
    while (!reader.EndOfList()) Add(reader.ReadWideString());
    reader.ReadListEnd();
}

void TQorTrxStringList::WriteWideStrings(rtl::TWriter& writer) const {
    writer.WriteListBegin();
    for (int i = 0; i < Count(); ++i) writer.WriteWideString(Strings(i));
    writer.WriteListEnd();
}

bool TQorTrxStringList::HasWideStrings(const rtl::TFiler& filer) const {
    if (Count() > 0) return true;
    // Empty: stored only to clear an ancestor's entries.
    auto* ancestor = dynamic_cast<const rtl::TQorStringList*>(filer.Ancestor());
    return ancestor && ancestor->Count() != 0;
}

// --- TQorTrxForm ----------------------------------------------------------------

namespace {

void RegisterClasses() {
    win::ComponentClassInfo info;
    info.ClassName = "TQorTrxForm";
    info.Parent = "TQorFormLX";
    info.Objects = {
        {"QorTranslatableProps", [](win::TComponent& c) -> rtl::TPersistent* { return static_cast<TQorTrxForm&>(c).QorTranslatableProps(); }},
        {"QorInlineClasses", [](win::TComponent& c) -> rtl::TPersistent* { return static_cast<TQorTrxForm&>(c).QorInlineClasses(); }},
    };
    win::RegisterComponentClass(std::move(info));
}

} // namespace

detail::TrxFormLists::TrxFormLists()
    : translatableProps_(std::make_unique<TQorTrxTranslatableProps>()), inlineClasses_(std::make_unique<TQorTrxInlineClasses>()) {}

detail::TrxFormLists::~TrxFormLists() {
    inlineClasses_.reset();
    translatableProps_.reset();
}

TQorTrxForm::TQorTrxForm(win::TComponent* owner, NoDescription) : TrxFormLists(), TQorFormLX(owner, NoDescription{}) {}

TQorTrxForm::TQorTrxForm(win::TComponent* owner) : TQorTrxForm(owner, NoDescription{}) { CreateFromDescriptions(); }

TQorTrxForm::~TQorTrxForm() = default;

void TQorTrxForm::CreateFromDescriptions() { win::InitInheritedComponent(*this, "TQorTrxForm"); }

void TQorTrxForm::ValidateRename(win::TComponent* component, WideStringView curName, WideStringView newName) {
    TQorFormLX::ValidateRename(component, curName, newName);
    translatableProps_->RenameComponent(curName, newName);
}

HRESULT STDMETHODCALLTYPE TQorTrxForm::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IQorTrxForm)) {
        *object = static_cast<IQorTrxForm*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void Initialize() { RegisterClasses(); }
void Finalize() {}

} // namespace QorTrxForms
