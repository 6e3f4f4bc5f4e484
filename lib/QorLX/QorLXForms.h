// Unit QorLXForms: the family's base form.
//
// - A form may have its own task bar button (TaskBarButton): its window is
//   top-level with WS_EX_APPWINDOW and no owner. The main form's own button
//   replaces the application window's, the main form minimises by itself,
//   and it stays alive (hidden) while other forms with buttons are open.
// - A click on a form that a modal dialog has disabled brings the dialog
//   forward, with a flashing caption (and a beep when the form owns it).
// - MDI: while an MDI child is the active, maximised child its tool bar sits
//   in the main form's control bar and its status bar over the main one.
// - Owned or contained: the form's window is owned by, or a child window
//   in, another control's window.
#pragma once
#include <memory>
#include <vector>

#include "win/ComCtrls.h"
#include "win/Forms.h"
#include "win/Menus.h"
#include "win/ObjectInstance.h"

namespace QorLXForms {

using rtl::WideString;
using win::TFormStyle;

namespace detail {
// Ends an MDI child's redraw lock after the form's window is gone: a base
// class that the form's inherited destruction runs before.
struct EndMdiUpdateAtLast {
    bool endMdiUpdatePending_ = false;
    ~EndMdiUpdateAtLast();
};
} // namespace detail

class TQorFormLX : private detail::EndMdiUpdateAtLast, public win::TForm {
public:
    // Builds the form from the descriptions of its classes below TQorFormLX.
    explicit TQorFormLX(win::TComponent* owner);
    ~TQorFormLX() override;
    const char* ClassName() const override { return "TQorFormLX"; }

    // Published, in the stored order.
    // EQorInternalError "Internal Error: An owned form can not be a main or
    // MDI form." / "Internal Error: An MDI child form can not have a taskbar
    // button."; a refused style leaves the form as it was.
    void SetFormStyle(TFormStyle value) override;
    bool TaskBarButton() const { return taskBarButton_; }
    // EQorGeneralError "A MDI child or a contained form can not have its own
    // task bar button." on an MDI child, an owned or a contained form.
    void SetTaskBarButton(bool value);
    void SetMenu(win::TMainMenu* value) override;
    win::TQorControlBar* MDIControlBar() const { return mdiControlBar_; }
    void SetMDIControlBar(win::TQorControlBar* value);
    win::TToolBar* MDIToolBar() const { return mdiToolBar_; }
    void SetMDIToolBar(win::TToolBar* value);
    win::TQorStatusBar* MDIStatusBar() const { return mdiStatusBar_; }
    void SetMDIStatusBar(win::TQorStatusBar* value);

    // The owned or contained mode: Control's window owns the form's window,
    // or (Contained) holds it as a child window. Null ends it. The window
    // is made again when it exists.
    void SetOwnerControl(win::TWinControl* control, bool contained);
    win::TWinControl* OwnerControl() const { return ownerControl_; }
    bool Contained() const { return contained_; }
    // A variable that refers to the form; the destructor clears it.
    void SetFormReference(TQorFormLX** reference) { formReference_ = reference; }

    // On an MDI child: moves its bars into (Docked) or out of the main
    // form's bars. EQorInternalError "Internal Error:
    // MDIChild_UpdateMdiDockState can only be called from MDI child forms."
    void MDIChild_UpdateMdiDockState(bool docked);
    bool MdiDocked() const { return mdiDocked_; }
    // On an MDI main form: the active child's status bar lying over its own.
    win::TQorStatusBar* DockedStatusBar() const { return dockedStatusBar_; }
    bool SuppressNcPaint() const { return suppressNcPaint_; }

protected:
    // For derived classes that build the form from another root class.
    struct NoDescription {};
    TQorFormLX(win::TComponent* owner, NoDescription);

    void Loaded() override;
    void Notification(win::TComponent* component, win::TOperation operation) override;
    void WndProc(win::TMessage& m) override;
    void CreateParams(win::TCreateParams& params) override;
    void CreateWnd() override;
    void Resizing(win::TWindowState state) override;
    void DoClose(win::TCloseAction& action) override;

private:
    void ShowApplicationButton(bool value);
    void RefreshMdiDockState(bool force);
    void UpdateMdiControlBarColor();
    void HookMdiStatusBar();
    void UnhookMdiStatusBar();
    void SetDockedStatusBar(win::TQorStatusBar* bar);
    LRESULT MdiClientWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT MdiStatusBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void WMActivate(win::TMessage& m);
    void WMActivateApp(win::TMessage& m);
    void WMSetCursor(win::TMessage& m);

    bool taskBarButton_ = false;
    win::TQorControlBar* mdiControlBar_ = nullptr;
    win::TToolBar* mdiToolBar_ = nullptr;
    win::TQorStatusBar* mdiStatusBar_ = nullptr;
    win::TWinControl* ownerControl_ = nullptr;
    bool contained_ = false;
    bool suppressNcPaint_ = false;
    std::unique_ptr<win::TObjectInstance> clientInstance_;
    WNDPROC clientPrevProc_ = nullptr;
    HWND hookedClient_ = nullptr;
    win::TQorStatusBar* dockedStatusBar_ = nullptr;
    WNDPROC statusBarPrevProc_ = nullptr;
    win::TQorStatusBar* hookedStatusBar_ = nullptr;
    std::unique_ptr<win::TObjectInstance> statusBarInstance_;
    win::TAlign savedStatusBarAlign_ = win::TAlign::alNone;
    bool savedStatusBarSizeGrip_ = false;
    RECT savedStatusBarBounds_{};
    bool mdiDocked_ = false;
    TQorFormLX** formReference_ = nullptr;
};

// Unit state.
const std::vector<TQorFormLX*>& TaskBarForms();
bool MainFormHiddenOnClose();
const std::vector<TQorFormLX*>& PendingBringToFront();
// The message registered as "Qor.BringToFront".
UINT BringToFrontMessage();
int MdiUpdateCount();
// Locks redrawing of the MDI main form around moves of the MDI bars.
void BeginMdiUpdate();
void EndMdiUpdate();

// The widths of a status bar's panels: a bar without panels or with its
// simple panel counts as one panel of 100.
int FirstPanelWidth(win::TQorStatusBar& bar);
int TotalPanelsWidth(win::TQorStatusBar& bar);

// The enabled modal dialog that Owner's window has as its last active popup
// (a form shown modally, or a modal-frame dialog), or null.
HWND FindModalPopup(HWND owner);
HWND ApplicationModalPopup();
void FlashPopup(HWND window);
void ActivateModalPopup(HWND window, bool withBeep, bool applicationWasActive);

// Calls whose effect cannot be read back from a window, replaceable by tests.
using TMessageBeepProc = BOOL(WINAPI*)(UINT type);
using TFlashWindowExProc = BOOL(WINAPI*)(PFLASHWINFO info);
using TFlashWindowProc = BOOL(WINAPI*)(HWND window, BOOL invert);
extern TMessageBeepProc MessageBeepProc;
// The system's FlashWindowEx, looked up at start-up; null where it is missing.
extern TFlashWindowExProc FlashWindowExProc;
extern TFlashWindowProc FlashWindowProc;

void Initialize();
void Finalize();

} // namespace QorLXForms
