#include "grid/engine/columns/state_columns.h"

#include "grid/engine/display/state_displays.h"

namespace grid {

TVlCheckBoxColumn::TVlCheckBoxColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue({});
    SetColumnType(TColumnType::ctBoolean);
    SetSortType(TSortType::stBoolean);
}

TColumnDisplayClass TVlCheckBoxColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TCheckBoxColumnDisplay>();
}

TColumnPlayClass TVlCheckBoxColumn::GetColumnPlayClass() const {
    return PlayClassOf<TCheckBoxColumnPlay>();
}

TColumnStyle TVlCheckBoxColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest;
}

void TVlCheckBoxColumn::DoChange() {
    if (OnChange)
        OnChange(this);
}

} // namespace grid
