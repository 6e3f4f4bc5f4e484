// The standard controls: push buttons, the multi-line edit (memo) and the
// bevel. Buttons and memos are the system's BUTTON and EDIT windows,
// subclassed into the shared window procedure.
#pragma once
#include "Controls.h"
#include "Forms.h"

namespace win {

// A push button. Clicking it sets its form's modal result (when it has
// one) and runs OnClick. Enter clicks the form's Default button, Escape its
// Cancel button.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    const char* ClassName() const override { return "TButton"; }
    WideString Caption() const { return Text(); }
    void SetCaption(WideStringView caption) { SetText(caption); }
    bool Default = false;
    bool Cancel = false;
    TModalResult ModalResult = mrNone;
    void Click() override;
    void WndProc(TMessage& m) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

// The control pack's button: the same push button, with wide text on every
// platform.
class TQorButton : public TButton {
public:
    explicit TQorButton(TComponent* owner) : TButton(owner) {}
    const char* ClassName() const override { return "TQorButton"; }
};

class TMemo;

// The lines of a memo. Changes show at once, or at the last EndUpdate when
// updates are bracketed; for bulk edits take List() inside BeginUpdate and
// EndUpdate.
class TMemoLines {
public:
    int Count() const;
    WideString Strings(int index) const;
    void Add(WideStringView line);
    void Insert(int index, WideStringView line);
    void Delete(int index);
    void Clear();
    // Lines joined and each ended by CR LF.
    WideString Text() const;
    void SetText(WideStringView text);
    void Assign(const rtl::TQorStringList& lines);
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }
    // The lines themselves, for bulk edits between BeginUpdate and EndUpdate.
    rtl::TQorStringList& List();

private:
    friend class TMemo;
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}
    void Changed();
    void Sync() const;
    TMemo& memo_;
    mutable rtl::TQorStringList list_;
    mutable bool windowNewer_ = false;   // typed into the window since the last read
    int updateCount_ = 0;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    const char* ClassName() const override { return "TMemo"; }

    TMemoLines& Lines() { return lines_; }
    // The lines separated (not ended) by CR LF, as the window holds them.
    WideString Text() const override;
    void SetText(WideStringView text) override { lines_.SetText(text); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool WantReturns = true;
    TBorderStyle BorderStyle = TBorderStyle::bsSingle;

    // The caret: moved, and scrolled into view.
    void SetSelStart(int position);
    void SelectAll();

    void WndProc(TMessage& m) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    friend class TMemoLines;
    void ShowLines();
    TMemoLines lines_{*this};
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool settingText_ = false;
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

// An etched line or frame, drawn by its parent.
class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    const char* ClassName() const override { return "TBevel"; }
    TBevelShape Shape = TBevelShape::bsBox;
    TBevelStyle Style = TBevelStyle::bsLowered;
    void Paint(TCanvas& canvas) override;
};

} // namespace win
