// The base form: its own task bar button, modal dialogs brought forward, MDI
// docking of the children's bars, and the owned or contained mode.
#include "QorLX/QorLXForms.h"

#include <algorithm>
#include <cstdlib>

#include <commctrl.h>

#include "win/FormLoader.h"
#include "win/SysCalls.h"

namespace QorLXForms {

using win::TMessage;

static_assert(sizeof(FLASHWINFO) == (sizeof(void*) == 4 ? 20 : 32), "FLASHWINFO as the system checks it");

TMessageBeepProc MessageBeepProc = &::MessageBeep;
TFlashWindowExProc FlashWindowExProc = nullptr;
TFlashWindowProc FlashWindowProc = &::FlashWindow;

namespace {

std::vector<TQorFormLX*>* g_taskBarForms = nullptr;
bool g_mainFormHiddenOnClose = false;
std::vector<TQorFormLX*>* g_pendingBringToFront = nullptr;
UINT g_bringToFrontMessage = 0;
bool g_exitHookInstalled = false;
int g_mdiUpdateCount = 0;
bool g_windowUpdateLocked = false;

bool IsMainForm(const win::TForm* form) { return win::Application && win::Application->MainForm() == form; }

TQorFormLX* MainFormLX() { return win::Application ? dynamic_cast<TQorFormLX*>(win::Application->MainForm()) : nullptr; }

void Remove(std::vector<TQorFormLX*>* list, TQorFormLX* form) {
    if (!list) return;
    list->erase(std::remove(list->begin(), list->end(), form), list->end());
}

void RegisterTaskBarForm(TQorFormLX* form) {
    if (g_taskBarForms) g_taskBarForms->push_back(form);
}

void UnregisterTaskBarForm(TQorFormLX* form) {
    Remove(g_taskBarForms, form);
    // The main form was kept (hidden) for the other forms with buttons; the
    // last of them is gone.
    if (g_mainFormHiddenOnClose && g_taskBarForms && g_taskBarForms->size() == 1 && IsMainForm(g_taskBarForms->front()))
        g_taskBarForms->front()->Close();
}

void HideMdiMainFormAtExit() {
    if (win::Application && win::Application->MainForm() && win::Application->MainForm()->FormStyle() == win::fsMDIForm)
        win::Application->MainForm()->Hide();
}

[[noreturn]] void InvalidValue() { throw rtl::EReadError(u"Invalid property value"); }

// A reference to another component of the description, set once all of
// them exist (the menu and the bars come after the form's own properties).
template <class T, class Set>
void SetReference(const rtl::FormValue& v, win::TForm& root, Set set) {
    if (v.Kind == rtl::FormValueKind::Nil) return set(nullptr);
    if (v.Kind != rtl::FormValueKind::Ident) InvalidValue();
    win::DeferReference([name = rtl::W(v.Ident), &root, set] {
        auto* found = dynamic_cast<T*>(root.FindComponent(name));
        if (!found) InvalidValue();
        set(found);
    });
}

std::optional<rtl::FormValue> StoredReference(win::TComponent* c) {
    if (!c) return std::nullopt;
    return rtl::FormValue::Identifier(rtl::ToUtf8(c->Name));
}

void RegisterClasses() {
    win::ComponentClassInfo info;
    info.ClassName = "TQorFormLX";
    info.Parent = "TForm";
    auto form = [](win::TComponent& c) -> TQorFormLX& { return static_cast<TQorFormLX&>(c); };
    info.Properties = {
        {"FormStyle", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm&) {
             if (v.Kind != rtl::FormValueKind::Ident) InvalidValue();
             static const std::pair<const char*, TFormStyle> names[] = {
                 {"fsNormal", win::fsNormal}, {"fsMDIChild", win::fsMDIChild}, {"fsMDIForm", win::fsMDIForm}, {"fsStayOnTop", win::fsStayOnTop}};
             for (const auto& [name, style] : names)
                 if (v.Ident == name) return form(c).SetFormStyle(style);
             InvalidValue();
         }},
        {"TaskBarButton", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm&) {
             if (v.Kind != rtl::FormValueKind::Boolean) InvalidValue();
             form(c).SetTaskBarButton(v.Bool);
         }},
        {"Menu", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm& root) {
             SetReference<win::TMainMenu>(v, root, [&f = form(c)](win::TMainMenu* menu) { f.SetMenu(menu); });
         }},
        {"MDIControlBar", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm& root) {
             SetReference<win::TQorControlBar>(v, root, [&f = form(c)](win::TQorControlBar* bar) { f.SetMDIControlBar(bar); });
         }},
        {"MDIToolBar", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm& root) {
             SetReference<win::TToolBar>(v, root, [&f = form(c)](win::TToolBar* bar) { f.SetMDIToolBar(bar); });
         }},
        {"MDIStatusBar", [form](win::TComponent& c, const rtl::FormValue& v, win::TForm& root) {
             SetReference<win::TQorStatusBar>(v, root, [&f = form(c)](win::TQorStatusBar* bar) { f.SetMDIStatusBar(bar); });
         }},
    };
    info.Stored = {
        {"FormStyle", [form](win::TComponent& c) -> std::optional<rtl::FormValue> {
             static const char* const names[] = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
             if (form(c).IsControl || form(c).FormStyle() == win::fsNormal) return std::nullopt;
             return rtl::FormValue::Identifier(names[form(c).FormStyle()]);
         }},
        {"TaskBarButton", [form](win::TComponent& c) -> std::optional<rtl::FormValue> { return rtl::FormValue::Boolean(form(c).TaskBarButton()); }},
        {"Menu", [form](win::TComponent& c) -> std::optional<rtl::FormValue> {
             return form(c).IsControl ? std::nullopt : StoredReference(form(c).Menu());
         }},
        {"MDIControlBar", [form](win::TComponent& c) { return StoredReference(form(c).MDIControlBar()); }},
        {"MDIToolBar", [form](win::TComponent& c) { return StoredReference(form(c).MDIToolBar()); }},
        {"MDIStatusBar", [form](win::TComponent& c) { return StoredReference(form(c).MDIStatusBar()); }},
    };
    win::RegisterComponentClass(std::move(info));
}

} // namespace

// --- the unit's functions ---------------------------------------------------------

const std::vector<TQorFormLX*>& TaskBarForms() {
    static const std::vector<TQorFormLX*> none;
    return g_taskBarForms ? *g_taskBarForms : none;
}

bool MainFormHiddenOnClose() { return g_mainFormHiddenOnClose; }

const std::vector<TQorFormLX*>& PendingBringToFront() {
    static const std::vector<TQorFormLX*> none;
    return g_pendingBringToFront ? *g_pendingBringToFront : none;
}

UINT BringToFrontMessage() { return g_bringToFrontMessage; }
int MdiUpdateCount() { return g_mdiUpdateCount; }

HWND FindModalPopup(HWND owner) {
    HWND popup = GetLastActivePopup(owner);
    if (!IsWindow(popup) || popup == owner || GetWindow(popup, GW_OWNER) != owner || !IsWindowEnabled(popup)) return nullptr;
    if (auto* form = dynamic_cast<win::TForm*>(win::TWinControl::FromHandle(popup)); form && form->Modal()) return popup;
    if ((GetWindowLongA(popup, GWL_STYLE) & DS_MODALFRAME) && (GetWindowLongA(popup, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME)) return popup;
    return nullptr;
}

HWND ApplicationModalPopup() {
    if (!win::Application) return nullptr;
    if (HWND popup = FindModalPopup(win::Application->Handle())) return popup;
    // The platform makes every form but the main form owned by the main
    // form's window: that is where the application's dialogs are.
    win::TForm* main = win::Application->MainForm();
    return main && main->HandleAllocated() ? FindModalPopup(main->Handle()) : nullptr;
}

void FlashPopup(HWND window) {
    if (FlashWindowExProc) {
        FLASHWINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = window;
        info.dwFlags = FLASHW_CAPTION;
        info.uCount = 3;
        info.dwTimeout = 70;
        FlashWindowExProc(&info);
    } else {
        FlashWindowProc(window, TRUE);
    }
}

void ActivateModalPopup(HWND window, bool withBeep, bool applicationWasActive) {
    SetActiveWindow(window);
    if (!applicationWasActive) return;
    if (withBeep) MessageBeepProc(0);
    FlashPopup(window);
}

void BeginMdiUpdate() {
    win::TForm* main = win::Application ? win::Application->MainForm() : nullptr;
    if (main && main->ClientHandle() && g_mdiUpdateCount == 0) {
        g_windowUpdateLocked = LockWindowUpdate(main->Handle()) != FALSE;
        win::SendMessageAuto(main->ClientHandle(), WM_SETREDRAW, 0, 0);
    }
    ++g_mdiUpdateCount;
}

void EndMdiUpdate() {
    if (g_mdiUpdateCount > 0) --g_mdiUpdateCount;
    if (g_mdiUpdateCount != 0) return;
    win::TForm* main = win::Application ? win::Application->MainForm() : nullptr;
    if (main && main->ClientHandle()) {
        win::SendMessageAuto(main->ClientHandle(), WM_SETREDRAW, 1, 0);
        RedrawWindow(main->ClientHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
        main->Repaint();
    }
    if (g_windowUpdateLocked) {
        LockWindowUpdate(nullptr);
        g_windowUpdateLocked = false;
    }
}

int FirstPanelWidth(win::TQorStatusBar& bar) {
    if (bar.SimplePanel() || bar.Panels().Count() == 0) return 100;
    return bar.Panels().Items(0).Width;
}

int TotalPanelsWidth(win::TQorStatusBar& bar) {
    if (bar.SimplePanel() || bar.Panels().Count() == 0) return FirstPanelWidth(bar);
    int total = 0;
    for (int i = 0; i < bar.Panels().Count(); ++i) total += bar.Panels().Items(i).Width;
    return total;
}

// --- TQorFormLX ---------------------------------------------------------------------

detail::EndMdiUpdateAtLast::~EndMdiUpdateAtLast() {
    if (endMdiUpdatePending_) EndMdiUpdate();
}

TQorFormLX::TQorFormLX(win::TComponent* owner, NoDescription) : win::TForm(owner) {}

TQorFormLX::TQorFormLX(win::TComponent* owner) : TQorFormLX(owner, NoDescription{}) {
    win::InitInheritedComponent(*this, "TQorFormLX");
}

TQorFormLX::~TQorFormLX() {
    // MDI children end their redraw lock in the guard base, after the
    // inherited destruction has taken the window away.
    if (FormStyle() == win::fsMDIChild) {
        BeginMdiUpdate();
        endMdiUpdatePending_ = true;
    }
    Destroying();
    try {
        SetTaskBarButton(false);
    } catch (...) {
        // Switching the button off never refuses; nothing may leave a destructor.
    }
    // A form waiting to come to the front is dropped from the list.
    Remove(g_pendingBringToFront, this);
    if (formReference_) *formReference_ = nullptr;
    UnhookMdiStatusBar();
    if (hookedClient_ && clientPrevProc_ && IsWindow(hookedClient_))
        win::SubclassWindowAuto(hookedClient_, clientPrevProc_);
    hookedClient_ = nullptr;
}

void TQorFormLX::SetTaskBarButton(bool value) {
    if (value == taskBarButton_) return;
    if (taskBarButton_) UnregisterTaskBarForm(this);
    if (FormStyle() == win::fsMDIChild || ownerControl_ || contained_)
        throw rtl::EQorGeneralError(u"A MDI child or a contained form can not have its own task bar button.");
    taskBarButton_ = value;
    win::TForm::TaskBarButton = value;
    if (value) RegisterTaskBarForm(this);
    if (IsDestroying() || Designing()) return;
    if (HandleAllocated()) RecreateWnd();
    if (IsMainForm(this)) ShowApplicationButton(taskBarButton_);
}

void TQorFormLX::SetFormStyle(TFormStyle value) {
    if (value == FormStyle()) return;
    if ((value == win::fsMDIChild || value == win::fsMDIForm || IsMainForm(this)) && (ownerControl_ || contained_))
        throw rtl::EQorInternalError(u"Internal Error: An owned form can not be a main or MDI form.");
    if (value == win::fsMDIChild && taskBarButton_)
        throw rtl::EQorInternalError(u"Internal Error: An MDI child form can not have a taskbar button.");
    win::TForm::SetFormStyle(value);
    RefreshMdiDockState(true);
}

void TQorFormLX::SetMenu(win::TMainMenu* value) {
    if (value == Menu()) return;
    if (value) win::FixUnicodeMenuBar(*value);
    win::TForm::SetMenu(value);
}

void TQorFormLX::SetMDIControlBar(win::TQorControlBar* value) {
    if (value == mdiControlBar_) return;
    mdiControlBar_ = value;
    if (value) value->FreeNotification(this);
    UpdateMdiControlBarColor();
    RefreshMdiDockState(true);
}

void TQorFormLX::SetMDIToolBar(win::TToolBar* value) {
    if (value == mdiToolBar_) return;
    mdiToolBar_ = value;
    if (value) value->FreeNotification(this);
    RefreshMdiDockState(true);
}

void TQorFormLX::SetMDIStatusBar(win::TQorStatusBar* value) {
    if (value == mdiStatusBar_) return;
    mdiStatusBar_ = value;
    if (value) value->FreeNotification(this);
    HookMdiStatusBar();
    RefreshMdiDockState(true);
}

void TQorFormLX::SetOwnerControl(win::TWinControl* control, bool contained) {
    if (control == ownerControl_ && contained == contained_) return;
    if (control || contained) {
        // The same rules as for the form style and the button, from this side.
        if (FormStyle() == win::fsMDIChild || FormStyle() == win::fsMDIForm || IsMainForm(this))
            throw rtl::EQorInternalError(u"Internal Error: An owned form can not be a main or MDI form.");
        if (taskBarButton_) throw rtl::EQorGeneralError(u"A MDI child or a contained form can not have its own task bar button.");
    }
    ownerControl_ = control;
    contained_ = control && contained;
    if (control) control->FreeNotification(this);
    if (HandleAllocated() && !IsDestroying()) RecreateWnd();
}

void TQorFormLX::Loaded() {
    win::TForm::Loaded();
    UpdateMdiControlBarColor();
    HookMdiStatusBar();
    RefreshMdiDockState(true);
}

void TQorFormLX::Notification(win::TComponent* component, win::TOperation operation) {
    if (operation == win::opRemove) {
        if (component == ownerControl_) {
            ownerControl_ = nullptr;
            contained_ = false;
            // Its window may have taken the form's with it: made again as it was.
            if (!IsDestroying()) RecreateWnd();
        }
        if (component == mdiControlBar_) {
            mdiControlBar_ = nullptr;
            UpdateMdiControlBarColor();
        }
        if (component == mdiToolBar_) mdiToolBar_ = nullptr;
        if (component == hookedStatusBar_) {
            // Its window is gone with it: nothing to give back.
            hookedStatusBar_ = nullptr;
            statusBarPrevProc_ = nullptr;
        }
        if (component == mdiStatusBar_) {
            mdiStatusBar_ = nullptr;
            HookMdiStatusBar();
        }
        if (component == dockedStatusBar_) SetDockedStatusBar(nullptr);
    }
    win::TForm::Notification(component, operation);
}

void TQorFormLX::SetDockedStatusBar(win::TQorStatusBar* bar) {
    dockedStatusBar_ = bar;
    if (bar) bar->FreeNotification(this);
    // The main bar's parts make room for the docked bar, or no longer do.
    if (mdiStatusBar_ && mdiStatusBar_->HandleAllocated() && !IsDestroying()) mdiStatusBar_->Panels().Update();
}

void TQorFormLX::ShowApplicationButton(bool value) {
    if (!win::Application) return;
    ShowWindow(win::Application->Handle(), !value || Designing() ? SW_SHOW : SW_HIDE);
}

void TQorFormLX::CreateParams(win::TCreateParams& params) {
    win::TForm::CreateParams(params);
    if (ownerControl_) {
        params.WndParent = ownerControl_->Handle();
        if (contained_) params.Style |= WS_CHILD | WS_POPUP;
    }
    if (taskBarButton_ && !Designing()) {
        params.ExStyle |= WS_EX_APPWINDOW;
        params.WndParent = nullptr;
    } else if (IsMainForm(this) && !ownerControl_ && FormStyle() != win::fsMDIChild) {
        // Without a button of its own the main form is owned by the
        // application window, whose button then stands for it: the shell
        // gives every unowned window one, so it would have two.
        params.WndParent = win::Application->Handle();
    }
}

void TQorFormLX::CreateWnd() {
    win::TForm::CreateWnd();
    if (contained_ && ownerControl_) ::SetParent(handle_, ownerControl_->Handle());
    if (FormStyle() == win::fsMDIForm && ClientHandle()) {
        if (!clientInstance_)
            clientInstance_ = std::make_unique<win::TObjectInstance>(
                [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return MdiClientWndProc(w, m, wp, lp); });
        hookedClient_ = ClientHandle();
        clientPrevProc_ = win::SubclassWindowAuto(hookedClient_, clientInstance_->Proc());
    }
}

void TQorFormLX::Resizing(win::TWindowState state) {
    win::TForm::Resizing(state);
    TQorFormLX* main = MainFormLX();
    if (main && !main->suppressNcPaint_) RefreshMdiDockState(false);
}

void TQorFormLX::DoClose(win::TCloseAction& action) {
    if (FormStyle() == win::fsMDIChild) action = win::caFree;
    win::TForm::DoClose(action);
    if (IsMainForm(this) && taskBarButton_ && !Designing() && action != win::caNone && TaskBarForms().size() > 1) {
        action = win::caNone;
        g_mainFormHiddenOnClose = true;
        Hide();
    }
}

void TQorFormLX::WndProc(TMessage& m) {
    if (m.Msg == WM_THEMECHANGED) UpdateMdiControlBarColor();
    if (g_bringToFrontMessage && m.Msg == g_bringToFrontMessage) {
        if (g_pendingBringToFront && !g_pendingBringToFront->empty()) {
            for (auto it = g_pendingBringToFront->rbegin(); it != g_pendingBringToFront->rend(); ++it) (*it)->BringToFront();
            g_pendingBringToFront->clear();
            SetActiveWindow(reinterpret_cast<HWND>(m.WParam));
        }
        return;
    }
    switch (m.Msg) {
        case WM_ACTIVATE: WMActivate(m); return;
        case WM_ACTIVATEAPP: WMActivateApp(m); return;
        case WM_SETCURSOR: WMSetCursor(m); return;
        case WM_NCPAINT:
            if (FormStyle() == win::fsMDIForm && suppressNcPaint_) return;
            break;
        case WM_SYSCOMMAND:
            if ((m.WParam & 0xFFF0) == SC_MINIMIZE && IsMainForm(this) && taskBarButton_ && !Designing()) {
                // The window minimises itself; the inherited handling would
                // minimise the whole application.
                DefaultHandler(m);
                return;
            }
            break;
        case WM_INITMENUPOPUP:
            if (FormStyle() == win::fsMDIForm && WindowMenu && Menu() && reinterpret_cast<HMENU>(m.WParam) == Menu()->PopupHandle(WindowMenu))
                win::SendMessageAuto(ClientHandle(), WM_MDIREFRESHMENU, 0, 0);
            break;
        case WM_MDIACTIVATE:
            win::TForm::WndProc(m);
            if (FormStyle() == win::fsMDIChild) {
                if (reinterpret_cast<HWND>(m.LParam) == handle_) {
                    ReadWindowStateFromPlacement();
                    MDIChild_UpdateMdiDockState(WindowState() == win::wsMaximized);
                } else if (reinterpret_cast<HWND>(m.WParam) == handle_) {
                    MDIChild_UpdateMdiDockState(false);
                }
            }
            return;
        case win::CM_VISIBLECHANGED:
            if (IsMainForm(this)) {
                ShowApplicationButton(taskBarButton_);
                if (m.WParam && !g_exitHookInstalled) {
                    std::atexit(&HideMdiMainFormAtExit);
                    g_exitHookInstalled = true;
                }
            }
            break;
        case win::CM_MENUCHANGED:
            if (Menu()) win::FixUnicodeMenuBar(*Menu());
            break;
    }
    win::TForm::WndProc(m);
    if (m.Msg == win::CM_SHOWINGCHANGED && win::Application && (!win::Application->MainForm() || IsMainForm(this)))
        ShowApplicationButton(taskBarButton_);
}

void TQorFormLX::WMActivate(TMessage& m) {
    win::TForm::WndProc(m);
    if (LOWORD(m.WParam) != WA_ACTIVE || !taskBarButton_ || Designing()) return;
    if (!IsWindowEnabled(handle_))
        if (HWND popup = ApplicationModalPopup()) SetActiveWindow(popup);
    ShowApplicationButton(true);
}

void TQorFormLX::WMActivateApp(TMessage& m) {
    win::TForm::WndProc(m);
    if (!m.WParam || !Visible() || !taskBarButton_ || Designing() || IsWindowEnabled(handle_)) return;
    if (HWND popup = ApplicationModalPopup()) {
        if (g_pendingBringToFront) g_pendingBringToFront->push_back(this);
        win::PostMessageAuto(handle_, g_bringToFrontMessage, reinterpret_cast<WPARAM>(popup), 0);
    }
}

void TQorFormLX::WMSetCursor(TMessage& m) {
    bool wasActive = win::Application && win::Application->Active();
    win::TForm::WndProc(m);
    if (reinterpret_cast<HWND>(m.WParam) != handle_ || HIWORD(m.LParam) != WM_LBUTTONDOWN || IsWindowEnabled(handle_)) return;
    if (HWND popup = FindModalPopup(handle_)) ActivateModalPopup(popup, true, wasActive);
    else if (HWND popup = ApplicationModalPopup()) ActivateModalPopup(popup, false, wasActive);
}

// --- MDI ----------------------------------------------------------------------------

void TQorFormLX::MDIChild_UpdateMdiDockState(bool docked) {
    if (Loading()) return;
    if (FormStyle() != win::fsMDIChild)
        throw rtl::EQorInternalError(u"Internal Error: MDIChild_UpdateMdiDockState can only be called from MDI child forms.");
    if (docked == mdiDocked_) return;
    TQorFormLX* main = MainFormLX();
    if (!main) return;
    BeginMdiUpdate();
    try {
        if (mdiToolBar_ && mdiControlBar_ && main->mdiToolBar_ && main->mdiControlBar_) {
            mdiToolBar_->SetVisible(false);
            if (docked) {
                mdiToolBar_->SetParent(main->mdiControlBar_);
                mdiToolBar_->SetLeft(main->mdiToolBar_->Left() + 1);
            } else {
                mdiToolBar_->SetParent(mdiControlBar_);
                mdiToolBar_->SetLeft(0);
            }
            mdiControlBar_->SetTop(0);
            mdiToolBar_->SetVisible(true);
        }
        if (mdiStatusBar_ && main->mdiStatusBar_) {
            win::TQorStatusBar& bar = *mdiStatusBar_;
            win::TQorStatusBar& mainBar = *main->mdiStatusBar_;
            if (docked) {
                savedStatusBarBounds_ = RECT{bar.Left(), bar.Top(), bar.Left() + bar.Width(), bar.Top() + bar.Height()};
                savedStatusBarAlign_ = bar.Align;
                savedStatusBarSizeGrip_ = bar.SizeGrip();
                bar.SetSizeGrip(false);
                bar.Align = win::TAlign::alNone;
                bar.SetTop(0);
                bar.SetHeight(mainBar.Height());
                bar.SetLeft(FirstPanelWidth(mainBar) + 2);
                bar.SetWidth(TotalPanelsWidth(bar) - 2);
                bar.SetParent(&mainBar);
                main->SetDockedStatusBar(&bar);
            } else {
                bar.SetParent(this);
                bar.Align = savedStatusBarAlign_;
                bar.SetBounds(savedStatusBarBounds_.left, savedStatusBarBounds_.top, savedStatusBarBounds_.right - savedStatusBarBounds_.left,
                              savedStatusBarBounds_.bottom - savedStatusBarBounds_.top);
                bar.SetSizeGrip(savedStatusBarSizeGrip_);
                main->SetDockedStatusBar(nullptr);
            }
        }
        mdiDocked_ = docked;
    } catch (...) {
        EndMdiUpdate();
        throw;
    }
    EndMdiUpdate();
}

void TQorFormLX::RefreshMdiDockState(bool force) {
    if (Loading() || FormStyle() != win::fsMDIChild || !win::Application || !win::Application->MainForm()) return;
    if (win::Application->MainForm()->ActiveMDIChild() != this) return;
    if (!force) {
        MDIChild_UpdateMdiDockState(WindowState() == win::wsMaximized);
        return;
    }
    BeginMdiUpdate();
    try {
        // Through the other state first, so that the state is really applied again.
        MDIChild_UpdateMdiDockState(WindowState() != win::wsMaximized);
        MDIChild_UpdateMdiDockState(WindowState() == win::wsMaximized);
    } catch (...) {
        EndMdiUpdate();
        throw;
    }
    EndMdiUpdate();
}

void TQorFormLX::UpdateMdiControlBarColor() {
    if (!mdiControlBar_ || Designing()) return;
    mdiControlBar_->SetColor(win::ThemesEnabled() ? win::clMenuBar : win::clMenu);
}

void TQorFormLX::UnhookMdiStatusBar() {
    if (!hookedStatusBar_) return;
    if (hookedStatusBar_->HandleAllocated() && statusBarPrevProc_)
        win::SubclassWindowAuto(hookedStatusBar_->Handle(), statusBarPrevProc_);
    hookedStatusBar_ = nullptr;
    statusBarPrevProc_ = nullptr;
}

void TQorFormLX::HookMdiStatusBar() {
    if (hookedStatusBar_ == mdiStatusBar_) return;
    UnhookMdiStatusBar();
    if (!mdiStatusBar_) return;
    if (!statusBarInstance_)
        statusBarInstance_ = std::make_unique<win::TObjectInstance>(
            [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return MdiStatusBarWndProc(w, m, wp, lp); });
    HWND bar = mdiStatusBar_->Handle();
    statusBarPrevProc_ = win::SubclassWindowAuto(bar, statusBarInstance_->Proc());
    hookedStatusBar_ = mdiStatusBar_;
}

LRESULT TQorFormLX::MdiClientWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    win::TForm* child = nullptr;
    LPARAM size = 0;
    if (message == WM_MDISETMENU) {
        win::TForm* active = ActiveMDIChild();
        if (active && active->WindowState() == win::wsMaximized) {
            // Restored and maximised again around the menu change, with the
            // frame's repainting held back meanwhile.
            suppressNcPaint_ = true;
            size = static_cast<LPARAM>(active->ClientWidth()) + static_cast<LPARAM>(active->ClientHeight()) * 65536;
            win::SendMessageAuto(active->Handle(), WM_SIZE, SIZE_RESTORED, size);
            child = active;
        }
    }
    auto after = [&] {
        if (!child) return;
        win::SendMessageAuto(child->Handle(), WM_SIZE, SIZE_MAXIMIZED, size);
        suppressNcPaint_ = false;
        RECT strip{0, -1, Width(), 0};
        RedrawWindow(handle_, &strip, nullptr, RDW_INVALIDATE | RDW_FRAME);
    };
    LRESULT result;
    try {
        result = win::CallWindowProcAuto(clientPrevProc_, window, message, wParam, lParam);
    } catch (...) {
        after();
        throw;
    }
    after();
    return result;
}

LRESULT TQorFormLX::MdiStatusBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto previous = [&] {
        return statusBarPrevProc_ ? win::CallWindowProcAuto(statusBarPrevProc_, window, message, wParam, lParam)
                                  : win::DefWindowProcAuto(window, message, wParam, lParam);
    };
    if (!dockedStatusBar_ || !mdiStatusBar_) return previous();
    int w = TotalPanelsWidth(*dockedStatusBar_);
    if (message == SB_SETPARTS && lParam) {
        int* rightEdges = reinterpret_cast<int*>(lParam);
        for (WPARAM i = 0; i < wParam; ++i)
            if (rightEdges[i] != -1) rightEdges[i] += w;
    }
    LRESULT result = previous();
    if (message == WM_PAINT) {
        int f = FirstPanelWidth(*mdiStatusBar_), h = mdiStatusBar_->ClientHeight();
        COLORREF own = win::ColorToRGB(mdiStatusBar_->Color()), docked = win::ColorToRGB(dockedStatusBar_->Color());
        struct Seam {
            COLORREF color;
            int x1, y1, x2, y2;
        } seams[] = {
            {own, f - 1, 0, f - 1, h},         {own, f, 0, f, h},
            {docked, f + 1, 0, f + 1, h},      {docked, f + w, 0, f + w, h},
            {own, f + w + 1, 0, f + w + 1, h}, {own, f + w + 2, 0, f + w + 2, h - 1},
            {0xFFFFFF, f - 1, 2, f - 1, h},    {0x808080, f + w + 2, 2, f + w + 2, h - 1},
        };
        if (HDC dc = GetDC(window)) {
            for (const Seam& s : seams) {
                HPEN pen = CreatePen(PS_SOLID, 1, s.color);
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, s.x1, s.y1, nullptr);
                LineTo(dc, s.x2, s.y2);
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            ReleaseDC(window, dc);
        }
    }
    return result;
}

// --- unit start-up ------------------------------------------------------------------

void Initialize() {
    HMODULE user32 = win::IsWin9x() ? LoadLibraryA("user32.dll") : LoadLibraryW(L"user32.dll");
    if (!user32) win::RaiseLastOSError();
    FlashWindowExProc = reinterpret_cast<TFlashWindowExProc>(reinterpret_cast<void*>(GetProcAddress(user32, "FlashWindowEx")));
    // user32 stays loaded by the program itself; the reference taken here goes.
    FreeLibrary(user32);
    if (!g_taskBarForms) g_taskBarForms = new std::vector<TQorFormLX*>;
    g_mainFormHiddenOnClose = false;
    if (!g_pendingBringToFront) g_pendingBringToFront = new std::vector<TQorFormLX*>;
    g_bringToFrontMessage = win::IsWin9x() ? RegisterWindowMessageA("Qor.BringToFront") : RegisterWindowMessageW(L"Qor.BringToFront");
    RegisterClasses();
}

void Finalize() {
    delete g_taskBarForms;
    g_taskBarForms = nullptr;
    delete g_pendingBringToFront;
    g_pendingBringToFront = nullptr;
}

} // namespace QorLXForms
