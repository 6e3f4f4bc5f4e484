// Building components from a form description: the property registry per
// component class, and the reader that applies a description to a form.
#pragma once
#include <functional>
#include <string>

#include "Forms.h"
#include "rtl/FormDesc.h"

namespace win {

// Applies one property value to a component; the root form resolves event
// handler names.
using PropertySetter = std::function<void(TComponent& component, const rtl::FormValue& value, TForm& root)>;

struct ComponentClassInfo {
    std::string ClassName;
    std::function<TComponent*(TComponent* owner)> Create;   // empty for form classes
    std::string Parent;                                     // properties are inherited from it
    std::vector<std::pair<std::string, PropertySetter>> Properties;
};

void RegisterComponentClass(ComponentClassInfo info);

// Reads the form description of the root form from the resource named after
// its class (upper case, RCDATA) in the current resource instance, creates
// the child components and sets every property. EResNotFound when the
// resource is missing; EReadError "Error reading <Component>.<Property>:
// <reason>" for a property the class does not have or a value it cannot take;
// EClassNotFound "Class <name> not found" for an unknown component class.
void ReadFormResource(TForm& form, const char* className);
// The same from a description already parsed (tests, other resources).
void ApplyFormDescription(TForm& form, const rtl::FormComponent& description);

// Identifier values the descriptions use for colours and character sets.
bool IdentToColor(const std::string& ident, int32_t& color);
bool IdentToCharset(const std::string& ident, int& charset);

} // namespace win
