// The property registry and the reader of form descriptions.
#include "FormLoader.h"

#include <algorithm>
#include <map>

#include "ComCtrls.h"
#include "Files.h"
#include "Menus.h"
#include "Modules.h"
#include "StdCtrls.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace rtl {
RTL_DECLARE_EXCEPTION(EClassNotFound, EFormatError);
}

namespace win {

namespace {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y)); });
    }
};

std::map<std::string, ComponentClassInfo, NoCase>& Registry();

// --- value conversions -------------------------------------------------------

struct BadValue {};

int64_t Int(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Integer) throw BadValue{};
    return v.Int;
}
int32_t Int32(const rtl::FormValue& v) {
    int64_t i = Int(v);
    if (i < INT32_MIN || i > INT32_MAX) throw BadValue{};
    return static_cast<int32_t>(i);
}
bool Bool(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Boolean) throw BadValue{};
    return v.Bool;
}
const rtl::WideString& Text(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::String) throw BadValue{};
    return v.Str;
}
const std::string& Ident(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Ident) throw BadValue{};
    return v.Ident;
}

template <class E>
E Enum(const rtl::FormValue& v, std::initializer_list<std::pair<const char*, E>> names) {
    const std::string& id = Ident(v);
    for (const auto& [name, value] : names)
        if (id == name) return value;
    throw BadValue{};
}

int32_t Color(const rtl::FormValue& v) {
    if (v.Kind == rtl::FormValueKind::Integer) return Int32(v);
    int32_t c;
    if (!IdentToColor(Ident(v), c)) throw BadValue{};
    return c;
}

unsigned FontStyle(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Set) throw BadValue{};
    unsigned style = 0;
    for (const auto& e : v.Set) {
        if (e == "fsBold") style |= 1;
        else if (e == "fsItalic") style |= 2;
        else if (e == "fsUnderline") style |= 4;
        else if (e == "fsStrikeOut") style |= 8;
        else throw BadValue{};
    }
    return style;
}

unsigned BorderIcons(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Set) throw BadValue{};
    unsigned icons = 0;
    for (const auto& e : v.Set) {
        if (e == "biSystemMenu") icons |= biSystemMenu;
        else if (e == "biMinimize") icons |= biMinimize;
        else if (e == "biMaximize") icons |= biMaximize;
        else if (e == "biHelp") icons |= biHelp;
        else throw BadValue{};
    }
    return icons;
}

template <class T>
T& As(TComponent& c) {
    return static_cast<T&>(c);
}

// Properties a description may carry that have no effect here.
void Ignore(TComponent&, const rtl::FormValue&, TForm&) {}

unsigned Anchors(const rtl::FormValue& v) {
    if (v.Kind != rtl::FormValueKind::Set) throw BadValue{};
    unsigned anchors = 0;
    for (const auto& e : v.Set) {
        if (e == "akLeft") anchors |= akLeft;
        else if (e == "akTop") anchors |= akTop;
        else if (e == "akRight") anchors |= akRight;
        else if (e == "akBottom") anchors |= akBottom;
        else throw BadValue{};
    }
    return anchors;
}

int Charset(const rtl::FormValue& v) {
    int cs;
    if (v.Kind == rtl::FormValueKind::Integer) return Int32(v);
    if (!IdentToCharset(Ident(v), cs)) throw BadValue{};
    return cs;
}

// A font property changes one field of the control's font.
template <class F>
PropertySetter FontField(F change) {
    return [change](TComponent& c, const rtl::FormValue& v, TForm&) {
        TFont font = As<TControl>(c).Font();
        change(font, v);
        As<TControl>(c).SetFont(font);
    };
}

// Event properties name a published method of the root form.
template <class T>
PropertySetter NotifyEvent(TNotifyEvent T::*event) {
    return [event](TComponent& c, const rtl::FormValue& v, TForm& root) {
        const TForm::Method* m = root.FindMethod(Ident(v));
        if (!m) throw BadValue{};
        As<T>(c).*event = *m;
    };
}

PropertySetter Bounds(void (TControl::*set)(int)) {
    return [set](TComponent& c, const rtl::FormValue& v, TForm&) { (As<TControl>(c).*set)(Int32(v)); };
}

// References to other components (ActiveControl, a form's Menu) are
// resolved once every component of the description exists: each with the
// component and property it was read for.
struct Fixup {
    std::string where;
    std::function<void()> resolve;
};
std::vector<Fixup>* g_fixups = nullptr;
const std::string* g_reading = nullptr;   // the property being applied

void RunFixups(std::vector<Fixup>& fixups) {
    for (auto& f : fixups) {
        try {
            f.resolve();
        } catch (const BadValue&) {
            throw rtl::EReadError(rtl::W("Error reading " + f.where + ": Invalid property value"));
        } catch (const rtl::EReadError& e) {
            throw rtl::EReadError(rtl::W("Error reading " + f.where + ": ") + e.Message());
        }
    }
}

void RegisterBuiltInClasses() {
    ComponentClassInfo control;
    control.ClassName = "TControl";
    control.Properties = {
        {"Left", Bounds(&TControl::SetLeft)},
        {"Top", Bounds(&TControl::SetTop)},
        {"Width", Bounds(&TControl::SetWidth)},
        {"Height", Bounds(&TControl::SetHeight)},
        {"Anchors", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetAnchors(Anchors(v)); }},
        {"Visible", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetVisible(Bool(v)); }},
        {"Enabled", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetEnabled(Bool(v)); }},
        {"Caption", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetText(Text(v)); }},
        {"Text", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetText(Text(v)); }},
        {"Hint", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).Hint = Text(v); }},
        {"ShowHint", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetShowHint(Bool(v)); }},
        {"ParentShowHint", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).ParentShowHint = Bool(v); }},
        {"Color", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetColor(Color(v)); }},
        {"ParentColor", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetParentColor(Bool(v)); }},
        {"ParentFont", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).SetParentFont(Bool(v)); }},
        {"Font.Charset", FontField([](TFont& f, const rtl::FormValue& v) { f.Charset = Charset(v); })},
        {"Font.Color", FontField([](TFont& f, const rtl::FormValue& v) { f.Color = Color(v); })},
        {"Font.Height", FontField([](TFont& f, const rtl::FormValue& v) { f.Height = Int32(v); })},
        {"Font.Name", FontField([](TFont& f, const rtl::FormValue& v) { f.Name = Text(v); })},
        {"Font.Style", FontField([](TFont& f, const rtl::FormValue& v) { f.Style = FontStyle(v); })},
        {"Constraints.MinHeight", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).Constraints.MinHeight = Int32(v); }},
        {"Constraints.MaxHeight", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).Constraints.MaxHeight = Int32(v); }},
        {"Constraints.MinWidth", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).Constraints.MinWidth = Int32(v); }},
        {"Constraints.MaxWidth", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TControl>(c).Constraints.MaxWidth = Int32(v); }},
        {"OnClick", NotifyEvent(&TControl::OnClick)},
        {"OnDblClick", NotifyEvent(&TControl::OnDblClick)},
    };
    Registry()[control.ClassName] = std::move(control);

    ComponentClassInfo winControl;
    winControl.ClassName = "TWinControl";
    winControl.Parent = "TControl";
    winControl.Properties = {
        {"TabOrder", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TWinControl>(c).SetTabOrder(Int32(v)); }},
        {"TabStop", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TWinControl>(c).TabStop = Bool(v); }},
        {"OnKeyDown", [](TComponent& c, const rtl::FormValue& v, TForm& root) {
             const TKeyEvent* m = root.FindKeyMethod(Ident(v));
             if (!m) throw BadValue{};
             As<TWinControl>(c).OnKeyDown = *m;
         }},
        {"OnResize", NotifyEvent(&TWinControl::OnResize)},
    };
    Registry()[winControl.ClassName] = std::move(winControl);

    ComponentClassInfo form;
    form.ClassName = "TForm";
    form.Parent = "TWinControl";
    form.Properties = {
        {"ClientWidth", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).SetClientWidth(Int32(v)); }},
        {"ClientHeight", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).SetClientHeight(Int32(v)); }},
        {"BorderIcons", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).BorderIcons = BorderIcons(v); }},
        {"BorderStyle", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using B = TFormBorderStyle;
             As<TForm>(c).BorderStyle = Enum<B>(v, {{"bsNone", B::bsNone}, {"bsSingle", B::bsSingle}, {"bsSizeable", B::bsSizeable},
                                                    {"bsDialog", B::bsDialog}, {"bsToolWindow", B::bsToolWindow}, {"bsSizeToolWin", B::bsSizeToolWin}});
         }},
        {"Position", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using P = TPosition;
             As<TForm>(c).Position = Enum<P>(v, {{"poDesigned", P::poDesigned}, {"poDefault", P::poDefault},
                                                 {"poDefaultPosOnly", P::poDefaultPosOnly}, {"poDefaultSizeOnly", P::poDefaultSizeOnly},
                                                 {"poScreenCenter", P::poScreenCenter}, {"poDesktopCenter", P::poDesktopCenter},
                                                 {"poMainFormCenter", P::poMainFormCenter}, {"poOwnerFormCenter", P::poOwnerFormCenter}});
         }},
        {"TaskBarButton", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).TaskBarButton = Bool(v); }},
        {"KeyPreview", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).KeyPreview = Bool(v); }},
        {"PixelsPerInch", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).PixelsPerInch = Int32(v); }},
        {"TextHeight", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TForm>(c).TextHeight = Int32(v); }},
        {"ActiveControl", [](TComponent& c, const rtl::FormValue& v, TForm& root) {
             WideString name = rtl::W(Ident(v));
             TForm* form = &As<TForm>(c);
             DeferReference([form, name, &root] {
                 auto* target = dynamic_cast<TWinControl*>(root.FindComponent(name));
                 if (!target) throw BadValue{};
                 form->ActiveControl = target;
             });
         }},
        {"OnCreate", NotifyEvent(&TForm::OnCreate)},
        {"OnDestroy", NotifyEvent(&TForm::OnDestroy)},
        {"OnShow", NotifyEvent(&TForm::OnShow)},
        {"OnHide", NotifyEvent(&TForm::OnHide)},
        {"OnPaint", NotifyEvent(&TForm::OnPaint)},
        {"OldCreateOrder", Ignore},
        {"Scaled", Ignore},
        {"AutoScroll", Ignore},
    };
    Registry()[form.ClassName] = std::move(form);

    ComponentClassInfo button;
    button.ClassName = "TButton";
    button.Parent = "TWinControl";
    button.Create = [](TComponent* owner) -> TComponent* { return new TButton(owner); };
    button.Properties = {
        {"Default", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TButton>(c).Default = Bool(v); }},
        {"Cancel", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TButton>(c).Cancel = Bool(v); }},
        {"ModalResult", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             int64_t r = Int(v);
             if (r < 0 || r > 0xFFFF) throw BadValue{};
             As<TButton>(c).ModalResult = static_cast<TModalResult>(r);
         }},
    };
    Registry()[button.ClassName] = std::move(button);

    ComponentClassInfo qorButton;
    qorButton.ClassName = "TQorButton";
    qorButton.Parent = "TButton";
    qorButton.Create = [](TComponent* owner) -> TComponent* { return new TQorButton(owner); };
    Registry()[qorButton.ClassName] = std::move(qorButton);

    ComponentClassInfo memo;
    memo.ClassName = "TMemo";
    memo.Parent = "TWinControl";
    memo.Create = [](TComponent* owner) -> TComponent* { return new TMemo(owner); };
    memo.Properties = {
        {"ReadOnly", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TMemo>(c).SetReadOnly(Bool(v)); }},
        {"WordWrap", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TMemo>(c).SetWordWrap(Bool(v)); }},
        {"WantReturns", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TMemo>(c).WantReturns = Bool(v); }},
        {"ScrollBars", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using S = TScrollStyle;
             As<TMemo>(c).SetScrollBars(Enum<S>(v, {{"ssNone", S::ssNone}, {"ssHorizontal", S::ssHorizontal},
                                                    {"ssVertical", S::ssVertical}, {"ssBoth", S::ssBoth}}));
         }},
        {"BorderStyle", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using B = TBorderStyle;
             As<TMemo>(c).BorderStyle = Enum<B>(v, {{"bsNone", B::bsNone}, {"bsSingle", B::bsSingle}});
         }},
        {"Lines.Strings", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             if (v.Kind != rtl::FormValueKind::List) throw BadValue{};
             rtl::TQorStringList lines;
             for (const auto& item : v.List) lines.Add(Text(item));
             As<TMemo>(c).Lines().Assign(lines);
         }},
    };
    Registry()[memo.ClassName] = std::move(memo);

    ComponentClassInfo bevel;
    bevel.ClassName = "TBevel";
    bevel.Parent = "TControl";
    bevel.Create = [](TComponent* owner) -> TComponent* { return new TBevel(owner); };
    bevel.Properties = {
        {"Shape", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using S = TBevelShape;
             As<TBevel>(c).Shape = Enum<S>(v, {{"bsBox", S::bsBox}, {"bsFrame", S::bsFrame}, {"bsTopLine", S::bsTopLine},
                                               {"bsBottomLine", S::bsBottomLine}, {"bsLeftLine", S::bsLeftLine},
                                               {"bsRightLine", S::bsRightLine}, {"bsSpacer", S::bsSpacer}});
         }},
        {"Style", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             using S = TBevelStyle;
             As<TBevel>(c).Style = Enum<S>(v, {{"bsLowered", S::bsLowered}, {"bsRaised", S::bsRaised}});
         }},
    };
    Registry()[bevel.ClassName] = std::move(bevel);

    ComponentClassInfo timer;
    timer.ClassName = "TTimer";
    timer.Create = [](TComponent* owner) -> TComponent* { return new TTimer(owner); };
    timer.Properties = {
        {"Interval", [](TComponent& c, const rtl::FormValue& v, TForm&) {
             int64_t ms = Int(v);
             if (ms < 0 || ms > UINT32_MAX) throw BadValue{};
             As<TTimer>(c).SetInterval(static_cast<unsigned>(ms));
         }},
        {"Enabled", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TTimer>(c).SetEnabled(Bool(v)); }},
        {"OnTimer", [](TComponent& c, const rtl::FormValue& v, TForm& root) {
             const TForm::Method* m = root.FindMethod(Ident(v));
             if (!m) throw BadValue{};
             As<TTimer>(c).OnTimer = *m;
         }},
        {"Left", Ignore},
        {"Top", Ignore},
    };
    Registry()[timer.ClassName] = std::move(timer);

    // The menu bar and the bars of an MDI form.
    ComponentClassInfo mainMenu;
    mainMenu.ClassName = "TMainMenu";
    mainMenu.Create = [](TComponent* owner) -> TComponent* { return new TMainMenu(owner); };
    mainMenu.Properties = {
        {"OwnerDraw", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TMainMenu>(c).OwnerDraw = Bool(v); }},
        {"Left", Ignore},
        {"Top", Ignore},
    };
    mainMenu.Stored = {
        {"OwnerDraw", [](TComponent& c) -> std::optional<rtl::FormValue> {
             if (!As<TMainMenu>(c).OwnerDraw) return std::nullopt;
             return rtl::FormValue::Boolean(true);
         }},
    };
    Registry()[mainMenu.ClassName] = std::move(mainMenu);

    ComponentClassInfo menuItem;
    menuItem.ClassName = "TMenuItem";
    menuItem.Create = [](TComponent* owner) -> TComponent* { return new TMenuItem(owner); };
    menuItem.Properties = {
        {"Caption", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TMenuItem>(c).Caption = Text(v); }},
        {"OnClick", NotifyEvent(&TMenuItem::OnClick)},
    };
    menuItem.Stored = {
        {"Caption", [](TComponent& c) -> std::optional<rtl::FormValue> {
             if (As<TMenuItem>(c).Caption.empty()) return std::nullopt;
             return rtl::FormValue::String(As<TMenuItem>(c).Caption);
         }},
    };
    Registry()[menuItem.ClassName] = std::move(menuItem);

    ComponentClassInfo statusBar;
    statusBar.ClassName = "TQorStatusBar";
    statusBar.Parent = "TWinControl";
    statusBar.Create = [](TComponent* owner) -> TComponent* { return new TQorStatusBar(owner); };
    statusBar.Properties = {
        {"SimplePanel", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TQorStatusBar>(c).SetSimplePanel(Bool(v)); }},
        {"SimpleText", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TQorStatusBar>(c).SetSimpleText(Text(v)); }},
        {"SizeGrip", [](TComponent& c, const rtl::FormValue& v, TForm&) { As<TQorStatusBar>(c).SetSizeGrip(Bool(v)); }},
    };
    statusBar.Stored = {
        {"SimplePanel", [](TComponent& c) -> std::optional<rtl::FormValue> {
             if (!As<TQorStatusBar>(c).SimplePanel()) return std::nullopt;
             return rtl::FormValue::Boolean(true);
         }},
        {"SizeGrip", [](TComponent& c) -> std::optional<rtl::FormValue> {
             if (As<TQorStatusBar>(c).SizeGrip()) return std::nullopt;
             return rtl::FormValue::Boolean(false);
         }},
    };
    Registry()[statusBar.ClassName] = std::move(statusBar);

    ComponentClassInfo toolBar;
    toolBar.ClassName = "TToolBar";
    toolBar.Parent = "TWinControl";
    toolBar.Create = [](TComponent* owner) -> TComponent* { return new TToolBar(owner); };
    Registry()[toolBar.ClassName] = std::move(toolBar);

    ComponentClassInfo controlBar;
    controlBar.ClassName = "TQorControlBar";
    controlBar.Parent = "TWinControl";
    controlBar.Create = [](TComponent* owner) -> TComponent* { return new TQorControlBar(owner); };
    Registry()[controlBar.ClassName] = std::move(controlBar);
}

std::map<std::string, ComponentClassInfo, NoCase>& Registry() {
    static std::map<std::string, ComponentClassInfo, NoCase> registry;
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        RegisterBuiltInClasses();
    }
    return registry;
}

template <class Entry>
const typename Entry::second_type* FindInClasses(const std::string& className, const std::string& property,
                                                 std::vector<Entry> ComponentClassInfo::*table) {
    auto& reg = Registry();
    std::string cls = className;
    for (int depth = 0; depth < 16 && !cls.empty(); ++depth) {
        auto it = reg.find(cls);
        if (it == reg.end()) return nullptr;
        for (const auto& [name, entry] : it->second.*table)
            if (rtl::SameTextAscii(name, property)) return &entry;
        cls = it->second.Parent;
    }
    return nullptr;
}

// The classes of a component from the oldest registered one down to its own.
std::vector<const ComponentClassInfo*> ClassChain(const std::string& className) {
    std::vector<const ComponentClassInfo*> chain;
    auto& reg = Registry();
    std::string cls = className;
    for (int depth = 0; depth < 16 && !cls.empty(); ++depth) {
        auto it = reg.find(cls);
        if (it == reg.end()) break;
        chain.insert(chain.begin(), &it->second);
        cls = it->second.Parent;
    }
    return chain;
}

// "Object.Defined": a defined property of an object property. False when the
// class has no such object property or the object defines no such name.
bool ApplyDefinedProperty(TComponent& component, const std::string& className, const rtl::FormProperty& p, const std::string& where) {
    size_t dot = p.Name.find('.');
    if (dot == std::string::npos) return false;
    const ObjectGetter* getter = FindInClasses(className, p.Name.substr(0, dot), &ComponentClassInfo::Objects);
    if (!getter) return false;
    rtl::TPersistent* object = (*getter)(component);
    if (!object) return false;
    try {
        return rtl::ReadDefinedProperty(*object, std::string_view(p.Name).substr(dot + 1), p.Value);
    } catch (const rtl::EReadError& e) {
        throw rtl::EReadError(rtl::W("Error reading " + where + ": ") + e.Message());
    }
}

void ApplyProperties(TComponent& component, const std::string& className, const rtl::FormComponent& d, TForm& root) {
    for (const auto& p : d.Properties) {
        std::string where = (d.Name.empty() ? className : d.Name) + "." + p.Name;
        const PropertySetter* setter = FindInClasses(className, p.Name, &ComponentClassInfo::Properties);
        if (!setter) {
            if (ApplyDefinedProperty(component, className, p, where)) continue;
            throw rtl::EReadError(rtl::W("Error reading " + where + ": Property " + p.Name + " does not exist"));
        }
        try {
            const std::string* saved = g_reading;
            g_reading = &where;
            struct Restore {
                const std::string* saved;
                ~Restore() { g_reading = saved; }
            } restore{saved};
            (*setter)(component, p.Value, root);
        } catch (const BadValue&) {
            throw rtl::EReadError(rtl::W("Error reading " + where + ": Invalid property value"));
        } catch (const rtl::EReadError& e) {
            // A setter of another unit refusing the value's kind.
            throw rtl::EReadError(rtl::W("Error reading " + where + ": ") + e.Message());
        }
    }
}

void LoadChildren(TComponent& parent, const rtl::FormComponent& d, TForm& root, std::vector<TComponent*>& created) {
    for (const auto& child : d.Children) {
        TComponent* c;
        if (child.Inherited) {
            // Made by an ancestor's description; this one only changes it.
            c = root.FindComponent(rtl::W(child.Name));
            if (!c) throw rtl::EReadError(rtl::W("Ancestor for '" + child.Name + "' not found"));
        } else {
            auto& reg = Registry();
            auto it = reg.find(child.ClassName);
            if (it == reg.end() || !it->second.Create) throw rtl::EClassNotFound(rtl::W("Class " + child.ClassName + " not found"));
            c = it->second.Create(&root);
            c->Name = rtl::W(child.Name);
            created.push_back(c);
            c->SetLoading(true);
            // A control sits on the window control whose description holds
            // it; a menu item in its menu or item.
            c->SetParentComponent(&parent);
        }
        ApplyProperties(*c, child.ClassName, child, root);
        LoadChildren(*c, child, root, created);
    }
}

// The class whose property tables apply to the form itself.
std::string FormClassFor(const TForm& form) {
    std::string own = form.ClassName();
    return Registry().count(own) ? own : std::string("TForm");
}

// One description read onto the form; the form and what it made stay in the
// loading state until FinishLoading.
void ApplyDescriptionOnly(TForm& form, const rtl::FormComponent& d, std::vector<TComponent*>& created) {
    std::vector<Fixup> fixups;
    auto* saved = g_fixups;
    g_fixups = &fixups;
    struct Restore {
        std::vector<Fixup>** slot;
        std::vector<Fixup>* saved;
        ~Restore() { *slot = saved; }
    } restore{&g_fixups, saved};
    form.SetLoading(true);
    form.Name = rtl::W(d.Name);
    ApplyProperties(form, FormClassFor(form), d, form);
    LoadChildren(form, d, form, created);
    RunFixups(fixups);
}

void FinishLoading(TForm& form, const std::vector<TComponent*>& created) {
    for (TComponent* c : created) {
        c->SetLoading(false);
        c->Loaded();
    }
    form.SetLoading(false);
    form.Loaded();
}

rtl::FormComponent ReadDescriptionResource(HINSTANCE instance, const char* className) {
    TQorResourceStream resource(instance, rtl::UpperCaseAscii(rtl::W(className)), reinterpret_cast<const wchar_t*>(RT_RCDATA));
    return rtl::ReadFormBinary(std::span<const uint8_t>(resource.Memory(), static_cast<size_t>(resource.Size())));
}

bool HasDescriptionResource(HINSTANCE instance, const std::string& className) {
    rtl::WideString name = rtl::UpperCaseAscii(rtl::W(className));
    return FindResourceW(instance, WStr(name), reinterpret_cast<LPCWSTR>(RT_RCDATA)) != nullptr;
}

std::string Narrow(const rtl::WideString& name) { return rtl::ToUtf8(name); }

} // namespace

void DeferReference(std::function<void()> resolve) {
    if (!g_fixups) {
        resolve();
        return;
    }
    g_fixups->push_back({g_reading ? *g_reading : std::string(), std::move(resolve)});
}

void RegisterComponentClass(ComponentClassInfo info) {
    std::string name = info.ClassName;
    Registry()[name] = std::move(info);
}

bool IdentToColor(const std::string& ident, int32_t& color) {
    static const std::pair<const char*, int32_t> names[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
        {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
        {"clScrollBar", COLOR_SCROLLBAR}, {"clBackground", COLOR_BACKGROUND}, {"clActiveCaption", COLOR_ACTIVECAPTION},
        {"clInactiveCaption", COLOR_INACTIVECAPTION}, {"clMenu", COLOR_MENU}, {"clWindow", COLOR_WINDOW},
        {"clWindowFrame", COLOR_WINDOWFRAME}, {"clMenuText", COLOR_MENUTEXT}, {"clWindowText", COLOR_WINDOWTEXT},
        {"clCaptionText", COLOR_CAPTIONTEXT}, {"clActiveBorder", COLOR_ACTIVEBORDER}, {"clInactiveBorder", COLOR_INACTIVEBORDER},
        {"clAppWorkSpace", COLOR_APPWORKSPACE}, {"clHighlight", COLOR_HIGHLIGHT}, {"clHighlightText", COLOR_HIGHLIGHTTEXT},
        {"clBtnFace", COLOR_BTNFACE}, {"clBtnShadow", COLOR_BTNSHADOW}, {"clGrayText", COLOR_GRAYTEXT},
        {"clBtnText", COLOR_BTNTEXT}, {"clInactiveCaptionText", COLOR_INACTIVECAPTIONTEXT}, {"clBtnHighlight", COLOR_BTNHIGHLIGHT},
        {"cl3DDkShadow", COLOR_3DDKSHADOW}, {"cl3DLight", COLOR_3DLIGHT}, {"clInfoText", COLOR_INFOTEXT}, {"clInfoBk", COLOR_INFOBK},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (ident != names[i].first) continue;
        // System colours are 0xFF000000 | index; the first sixteen are plain RGB.
        color = i < 18 ? names[i].second : static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(names[i].second));
        return true;
    }
    return false;
}

bool IdentToCharset(const std::string& ident, int& charset) {
    static const std::pair<const char*, int> names[] = {
        {"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"SYMBOL_CHARSET", SYMBOL_CHARSET},
        {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}, {"HANGEUL_CHARSET", HANGEUL_CHARSET}, {"GB2312_CHARSET", GB2312_CHARSET},
        {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET}, {"OEM_CHARSET", OEM_CHARSET}, {"JOHAB_CHARSET", JOHAB_CHARSET},
        {"HEBREW_CHARSET", HEBREW_CHARSET}, {"ARABIC_CHARSET", ARABIC_CHARSET}, {"GREEK_CHARSET", GREEK_CHARSET},
        {"TURKISH_CHARSET", TURKISH_CHARSET}, {"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET}, {"THAI_CHARSET", THAI_CHARSET},
        {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET}, {"RUSSIAN_CHARSET", RUSSIAN_CHARSET}, {"MAC_CHARSET", MAC_CHARSET},
        {"BALTIC_CHARSET", BALTIC_CHARSET},
    };
    for (const auto& [name, value] : names)
        if (ident == name) {
            charset = value;
            return true;
        }
    return false;
}

bool IsComponentClassRegistered(const std::string& className) { return Registry().count(className) != 0; }

void ApplyFormDescription(TForm& form, const rtl::FormComponent& d) {
    std::vector<TComponent*> created;
    ApplyDescriptionOnly(form, d, created);
    FinishLoading(form, created);
}

void ReadFormResource(TForm& form, const char* className) {
    ApplyFormDescription(form, ReadDescriptionResource(CurrentResourceInstance(), className));
}


void InitInheritedComponent(TForm& form, const char* rootAncestor) {
    std::vector<std::string> classes;   // own class first
    std::string cls = form.ClassName();
    for (int depth = 0; depth < 16 && !cls.empty() && !rtl::SameTextAscii(cls, rootAncestor); ++depth) {
        classes.push_back(cls);
        auto it = Registry().find(cls);
        if (it == Registry().end()) break;
        cls = it->second.Parent;
    }
    HINSTANCE instance = CurrentResourceInstance();
    std::vector<TComponent*> created;
    bool any = false;
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        if (!HasDescriptionResource(instance, *it)) continue;
        any = true;
        ApplyDescriptionOnly(form, ReadDescriptionResource(instance, it->c_str()), created);
    }
    if (!any) throw rtl::EResNotFound(u"Resource %s not found", {rtl::W(form.ClassName())});
    FinishLoading(form, created);    if (form.OnCreate) form.OnCreate(&form);
}

namespace {

// The components a description of Root holds: what Root owns, and what those
// own in turn (a menu's items), in the order of ownership.
void CollectFamily(const TComponent& owner, std::vector<TComponent*>& family) {
    for (int i = 0; i < owner.ComponentCount(); ++i) {
        family.push_back(owner.Components(i));
        CollectFamily(*owner.Components(i), family);
    }
}

TComponent* FindInFamily(const TComponent& root, const WideString& name) {
    std::vector<TComponent*> family;
    CollectFamily(root, family);
    for (TComponent* c : family)
        if (!name.empty() && rtl::CompareOrdinalIgnoreCase(c->Name, name) == 0) return c;
    return nullptr;
}

// Beneath a component stand the members of the family whose parent
// component it is; beneath the root also what it owns that has no parent
// (or one outside the description). Parts that another member owns, such as
// a menu's root item, appear only beneath their parent.
std::vector<TComponent*> DescribedChildren(TComponent& component, TComponent& root, const std::vector<TComponent*>& family) {
    auto inDescription = [&](const TComponent* c) { return c == &root || std::find(family.begin(), family.end(), c) != family.end(); };
    std::vector<TComponent*> children;
    for (TComponent* c : family) {
        TComponent* parent = c->GetParentComponent();
        if (parent == &component || (&component == &root && c->Owner() == &root && (!parent || !inDescription(parent))))
            children.push_back(c);
    }
    return children;
}

rtl::FormComponent Write(TComponent& component, TComponent* ancestor, TComponent& root, TComponent* ancestorRoot,
                         const std::vector<TComponent*>& family) {
    rtl::FormComponent d;
    d.ClassName = component.ClassName();
    d.Name = Narrow(component.Name);
    d.Inherited = ancestor != nullptr;
    std::vector<const ComponentClassInfo*> ancestorChain;
    if (ancestor) ancestorChain = ClassChain(ancestor->ClassName());
    auto ancestorHas = [&](const ComponentClassInfo* info) {
        return std::find(ancestorChain.begin(), ancestorChain.end(), info) != ancestorChain.end();
    };
    for (const ComponentClassInfo* info : ClassChain(component.ClassName())) {
        bool inherited = ancestor && ancestorHas(info);
        for (const auto& [name, get] : info->Stored) {
            std::optional<rtl::FormValue> value = get(component);
            if (!value) continue;
            if (inherited && get(*ancestor) == value) continue;
            d.Properties.push_back({name, std::move(*value)});
        }
        for (const auto& [name, get] : info->Objects) {
            rtl::TPersistent* object = get(component);
            if (!object) continue;
            const rtl::TPersistent* ancestorObject = inherited ? get(*ancestor) : nullptr;
            for (auto& p : rtl::WriteDefinedProperties(*object, name + ".", ancestorObject)) d.Properties.push_back(std::move(p));
        }
    }
    for (TComponent* child : DescribedChildren(component, root, family)) {
        TComponent* childAncestor = ancestorRoot ? FindInFamily(*ancestorRoot, child->Name) : nullptr;
        d.Children.push_back(Write(*child, childAncestor, root, ancestorRoot, family));
    }
    return d;
}

} // namespace

rtl::FormComponent WriteComponent(TComponent& component, TComponent* ancestor) {
    std::vector<TComponent*> family;
    CollectFamily(component, family);
    return Write(component, ancestor, component, ancestor, family);
}

} // namespace win
