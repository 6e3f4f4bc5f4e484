// Per-object window procedures: a plain WNDPROC that calls one object's
// handler, for hooking a window whose procedure is not ours (an MDI client,
// a status bar) with SetWindowLongPtr. Each instance takes one of a fixed
// set of procedures and gives it back when destroyed.
#pragma once
#include <functional>

#include "WinApi.h"

namespace win {

class TObjectInstance {
public:
    using Handler = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
    // EOutOfResources "Too many window hooks" when all procedures are taken.
    explicit TObjectInstance(Handler handler);
    ~TObjectInstance();
    TObjectInstance(const TObjectInstance&) = delete;
    TObjectInstance& operator=(const TObjectInstance&) = delete;

    WNDPROC Proc() const { return proc_; }

private:
    int slot_;
    WNDPROC proc_;
};

} // namespace win
