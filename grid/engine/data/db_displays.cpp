/*
 * Paints three data-aware cell kinds by casting the display's column to its data-aware class and
 * passing what it finds to an inherited drawing routine; a column of another class gives an
 * unchecked box and no bar or picture.
 */
#include "grid/engine/data/db_displays.h"

#include "classlib/data/field.h"
#include "grid/engine/data/db_columns.h"

#include <QString>

namespace grid {

void TVlDBCheckBoxColumnDisplay::Paint() {
    const auto* column = dynamic_cast<TVlDBCheckBoxColumn*>(Column);
    const bool checked =
        column && QString::fromStdU16String(AsString).compare(
                      QString::fromStdU16String(column->ValueChecked()), Qt::CaseInsensitive) == 0;
    DrawCheckBoxState(ClientRect, checked, false, false);
}

void TVlDBProgressColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlDBProgressColumn*>(Column);
    if (!column)
        return;
    double value = 0;
    if (const classlib::TField* field = column->Field(); field && !field->IsNull()) {
        try {
            value = field->AsFloat();
        } catch (const std::exception&) {
            value = 0;
        }
    }
    // A null field, a failed conversion and a stored 0 all arrive here as 0, so HideWhenEmpty
    // hides each of them.
    if (value == 0 && column->HideWhenEmpty())
        return;
    DrawProgressBar(value);
}

void TVlDBGraphicColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlDBGraphicColumn*>(Column);
    if (!column || !ObjectReference)
        return;
    DrawPicture(ObjectReference, column->Margin(), column->BorderWidth(), column->Stretch());
}

} // namespace grid
