// Building components from a form description: the property registry per
// component class, and the reader that applies a description to a form.
#pragma once
#include <functional>
#include <string>

#include "Forms.h"
#include "rtl/Filer.h"
#include "rtl/FormDesc.h"

namespace win {

// Applies one property value to a component; the root form resolves event
// handler names. A setter refuses a value of the wrong kind with EReadError
// "Invalid property value"; the reader adds the component and property.
using PropertySetter = std::function<void(TComponent& component, const rtl::FormValue& value, TForm& root)>;

// The value a component stores for a property, or nothing when it keeps its
// default (the writer then leaves the property out).
using PropertyGetter = std::function<std::optional<rtl::FormValue>(TComponent& component)>;
// A published property whose value is an object with defined properties of
// its own ("QorTranslatableProps.WideStrings").
using ObjectGetter = std::function<rtl::TPersistent*(TComponent& component)>;

struct ComponentClassInfo {
    std::string ClassName;
    std::function<TComponent*(TComponent* owner)> Create;   // empty for form classes
    std::string Parent;                                     // properties are inherited from it
    std::vector<std::pair<std::string, PropertySetter>> Properties;
    std::vector<std::pair<std::string, PropertyGetter>> Stored;    // what the writer writes, in order
    std::vector<std::pair<std::string, ObjectGetter>> Objects;
};

void RegisterComponentClass(ComponentClassInfo info);

// For a setter of a reference to another component of the description (a
// form's Menu): Resolve runs once every component of the description being
// read exists; outside a read at once. A reference it cannot resolve throws
// EReadError "Invalid property value", which the reader reports as "Error
// reading <Component>.<Property>: Invalid property value".
void DeferReference(std::function<void()> resolve);
bool IsComponentClassRegistered(const std::string& className);

// Reads the form description of the root form from the resource named after
// its class (upper case, RCDATA) in the current resource instance, creates
// the child components and sets every property. EResNotFound when the
// resource is missing; EReadError "Error reading <Component>.<Property>:
// <reason>" for a property the class does not have or a value it cannot take;
// EClassNotFound "Class <name> not found" for an unknown component class.
void ReadFormResource(TForm& form, const char* className);
// The same from a description already parsed (tests, other resources).
// Components marked inherited are the ones an ancestor's description made.
void ApplyFormDescription(TForm& form, const rtl::FormComponent& description);

// Builds a form from the descriptions of its classes, from the oldest one
// below RootAncestor down to the form's own class (each class's parent as
// registered), skipping classes without a description. When none has one,
// EResNotFound "Resource <TClass> not found" names the form's own class.
void InitInheritedComponent(TForm& form, const char* rootAncestor);

// Writes a component's description: its class and name, the properties its
// classes store and the defined properties of its object properties. With
// an ancestor (the component it inherits from) a property is written only
// where it differs, and the defined properties' stored tests see the
// ancestor's counterpart. The components it owns follow as children, each
// beneath its parent component (a control beneath the control it sits on, a
// menu item beneath its menu or item), as the reader puts them back.
rtl::FormComponent WriteComponent(TComponent& component, TComponent* ancestor = nullptr);

// Identifier values the descriptions use for colours and character sets.
bool IdentToColor(const std::string& ident, int32_t& color);
bool IdentToCharset(const std::string& ident, int& charset);

} // namespace win
