/*
 * Shows an environment's entries in a two-column grid and writes edits back as they are made.
 * WorkEnvironment picks the local or the global environment, FillGrid copies it so that grid row n
 * is entry n, and cellChanged carries a changed cell the other way. The flag filling_ separates
 * the two directions: while it is set, cell changes come from the code and are ignored.
 * Expressions can also be edited in the expression builder, whose result goes through the grid
 * cell. Adding an entry waits in a local event loop inside AddClick.
 */
#include "report/controls/design/environment_editor.h"

#include "platform/text_codec.h"
#include "report/controls/design/design_form.h"
#include "report/controls/design/expression_builder.h"
#include "report/core/engine_texts.h"
#include "report/core/environment.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace report {

namespace {

constexpr int kNameText = 65235;       // "Name"
constexpr int kExpressionText = 65378; // "Expression"

QString envEngineText(int id) {
    return platform::fromAnsi(BkLoadStr(id));
}

} // namespace

TBkEnvironmentEditor::TBkEnvironmentEditor(QWidget* parent) : QDialog(parent) {
    BkSetUpDesignForm(this, "BkEnvironmentEditor", "TBkEnvironmentEditor",
                      QStringLiteral("User Defined Functions Edtor"), 400, 314);
    ListGroup =
        BkPlace(this, new QGroupBox(QStringLiteral("Available User Defined Functions"), this),
                "GroupBox1", "TGroupBox", 8, 8, 384, 262);
    UDFGrid = BkPlace(this, new QTableWidget(0, 2, ListGroup), "UDFGrid", "TStringGrid", 10, 20,
                      364, 204);
    UDFGrid->setHorizontalHeaderLabels({envEngineText(kNameText), envEngineText(kExpressionText)});
    UDFGrid->verticalHeader()->hide();
    UDFGrid->verticalHeader()->setDefaultSectionSize(20);
    UDFGrid->horizontalHeader()->setFixedHeight(20);
    UDFGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    UDFGrid->setColumnWidth(0, 123);
    UDFGrid->setColumnWidth(1, 165);
    UDFGrid->horizontalHeader()->setStretchLastSection(true);
    UDFGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    UDFGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click is left out of the triggers because it is connected to EditClick below and
    // opens the expression builder instead of an in-place editor.
    UDFGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                             QAbstractItemView::SelectedClicked);
    LocalDefines = BkPlace(this, new QRadioButton(QStringLiteral("&Local defines"), ListGroup),
                           "LocalDefines", "TRadioButton", 10, 232, 160, 18);
    GlobalDefines = BkPlace(this, new QRadioButton(QStringLiteral("&Global defines"), ListGroup),
                            "GlobalDefines", "TRadioButton", 180, 232, 160, 18);
    // Checked before the toggled signal is connected, so the constructor does not fill the grid;
    // EditEnvironment does that once Environment is set.
    LocalDefines->setChecked(true);
    AddBtn = BkPlace(this, new QPushButton(QStringLiteral("&Add"), this), "AddBtn", "TButton", 8,
                     280, 75, 25);
    EditBtn = BkPlace(this, new QPushButton(QStringLiteral("&Edit"), this), "EditBtn", "TButton",
                      88, 280, 75, 25);
    DeleteBtn = BkPlace(this, new QPushButton(QStringLiteral("&Delete"), this), "DeleteBtn",
                        "TButton", 168, 280, 75, 25);
    CloseBtn = BkPlace(this, new QPushButton(QStringLiteral("Close"), this), "CloseBtn", "TButton",
                       317, 280, 75, 25);
    CloseBtn->setDefault(true);

    NewEntryGroup = BkPlace(this, new QGroupBox(QStringLiteral("New entry"), this), "GroupBox2",
                            "TGroupBox", 8, 8, 384, 262);
    // This group has the same rectangle as ListGroup, so it needs a filled background to cover the
    // list while it is raised.
    NewEntryGroup->setAutoFillBackground(true);
    BkPlace(this, new QLabel(QStringLiteral("Name :"), NewEntryGroup), "Label1", "TLabel", 10, 28,
            86, 14);
    Name = BkPlace(this, new QLineEdit(NewEntryGroup), "Name", "TEdit", 100, 24, 274, 21);
    BkPlace(this, new QLabel(QStringLiteral("Expression :"), NewEntryGroup), "Label2", "TLabel", 10,
            58, 86, 14);
    Expression =
        BkPlace(this, new QLineEdit(NewEntryGroup), "Expression", "TEdit", 100, 54, 246, 21);
    ExpressionBtn = BkPlace(this, new QPushButton(QStringLiteral("..."), NewEntryGroup),
                            "ExpressionBtn", "TButton", 350, 54, 24, 21);
    NewOK = BkPlace(this, new QPushButton(QStringLiteral("&OK"), NewEntryGroup), "NewOK", "TButton",
                    218, 90, 75, 25);
    NewCancel = BkPlace(this, new QPushButton(QStringLiteral("&Cancel"), NewEntryGroup),
                        "NewCancel", "TButton", 299, 90, 75, 25);
    NewEntryGroup->hide();

    // The two radio buttons share a parent and exclude each other, so this one signal reports a
    // switch in either direction.
    connect(LocalDefines, &QRadioButton::toggled, this, [this] { FillGrid(); });
    connect(UDFGrid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { cellChanged(row, column); });
    connect(UDFGrid, &QTableWidget::cellDoubleClicked, this, [this] { EditClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        CloseFlag = true;
        accept();
    });
    // OK and Cancel only leave a number here; the loop in AddClick sees it and does the work.
    connect(NewOK, &QPushButton::clicked, this, [this] { NewEntryResult = 1; });
    connect(NewCancel, &QPushButton::clicked, this, [this] { NewEntryResult = 2; });
    connect(ExpressionBtn, &QPushButton::clicked, this, [this] {
        std::string text = BkEditText(Expression);
        // GetExpression empties `text` when it is cancelled, so the field is written only on true.
        if (GetExpression(BkEditText(Name), text, nullptr, this, WorkEnvironment()))
            BkSetEditText(Expression, text);
    });
}

// Gives null when no local environment was set, or when there is no global one of this class;
// callers have to check.
TBkEvEnvironment* TBkEnvironmentEditor::WorkEnvironment() const {
    if (LocalDefines->isChecked())
        return Environment;
    return dynamic_cast<TBkEvEnvironment*>(BkGlobalEnvironment());
}

// Rebuilds all rows from the working environment; without one the grid ends up empty. Row numbers
// must match entry indexes, because cellChanged, EditClick and DeleteClick use the row directly as
// an index.
void TBkEnvironmentEditor::FillGrid() {
    filling_ = true;
    TBkEvEnvironment* env = WorkEnvironment();
    const int count = env ? env->Count() : 0;
    UDFGrid->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        UDFGrid->setItem(i, 0, new QTableWidgetItem(platform::fromAnsi(env->Strings(i))));
        TBkEvEmbeddedFunction* entry = env->Entry(i);
        UDFGrid->setItem(
            i, 1,
            new QTableWidgetItem(entry ? platform::fromAnsi(entry->Expression()) : QString()));
    }
    filling_ = false;
}

// Stores a cell that the user or EditClick has changed. Column 0 renames the entry, in upper case;
// column 1 replaces its expression. Changes made while filling_ is set are skipped.
void TBkEnvironmentEditor::cellChanged(int row, int column) {
    TBkEvEnvironment* env = WorkEnvironment();
    if (filling_ || !env || row < 0 || row >= env->Count())
        return;
    QTableWidgetItem* item = UDFGrid->item(row, column);
    if (!item)
        return;
    if (column == 0) {
        env->Put(row, platform::toAnsi(item->text().toUpper()));
        return;
    }
    TBkEvEmbeddedFunction* entry = env->Entry(row);
    if (env->Prepared()) {
        // A prepared environment keeps its entries: the cell springs back.
        filling_ = true;
        // setText raises cellChanged again; filling_ makes that inner call return at once.
        item->setText(entry ? platform::fromAnsi(entry->Expression()) : QString());
        filling_ = false;
        return;
    }
    // The entry is replaced in place, so that the list keeps its order.
    const std::string name = env->Strings(row);
    // The name was copied first because Delete removes it from this row. Insert puts it back at
    // the same index before AddFunction is given the new expression, so grid rows and entries
    // still match.
    env->Delete(row);
    env->Insert(row, name);
    env->AddFunction(name, platform::toAnsi(item->text()));
}

// AddClick hides these buttons during its wait, so that no second add, edit or delete can start
// inside it.
void TBkEnvironmentEditor::setButtonsVisible(bool visible) {
    for (QPushButton* b : {AddBtn, EditBtn, DeleteBtn, CloseBtn})
        b->setVisible(visible);
}

void TBkEnvironmentEditor::AddClick() {
    TBkEvEnvironment* env = WorkEnvironment();
    if (!env)
        return;
    setButtonsVisible(false);
    NewEntryGroup->show();
    NewEntryGroup->raise();
    Name->clear();
    Expression->clear();
    Name->setFocus();
    // Reset before the wait, or the answer to an earlier entry would end it immediately.
    NewEntryResult = 0;
    QPointer<TBkEnvironmentEditor> self(this);
    // A close of the editor meanwhile is no answer, and ends the wait with the window.
    BkProcessUntil([&] { return !self || NewEntryResult != 0 || CloseFlag; });
    // The window was destroyed while events ran, so no member may be touched from here on.
    if (!self)
        return;
    // A blank name adds nothing, even after OK. Cancel, a close and a program quit take the same
    // way out: the group is hidden and the list comes back.
    if (NewEntryResult == 1 && !Name->text().trimmed().isEmpty()) {
        env->AddFunction(BkEditText(Name), BkEditText(Expression));
        FillGrid();
    }
    NewEntryGroup->hide();
    setButtonsVisible(true);
    ListGroup->raise();
}

void TBkEnvironmentEditor::EditClick() {
    TBkEvEnvironment* env = WorkEnvironment();
    const int row = UDFGrid->currentRow();
    if (!env || row < 0 || row >= env->Count())
        return;
    TBkEvEmbeddedFunction* entry = env->Entry(row);
    std::string text = entry ? entry->Expression() : std::string();
    // The environment is not written here. Setting the cell's text raises cellChanged, which
    // stores the expression, or restores the old one if the environment is prepared.
    if (GetExpression(env->Strings(row), text, nullptr, this, env))
        if (QTableWidgetItem* item = UDFGrid->item(row, 1))
            item->setText(platform::fromAnsi(text));
}

void TBkEnvironmentEditor::DeleteClick() {
    TBkEvEnvironment* env = WorkEnvironment();
    const int row = UDFGrid->currentRow();
    // Like expression edits, a prepared environment keeps its entries.
    if (!env || env->Prepared() || row < 0 || row >= env->Count())
        return;
    env->DeleteFunction(env->Strings(row));
    // Entries after the deleted one move up by one index, so the rows have to be rebuilt.
    FillGrid();
}

void TBkEnvironmentEditor::closeEvent(QCloseEvent* event) {
    // Ends a wait in AddClick, which would otherwise go on with its window closed.
    CloseFlag = true;
    QDialog::closeEvent(event);
}

void EditEnvironment(TBkEvEnvironment* environment, bool allowGlobal, QWidget* /*parentControl*/) {
    TBkEnvironmentEditor editor;
    editor.Environment = environment;
    if (!allowGlobal)
        editor.GlobalDefines->setEnabled(false);
    if (environment) {
        editor.LocalDefines->setChecked(true);
    } else {
        editor.LocalDefines->setEnabled(false);
        // This unchecks LocalDefines, so WorkEnvironment turns to the global environment.
        editor.GlobalDefines->setChecked(true);
    }
    // With a local environment the radio button was already checked and sent no signal, so the
    // grid has to be filled explicitly.
    editor.FillGrid();
    editor.CloseFlag = false;
    editor.exec();
}

} // namespace report
