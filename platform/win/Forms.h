// Forms, the timer and the application object.
//
// Windows are real Win32 windows; a form is built from its binary form
// description in the current resource instance (see FormLoader.h). No C++
// exception crosses a window procedure: handlers run under the
// application's exception handling.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controls.h"
#include "WinApi.h"
#include "rtl/Classes.h"

namespace win {

// A one-shot or periodic timer, owned by a form or the application.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    TNotifyEvent OnTimer;
    void Loaded() override;

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    void Update();
    HWND window_ = nullptr;
    bool enabled_ = true;
    bool loading_ = true;
    unsigned interval_ = 1000;
};

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

// Modal results: what closed a modal form.
using TModalResult = int;
enum : TModalResult { mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                      mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO };

class TMainMenu;
class TMenuItem;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
// What closing a form does: nothing, hide it, free it, minimise it.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(rtl::TObject* sender, TCloseAction& action)>;

// A top-level window control, built from its form description.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    WideString Caption() const { return Text(); }
    void SetCaption(WideStringView caption) { SetText(caption); }
    // Shows the form (placed by Position the first time) and makes it active.
    void Show();
    void Hide();
    // Asks the form to close: OnClose decides what happens (hidden by
    // default, freed for an MDI child); closing the main form ends the
    // application. A modal form ends its modal loop instead.
    void Close();
    // Frees the form once the messages now waiting are handled.
    void Release();
    void BringToFront();

    // Shows the form modally: the other top-level windows of the thread are
    // disabled and a message loop of its own runs until ModalResult is set
    // (a button's modal result, Close, the system menu). The windows are
    // enabled again and the previously active window is restored on every
    // way out, also when a handler raised. Returns the modal result.
    virtual TModalResult ShowModal();
    TModalResult ModalResult = mrNone;
    // The form state fsModal: shown by ShowModal and not yet closed.
    bool Modal() const { return modal_; }

    TFormStyle FormStyle() const { return formStyle_; }
    // An MDI main form has an MDI client window; an MDI child is a window
    // of the main form's client. The window is made again when it exists.
    virtual void SetFormStyle(TFormStyle style);
    TMainMenu* Menu() const { return menu_; }
    virtual void SetMenu(TMainMenu* menu);
    // The menu an MDI main form lists its children in.
    TMenuItem* WindowMenu = nullptr;
    // An MDI main form's client window, or null.
    HWND ClientHandle() const { return clientHandle_; }
    // The active child of an MDI main form, or null.
    TForm* ActiveMDIChild() const;
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    // Takes the window state from the window's placement.
    void ReadWindowStateFromPlacement();
    // A form used as a control inside another (its style and menu are not stored).
    bool IsControl = false;
    TCloseEvent OnClose;

    // Values the form description sets; they take effect when the window is made.
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition Position = TPosition::poDesigned;
    bool TaskBarButton = false;
    bool KeyPreview = false;
    int PixelsPerInch = 96, TextHeight = 13;
    // The control that gets the focus when the form shows.
    TWinControl* ActiveControl = nullptr;

    TCanvas& Canvas() { return canvas_; }

    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnPaint;

    // Published methods by name, for the event properties of the form description.
    using Method = std::function<void(rtl::TObject*)>;
    void PublishMethod(const std::string& name, Method method) { methods_[name] = std::move(method); }
    const Method* FindMethod(const std::string& name) const;
    void PublishKeyMethod(const std::string& name, TKeyEvent method) { keyMethods_[name] = std::move(method); }
    const TKeyEvent* FindKeyMethod(const std::string& name) const;

    // Tab, Enter and Escape that no control took: the next control in tab
    // order, the default button (or the focused one), the cancel button.
    bool DialogKey(WORD key, TWinControl* from);

    void WndProc(TMessage& m) override;
    // The new window takes over what the system kept of the old one: shown
    // or hidden, minimised or maximised, its place (the normal one too), the
    // activation and the focus. A window that the system destroyed with its
    // owner or parent is made again as it was then.
    void RecreateWnd() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void DestroyWnd() override;
    void DefaultHandler(TMessage& m) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Runs OnClose with the action, which the handler may change.
    virtual void DoClose(TCloseAction& action);
    // The window was sized into State.
    virtual void Resizing(TWindowState state);
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    virtual void DoShow();
    // Runs OnDestroy once. A form whose handlers are members of a derived
    // class calls it in its own destructor, while those members still live;
    // ~TForm calls it for the others.
    void DoDestroy();
    // Builds the form from the form description named after its class, then
    // runs OnCreate.
    void InitInheritedComponent(const char* className);

private:
    void PlaceOnScreen();
    // What the system keeps of a window that RecreateWnd hands on.
    struct KeptWindow {
        WINDOWPLACEMENT placement;
        bool havePlacement;
        bool shown;
        TWindowState state;
    };
    KeptWindow KeepWindow() const;
    std::optional<KeptWindow> lostWindow_;
    bool destroyingWnd_ = false;
    // Puts the menu's bar on the window (or takes it off without a menu).
    void AttachMenu();
    // A tooltip for each control with a short hint, when hints show.
    void AddHintTools();
    HWND hintWindow_ = nullptr;
    void CloseNow();
    void PlaceMdiClient();
    TFormStyle formStyle_ = fsNormal;
    TMainMenu* menu_ = nullptr;
    HWND clientHandle_ = nullptr;
    TWindowState windowState_ = wsNormal;
    bool placed_ = false;
    int createWidth_ = 0, createHeight_ = 0;   // the frame's size before the system clamps it
    bool modal_ = false;
    std::map<std::string, Method> methods_;
    std::map<std::string, TKeyEvent> keyMethods_;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    void Initialize();
    // Creates a form as the program does: the first one becomes the main form.
    template <class F>
    F* CreateForm(F*& reference) {
        reference = new F(this);
        if (!mainForm_) mainForm_ = reference;
        return reference;
    }
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();
    TForm* MainForm() const { return mainForm_; }

    WideString Title;   // the executable's name without extension
    // Run shows the main form first; a program that runs unattended turns
    // this off, and the form then never shows unless it is told to.
    bool ShowMainForm = true;
    // Handles an exception that left an event handler: the OnException event
    // when set, otherwise ShowException. EAbort is silent.
    std::function<void(rtl::TObject* sender, const rtl::Exception& e)> OnException;
    void HandleException(rtl::TObject* sender);
    // The plain message box: the message (a full stop appended when its last
    // character comes after "."), the title as caption, OK, the stop icon.
    void ShowException(const rtl::Exception& e);

    void FormDestroyed(TForm* form);

    // The application window: a zero-size top-level window with the title,
    // whose task bar button stands for the program. Made by Initialize,
    // hidden until a form shows it.
    HWND Handle();
    // Whether one of the application's windows is the active one, as the
    // last WM_ACTIVATEAPP said.
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

private:
    TForm* mainForm_ = nullptr;
    HWND handle_ = nullptr;
    bool active_ = false;
    bool terminated_ = false;
    bool quitPosted_ = false;
};

extern TApplication* Application;

// The text the plain exception message box shows: the message with a full
// stop appended when its last character comes after "." in character order.
WideString MessageWithFullStop(WideStringView message);

} // namespace win
