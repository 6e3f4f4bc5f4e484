// The exception dialog's base form: message, details and their toggling,
// and the routing of exceptions into it.
#include "QorTrx/ExceptDlg.h"

#include "rtl/StrUtils.h"
#include "win/FormLoader.h"
#include "win/SysCalls.h"
#include "win/Clipboard.h"
#include "win/Screen.h"

namespace ExceptDlg {

TExceptionDialogClass DialogClass = nullptr;
TExceptionDialog* CurrentExceptionDialog = nullptr;
bool DialogShowing = false;

namespace {

DWORD g_mainThreadId = 0;

template <class T>
T* Control(win::TForm& form, const char16_t* name) {
    auto* c = dynamic_cast<T*>(form.FindComponent(name));
    if (!c) throw rtl::EReadError(u"Error reading " + form.Name + u": " + name + u" is missing");
    return c;
}

// Runs F when the scope ends, also on the way out of an exception; what F
// raises itself is dropped, so that the first error is the one that counts.
template <class F>
struct Finally {
    F f;
    ~Finally() {
        try {
            f();
        } catch (...) {
        }
    }
};
template <class F>
Finally(F) -> Finally<F>;

} // namespace

WideString DialogMessageText(rtl::WideStringView message) {
    WideString text;
    text.reserve(message.size() + 8);
    for (size_t i = 0; i < message.size(); ++i) {
        char16_t c = message[i];
        if (c == u'\r') {
            text += u"\r\n";
            if (i + 1 < message.size() && message[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            text += u"\r\n";
        } else {
            text += c;
        }
    }
    if (text.empty() || text.back() != u'.') text += u'.';
    return text;
}

TExceptionDialog::TExceptionDialog(win::TComponent* owner, const char* formClass) : win::TForm(owner) {
    PublishMethod("FormCreate", [this](rtl::TObject* s) { FormCreate(s); });
    PublishMethod("FormDestroy", [this](rtl::TObject* s) { FormDestroy(s); });
    PublishMethod("FormShow", [this](rtl::TObject* s) { FormShow(s); });
    PublishMethod("FormResize", [this](rtl::TObject* s) { FormResize(s); });
    PublishMethod("FormPaint", [this](rtl::TObject* s) { FormPaint(s); });
    PublishMethod("DetailsBtnClick", [this](rtl::TObject* s) { DetailsBtnClick(s); });
    PublishMethod("ClipboardBtnClick", [this](rtl::TObject* s) { ClipboardBtnClick(s); });
    PublishMethod("EmailBtnClick", [this](rtl::TObject* s) { EmailBtnClick(s); });
    PublishMethod("DetailsMemoDblClick", [this](rtl::TObject* s) { DetailsMemoDblClick(s); });
    PublishKeyMethod("FormKeyDown", [this](rtl::TObject* s, WORD& key, win::TShiftState shift) { FormKeyDown(s, key, shift); });
    win::ReadFormResource(*this, formClass);
    OkBtn = Control<win::TButton>(*this, u"OkBtn");
    DetailsMemo = Control<win::TMemo>(*this, u"DetailsMemo");
    DetailsBtn = Control<win::TButton>(*this, u"DetailsBtn");
    Bevel1 = Control<win::TBevel>(*this, u"Bevel1");
    TextLabel = Control<win::TMemo>(*this, u"TextLabel");
    if (OnCreate) OnCreate(this);
}

TExceptionDialog::~TExceptionDialog() {
    if (CurrentExceptionDialog == this) CurrentExceptionDialog = nullptr;
    // FormDestroy, and the windows' last messages (resizing, painting), run
    // while the whole dialog still lives.
    DoDestroy();
    DestroyHandle();
}

void TExceptionDialog::FormCreate(rtl::TObject*) {
    // The outer size follows from the window's frame.
    HandleNeeded();
    FullClientHeight = ClientHeight();
    SetDetailsVisible(false);
}

void TExceptionDialog::FormDestroy(rtl::TObject*) {
    activeControls_.clear();
    currentException_ = nullptr;
}

void TExceptionDialog::SetDetailsVisible(bool visible) {
    detailsVisible_ = visible;
    WideString caption;
    for (char16_t c : DetailsBtn->Caption())
        if (c != u'<' && c != u'>') caption += c;
    size_t first = caption.find_first_not_of(u' '), last = caption.find_last_not_of(u' ');
    caption = first == WideString::npos ? WideString() : caption.substr(first, last - first + 1);
    if (visible) {
        Constraints.MinHeight = NonDetailsHeight + 100;
        Constraints.MaxHeight = win::Screen().Height();
        caption = u"<< " + caption;
        SetClientHeight(FullClientHeight);
        DetailsMemo->SetHeight(FullClientHeight - DetailsMemo->Top() - 3);
    } else {
        FullClientHeight = ClientHeight();
        caption += u" >>";
        // The limits of the shown state would hold the dialog tall.
        Constraints.MinHeight = Constraints.MaxHeight = 0;
        if (NonDetailsHeight == 0) {
            SetClientHeight(Bevel1->Top());
            NonDetailsHeight = Height();
        } else {
            SetHeight(NonDetailsHeight);
        }
        Constraints.MinHeight = NonDetailsHeight;
        Constraints.MaxHeight = NonDetailsHeight;
    }
    DetailsBtn->SetCaption(caption);
    DetailsMemo->SetEnabled(visible);
}

const rtl::Exception* TExceptionDialog::CurrentException() const {
    if (!currentException_) return nullptr;
    auto& lines = DetailsMemo->Lines();
    if (lines.Count() < 1) return nullptr;
    if (lines.Strings(0).find(rtl::W(currentException_->ClassName())) == WideString::npos) return nullptr;
    return currentException_;
}

void TExceptionDialog::UpdateMessageScrollBars() {
    Canvas().Font = TextLabel->Font();
    int lineHeight = Canvas().TextHeight(u"Wg");
    int lines = static_cast<int>(win::SendMessageAuto(TextLabel->Handle(), EM_GETLINECOUNT, 0, 0));
    TextLabel->SetScrollBars(TextLabel->ClientHeight() < lines * lineHeight ? win::TScrollStyle::ssVertical
                                                                             : win::TScrollStyle::ssNone);
}

void TExceptionDialog::FormShow(rtl::TObject*) {
    BeforeDetails();
    MessageBeep(MB_ICONERROR);
    if (ShownFromMainThread && GetWindowThreadProcessId(Handle(), nullptr) == g_mainThreadId)
        win::PostMessageAuto(Handle(), BuildDetailsMessage, 0, 0);
    else
        BuildDetailsNow();
}

void TExceptionDialog::WndProc(win::TMessage& m) {
    if (m.Msg == BuildDetailsMessage) {
        Repaint();
        BuildDetailsNow();
        m.Result = 0;
        return;
    }
    win::TForm::WndProc(m);
}

void TExceptionDialog::BuildDetailsNow() {
    win::Screen().SetCursor(win::crHourGlass);
    DetailsMemo->Lines().BeginUpdate();
    Finally done{[this] {
        DetailsMemo->Lines().EndUpdate();
        OkBtn->SetEnabled(true);
        DetailsBtn->SetEnabled(true);
        if (OkBtn->CanFocus()) OkBtn->SetFocus();
        win::Screen().SetCursor(win::crDefault);
    }};
    FillDetails();
    DetailsMemo->SetSelStart(0);
    AfterDetails();
}

void TExceptionDialog::FillDetails() { FillReport(Report(), nullptr, activeControls_); }

void TExceptionDialog::FormResize(rtl::TObject*) {
    if (HandleAllocated()) UpdateMessageScrollBars();
}

void TExceptionDialog::FormPaint(rtl::TObject*) {
    Canvas().DrawIcon(10, 11, win::LoadIconAuto(nullptr, reinterpret_cast<LPCWSTR>(IDI_HAND)));
}

void TExceptionDialog::FormKeyDown(rtl::TObject*, WORD& key, win::TShiftState shift) {
    if (key == 'C' && (shift & win::ssCtrl)) {
        win::Clipboard().SetAsAnsiText(rtl::WideToAnsi(ReportText(TextLabel->Text(), Report())));
        MessageBeep(0);
    }
}

void TExceptionDialog::DetailsBtnClick(rtl::TObject*) { SetDetailsVisible(!detailsVisible_); }

void TExceptionDialog::ShowExceptionDialog(const rtl::Exception& e, const WideString* threadName) {
    if (!CurrentExceptionDialog) CurrentExceptionDialog = DialogClass(win::Application);
    Finally release{[] {
        TExceptionDialog* dialog = CurrentExceptionDialog;
        CurrentExceptionDialog = nullptr;
        delete dialog;
    }};
    TExceptionDialog& d = *CurrentExceptionDialog;
    d.ShownFromMainThread = GetCurrentThreadId() == g_mainThreadId;
    d.LastActiveControl = win::Screen().ActiveControl();
    // The chain is kept as text now: the controls may be gone when the
    // details are built.
    for (win::TControl* c = d.LastActiveControl; c; c = c->Parent()) {
        d.activeControls_.push_back({c->ClassName(), c->Name});
        if (dynamic_cast<win::TForm*>(c)) break;
    }
    d.TextLabel->SetText(DialogMessageText(e.Message()));
    d.UpdateMessageScrollBars();
    d.DetailsMemo->Lines().BeginUpdate();
    AddReportHead(d.Report(), e, threadName);
    d.DetailsMemo->Lines().EndUpdate();
    d.currentException_ = &e;
    d.ShowModal();
}

void TExceptionDialog::DefaultExceptionHandler(rtl::TObject*, const rtl::Exception& e) {
    if (DialogShowing) {
        win::Application->ShowException(e);
        return;
    }
    DialogShowing = true;
    try {
        ShowExceptionDialog(e, nullptr);
    } catch (...) {
        DialogShowing = false;
        // The dialog could not show; the user still learns of the error.
        win::Application->ShowException(e);
        return;
    }
    DialogShowing = false;
}

void TExceptionDialog::ThreadExceptionHandler(const rtl::Exception& e, const WideString& threadName) {
    if (DialogShowing) {
        win::Application->ShowException(e);
        return;
    }
    DialogShowing = true;
    try {
        ShowExceptionDialog(e, &threadName);
    } catch (...) {
        DialogShowing = false;
        win::Application->ShowException(e);
        return;
    }
    DialogShowing = false;
}

void Initialize() {
    g_mainThreadId = GetCurrentThreadId();
    DialogClass = &TExceptionDialog::Create;
    if (win::Application) win::Application->OnException = &TExceptionDialog::DefaultExceptionHandler;
}

void Finalize() {
    if (win::Application) win::Application->OnException = nullptr;
}

} // namespace ExceptDlg
