/*
 * Supplies a column that can show several cell types and the steps for driving a grid from a test.
 * prepareGrid fixes the font, and addColumn adds a TValueColumn with its type. When a cell is
 * painted, TValueDisplay packs its typed values into a TCellInfo and hands them to the column's
 * GetDrawText, which picks one by the column's type. click sends a press and a release through
 * mouse and then calls settle, so queued events have had their turn when it returns.
 */
#pragma once
// The in-memory grid in tests and scenes: a column kind that paints its cell's typed value (until
// the real kinds exist), a grid of typed columns on fixed fonts, mouse clicks in client
// coordinates and a fixture window that takes the keyboard.
#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/memory/vela_grid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QString>

namespace memory_testing {

class TValueDisplay : public grid::TColumnDisplay {
public:
    using grid::TColumnDisplay::TColumnDisplay;
    void Paint() override {
        grid::TCellInfo info;
        info.AsString = AsString;
        info.AsInteger = AsInteger;
        info.AsFloat = AsFloat;
        info.AsDateTime = AsDateTime;
        info.AsBoolean = AsBoolean;
        DrawTextRect(Column->GetDrawText(info), GetTextRect());
    }
};

// Paints the value of its column's type as text; edits with the plain edit.
class TValueColumn : public grid::TVlCustomColumn {
public:
    explicit TValueColumn(classlib::TComponent* owner = nullptr) : TVlCustomColumn(owner) {}
    grid::TColumnDisplayClass GetColumnDisplayClass() const override {
        return grid::DisplayClassOf<TValueDisplay>();
    }
    grid::TCellEditorClass GetCellEditorClass() const override {
        return grid::EditorClassOf<grid::TVlEdit>();
    }
    grid::TColumnStyle GetColumnStyle() const override { return grid::TColumnStyleFlag::csCanEdit; }
    // Characters below 32 are control characters, so Return (13), Tab (9) and Escape (27) start no
    // edit, while a space (32) does.
    bool IsKeyValid(char16_t key) override { return key >= 32; }
    std::u16string GetDrawText(grid::TCellInfo info) override {
        auto text = [](const std::string& s) { return QString::fromStdString(s).toStdU16String(); };
        switch (ColumnType()) {
        case grid::TColumnType::ctAutoInc:
        case grid::TColumnType::ctInteger:
            return text(classlib::IntToStr(info.AsInteger));
        case grid::TColumnType::ctFloat:
            return text(classlib::FloatToStr(info.AsFloat));
        case grid::TColumnType::ctDate:
            return text(classlib::DateToStr(info.AsDateTime));
        case grid::TColumnType::ctBoolean:
            return info.AsBoolean ? u"True" : u"False";
        // A type without a case above, ctString among them, shows its string unformatted.
        default:
            return info.AsString;
        }
    }
};

inline TValueColumn* addColumn(grid::TVelaGrid& g, const std::u16string& caption,
                               grid::TColumnType type, int width = 80) {
    auto* column = g.Columns()->Add<TValueColumn>(caption);
    column->SetColumnType(type);
    column->SetWidth(width);
    // The flags are added to the options the column starts with, so its defaults stay.
    column->SetOptions(column->Options() | grid::TColumnOption::coCanSort |
                       grid::TColumnOption::coCanClick | grid::TColumnOption::coEditing);
    return column;
}

inline void prepareGrid(grid::TVelaGrid& g) {
    grid::InitializeControlUnits();
    g.Font().SetNameW(u"Arial");
    g.Font().SetSize(9);
}

inline void settle() {
    // Handling one event can post others, so the queue is run three times; timers still to come
    // are not waited for.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

inline void mouse(grid::TVelaGrid& g, QEvent::Type type, classlib::TPoint p) {
    // The point counts from the corner of the client area and Qt wants widget coordinates, so the
    // client origin is added.
    const QPointF local(p.X + g.clientOrigin().x(), p.Y + g.clientOrigin().y());
    // Qt reports the buttons held after the event: none on a release, the left one on a press.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, local, g.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&g, &e);
}

inline void click(grid::TVelaGrid& g, classlib::TPoint p) {
    mouse(g, QEvent::MouseButtonPress, p);
    mouse(g, QEvent::MouseButtonRelease, p);
    settle();
}

} // namespace memory_testing
