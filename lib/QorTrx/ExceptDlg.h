// Unit ExceptDlg: the exception dialog's base form and the routing of every
// exception that leaves an event handler into one modal dialog.
//
// The application's exception event runs DefaultExceptionHandler: the first
// exception opens the dialog (ShowExceptionDialog); one raised while the
// dialog shows (DialogShowing) goes to the plain message box instead, so the
// dialog never opens twice. The report lines are the details memo's lines;
// their content comes from ExceptDlgReport.h.
#pragma once
#include <vector>

#include "QorTrx/ExceptDlgReport.h"
#include "win/Forms.h"
#include "win/StdCtrls.h"

namespace ExceptDlg {

using rtl::WideString;

// Posted to the dialog after it appeared; builds the details.
constexpr UINT BuildDetailsMessage = WM_USER + 256;

class TExceptionDialog : public win::TForm {
public:
    explicit TExceptionDialog(win::TComponent* owner) : TExceptionDialog(owner, "TExceptionDialog") {}
    ~TExceptionDialog() override;
    // Makes a base dialog (the DialogClass before the family's dialog is in use).
    static TExceptionDialog* Create(win::TComponent* owner) { return new TExceptionDialog(owner); }
    const char* ClassName() const override { return "TExceptionDialog"; }

    // The published controls.
    win::TButton* OkBtn = nullptr;
    win::TMemo* DetailsMemo = nullptr;
    win::TButton* DetailsBtn = nullptr;
    win::TBevel* Bevel1 = nullptr;
    win::TMemo* TextLabel = nullptr;

    bool DetailsVisible() const { return detailsVisible_; }
    void SetDetailsVisible(bool visible);
    bool ShownFromMainThread = false;
    // The control that had the focus when the exception was reported, and
    // its parents up to the form, as the report lists them.
    win::TWinControl* LastActiveControl = nullptr;
    int NonDetailsHeight = 0;
    int FullClientHeight = 0;

    // The report's width in columns and its separator character.
    virtual int ReportWidth() const { return kReportWidth; }
    virtual char16_t SeparatorChar() const { return kSeparatorChar; }

    // The exception being shown, when the details still begin with its class.
    const rtl::Exception* CurrentException() const;

    // The report: the details memo's lines.
    rtl::TQorStringList& Report() { return DetailsMemo->Lines().List(); }
    void UpdateMessageScrollBars();
    void BuildDetailsNow();

    // Published handlers.
    virtual void FormCreate(rtl::TObject* sender);
    virtual void FormDestroy(rtl::TObject* sender);
    virtual void FormShow(rtl::TObject* sender);
    virtual void FormResize(rtl::TObject* sender);
    virtual void FormPaint(rtl::TObject* sender);
    virtual void FormKeyDown(rtl::TObject* sender, WORD& key, win::TShiftState shift);
    virtual void DetailsBtnClick(rtl::TObject* sender);
    virtual void ClipboardBtnClick(rtl::TObject*) {}
    virtual void EmailBtnClick(rtl::TObject*) {}
    virtual void DetailsMemoDblClick(rtl::TObject*) {}

    // The application's exception event: the dialog, or the plain message
    // box while a dialog shows.
    static void DefaultExceptionHandler(rtl::TObject* sender, const rtl::Exception& e);
    // The same for an exception that a watched thread handed to the main thread.
    static void ThreadExceptionHandler(const rtl::Exception& e, const WideString& threadName);
    // Creates the dialog of DialogClass, fills the message and the report
    // head, shows it modally and frees it again.
    static void ShowExceptionDialog(const rtl::Exception& e, const WideString* threadName);

    void WndProc(win::TMessage& m) override;

protected:
    // Reads the form description of FormClass; the published handlers are
    // bound first, so a derived dialog's form names its own.
    TExceptionDialog(win::TComponent* owner, const char* formClass);
    virtual void BeforeDetails() {}
    virtual void FillDetails();
    virtual void AfterDetails() {}
    std::vector<TReportControl> ActiveControls() const { return activeControls_; }

private:
    bool detailsVisible_ = false;
    const rtl::Exception* currentException_ = nullptr;
    std::vector<TReportControl> activeControls_;
};

// Makes a dialog of the class in use.
using TExceptionDialogClass = TExceptionDialog* (*)(win::TComponent* owner);
extern TExceptionDialogClass DialogClass;
extern TExceptionDialog* CurrentExceptionDialog;
extern bool DialogShowing;

// The message as the dialog shows it: a full stop appended unless it ends in
// one, every line break (CR LF, bare CR or bare LF) as CR LF.
WideString DialogMessageText(rtl::WideStringView message);

void Initialize();
void Finalize();

} // namespace ExceptDlg
