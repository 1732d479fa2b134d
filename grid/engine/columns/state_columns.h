#pragma once
// The kinds whose value the user changes without an editor: the check box column.
#include "grid/engine/columns/column.h"

namespace grid {

class TVlCheckBoxColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlCheckBoxColumn(classlib::TComponent* owner = nullptr);

    // Raised with the column as sender once the grid has stored a toggle.
    classlib::TNotifyEvent OnChange;

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    virtual void DoChange();
};

} // namespace grid
