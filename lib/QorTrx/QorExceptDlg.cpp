// The family's exception dialog and its process-wide settings.
#include "QorTrx/QorExceptDlg.h"

#include <algorithm>
#include <iterator>

#include "QorLX/QorLXMapiUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "ResStrings.h"
#include "rtl/StrUtils.h"
#include "win/Clipboard.h"
#include "win/Modules.h"

namespace QorExceptDlg {

rtl::WideString SupportEmailAddress;
TSystemReportProc SystemReportProc = nullptr;
TQorExceptionDialog* CurrentQorDialog = nullptr;

namespace {

ExceptDlg::TExceptionDialog* CreateQorDialog(win::TComponent* owner) { return new TQorExceptionDialog(owner); }

WideString ExecutableFileName() {
    WideString path = win::ProgramFileName();
    size_t slash = path.find_last_of(u"\\/");
    return slash == WideString::npos ? path : path.substr(slash + 1);
}

// An exception raised while the details are built or logged is logged as
// far as it goes and never reaches the user from here.
template <class F>
void Swallow(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

TQorExceptionDialog::TQorExceptionDialog(win::TComponent* owner) : TExceptionDialog(owner, "TQorExceptionDialog") {
    ClipboardBtn = dynamic_cast<win::TQorButton*>(FindComponent(u"ClipboardBtn"));
    EmailBtn = dynamic_cast<win::TQorButton*>(FindComponent(u"EmailBtn"));
    if (!ClipboardBtn || !EmailBtn) throw rtl::EReadError(u"Error reading " + Name + u": a button is missing");
    CurrentQorDialog = this;
    // In the development environment's own process the details are built
    // only on request.
    AutoDetails = !rtl::WideSameText(ExecutableFileName(), u"Delphi32.exe");
}

TQorExceptionDialog::~TQorExceptionDialog() {
    if (CurrentQorDialog == this) CurrentQorDialog = nullptr;
}

win::TModalResult TQorExceptionDialog::ShowModal() {
    MessageBeep(MB_ICONERROR);
    const rtl::Exception* current = CurrentException();
    if (current) ExceptionMessage = current->Message();
    const WideString& title = win::Application->Title;
    if (current && dynamic_cast<const rtl::EQorGeneralError*>(current))
        SetCaption(title);
    else
        SetCaption(rtl::Format(win::LoadResString(QorExceptDlg::Res::RsAppError2), {title}));
    FitMessageArea();
    ChooseDetailsFont();
    return TExceptionDialog::ShowModal();
}

void TQorExceptionDialog::FitMessageArea() {
    WideString text = TextLabel->Text();
    // Measured with blanks for colons: a path after "file:" wraps as a word.
    for (char16_t& c : text)
        if (c == u':') c = u' ';
    int screenHeight = win::Screen().Height();
    RECT r{0, 0, TextLabel->ClientWidth() - 14, screenHeight};
    Canvas().Font = TextLabel->Font();
    Canvas().DrawText(text, r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    int needed = r.bottom - r.top;
    int gap = FullClientHeight - Bevel1->Top();
    int rest = Height() - TextLabel->ClientHeight();
    int available = screenHeight - 2 * gap - rest - DetailsMemo->Left();
    int d = std::min(needed, available) - TextLabel->ClientHeight();
    if (d <= 0) return;
    for (win::TControl* c : std::initializer_list<win::TControl*>{DetailsBtn, ClipboardBtn, EmailBtn, OkBtn, Bevel1, DetailsMemo})
        c->SetTop(c->Top() + d);
    TextLabel->SetHeight(TextLabel->Height() + d);
    Constraints.MaxHeight = Height() + d;
    SetHeight(Height() + d);
    FullClientHeight += d;
    NonDetailsHeight += d;
    UpdateMessageScrollBars();
}

void TQorExceptionDialog::ChooseDetailsFont(const rtl::TQorStringList& installedFonts) {
    if (installedFonts.IndexOf(DetailsMemo->Font().Name) >= 0) return;
    if (installedFonts.IndexOf(u"Courier New") >= 0) {
        win::TFont font = DetailsMemo->Font();
        font.Name = u"Courier New";
        DetailsMemo->SetFont(font);
    } else {
        DetailsMemo->SetParentFont(true);
    }
}

void TQorExceptionDialog::BeforeDetails() {
    if (!AutoDetails || DetailsBuilt) throw rtl::EAbort(u"");
}

void TQorExceptionDialog::FillDetails() {
    // Built once, also when building fails: neither the Details button nor
    // the logging of a later exception starts a second copy of the report.
    DetailsBuilt = true;
    // The minidump's account of the exception is taken now; the file is
    // written with the mail.
    if (const rtl::Exception* current = CurrentException())
        ReportDump = std::make_unique<ExceptDlg::TReportDump>(*current);
    ExceptDlg::FillReport(Report(), CurrentException(), ActiveControls());
}

void TQorExceptionDialog::AfterDetails() { DetailsBuilt = true; }

void TQorExceptionDialog::DetailsBtnClick(rtl::TObject*) {
    AutoDetails = true;
    try {
        // Built here and now: Perform runs the handler directly, so what it
        // raises comes back to this click.
        if (!DetailsBuilt) Perform(ExceptDlg::BuildDetailsMessage);
        SetDetailsVisible(!DetailsVisible());
        ClipboardBtn->SetVisible(DetailsVisible());
        EmailBtn->SetVisible(DetailsVisible());
    } catch (const rtl::EAbort&) {
        throw;
    } catch (...) {
        WideString className, message;
        try {
            throw;
        } catch (const rtl::Exception& e) {
            className = rtl::W(e.ClassName());
            message = e.Message();
        } catch (const std::exception& e) {
            className = u"Exception";
            message = rtl::W(e.what());
        } catch (...) {
            className = u"Exception";
        }
        DetailsBuilt = true;
        auto& lines = DetailsMemo->Lines();
        lines.Add(u"===============================");
        lines.Add(u"==   QOR DEBUG PARSE ERROR   ==");
        lines.Add(u"===============================");
        lines.Add(className);
        lines.Add(message);
    }
}

void TQorExceptionDialog::FormKeyDown(rtl::TObject*, WORD& key, win::TShiftState shift) {
    if (key == VK_ESCAPE) {
        Close();
        key = 0;
    } else if (key == 'C' && (shift & win::ssCtrl)) {
        win::Clipboard().SetAsAnsiText(rtl::WideToAnsi(ExceptDlg::ReportText(TextLabel->Text(), Report())));
        MessageBeep(0);
    }
}

void TQorExceptionDialog::ClipboardBtnClick(rtl::TObject*) { win::Clipboard().SetAsText(DetailsMemo->Text()); }

void TQorExceptionDialog::DetailsMemoDblClick(rtl::TObject*) {
    if (GetKeyState(VK_SHIFT) < 0) ExceptDlg::ViewReport(Report());
}

void TQorExceptionDialog::FormPaint(rtl::TObject* sender) { TExceptionDialog::FormPaint(sender); }

void TQorExceptionDialog::EmailBtnClick(rtl::TObject*) {
    // The text report goes beside the minidump, when there is one.
    const WideString dumpFile = ReportDump ? ReportDump->Write() : WideString();
    const WideString dumpFolder =
        dumpFile.empty() ? WideString() : dumpFile.substr(0, dumpFile.find_last_of(u'\\') + 1);
    std::vector<std::string> attachments{rtl::WideToAnsi(ExceptDlg::SaveReportAttachment(Report(), dumpFolder))};
    if (!dumpFile.empty()) attachments.push_back(rtl::WideToAnsi(dumpFile));
    const WideString& title = win::Application->Title;
    QorLXMapiUtils::SendMapiMail(rtl::WideToAnsi(title + u" Issue"), rtl::WideToAnsi(EmailBody(ExceptionMessage)),
                                 attachments, {}, {}, rtl::WideToAnsi(title + u" Support"),
                                 rtl::WideToAnsi(SupportEmailAddress), false);
}

WideString EmailBody(rtl::WideStringView exceptionMessage) {
    static const char16_t* const kLines[] = {
        u"Error message:",
        u"  %s",
        u"",
        u">> 1. What steps did you perform prior to encountering this error?",
        u"", u"", u"",
        u">> 2. What were you trying to accomplish?",
        u"", u"", u"",
        u">> 3. How often do you receive this error message?",
        u"", u"", u"",
        u">> 4. Besides email, what is the best way to contact you?",
        u"", u"", u"",
        u">> ^^^^^ Thank you for reporting this error! ^^^^^^",
        u"",
        u"(The attached file, \"Error Details.txt\", contains technical details about this error.)",
    };
    WideString body;
    for (size_t i = 0; i < std::size(kLines); ++i) {
        if (i) body += u"\r\n";
        body += i == 1 ? u"  " + WideString(exceptionMessage) : WideString(kLines[i]);
    }
    return body;
}

void TQorExceptionDialog::ReportingExceptionHandler(rtl::TObject* sender, const rtl::Exception& e) {
    if (TQorExceptionDialog* d = CurrentQorDialog) {
        // The dialog's report goes to the log once, built first if need be;
        // then one trace per exception. Nothing raised in there comes back.
        ExceptDlg::LogSecondaryException(e, d->PrimaryReportLogged, [d] {
            if (!d->DetailsBuilt) {
                d->AutoDetails = true;
                Swallow([d] { d->Perform(ExceptDlg::BuildDetailsMessage); });
            }
            return d->Report().Text();
        });
    }
    ExceptDlg::TExceptionDialog::DefaultExceptionHandler(sender, e);
}

void Initialize() {
    ExceptDlg::DialogClass = &CreateQorDialog;
    if (win::Application) win::Application->OnException = &TQorExceptionDialog::ReportingExceptionHandler;
}

void Finalize() {
    if (win::Application) win::Application->OnException = &ExceptDlg::TExceptionDialog::DefaultExceptionHandler;
    ExceptDlg::DialogClass = &ExceptDlg::TExceptionDialog::Create;
    SupportEmailAddress.clear();
    SystemReportProc = nullptr;
}

} // namespace QorExceptDlg
