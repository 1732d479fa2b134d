#pragma once
// The class library's colour dialog component: Execute lets the user choose a colour through the
// dialog hook, starting at Color, and leaves the choice in Color.
#include "classlib/canvas/gdi.h"
#include "classlib/component/component.h"

#include <string>

namespace classlib {

class TColorDialog : public ComponentObject {
    Q_OBJECT
public:
    explicit TColorDialog(TComponent* owner = nullptr) : ComponentObject(owner) {}

    // The chosen colour; a system colour starts the dialog at its current value.
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    // The dialog's caption; empty: the platform's.
    const std::u16string& Title() const { return title_; }
    void SetTitle(const std::u16string& value) { title_ = value; }

    // True when the user accepted a colour (then in Color); false leaves Color as it was.
    virtual bool Execute();

private:
    TColor color_ = clBlack;
    std::u16string title_;
};

} // namespace classlib
