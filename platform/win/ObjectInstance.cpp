// The fixed set of procedures behind TObjectInstance: procedure N calls the
// handler in slot N. A handler's exception goes to the application's
// exception handling and the message to DefWindowProc.
#include "ObjectInstance.h"

#include <array>
#include <utility>

#include "Forms.h"
#include "SysCalls.h"

namespace rtl {
RTL_DECLARE_EXCEPTION(EOutOfResources, Exception);
}

namespace win {

namespace {

constexpr int kSlots = 64;
std::array<TObjectInstance::Handler*, kSlots> g_handlers{};

template <int N>
LRESULT CALLBACK SlotProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    TObjectInstance::Handler* handler = g_handlers[N];
    if (!handler) return DefWindowProcAuto(window, message, wParam, lParam);
    try {
        return (*handler)(window, message, wParam, lParam);
    } catch (...) {
        if (Application) {
            try {
                Application->HandleException(Application);
            } catch (...) {
            }
        }
        return DefWindowProcAuto(window, message, wParam, lParam);
    }
}

template <int... N>
constexpr std::array<WNDPROC, kSlots> MakeProcs(std::integer_sequence<int, N...>) {
    return {&SlotProc<N>...};
}
constexpr std::array<WNDPROC, kSlots> kProcs = MakeProcs(std::make_integer_sequence<int, kSlots>());

} // namespace

TObjectInstance::TObjectInstance(Handler handler) : slot_(-1), proc_(nullptr) {
    for (int i = 0; i < kSlots; ++i)
        if (!g_handlers[i]) {
            g_handlers[i] = new Handler(std::move(handler));
            slot_ = i;
            proc_ = kProcs[i];
            return;
        }
    throw rtl::EOutOfResources(u"Too many window hooks");
}

TObjectInstance::~TObjectInstance() {
    delete g_handlers[slot_];
    g_handlers[slot_] = nullptr;
}

} // namespace win
