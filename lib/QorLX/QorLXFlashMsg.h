// Unit QorLXFlashMsg: the flash message — a caption-only tool window in the
// middle of the screen saying what a long operation is busy with, with the
// hourglass shown for as long as it exists. The caller frees it (normally in
// a finally block, here: its owner's scope).
#pragma once
#include <functional>
#include <vector>

#include "win/Forms.h"

namespace QorLXFlashMsg {

using rtl::WideString;
using rtl::WideStringView;

class TQorFlashForm : public win::TForm {
public:
    // Pushes the screen cursor and shows the hourglass.
    explicit TQorFlashForm(win::TComponent* owner);
    // Pops the cursor and reports the newest remaining flash caption.
    ~TQorFlashForm() override;
    const char* ClassName() const override { return "TQorFlashForm"; }

    // The message is the caption; the form widens to the text's width
    // (measured in its window's device context) and never shrinks.
    void SetFlashMessage(WideStringView text);
};

// A new flash form owned by the application, shown and painted at once
// unless HideFlashForms is set. The caller frees it.
TQorFlashForm* ShowFlashMessage(WideStringView text);

// The living flash forms, oldest first.
const std::vector<TQorFlashForm*>& FlashForms();
// When set, flash forms are made but never shown (the hourglass still is).
extern bool HideFlashForms;
// Called with the newest living flash form's caption (empty when none is
// left) whenever it changes.
extern std::function<void(const WideString& caption)> OnFlashCaptionChange;

void Initialize();
void Finalize();

} // namespace QorLXFlashMsg
