// The control hierarchy: components, controls with and without a window of
// their own, the one window procedure they share, and the canvas they draw on.
//
//   TComponent            owner/owned, name
//   └ TControl            bounds, anchors, visibility, font, colour, hint, parent
//     ├ TGraphicControl   no window; painted by its parent (TBevel)
//     └ TWinControl       owns a window and child controls (TButton, TMemo, TForm)
//
// Every window of ours runs StaticWndProc. It finds the object (stored at
// WM_NCCREATE for our own window classes; by subclassing for the system's
// BUTTON and EDIT), calls its virtual WndProc, and ends in the default
// handling. The framework's own notifications (CM_*) and the notifications
// that a parent reflects back to its child controls (CN_*) travel through
// the same WndProc as window messages. No exception leaves a window
// procedure: it goes to the application's exception handling.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormDefaults.h"
#include "WinApi.h"
#include "rtl/Classes.h"

namespace rtl {
RTL_DECLARE_EXCEPTION(EComponentError, Exception);
}

namespace win {

class TComponent;
class TControl;
class TWinControl;
class TForm;

using TNotifyEvent = std::function<void(rtl::TObject* sender)>;

// Shift, Alt and Ctrl as held at a key or mouse message.
enum TShiftStateBits : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
TShiftState KeyboardShiftState();
// A key handler may set Key to 0 to swallow the key.
using TKeyEvent = std::function<void(rtl::TObject* sender, WORD& key, TShiftState shift)>;

// The framework's notifications, sent through Perform (never posted).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;   // WParam: the new visibility
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_RELEASE = CM_BASE + 33;
// Notifications a parent window receives for a child window (WM_COMMAND,
// WM_CTLCOLOR*) are handed back to the child as CN_BASE + the message.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;

// One message on its way through a control's WndProc.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// --- TComponent --------------------------------------------------------------

// What a component hears about another: it was inserted or is being removed.
enum TOperation { opInsert, opRemove };

class TComponent : public rtl::TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    virtual const char* ClassName() const { return "TComponent"; }
    WideString Name;
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_[i]; }
    TComponent* FindComponent(WideStringView name) const;
    // Called once all properties of the component (and its children) are read.
    virtual void Loaded() {}
    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }
    // A designer's component; never set by the program itself.
    bool Designing() const { return designing_; }
    void SetDesigning(bool designing) { designing_ = designing; }
    // Set once the component is going; a derived destructor calls
    // Destroying first, so that what it triggers sees the state.
    bool IsDestroying() const { return destroying_; }
    void Destroying() { destroying_ = true; }

    // Renames the component after its owner's ValidateRename accepted it.
    void SetName(WideStringView newName);
    // Checks that an owned component may take NewName: EComponentError "A
    // component named <NewName> already exists" when another one has it.
    virtual void ValidateRename(TComponent* component, WideStringView curName, WideStringView newName);

    // The component that holds this one in a form description (a control's
    // parent, a menu item's menu or item), or null; and how the reader puts
    // a component it made beneath the one whose description holds it.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent*) {}

    // Both components hear Notification(other, opRemove) when the other is
    // destroyed, whoever owns them.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    virtual void Notification(TComponent*, TOperation) {}

protected:
    // Tells the free-notification partners now (a destructor that must not
    // be reached through them later calls it first).
    void SendFreeNotifications();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    bool loading_ = false;
    bool designing_ = false;
    bool destroying_ = false;
    std::vector<TComponent*> freeNotifies_;
};

// --- fonts, colours, canvas ---------------------------------------------------

struct TFont {
    WideString Name = DefaultFontName();
    int Height = -11;
    int Charset = DEFAULT_CHARSET;
    int32_t Color = static_cast<int32_t>(0xFF000000 | COLOR_WINDOWTEXT);
    unsigned Style = 0;   // 1 bold, 2 italic, 4 underline, 8 strike-out
    bool operator==(const TFont&) const = default;
};

// A GDI font made from a TFont; owns the handle.
class FontHandle {
public:
    FontHandle() = default;
    explicit FontHandle(const TFont& font);
    ~FontHandle();
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    FontHandle(FontHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    FontHandle& operator=(FontHandle&& other) noexcept;
    HFONT get() const { return h_; }

private:
    HFONT h_ = nullptr;
};

// Converts a colour value of the form description (a system colour is
// 0xFF000000 | index) to a COLORREF.
COLORREF ColorToRGB(int32_t color);

// Drawing on a window: during WM_PAINT on the paint DC, otherwise on a DC
// of the window taken for the call.
class TCanvas {
public:
    TFont Font;
    // DrawText in the canvas font; R is updated when Flags has DT_CALCRECT.
    int DrawText(WideStringView text, RECT& r, UINT flags);
    int TextHeight(WideStringView text);
    // Draws an icon at its natural size.
    void DrawIcon(int x, int y, HICON icon);
    HDC Handle() const { return dc_; }

private:
    friend class TWinControl;
    template <class F>
    auto WithDC(F&& f);
    HWND window_ = nullptr;
    HDC dc_ = nullptr;   // set while painting
};

// --- TControl ------------------------------------------------------------------

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TSizeConstraints {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;   // 0: no limit
};

// The parts of a hint: "short|long"; without a bar both are the whole text.
WideString GetShortHint(WideStringView hint);
WideString GetLongHint(WideStringView hint);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    // The form that this control sits on, or null.
    TForm* ParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    // Moves and sizes the control; the new place becomes the reference of
    // its anchors.
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }

    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    TAlign Align = TAlign::alNone;
    TSizeConstraints Constraints;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    int32_t Color() const { return color_; }
    void SetColor(int32_t color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);

    WideString Hint;
    bool ShowHint() const;   // ParentShowHint follows the parent
    void SetShowHint(bool value) { showHint_ = value; ParentShowHint = false; }
    bool ParentShowHint = true;

    // Caption or text; a window control keeps it in its window.
    virtual WideString Text() const { return text_; }
    virtual void SetText(WideStringView text);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    virtual void Click();

    // Sends a message straight to the control's WndProc.
    LRESULT Perform(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& m);
    // What happens to a message that no WndProc took.
    virtual void DefaultHandler(TMessage& m);
    virtual void Invalidate();
    // Paints a control without a window onto its parent's canvas.
    virtual void Paint(TCanvas&) {}

protected:
    friend class TWinControl;
    // Applies the anchors after the parent's client area became W x H.
    void AnchorTo(int parentWidth, int parentHeight);
    void UpdateAnchorRules();
    virtual void BoundsChanged() {}
    virtual void VisibleChanging(bool) {}

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TWinControl* parent_ = nullptr;
    TFont font_;
    int32_t color_ = static_cast<int32_t>(0xFF000000 | COLOR_BTNFACE);
    WideString text_;
    bool visible_ = true;
    bool enabled_ = true;

private:
    TAnchors anchors_ = akLeft | akTop;
    bool parentFont_ = true;
    bool parentColor_ = false;
    bool showHint_ = false;
    // Where the control stood and how large its parent's client area was
    // when its bounds were last set explicitly.
    struct {
        int left, top, width, height, parentWidth, parentHeight;
        bool valid = false;
    } anchorRule_;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
    const char* ClassName() const override { return "TGraphicControl"; }
    void Invalidate() override;
    void SetBounds(int left, int top, int width, int height) override;
};

// What the window of a control is made from.
struct TCreateParams {
    WideString WinClassName;       // our own class, registered on first use
    const wchar_t* SystemClass = nullptr;   // set for BUTTON, EDIT: subclassed
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    UINT ClassStyle = CS_DBLCLKS;
    HBRUSH Background = nullptr;
    HICON ClassIcon = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // The window, made on first use together with the parents' windows.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded() { Handle(); }
    // Destroys the window and makes it again with the control's state kept
    // (bounds, text, visibility, children, the focus).
    virtual void RecreateWnd();
    void DestroyHandle();

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_[i]; }

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    bool TabStop = false;
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int w);
    void SetClientHeight(int h);
    void SetBounds(int left, int top, int width, int height) override;

    WideString Text() const override;
    void SetText(WideStringView text) override;
    void Invalidate() override;
    void Repaint();

    TKeyEvent OnKeyDown;
    TNotifyEvent OnResize;

    // The object behind one of our windows, or null.
    static TWinControl* FromHandle(HWND window);

    void WndProc(TMessage& m) override;
    void DefaultHandler(TMessage& m) override;

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    // After the window exists: fonts, texts, children.
    virtual void CreateWindowHandle(const TCreateParams& params);
    virtual void DestroyWnd();
    // Keys: key preview of the form first, then this control's handler.
    virtual bool DoKeyDown(WORD& key, TShiftState shift);
    // Lays out the children after the client area changed.
    void AlignControls();
    virtual void Resize();
    // Paints the children without a window of their own.
    void PaintControls(HDC dc);
    virtual void PaintWindow(HDC dc);
    void ApplyFont();
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void BoundsChanged() override;
    void UpdateShowing();
    HBRUSH ColorBrush();
    static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM) noexcept;

    HWND handle_ = nullptr;
    TCanvas canvas_;
    int clientWidth_ = -1, clientHeight_ = -1;   // wanted before the window exists

private:
    friend class TControl;
    void UpdateBoundsFromWindow();
    std::vector<TControl*> controls_;
    WNDPROC defWndProc_ = nullptr;   // the system class's procedure when subclassed
    FontHandle fontHandle_;
    HBRUSH brush_ = nullptr;
    int32_t brushColor_ = 0;
    int tabOrder_ = -1;
    int lastClientWidth_ = -1, lastClientHeight_ = -1;
    bool updatingBounds_ = false;
};

// Runs an event handler under the application's exception handling
// (defined with the application object).
void GuardedCall(rtl::TObject* sender, const std::function<void()>& f) noexcept;

} // namespace win
