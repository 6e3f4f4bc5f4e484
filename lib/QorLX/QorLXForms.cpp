// The base form: its own task bar button and the forms that have one.
#include "QorLX/QorLXForms.h"

#include <algorithm>

#include "win/FormLoader.h"

namespace QorLXForms {

namespace {

std::vector<TQorFormLX*>* g_taskBarForms = nullptr;

void RegisterTaskBarForm(TQorFormLX* form) {
    if (g_taskBarForms) g_taskBarForms->push_back(form);
}

void UnregisterTaskBarForm(TQorFormLX* form) {
    if (!g_taskBarForms) return;
    auto it = std::find(g_taskBarForms->begin(), g_taskBarForms->end(), form);
    if (it != g_taskBarForms->end()) g_taskBarForms->erase(it);
}

void RegisterClasses() {
    win::ComponentClassInfo info;
    info.ClassName = "TQorFormLX";
    info.Parent = "TForm";
    info.Properties = {
        {"TaskBarButton", [](win::TComponent& c, const rtl::FormValue& v, win::TForm&) {
             if (v.Kind != rtl::FormValueKind::Boolean) throw rtl::EReadError(u"Invalid property value");
             static_cast<TQorFormLX&>(c).SetTaskBarButton(v.Bool);
         }},
    };
    info.Stored = {
        {"TaskBarButton", [](win::TComponent& c) -> std::optional<rtl::FormValue> {
             return rtl::FormValue::Boolean(static_cast<TQorFormLX&>(c).TaskBarButton());
         }},
    };
    win::RegisterComponentClass(std::move(info));
}

} // namespace

TQorFormLX::TQorFormLX(win::TComponent* owner, NoDescription) : win::TForm(owner) {}

TQorFormLX::TQorFormLX(win::TComponent* owner) : TQorFormLX(owner, NoDescription{}) {
    win::InitInheritedComponent(*this, "TQorFormLX");
}

TQorFormLX::~TQorFormLX() {
    destroying_ = true;
    SetTaskBarButton(false);
}

void TQorFormLX::SetTaskBarButton(bool value) {
    if (value == taskBarButton_) return;
    if (taskBarButton_) UnregisterTaskBarForm(this);
    taskBarButton_ = value;
    TForm::TaskBarButton = value;
    if (value) RegisterTaskBarForm(this);
}

const std::vector<TQorFormLX*>& TaskBarForms() {
    static const std::vector<TQorFormLX*> none;
    return g_taskBarForms ? *g_taskBarForms : none;
}

void Initialize() {
    RegisterClasses();
    if (!g_taskBarForms) g_taskBarForms = new std::vector<TQorFormLX*>;
}

void Finalize() {
    delete g_taskBarForms;
    g_taskBarForms = nullptr;
}

} // namespace QorLXForms
