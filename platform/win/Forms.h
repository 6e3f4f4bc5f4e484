// Components, forms, the timer and the application object.
//
// Windows are real Win32 windows; a form is built from its binary form
// description in the current resource instance (see FormLoader.h). No C++
// exception crosses a window procedure: handlers run under the
// application's exception handling.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WinApi.h"
#include "rtl/Classes.h"

namespace win {

class TComponent;
using TNotifyEvent = std::function<void(rtl::TObject* sender)>;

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

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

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

struct TFont {
    WideString Name = u"MS Sans Serif";
    int Height = -11;
    int Charset = DEFAULT_CHARSET;
    int32_t Color = 0;
    unsigned Style = 0;   // 1 bold, 2 italic, 4 underline, 8 strike-out
};

class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    HWND Handle();   // created on first use
    bool HandleAllocated() const { return handle_ != nullptr; }
    WideString Caption() const { return caption_; }
    void SetCaption(WideStringView caption);
    void Show();
    void Close();
    bool Visible() const { return visible_; }

    // Values the form description sets; they take effect when the window is made.
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition Position = TPosition::poDesigned;
    int Left = 0, Top = 0, Width = 320, Height = 240;
    int ClientWidth = -1, ClientHeight = -1;
    int32_t Color = static_cast<int32_t>(0xFF000000 | COLOR_BTNFACE);
    TFont Font;
    bool TaskBarButton = false;
    int PixelsPerInch = 96, TextHeight = 13;

    // Published methods by name, for the event properties of the form description.
    using Method = std::function<void(rtl::TObject*)>;
    void PublishMethod(const std::string& name, Method method) { methods_[name] = std::move(method); }
    const Method* FindMethod(const std::string& name) const;

protected:
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Builds the form from the form description named after its class.
    void InitInheritedComponent(const char* className);

private:
    static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    void CreateHandle();
    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH brush_ = nullptr;
    WideString caption_;
    bool visible_ = false;
    std::map<std::string, Method> methods_;
};

// Converts a colour value of the form description (a system colour is
// 0xFF000000 | index) to a COLORREF.
COLORREF ColorToRGB(int32_t color);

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
    // Handles an exception that left an event handler: the OnException event
    // when set, otherwise ShowException. EAbort is silent.
    std::function<void(rtl::TObject* sender, const rtl::Exception& e)> OnException;
    void HandleException(rtl::TObject* sender);
    // The plain message box: the message (a full stop appended when its last
    // character comes after "."), the title as caption, OK, the stop icon.
    void ShowException(const rtl::Exception& e);

    void FormDestroyed(TForm* form);

private:
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool quitPosted_ = false;
};

extern TApplication* Application;

// The text the plain exception message box shows: the message with a full
// stop appended when its last character comes after "." in character order.
WideString MessageWithFullStop(WideStringView message);

} // namespace win
