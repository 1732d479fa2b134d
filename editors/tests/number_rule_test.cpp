// Every number a user types is read by one rule, wherever it is typed: the number, calculator
// and whole-number text columns of the grid library's in-memory and data-aware grids and its
// number edit alone; the class library's data-aware grid and edit over a decimal field and over a
// whole one with a range; and Kanterix's HX2 and HX3 editors (the Inputs grid's Speed, a page's
// port, HX3's zone dialog's Zone Speed). On the C desktop and every desktop the tests know
// (decimal commas and points, groups of three, of two above the thousands, of a no-break space or
// an apostrophe; single- and double-byte code pages), each text typed key by key, typed ahead
// (every key queued before the first is handled), pasted and dropped: the value stored is what
// the user typed, or nothing changed, the editor keeps the text for the user to mend, and the
// user is told why, naming the text (no other) and the place. A value taken is shown again in
// a text the rule reads: opened and left once more, it stays as it is, without a word.
#include "classlib/controls/popup.h"
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/format/format_settings.h"
#include "editors/common/form_parts.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_zones.h"
#include "editors/tests/fake_host.h"
#include "editors/tests/grid_probe.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/data/db_columns.h"
#include "grid/engine/data/db_grid.h"
#include "grid/engine/memory/vela_grid.h"
#include "platform/app_exception.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace number_rule_test {

using classlib::TDataSetState;
using classlib::TFieldType;

constexpr double kOld = 7;

void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

struct ScopedCodePage {
    int saved = platform::activeCodePage();
    explicit ScopedCodePage(int codePage) { platform::setActiveCodePage(codePage); }
    ~ScopedCodePage() { platform::setActiveCodePage(saved); }
};

// The code page, the format settings and the C library's locale of a desktop in that language,
// as the programs take them at their start.
struct Desktop {
    testing_support::ScopedCLocale c;
    ScopedCodePage codePage;
    classlib::ScopedFormatSettings settings;
    explicit Desktop(const char* name)
        : c(name), codePage(platform::codePageOfLocale(name)),
          settings(classlib::FormatSettingsFromLocale(
              std::strcmp(name, "C") == 0 ? QLocale::c()
                                          : QLocale(QString(name).section('.', 0, 0)))) {}
};

// ---- the user's hands ---------------------------------------------------------------------------

QKeyEvent* keyOf(QEvent::Type type, QChar c) {
    const char16_t u = c.unicode();
    int key = Qt::Key_unknown;
    if ((u >= u'0' && u <= u'9') || u == u' ' || u == u'.' || u == u',' || u == u'-' ||
        u == u'+')
        key = u;
    else if (u >= u'a' && u <= u'z')
        key = Qt::Key_A + (u - u'a');
    return new QKeyEvent(type, key, Qt::NoModifier, QString(c));
}

// Each key to whatever has the focus when the key is handled.
void typeKeys(const QString& text) {
    for (const QChar c : text) {
        std::unique_ptr<QKeyEvent> press(keyOf(QEvent::KeyPress, c));
        QApplication::sendEvent(QApplication::focusWidget(), press.get());
        std::unique_ptr<QKeyEvent> release(keyOf(QEvent::KeyRelease, c));
        QApplication::sendEvent(QApplication::focusWidget(), release.get());
        settle();
    }
}

// Keys queued before any is handled, each going to what has the focus when it is: as a user types
// faster than the program takes the keys.
class Keyboard : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::event(e);
        auto* k = static_cast<QKeyEvent*>(e);
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text());
        if (QWidget* to = QApplication::focusWidget())
            QApplication::sendEvent(to, &copy);
        return true;
    }
};

void typeAhead(const QString& text) {
    static Keyboard keyboard;
    for (const QChar c : text) {
        QCoreApplication::postEvent(&keyboard, keyOf(QEvent::KeyPress, c));
        QCoreApplication::postEvent(&keyboard, keyOf(QEvent::KeyRelease, c));
    }
    settle();
}

void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
    settle();
}

// The editor with the focus emptied, then the text dropped on it as from another program.
void dropOnFocus(const QString& text) {
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    QWidget* on = QApplication::focusWidget();
    QMimeData data;
    data.setText(text);
    const QPoint at = on->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &drop);
    settle();
}

void pasteOverFocus(const QString& text) {
    grid::SetClipboardText(text.toStdU16String());
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
}

enum class Way { Typed, TypedAhead, Pasted, Dropped };
const char* nameOf(Way way) {
    switch (way) {
    case Way::Typed:
        return "typed";
    case Way::TypedAhead:
        return "typed ahead";
    case Way::Pasted:
        return "pasted";
    case Way::Dropped:
        return "dropped";
    }
    return "";
}

QString shownHints() {
    QString out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<classlib::THintWindow*>(w); hint && hint->isVisible())
            out += QString::fromStdU16String(hint->Caption()) + "\n";
    return out;
}

void hideHints() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<classlib::THintWindow*>(w))
            w->hide();
}

// ---- the places a number is typed into ----------------------------------------------------------

// One place holding the old value: opened for the user's keys (typed: the keys open the editor,
// as on a cell; pasted or dropped: the editor is open with the focus), the text given, then the
// user's way out (Return, or leaving the edit).
struct Place {
    const char* name;
    // What the place is named by in what it says; empty where it names nothing.
    QString shownAs;
    bool whole = false, unsignedOnly = false;
    // The range the place takes.
    double low = -HUGE_VAL, high = HUGE_VAL;
    int limit = 0; // the most digits the edit takes; 0: no limit
    virtual ~Place() = default;
    virtual void reset() = 0;          // the old value stored, no editor open
    virtual void open(Way way) = 0;    // ready for the text
    virtual void leave() = 0;          // the user's way out
    virtual double stored() = 0;       // the value stored now
    virtual QString holds() = 0;       // what the editor shows, if it is still open
    // What the edit shows now, open or not.
    virtual QString shows() { return holds(); }
    virtual void close() = 0;          // the user gives up: Escape
    virtual void again() {}            // back to the place, its value as it stands
    virtual QString saidAtLeaving() { return {}; }
};

struct GridLibraryGrid : Place {
    grid::TVlCustomGrid* g = nullptr;
    int col = 0, row = 0;
    void open(Way way) override {
        g->SelectCell(col, row, {}, true);
        g->SetFocus();
        settle();
        if (way == Way::Pasted || way == Way::Dropped) {
            g->EditCell(col, row, {});
            settle();
        }
    }
    void leave() override { key(Qt::Key_Return); }
    QString holds() override {
        if (!g->GridState().testFlag(grid::TGridStateFlag::gtEdit) || !g->InplaceEdit() ||
            !g->InplaceEdit()->isVisible())
            return {};
        return QString::fromStdU16String(g->InplaceEdit()->TextW());
    }
    void close() override {
        if (g->GridState().testFlag(grid::TGridStateFlag::gtEdit))
            key(Qt::Key_Escape);
    }
};

// The in-memory grid: a number column, a calculator column and a text column of whole numbers.
struct MemoryGrids {
    QWidget window;
    grid::TVelaGrid* g = new grid::TVelaGrid(nullptr, &window);
    MemoryGrids() {
        grid::InitializeControlUnits();
        g->Font().SetNameW(u"Arial");
        g->Font().SetSize(9);
        window.resize(580, 220);
        g->SetBounds(0, 0, 570, 210);
        auto* number = g->Columns()->Add<grid::TVlNumberColumn>(u"Amount");
        auto* calc = g->Columns()->Add<grid::TVlCalcColumn>(u"Sum");
        calc->SetMin(-1e9);
        for (grid::TVlCustomNumberColumn* c :
             {static_cast<grid::TVlCustomNumberColumn*>(number),
              static_cast<grid::TVlCustomNumberColumn*>(calc)}) {
            c->SetEditOptions(grid::eoAllowFloat | grid::eoAllowSigns);
            c->SetOptions(c->Options() | grid::TColumnOption::coEditing);
            c->SetWidth(110);
        }
        auto* count = g->Columns()->Add<grid::TVlTextColumn>(u"Count");
        count->SetColumnType(grid::TColumnType::ctInteger);
        count->SetOptions(count->Options() | grid::TColumnOption::coEditing);
        count->SetWidth(110);
        auto* whole = g->Columns()->Add<grid::TVlNumberColumn>(u"Pieces");
        whole->SetEditOptions(grid::eoAllowSigns);
        whole->SetOptions(whole->Options() | grid::TColumnOption::coEditing);
        whole->SetWidth(110);
        g->AddCells({u"7", u"7", u"7", u"7"});
        g->AddCells({u"7", u"7", u"7", u"7"});
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        settle();
    }
};

struct MemoryColumn : GridLibraryGrid {
    MemoryGrids& grids;
    MemoryColumn(MemoryGrids& grids, const char* name, int col) : grids(grids) {
        this->name = name;
        g = grids.g;
        this->col = col;
        row = 1;
        shownAs = QString::fromStdU16String((*g->Columns())[col]->Header().Caption());
        whole = col == 2;
        if (whole) {
            low = -2147483648.0;
            high = 2147483647.0;
        }
    }
    void reset() override {
        QApplication::setActiveWindow(&grids.window);
        close();
        grids.g->Cell(col, row)->SetAsFloat(kOld);
    }
    double stored() override { return grids.g->Cell(col, row)->AsFloat(); }
};

// A data set of records with a decimal and a whole number, and its source.
struct Records {
    classlib::TClientDataSet ds;
    classlib::TDataSource source;
    explicit Records(int64_t max) {
        ds.CreateField("ID", TFieldType::ftInteger);
        ds.CreateField("Price", TFieldType::ftFloat);
        auto* speed = static_cast<classlib::TIntegerField*>(
            ds.CreateField("Speed", TFieldType::ftInteger));
        speed->MaxValue = max;
        ds.Open();
        for (int i = 0; i < 3; ++i)
            ds.AppendRecord({i, i * 1.5, i});
        ds.First();
        source.SetDataSet(&ds);
    }
    void set(int recNo, const char* field, double v) {
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Cancel();
        ds.SetRecNo(recNo);
        ds.Edit();
        ds.FieldByName(field)->SetAsFloat(v);
        ds.Post();
    }
    // The value the record holds now, in the edit under way too (a move would post it).
    double get(int recNo, const char* field) {
        if (ds.RecNo() == recNo)
            return ds.FieldByName(field)->AsFloat();
        const int at = ds.RecNo();
        ds.SetRecNo(recNo);
        const double v = ds.FieldByName(field)->AsFloat();
        ds.SetRecNo(at);
        return v;
    }
};

// The grid library's data-aware grid: number and calculator columns over the decimal field, a
// text column over the whole one.
struct DataGrids {
    Records records{0};
    QWidget window;
    grid::TVelaDBGrid* g = new grid::TVelaDBGrid(nullptr, &window);
    template <class C> C* add(const char* field) {
        auto* c = static_cast<C*>(g->DBColumns().Add(grid::ColumnClassOf<C>(), false)->Column());
        c->SetFieldName(field);
        c->SetOptions(c->Options() | grid::TColumnOption::coEditing);
        c->SetWidth(110);
        return c;
    }
    DataGrids() {
        grid::InitializeControlUnits();
        g->Font().SetNameW(u"Arial");
        g->Font().SetSize(9);
        window.resize(580, 220);
        g->SetBounds(0, 0, 570, 210);
        auto* number = add<grid::TVlDBNumberColumn>("Price");
        number->SetEditOptions(grid::eoAllowFloat | grid::eoAllowSigns);
        auto* calc = add<grid::TVlDBCalcColumn>("Price");
        calc->SetEditOptions(grid::eoAllowFloat | grid::eoAllowSigns);
        calc->SetMin(-1e9);
        add<grid::TVlDBTextColumn>("ID");
        add<grid::TVlDBNumberColumn>("ID")->SetEditOptions(grid::eoAllowSigns);
        g->SetDataSource(&records.source);
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        settle();
    }
};

struct DataColumn : GridLibraryGrid {
    DataGrids& grids;
    const char* field;
    DataColumn(DataGrids& grids, const char* name, int col, const char* field)
        : grids(grids), field(field) {
        this->name = name;
        g = grids.g;
        this->col = col;
        row = 1;
        shownAs = QString::fromStdU16String((*g->Columns())[col]->Header().Caption());
        whole = std::strcmp(field, "ID") == 0;
        if (whole) {
            low = -2147483648.0;
            high = 2147483647.0;
        }
    }
    void reset() override {
        QApplication::setActiveWindow(&grids.window);
        close();
        grids.g->EndEditing();
        grids.records.set(2, field, kOld);
    }
    double stored() override { return grids.records.get(2, field); }
};

// The grid library's number edit alone; the focus leaves it for the field beside it.
struct NumberEditAlone : Place {
    QWidget window;
    grid::TVlNumberEdit* edit = new grid::TVlNumberEdit(nullptr, &window);
    QLineEdit* other = new QLineEdit(&window);
    NumberEditAlone() {
        name = "number edit";
        edit->SetPrecision(0);
        edit->SetBounds(0, 0, 150, 24);
        other->move(0, 60);
        window.resize(200, 100);
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        settle();
    }
    void reset() override {
        QApplication::setActiveWindow(&window);
        edit->SetValue(kOld);
    }
    void open(Way) override {
        edit->SetFocus();
        settle();
        key(Qt::Key_A, Qt::ControlModifier);
    }
    void leave() override {
        other->setFocus();
        settle();
    }
    double stored() override { return edit->Value(); }
    QString holds() override { return QString::fromStdU16String(edit->TextW()); }
    void close() override {}
};

// The class library's data-aware grid and edit over the decimal field and the whole one (at most
// 65535, no sign); the edit is named by its label.
struct ClassLibrary {
    Records records{65535};
    QWidget window;
    classlib::TDBGrid* g = new classlib::TDBGrid(&window);
    QLabel* label = new QLabel("Fan speed", &window);
    classlib::TDBEdit* edit = new classlib::TDBEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    ClassLibrary() {
        g->SetDataSource(&records.source);
        g->AddColumn("Price", "Unit price");
        g->AddColumn("Speed", "Fan speed");
        g->ColumnsChanged();
        edit->SetDataSource(&records.source);
        edit->SetDataField("Speed");
        label->setBuddy(edit);
        auto* l = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(g), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(other)})
            l->addWidget(w);
        window.resize(420, 360);
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        settle();
    }
};

QLineEdit* openEditorOf(classlib::TDBGrid* g) {
    for (auto* e : g->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

struct ClassLibraryCell : Place {
    classlib::TDBGrid* g;
    std::function<void()> setOld;
    std::function<double()> value;
    int col;
    int row;
    QWidget* window;
    ClassLibraryCell(const char* name, classlib::TDBGrid* g, int col, int row, QString title,
                     std::function<void()> setOld, std::function<double()> value)
        : g(g), setOld(std::move(setOld)), value(std::move(value)), col(col), row(row),
          window(g->window()) {
        this->name = name;
        shownAs = title;
    }
    void reset() override {
        QApplication::setActiveWindow(window);
        close();
        setOld();
        settle();
    }
    void open(Way way) override {
        g->setFocus();
        g->setCurrentIndex(g->Model()->index(row, col));
        settle();
        if (way == Way::Pasted || way == Way::Dropped) {
            g->edit(g->Model()->index(row, col));
            settle();
        }
    }
    void leave() override { key(Qt::Key_Return); }
    double stored() override { return value(); }
    QString holds() override {
        QLineEdit* e = openEditorOf(g);
        return e ? e->text() : QString();
    }
    void close() override {
        if (openEditorOf(g))
            key(Qt::Key_Escape);
    }
};

struct ClassLibraryEdit : Place {
    ClassLibrary& lib;
    explicit ClassLibraryEdit(ClassLibrary& lib) : lib(lib) {
        name = "class library's data-aware edit";
        shownAs = "Fan speed";
        whole = unsignedOnly = true;
        high = 65535;
    }
    void reset() override {
        QApplication::setActiveWindow(&lib.window);
        if (lib.edit->DataLink().IsModified()) {
            lib.edit->setFocus();
            key(Qt::Key_Escape);
        }
        lib.other->setFocus();
        settle();
        lib.records.set(2, "Speed", kOld);
        lib.records.ds.SetRecNo(2);
        settle();
    }
    void open(Way) override {
        lib.edit->setFocus();
        settle();
        key(Qt::Key_A, Qt::ControlModifier);
    }
    void leave() override {
        lib.other->setFocus();
        settle();
    }
    double stored() override { return lib.records.get(2, "Speed"); }
    QString holds() override { return lib.edit->text(); }
    void close() override {}
};

// Kanterix's HX2 and HX3 editors: the Inputs page's grid, the port on its page and HX3's zone
// dialog.
template <class Editor> struct Kanterix {
    testing_editors::FakeHost host;
    std::unique_ptr<Editor> editor;
    const char* model;
    explicit Kanterix(const char* model) : model(model) {
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        editor = std::make_unique<Editor>(host);
        editor->resize(1000, 700);
        editor->InitEditor();
        editor->show();
        if (QTest::qWaitForWindowExposed(editor.get()))
            QApplication::setActiveWindow(editor.get());
        settle();
    }
    ~Kanterix() {
        hideZoneDialog();
        editor.reset();
        platform::setProgramFolder("");
    }
    void hideZoneDialog() {
        if constexpr (requires { editor->ZoneDialog(); }) {
            if (editor->ZoneDialog())
                editor->ZoneDialog()->hide();
        }
    }
    // Shows the page that holds `w`.
    void showPageOf(QWidget* w) {
        for (int page = 0; page < 32; ++page) {
            editor->ShowPage(page);
            if (w->isVisibleTo(editor.get()))
                return;
        }
    }
    void setSpeed(int zone, double v) {
        auto* ds = editor->ClientDataSet1;
        if (ds->State() != TDataSetState::dsBrowse)
            ds->Cancel();
        ds->SetRecNo(zone);
        ds->Edit();
        ds->FieldByName("Zn_Speed")->SetAsFloat(v);
        ds->Post();
    }
    double speed(int zone) {
        auto* ds = editor->ClientDataSet1;
        if (ds->RecNo() == zone)
            return ds->FieldByName("Zn_Speed")->AsFloat();
        const int at = ds->RecNo();
        ds->SetRecNo(zone);
        const double v = ds->FieldByName("Zn_Speed")->AsFloat();
        ds->SetRecNo(at);
        return v;
    }
    std::string named(const char* what) const { return std::string(model) + " " + what; }
};
using HX2 = Kanterix<editors::hx2::THX13_cfg>;
using HX3 = Kanterix<editors::hx3::THX3_cfg>;

struct ZoneDialogSpeed : Place {
    HX3& k;
    explicit ZoneDialogSpeed(HX3& k) : k(k) {
        name = "HX3 zone dialog";
        shownAs = "Zone Speed";
        whole = unsignedOnly = true;
        high = 65535;
    }
    classlib::TDBEdit* edit() { return k.editor->ZoneDialog()->DBEdit1; }
    void reset() override {
        if (k.editor->ZoneDialog() && edit()->DataLink().IsModified()) {
            edit()->setFocus();
            key(Qt::Key_Escape);
        }
        k.hideZoneDialog();
        QApplication::setActiveWindow(k.editor.get());
        k.setSpeed(3, kOld);
        k.editor->ClientDataSet1->SetRecNo(3);
        k.editor->OpenZoneDialog();
        QApplication::setActiveWindow(k.editor->ZoneDialog());
        settle();
    }
    void open(Way) override {
        edit()->setFocus();
        settle();
        key(Qt::Key_A, Qt::ControlModifier);
    }
    // Return closes the dialog, once the zone took what was typed.
    void leave() override { key(Qt::Key_Return); }
    void again() override {
        k.editor->ClientDataSet1->SetRecNo(3);
        k.editor->OpenZoneDialog();
        QApplication::setActiveWindow(k.editor->ZoneDialog());
        settle();
    }
    double stored() override { return k.speed(3); }
    QString holds() override {
        return k.editor->ZoneDialog()->isVisible() ? edit()->text() : QString();
    }
    void close() override {}
};

template <class Editor> struct InputsGridSpeed : ClassLibraryCell {
    Kanterix<Editor>& k;
    std::string label;
    explicit InputsGridSpeed(Kanterix<Editor>& k)
        : ClassLibraryCell("", k.editor->DBGrid1,
                           testing_editors::columnOf(k.editor->DBGrid1, "Zn_Speed"), 2, "Speed",
                           [&k] { k.setSpeed(3, kOld); }, [&k] { return k.speed(3); }),
          k(k), label(k.named("Inputs grid")) {
        name = label.c_str();
        whole = unsignedOnly = true;
        high = 65535;
    }
    void reset() override {
        k.hideZoneDialog();
        k.showPageOf(k.editor->DBGrid1);
        ClassLibraryCell::reset();
    }
};

// A page's number edit (the port): what it holds as the user leaves it goes into the panel's
// image at the next write, which stops at a text that is no number.
template <class Editor> struct PagePort : Place {
    Kanterix<Editor>& k;
    std::string label;
    QString refusedAtWrite;
    explicit PagePort(Kanterix<Editor>& k) : k(k), label(k.named("page's port")) {
        name = label.c_str();
        whole = unsignedOnly = true;
        high = 65535;
        limit = 5;
    }
    QLineEdit* edit() { return k.editor->Edit13; }
    void reset() override {
        k.hideZoneDialog();
        QApplication::setActiveWindow(k.editor.get());
        k.showPageOf(edit());
        editors::common::showValue(edit(), "7");
        refusedAtWrite.clear();
    }
    void open(Way) override {
        edit()->setFocus();
        settle();
        key(Qt::Key_A, Qt::ControlModifier);
    }
    void leave() override {
        key(Qt::Key_Return);
        try {
            k.editor->BuildImage();
        } catch (const std::exception& e) {
            refusedAtWrite = QString::fromStdString(e.what());
        }
    }
    double stored() override {
        bool ok = false;
        const int v = edit()->text().toInt(&ok);
        return ok && refusedAtWrite.isEmpty() ? v : kOld;
    }
    QString holds() override { return refusedAtWrite.isEmpty() ? QString() : edit()->text(); }
    QString shows() override { return edit()->text(); }
    void close() override {}
    QString saidAtLeaving() override { return refusedAtWrite; }
};

// ---- the texts -----------------------------------------------------------------------------------

// A text and the number it means on the desktop ("*": on every desktop), or none: no number
// there.
struct Case {
    const char* desktop;
    const char16_t* text;
    std::optional<double> means;
};

const Case kCases[] = {
    // The most digits a number holds, and past them: from 10^15 up, 16 to 20 digits.
    {"*", u"999999999999999", 999999999999999},
    {"*", u"1000000000000000", {}},
    {"*", u"-1000000000000000", {}},
    {"*", u"1234567890123456", {}},
    {"*", u"12345678901234567", {}},
    {"*", u"123456789012345678", {}},
    {"*", u"1234567890123456789", {}},
    {"*", u"12345678901234567890", {}},
    {"*", u"abc", {}},
    {"de_DE.UTF-8", u"1.500", 1500},
    {"de_DE.UTF-8", u"1 500", 1500},
    {"de_DE.UTF-8", u"1,5", 1.5},
    {"de_DE.UTF-8", u"-1.000", -1000},
    {"de_DE.UTF-8", u"1,234,567", {}},
    {"de_DE.UTF-8", u"2.5", {}},
    {"de_DE.UTF-8", u"1e3", {}},
    {"de_DE.UTF-8", u"\u0663", 3},
    {"de_DE.UTF-8", u"0,00001", 0.00001},
    {"de_DE.UTF-8", u"999.999.999.999.999", 999999999999999},
    {"de_DE.UTF-8", u"1.000.000.000.000.000", {}},
    {"en_US.UTF-8", u"1,500", 1500},
    {"en_US.UTF-8", u"1.5", 1.5},
    {"en_US.UTF-8", u"-1,000", -1000},
    {"en_US.UTF-8", u"12.345.678", {}},
    {"en_US.UTF-8", u"2,5", {}},
    {"en_US.UTF-8", u"\uFF11\uFF12", 12},
    {"en_US.UTF-8", u"1,000,000,000,000,000", {}},
    {"fr_FR.UTF-8", u"1 500", 1500},
    {"fr_FR.UTF-8", u"1,5", 1.5},
    {"fr_FR.UTF-8", u"2.5", 2.5},
    {"fr_FR.UTF-8", u"1.000", {}},
    {"fr_FR.UTF-8", u"1e3", {}},
    {"hi_IN.UTF-8", u"1,00,000", 100000},
    {"hi_IN.UTF-8", u"12,34,567.5", 1234567.5},
    {"hi_IN.UTF-8", u"12,345", 12345},
    {"hi_IN.UTF-8", u"100,000", {}},
    {"hi_IN.UTF-8", u"\u0967,\u0966\u0966\u0966", 1000},
    {"hi_IN.UTF-8", u"1,00,00,00,00,00,00,000", {}},
    {"hi_IN.UTF-8", u"99,99,99,99,99,99,999", 999999999999999},
    {"zh_CN.UTF-8", u"1,500", 1500},
    {"zh_CN.UTF-8", u"\uFF11\uFF0C\uFF15\uFF10\uFF10", 1500},
    {"zh_CN.UTF-8", u"12.345.678", {}},
    {"zh_CN.UTF-8", u"1.5", 1.5},
    {"zh_TW.UTF-8", u"1,500", 1500},
    {"zh_TW.UTF-8", u"2.5", 2.5},
    {"ja_JP.UTF-8", u"1,500", 1500},
    {"ja_JP.UTF-8", u"\uFF12\uFF0E\uFF15", 2.5},
    {"ko_KR.UTF-8", u"1,500", 1500},
    {"ko_KR.UTF-8", u"2.5", 2.5},
    {"ru_RU.UTF-8", u"1 500", 1500},
    {"ru_RU.UTF-8", u"2,5", 2.5},
    {"he_IL.UTF-8", u"1,500", 1500},
    {"he_IL.UTF-8", u"2.5", 2.5},
    // The Swiss keyboard's apostrophe groups as the locale's right single quote does.
    {"de_CH.UTF-8", u"1'000", 1000},
    {"de_CH.UTF-8", u"1\u2019000", 1000},
    {"de_CH.UTF-8", u"-12'345.5", -12345.5},
    {"de_CH.UTF-8", u"1'00", {}},
    {"de_CH.UTF-8", u"2,5", 2.5},
    {"de_CH.UTF-8", u"1,000", {}},
    {"C", u"1,500", 1500},
    {"C", u"1.5", 1.5},
    {"C", u"2,5", {}},
    {"C", u"-1e3", {}},
    {"C", u"0.00001", 0.00001},
    {"C", u"-0.000000000000000001", -0.000000000000000001},
};

const char* const kDesktops[] = {"C",           "de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8",
                                 "hi_IN.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ja_JP.UTF-8",
                                 "ko_KR.UTF-8", "ru_RU.UTF-8", "he_IL.UTF-8", "de_CH.UTF-8"};

// What the place stores of what the text means: none where it takes no such number.
std::optional<double> storedBy(const Place& p, const Case& c) {
    if (!c.means)
        return std::nullopt;
    const double v = *c.means;
    if ((p.whole && v != std::trunc(v)) || (p.unsignedOnly && v < 0) || v < p.low || v > p.high)
        return std::nullopt;
    return v;
}

// The texts a refusal quotes besides the one typed: a mark, or the sample of the locale's
// grouping. Any other quoted text is one the user never typed.
QStringList quotedOtherThan(const QString& said, const QString& typed) {
    QStringList out;
    qsizetype at = 0;
    while ((at = said.indexOf(QChar(0x201C), at)) >= 0) {
        const qsizetype end = said.indexOf(QChar(0x201D), at + 1);
        if (end < 0)
            break;
        const QString quoted = said.mid(at + 1, end - at - 1);
        QString digits = quoted;
        digits.remove(QRegularExpression("[^0-9]"));
        if (quoted != typed && quoted.size() > 1 && digits != "1234567")
            out << quoted;
        at = end + 1;
    }
    return out;
}

class NumberRule : public ::testing::TestWithParam<const char*> {};

TEST_P(NumberRule, EveryNumberEditorStoresWhatWasTypedOrKeepsItAndSaysWhy) {
    const Way ways[] = {Way::Typed, Way::TypedAhead, Way::Pasted, Way::Dropped};
    testing_support::DialogRecorder dialogs;
    std::vector<std::string> errors;
    const platform::ApplicationExceptionHandler previous = platform::setApplicationExceptionHandler(
        [&errors](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
    {
        const char* desktop = GetParam();
        Desktop on(desktop);
        MemoryGrids memory;
        DataGrids data;
        NumberEditAlone alone;
        ClassLibrary lib;
        HX2 hx2("HX2");
        HX3 hx3("HX3");
        MemoryColumn memoryNumber(memory, "in-memory number column", 0);
        MemoryColumn memoryCalc(memory, "in-memory calculator column", 1);
        memoryCalc.low = -1e9;
        MemoryColumn memoryWhole(memory, "in-memory text column of whole numbers", 2);
        MemoryColumn memoryPieces(memory, "in-memory number column of whole numbers", 3);
        memoryPieces.whole = true;
        DataColumn dataNumber(data, "data-aware number column", 0, "Price");
        DataColumn dataCalc(data, "data-aware calculator column", 1, "Price");
        dataCalc.low = -1e9;
        DataColumn dataWhole(data, "data-aware text column over a whole field", 2, "ID");
        DataColumn dataPieces(data, "data-aware number column over a whole field", 3, "ID");
        ClassLibraryCell libDecimal(
            "class library's grid, decimal field", lib.g, 0, 1, "Unit price",
            [&lib] { lib.records.set(2, "Price", kOld); },
            [&lib] { return lib.records.get(2, "Price"); });
        ClassLibraryCell libWhole(
            "class library's grid, ranged whole field", lib.g, 1, 1, "Fan speed",
            [&lib] { lib.records.set(2, "Speed", kOld); },
            [&lib] { return lib.records.get(2, "Speed"); });
        libWhole.whole = libWhole.unsignedOnly = true;
        libWhole.high = 65535;
        ClassLibraryEdit libEdit(lib);
        InputsGridSpeed<editors::hx2::THX13_cfg> hx2Inputs(hx2);
        PagePort<editors::hx2::THX13_cfg> hx2Port(hx2);
        InputsGridSpeed<editors::hx3::THX3_cfg> inputs(hx3);
        ZoneDialogSpeed zone(hx3);
        PagePort<editors::hx3::THX3_cfg> port(hx3);
        Place* places[] = {&memoryNumber, &memoryCalc, &memoryWhole, &memoryPieces, &dataNumber,
                           &dataCalc,     &dataWhole,  &dataPieces,  &alone,        &libDecimal,
                           &libWhole,     &libEdit,    &hx2Inputs,   &hx2Port,      &inputs,
                           &zone,         &port};
        for (const Case& c : kCases) {
            if (std::strcmp(c.desktop, desktop) != 0 && std::strcmp(c.desktop, "*") != 0)
                continue;
            const QString text = QString::fromUtf16(c.text);
            // A paste or a drop of a text without a digit holds no number: it changes nothing.
            const bool noNumber = !classlib::HoldsDigit(c.text);
            for (Place* p : places) {
                if (p->limit > 0 && std::count_if(text.begin(), text.end(), [](QChar ch) {
                                        return ch.category() == QChar::Number_DecimalDigit;
                                    }) > p->limit)
                    continue;
                for (const Way way : ways) {
                    SCOPED_TRACE(std::string(desktop) + ", " + p->name + ", " + nameOf(way) +
                                 " \"" + text.toStdString() + "\"");
                    p->reset();
                    hideHints();
                    dialogs.clear();
                    errors.clear();
                    p->open(way);
                    const QString before = p->shows();
                    switch (way) {
                    case Way::Typed:
                        typeKeys(text);
                        break;
                    case Way::TypedAhead:
                        typeAhead(text);
                        break;
                    case Way::Pasted:
                        pasteOverFocus(text);
                        break;
                    case Way::Dropped:
                        dropOnFocus(text);
                        break;
                    }
                    auto saidNow = [&] {
                        QString said = shownHints() + p->saidAtLeaving() + "\n";
                        for (const QString& t : dialogs.texts())
                            said += t + "\n";
                        for (const std::string& e : errors)
                            said += QString::fromStdString(e) + "\n";
                        return said;
                    };
                    if (noNumber && (way == Way::Pasted || way == Way::Dropped)) {
                        const QString said = saidNow();
                        EXPECT_EQ(p->shows(), way == Way::Dropped ? QString() : before)
                            << "nothing " << nameOf(way);
                        EXPECT_TRUE(said.contains(text)) << said.toStdString();
                        p->close();
                        continue;
                    }
                    p->leave();
                    const double stored = p->stored();
                    const QString said = saidNow();
                    const QString kept = p->holds();
                    p->close();
                    if (const std::optional<double> want = storedBy(*p, c)) {
                        EXPECT_DOUBLE_EQ(stored, *want) << said.toStdString();
                        if (way != Way::Typed)
                            continue;
                        // Shown again as a text the rule reads: taken again as it stands.
                        hideHints();
                        dialogs.clear();
                        errors.clear();
                        p->again();
                        p->open(Way::Pasted);
                        const QString shown = p->shows();
                        p->leave();
                        EXPECT_DOUBLE_EQ(p->stored(), *want)
                            << "\"" << shown.toStdString() << "\" " << saidNow().toStdString();
                        EXPECT_EQ(saidNow().trimmed(), QString()) << "\"" << shown.toStdString();
                        p->close();
                    } else {
                        EXPECT_DOUBLE_EQ(stored, kOld) << "nothing changed";
                        EXPECT_EQ(kept, text) << "the editor keeps what was typed";
                        EXPECT_TRUE(said.contains(text)) << said.toStdString();
                        EXPECT_EQ(quotedOtherThan(said, text), QStringList()) << said.toStdString();
                        if (!p->shownAs.isEmpty() && !said.contains(p->shownAs + ": "))
                            ADD_FAILURE() << "named \"" << p->shownAs.toStdString()
                                          << "\": " << said.toStdString();
                    }
                }
            }
        }
    }
    platform::setApplicationExceptionHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(Desktops, NumberRule, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 5);
                         });

} // namespace number_rule_test
