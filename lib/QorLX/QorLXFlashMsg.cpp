// The flash message form and the list of living flash forms.
#include "QorLX/QorLXFlashMsg.h"

#include <algorithm>

#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "win/FormLoader.h"
#include "win/Screen.h"

namespace QorLXFlashMsg {

bool HideFlashForms = false;
std::function<void(const WideString&)> OnFlashCaptionChange;

namespace {

std::vector<TQorFlashForm*>* g_flashForms = nullptr;

void NotifyFlashCaption() {
    WideString caption;
    if (g_flashForms && !g_flashForms->empty()) caption = g_flashForms->back()->Caption();
    if (OnFlashCaptionChange) OnFlashCaptionChange(caption);
}

} // namespace

TQorFlashForm::TQorFlashForm(win::TComponent* owner) : win::TForm(owner) {
    InitInheritedComponent(ClassName());
    if (g_flashForms) g_flashForms->push_back(this);
    QorLXUtils::PushCursor(win::crHourGlass);
}

TQorFlashForm::~TQorFlashForm() {
    QorLXUtils::PopCursor();
    if (g_flashForms) {
        auto it = std::find(g_flashForms->begin(), g_flashForms->end(), this);
        if (it != g_flashForms->end()) g_flashForms->erase(it);
    }
    NotifyFlashCaption();
}

void TQorFlashForm::SetFlashMessage(WideStringView text) {
    HWND window = Handle();
    SIZE extent{};
    // The whole window's context as it comes, without the form's font.
    if (HDC dc = GetWindowDC(window)) {
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &extent);
        ReleaseDC(window, dc);
    }
    if (extent.cx > Width()) SetWidth(extent.cx);
    SetCaption(text);
    NotifyFlashCaption();
}

TQorFlashForm* ShowFlashMessage(WideStringView text) {
    auto* form = new TQorFlashForm(win::Application);
    try {
        form->SetClientHeight(0);
        form->SetFlashMessage(text);
        if (!HideFlashForms) {
            form->Show();
            // Painted now, caption included: the caller's operation keeps the
            // message loop busy.
            RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ERASENOW);
        }
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

const std::vector<TQorFlashForm*>& FlashForms() {
    static const std::vector<TQorFlashForm*> none;
    return g_flashForms ? *g_flashForms : none;
}

namespace {

std::unique_ptr<rtl::TObject> BusyMessage(const WideString& text) { return std::unique_ptr<rtl::TObject>(ShowFlashMessage(text)); }

} // namespace

void Initialize() {
    if (!g_flashForms) g_flashForms = new std::vector<TQorFlashForm*>;
    // Reading the forms' translation info shows its flash message.
    QorTrxDfmUtils::ShowBusyMessage = &BusyMessage;
}

void Finalize() {
    if (QorTrxDfmUtils::ShowBusyMessage == &BusyMessage) QorTrxDfmUtils::ShowBusyMessage = nullptr;
    delete g_flashForms;
    g_flashForms = nullptr;
}

} // namespace QorLXFlashMsg
