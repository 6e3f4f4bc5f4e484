// Unit QorLXForms: the family's base form. A form may have its own task bar
// button; a modal dialog that disables such a form is brought forward when
// the user clicks it.
#pragma once
#include <vector>

#include "win/Forms.h"

namespace QorLXForms {

using rtl::WideString;

class TQorFormLX : public win::TForm {
public:
    // Builds the form from the descriptions of its classes below TQorFormLX.
    explicit TQorFormLX(win::TComponent* owner);
    ~TQorFormLX() override;
    const char* ClassName() const override { return "TQorFormLX"; }

    bool TaskBarButton() const { return taskBarButton_; }
    // EQorGeneralError "A MDI child or a contained form can not have its own
    // task bar button." on an MDI child, an owned or a contained form.
    void SetTaskBarButton(bool value);

protected:
    // For derived classes that build the form themselves (from another root).
    struct NoDescription {};
    TQorFormLX(win::TComponent* owner, NoDescription);

private:
    bool taskBarButton_ = false;
    bool destroying_ = false;
};

// The forms with their own task bar button, in order of registration.
const std::vector<TQorFormLX*>& TaskBarForms();

void Initialize();
void Finalize();

} // namespace QorLXForms
