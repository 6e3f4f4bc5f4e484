// Thin classes over the common controls: the status bar with its panels or
// its one simple panel, the tool bar, and the control bar that holds tool
// bars (a plain window control: the system has none).
#pragma once
#include <vector>

#include "Controls.h"

namespace win {

class TQorStatusBar;

struct TStatusPanel {
    int Width = 50;
    WideString Text;
};

class TStatusPanels {
public:
    explicit TStatusPanels(TQorStatusBar& bar) : bar_(bar) {}
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (%d)" outside the list.
    TStatusPanel& Items(int index);
    TStatusPanel& Add();
    void Clear();
    // Sends the parts (right edges; the last one reaches the end) and their
    // texts to the bar's window.
    void Update();

private:
    TQorStatusBar& bar_;
    std::vector<TStatusPanel> items_;
};

class TQorStatusBar : public TWinControl {
public:
    // Aligned to the bottom, 19 high, with a size grip.
    explicit TQorStatusBar(TComponent* owner);
    const char* ClassName() const override { return "TQorStatusBar"; }

    TStatusPanels& Panels() { return panels_; }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    const WideString& SimpleText() const { return simpleText_; }
    void SetSimpleText(WideStringView text);
    bool SizeGrip() const { return sizeGrip_; }
    // The grip is a window style: the window is made again.
    void SetSizeGrip(bool value);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    TStatusPanels panels_;
    bool simplePanel_ = false;
    WideString simpleText_;
    bool sizeGrip_ = true;
};

class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* owner);
    const char* ClassName() const override { return "TToolBar"; }

protected:
    void CreateParams(TCreateParams& params) override;
};

class TQorControlBar : public TWinControl {
public:
    explicit TQorControlBar(TComponent* owner);
    const char* ClassName() const override { return "TQorControlBar"; }
};

// The menu bar colours, as system colours (0xFF000000 | index).
constexpr int32_t clMenu = static_cast<int32_t>(0xFF000004);
constexpr int32_t clMenuBar = static_cast<int32_t>(0xFF00001E);
// Whether visual themes draw the application's windows.
bool ThemesEnabled();

} // namespace win
