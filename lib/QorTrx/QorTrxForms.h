// Unit QorTrxForms: the translatable form. It carries two lists in its
// stored description — the properties to translate ("Caption",
// "Button1.Hint") and the classes of embedded frames — and keeps the first
// pointing at a component when the component is renamed.
#pragma once
#include <memory>

#include <unknwn.h>

#include "QorLX/QorLXForms.h"
#include "rtl/Filer.h"

namespace QorTrxForms {

using rtl::WideString;
using rtl::WideStringView;

// Always sorted, without regard to case, duplicates ignored. Stored only as
// the defined property "WideStrings".
class TQorTrxStringList : public rtl::TQorStringList, public rtl::TPersistent {
public:
    TQorTrxStringList();
    // Replaces the contents by Source's strings.
    void AssignList(const rtl::TQorStringList& source);
    // Entries "OldName.Property" become "NewName.Property"; nothing when
    // either name is empty. Nested paths (OldName.Font.Name) stay.
    void RenameComponent(WideStringView oldName, WideStringView newName);
    void DefineProperties(rtl::TFiler& filer) override;

private:
    void ReadWideStrings(rtl::TReader& reader);
    void WriteWideStrings(rtl::TWriter& writer) const;
    bool HasWideStrings(const rtl::TFiler& filer) const;
};

class TQorTrxTranslatableProps : public TQorTrxStringList {};
class TQorTrxInlineClasses : public TQorTrxStringList {};

// {4333CDA8-D21F-4701-99DC-CD8447E53BF2}: lets other code recognise a
// translatable form. Reference counting does not control the form's life.
extern const IID IID_IQorTrxForm;
struct IQorTrxForm : public IUnknown {
    virtual TQorTrxTranslatableProps* STDMETHODCALLTYPE GetQorTranslatableProps() = 0;
    virtual TQorTrxInlineClasses* STDMETHODCALLTYPE GetQorInlineClasses() = 0;
};

namespace detail {
// The translatable form's two lists, in a base constructed before the
// inherited form and destroyed after it: its destruction (OnDestroy, its
// components) may still read them. The inline classes go first.
struct TrxFormLists {
    TrxFormLists();
    ~TrxFormLists();
    std::unique_ptr<TQorTrxTranslatableProps> translatableProps_;
    std::unique_ptr<TQorTrxInlineClasses> inlineClasses_;
};
} // namespace detail

class TQorTrxForm : private detail::TrxFormLists, public QorLXForms::TQorFormLX, public IQorTrxForm {
public:
    // Builds the form from the descriptions of its classes below TQorTrxForm;
    // EResNotFound when none of them has one.
    explicit TQorTrxForm(win::TComponent* owner);
    ~TQorTrxForm() override;
    const char* ClassName() const override { return "TQorTrxForm"; }

    TQorTrxTranslatableProps* QorTranslatableProps() const { return translatableProps_.get(); }
    TQorTrxInlineClasses* QorInlineClasses() const { return inlineClasses_.get(); }
    // Copy the strings of the given list.
    void SetQorTranslatableProps(const rtl::TQorStringList& value) { translatableProps_->AssignList(value); }
    void SetQorInlineClasses(const rtl::TQorStringList& value) { inlineClasses_->AssignList(value); }

    void ValidateRename(win::TComponent* component, WideStringView curName, WideStringView newName) override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(-1); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(-1); }
    TQorTrxTranslatableProps* STDMETHODCALLTYPE GetQorTranslatableProps() override { return QorTranslatableProps(); }
    TQorTrxInlineClasses* STDMETHODCALLTYPE GetQorInlineClasses() override { return QorInlineClasses(); }

protected:
    // For derived classes: the lists exist, nothing is read yet; the derived
    // constructor calls CreateFromDescriptions once its methods are published.
    TQorTrxForm(win::TComponent* owner, NoDescription);
    void CreateFromDescriptions();
};

void Initialize();
void Finalize();

} // namespace QorTrxForms
