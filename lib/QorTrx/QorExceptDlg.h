// Unit QorExceptDlg: the family's exception dialog. On top of the base dialog
// it builds the details lazily (right after showing, or on the first Details
// click), names the dialog after the application, grows the message area to
// fit, copies and mails the report, and logs exceptions raised while it is
// open. Also the process-wide settings: the support address that reports are
// mailed to and the callback that adds the system report.
#pragma once
#include <memory>

#include "QorTrx/ExceptDlg.h"
#include "QorTrx/ExceptDlgReport.h"
#include "rtl/Classes.h"
#include "win/Screen.h"

namespace QorExceptDlg {

using rtl::WideString;

extern rtl::WideString SupportEmailAddress;

// Called with an empty list each time an error report is built; fills it
// with the system report's lines. None when no unit has installed one.
using TSystemReportProc = void (*)(rtl::TQorStringList& lines);
extern TSystemReportProc SystemReportProc;

class TQorExceptionDialog : public ExceptDlg::TExceptionDialog {
public:
    explicit TQorExceptionDialog(win::TComponent* owner);
    ~TQorExceptionDialog() override;
    const char* ClassName() const override { return "TQorExceptionDialog"; }

    win::TQorButton* ClipboardBtn = nullptr;
    win::TQorButton* EmailBtn = nullptr;

    // Build the details as soon as the dialog shows.
    bool AutoDetails = true;
    bool DetailsBuilt = false;
    bool PrimaryReportLogged = false;
    // The reported exception's message, for the e-mail body.
    WideString ExceptionMessage;
    // The minidump prepared with the details ("Error Details.dmp"), written
    // and mailed beside the report; none where it cannot be written.
    std::unique_ptr<ExceptDlg::TReportDump> ReportDump;

    win::TModalResult ShowModal() override;
    // Grows the message area to fit the message, within the screen.
    void FitMessageArea();
    // The details font: its own when installed, else "Courier New", else the dialog's.
    void ChooseDetailsFont() { ChooseDetailsFont(win::Screen().Fonts()); }
    void ChooseDetailsFont(const rtl::TQorStringList& installedFonts);

    void FormKeyDown(rtl::TObject* sender, WORD& key, win::TShiftState shift) override;
    void FormPaint(rtl::TObject* sender) override;
    void DetailsBtnClick(rtl::TObject* sender) override;
    void ClipboardBtnClick(rtl::TObject* sender) override;
    // Mails the report as "Error Details.txt", and the minidump when there
    // is one, to SupportEmailAddress.
    void EmailBtnClick(rtl::TObject* sender) override;
    void DetailsMemoDblClick(rtl::TObject* sender) override;

    // The application's exception event while this unit runs: logs an
    // exception raised while a dialog lives, then routes it as the base does.
    static void ReportingExceptionHandler(rtl::TObject* sender, const rtl::Exception& e);

protected:
    void BeforeDetails() override;
    void FillDetails() override;
    void AfterDetails() override;
};

// The living dialog, or null.
extern TQorExceptionDialog* CurrentQorDialog;

// The e-mail body with the exception message filled in (22 lines, CR LF
// between them, none after the last).
WideString EmailBody(rtl::WideStringView exceptionMessage);

void Initialize();
void Finalize();

} // namespace QorExceptDlg
