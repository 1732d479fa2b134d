#pragma once
// The data-aware grid in tests, scenes and benchmarks: a data set with a field of the common
// types filled with numbered records, its data source, and a grid bound to it on fixed fonts in
// a window that takes the keyboard.
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/data/db_grid.h"
#include "platform/app_exception.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace db_testing {

inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Fields: ID integer, Name string(20), Price float, Done boolean, Born date-time, Note memo.
inline void defineFields(classlib::TDataSet& ds) {
    using classlib::TFieldType;
    ds.CreateField("ID", TFieldType::ftInteger);
    ds.CreateField("Name", TFieldType::ftString, 20);
    ds.CreateField("Price", TFieldType::ftFloat);
    ds.CreateField("Done", TFieldType::ftBoolean);
    ds.CreateField("Born", TFieldType::ftDateTime);
    ds.CreateField("Note", TFieldType::ftMemo);
}

// Record i: ID i, Name "name<i>", Price i * 1.5, Done for even i, Born day 40000 + i, Note.
inline void fill(classlib::TDataSet& ds, int count, int from = 0) {
    ds.DisableControls();
    for (int i = from; i < from + count; ++i) {
        ds.AppendRecord({i, QString("name%1").arg(i), i * 1.5, i % 2 == 0, 40000.0 + i,
                         QString("note %1").arg(i)});
    }
    ds.EnableControls();
}

struct DataScreen {
    QWidget window;
    classlib::TClientDataSet ds;
    classlib::TDataSource source;
    grid::TVelaDBGrid* g = new grid::TVelaDBGrid(nullptr, &window);
    std::vector<std::string> errors;
    platform::ApplicationExceptionHandler previous;

    // A grid of `height` pixels; rows of 16 pixels plus one line, header 18.
    explicit DataScreen(int records, int height = 220, bool open = true) {
        grid::InitializeControlUnits();
        g->Font().SetNameW(u"Arial");
        g->Font().SetSize(9);
        window.resize(420, height + 10);
        g->SetBounds(0, 0, 410, height);
        previous = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
        defineFields(ds);
        source.SetDataSet(&ds);
        if (open) {
            ds.Open();
            fill(ds, records);
            ds.First();
        }
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
        }
        settle();
    }
    ~DataScreen() {
        delete g;
        platform::setApplicationExceptionHandler(previous);
    }
    // A column of the kind bound by name to the field, editable on request.
    template <class C> C* add(const char* field, bool editing = false) {
        auto* c = static_cast<C*>(g->DBColumns().Add(grid::ColumnClassOf<C>(), false)->Column());
        c->SetFieldName(field);
        if (editing)
            c->SetOptions(c->Options() | grid::TColumnOption::coEditing);
        return c;
    }
    void bind() {
        g->SetDataSource(&source);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
        settle();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
            settle();
        }
    }
    void scroll(int code) {
        g->Perform(classlib::WM_VSCROLL, uintptr_t(code), 0);
        settle();
    }
    // The first record of the link's window, counted from 0.
    int windowFirst() { return ds.RecNo() - 1 - g->DataLink().ActiveRecord(); }
    std::u16string cell(int col, int row) { return g->Cells(col, row); }
};

} // namespace db_testing
