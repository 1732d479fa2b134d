#pragma once
// Helpers of the grid engine tests: a small grid that hosts a column collection (settable
// geometry, the mouse and selection state, a log of everything the collection and its columns
// tell it), a text column kind with a text painter, and readable names of the enumerations.
#include "classlib/component/class_registry.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/display/column_display.h"

#include <QMetaEnum>
#include <string>
#include <vector>

namespace engine_testing {

template <class E> std::string nameOf(E value) {
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

// Paints the column's draw text of AsString.
class TTestDisplay : public grid::TColumnDisplay {
    Q_OBJECT
public:
    using grid::TColumnDisplay::TColumnDisplay;
    int painted = 0;
    void Paint() override {
        ++painted;
        grid::TCellInfo info;
        info.AsString = AsString;
        DrawTextRect(Column->GetDrawText(info), GetTextRect());
    }
};

class TTestPlay : public grid::TColumnPlay {
    Q_OBJECT
public:
    using grid::TColumnPlay::TColumnPlay;
    // A click flips the value and reports it.
    void MouseDown(grid::TMouseButton, grid::TShiftState, int, int) override {
        AsBoolean = !AsBoolean;
        DoChange();
    }
};

// A plain text kind; the style and display options can be set per test.
class TTestColumn : public grid::TVlCustomColumn {
    Q_OBJECT
public:
    explicit TTestColumn(classlib::TComponent* owner = nullptr) : TVlCustomColumn(owner) {}
    grid::TColumnStyle style;
    grid::TDisplayOptions displayOptions;
    grid::TColumnDisplayClass GetColumnDisplayClass() const override {
        return grid::DisplayClassOf<TTestDisplay>();
    }
    grid::TColumnPlayClass GetColumnPlayClass() const override {
        return grid::PlayClassOf<TTestPlay>();
    }
    grid::TColumnStyle GetColumnStyle() const override { return style; }
    grid::TDisplayOptions GetDisplayOptions() const override { return displayOptions; }
};

// A kind that names no painter: it cannot be used.
class TNoPainterColumn : public grid::TVlCustomColumn {
    Q_OBJECT
public:
    explicit TNoPainterColumn(classlib::TComponent* owner = nullptr) : TVlCustomColumn(owner) {}
};

// The grid as its columns see it. Report-style rectangles from the settable measures; every
// event of the collection is logged as text ("change opAdd -1 -1", "column B ccWidth 20",
// "repaint opDelete 1 -1"), every repaint request as (column, area).
class TTestGrid : public classlib::ComponentObject, public grid::TVlColumnHost {
    Q_OBJECT
public:
    explicit TTestGrid(classlib::TComponent* owner = nullptr) : ComponentObject(owner) {
        gridFont.SetNameW(u"Arial");
        gridFont.SetSize(9);
        columns = new grid::TVlColumns(this);
        columns->OnChange = [this](QObject*, grid::TColumnsOperation op, int v1, int v2) {
            log.push_back("change " + nameOf(op) + " " + std::to_string(v1) + " " +
                          std::to_string(v2));
        };
        columns->OnRepaint = [this](QObject*, grid::TColumnsOperation op, int v1, int v2) {
            log.push_back("repaint " + nameOf(op) + " " + std::to_string(v1) + " " +
                          std::to_string(v2));
        };
        columns->OnColumnChange = [this](QObject*, grid::TVlCustomColumn* c,
                                         grid::TColumnChangeKind kind, int param) {
            log.push_back("column " + c->Name() + " " + nameOf(kind) + " " + std::to_string(param));
        };
    }
    ~TTestGrid() override {
        Destroying();
        delete columns;
    }

    grid::TVlColumns* columns;
    std::vector<std::string> log;
    std::vector<std::pair<grid::TVlCustomColumn*, grid::TGridArea>> refreshed;
    std::function<void()> updateColumns;

    bool indicator = false;
    int innerWidth = 500;
    int clientHeight = 150;
    int headerSize = 18;
    int inputSize = 16;
    int footerSize = 18;
    int fixedCols = 0;
    int horzPosition = 0;
    int selectedColumn = 0;
    grid::TVlCustomColumn* pressed = nullptr;
    grid::TVlCustomColumn* hover = nullptr;
    classlib::TFont gridFont;
    classlib::TColor color = classlib::clWindow;
    classlib::TCursor cursor = classlib::crDefault;

    // Only the log entries that start with the prefix.
    std::vector<std::string> logOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    grid::TVlColumns* Columns() override { return columns; }
    classlib::TRect GetBodyRect() const override {
        const int i = indicator ? 12 : 0;
        return classlib::TRect(i, headerSize + inputSize + 6, i + columns->GetClientWidth(),
                               clientHeight - footerSize - 4);
    }
    classlib::TRect GetHeaderRect() const override {
        const int i = indicator ? 12 : 0;
        return classlib::TRect(i, 0, i + columns->GetClientWidth() - horzPosition, headerSize);
    }
    classlib::TRect GetInputRect() const override {
        const int i = indicator ? 12 : 0;
        return classlib::TRect(i, headerSize, i + columns->GetClientWidth() - horzPosition,
                               headerSize + inputSize + 6);
    }
    classlib::TRect GetFooterRect() const override {
        const int i = indicator ? 12 : 0;
        return classlib::TRect(i, clientHeight - footerSize - 4,
                               i + columns->GetClientWidth() - horzPosition, clientHeight);
    }
    int GetInnerWidth() const override { return innerWidth; }
    int GridClientHeight() const override { return clientHeight; }
    int HeaderSize() const override { return headerSize; }
    int FixedCols() const override { return fixedCols; }
    bool IndicatorShown() const override { return indicator; }
    int HorzScrollPosition() const override { return horzPosition; }
    const classlib::TFont& GridFont() const override { return gridFont; }
    classlib::TColor GridColor() const override { return color; }
    classlib::TCursor GridCursor() const override { return cursor; }
    int SelectedColumn() const override { return selectedColumn; }
    grid::TVlCustomColumn* PressedHeaderColumn() const override { return pressed; }
    grid::TVlCustomColumn* HoverColumn() const override { return hover; }
    void RefreshColumn(grid::TVlCustomColumn* column, grid::TGridArea area) override {
        refreshed.emplace_back(column, area);
    }
    void SetUpdateColumnsHandler(std::function<void()> handler) override {
        updateColumns = std::move(handler);
    }

    // A named text column.
    TTestColumn* add(const std::string& name, int width = 80) {
        auto* c = columns->Add<TTestColumn>(std::u16string(name.begin(), name.end()));
        c->SetName(name);
        c->SetWidth(width);
        return c;
    }
};

// The classes streams name, registered once.
inline void registerEngineClasses() {
    classlib::RegisterClass<TTestGrid>();
    classlib::RegisterClass<TTestColumn>();
}

} // namespace engine_testing
