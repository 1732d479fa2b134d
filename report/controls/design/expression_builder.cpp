/*
 * Lets the user type or assemble an expression, test it and return it as one line of text. The
 * main page holds the text; the other pages lie on the same rectangle and supply a data field, a
 * function with its arguments, or a variable. OK and Cancel buttons write a code into Result, and
 * runPage or GetExpression waits in an event loop for that code. Function arguments can be edited
 * in a further builder embedded in this one, so waits can nest. DataSetForm and LocalEnvironment
 * must be set before the lists are filled.
 */
#include "report/controls/design/expression_builder.h"

#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/controls/builders/report_files.h"
#include "report/controls/design/design_form.h"
#include "report/controls/design/environment_editor.h"
#include "report/core/engine_texts.h"
#include "report/core/environment.h"
#include "report/core/evaluator.h"
#include "report/core/function_library.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>

namespace report {

namespace {

// The title and one page make up the window: 36 + 272 = 308 pixels high. Each page starts at y =
// 36, directly below the title.
constexpr int kBuilderWidth = 381;
constexpr int kTitleHeight = 36;
constexpr int kPageHeight = 272;

// Engine texts of the builder.
constexpr int kArgumentNumeric = 65225;
constexpr int kArgumentLogical = 65226;
constexpr int kArgumentText = 65227;
constexpr int kArgumentValue = 65228;
constexpr int kEnterParameter = 65229;
constexpr int kValidateError = 65230;
constexpr int kValidateOK = 65231;

QString engineText(int id) {
    return platform::fromAnsi(BkLoadStr(id));
}

// An engine text with its "%d" (and "%s") filled in.
QString formatEngineText(int id, int number, const QString& text = {}) {
    // The number goes in before the text, so a "%d" that happens to be part of `text` is left as
    // it is. Without a text, a "%s" is simply removed.
    QString s = engineText(id);
    s.replace(QLatin1String("%d"), QString::number(number));
    s.replace(QLatin1String("%s"), text);
    return s;
}

// Null when there is no global environment or when it is of another class, so callers check the
// result.
TBkEvEnvironment* globalEnvironment() {
    return dynamic_cast<TBkEvEnvironment*>(BkGlobalEnvironment());
}

// Prepares the environments for a validation and unprepares them however it ends.
class PreparedEnvironments {
public:
    // Either environment may be missing. The global one is prepared first and the local one
    // second; the destructor goes the opposite way.
    explicit PreparedEnvironments(IBkEvEnvironment* local) : local_(local) {
        global_ = BkGlobalEnvironment();
        if (global_)
            global_->Prepare();
        if (local_)
            local_->Prepare();
    }
    ~PreparedEnvironments() {
        if (local_)
            local_->Unprepare();
        if (global_)
            global_->Unprepare();
    }
    // A copy would unprepare the same environments a second time.
    PreparedEnvironments(const PreparedEnvironments&) = delete;
    PreparedEnvironments& operator=(const PreparedEnvironments&) = delete;

private:
    // Neither environment is owned, and both must outlive this object because the destructor still
    // calls them.
    IBkEvEnvironment* local_;
    IBkEvEnvironment* global_ = nullptr;
};

// Places a button in the bottom row of a page. The group boxes above end at y = 230, which leaves
// a gap of 8 before the buttons at 238.
QPushButton* pageButton(QWidget* form, QWidget* page, const QString& caption, const char* name,
                        int left) {
    return BkPlace(form, new QPushButton(caption, page), name, "TButton", left, 238, 75, 25);
}

QLabel* listLabel(QWidget* form, QWidget* parent, const QString& caption, const char* name,
                  int left, int top, int width) {
    return BkPlace(form, new QLabel(caption, parent), name, "TLabel", left, top, width, 14);
}

} // namespace

// Builds the pages on top of each other and connects their buttons. No data sets or variables are
// listed yet, as DataSetForm and LocalEnvironment are only set afterwards; the function list does
// not depend on them and is filled at the end.
TBkExpressionBuilder::TBkExpressionBuilder(QWidget* parent) : QDialog(parent) {
    BkSetUpDesignForm(this, "BkExpressionBuilder", "TBkExpressionBuilder",
                      QStringLiteral("Expression Builder"), kBuilderWidth,
                      kTitleHeight + kPageHeight);
    auto* title = BkPlace(this, new QLabel(QStringLiteral("Expression Builder"), this), "Title",
                          "TLabel", 0, 0, kBuilderWidth, kTitleHeight);
    QFont titleFont = BkDesignFont();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setIndent(12);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background: #000080; color: white;"));

    auto makePage = [this](const char* name) {
        auto* w = BkPlace(this, new QWidget(this), name, "TPanel", 0, kTitleHeight, kBuilderWidth,
                          kPageHeight);
        // The pages overlap completely, so each needs its own background to hide those beneath it.
        w->setAutoFillBackground(true);
        return w;
    };
    // ---- main page ----
    MainPage = makePage("MainPanel");
    Heading = BkPlace(this, new QLabel(QStringLiteral("Enter expression:"), MainPage), "Heading",
                      "TLabel", 20, 16, 341, 16);
    Expr = new QPlainTextEdit(MainPage);
    // The editor is named and placed by hand instead of through BkPlace, so it is not registered
    // with the form as its neighbours are.
    Expr->setObjectName(QStringLiteral("Expr"));
    Expr->setGeometry(20, 36, 341, 91);
    Expr->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Expr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Heading->setBuddy(Expr);
    InsertGroup =
        BkPlace(this, new QGroupBox(QStringLiteral("Insert at cursor position"), MainPage),
                "GroupBox1", "TGroupBox", 20, 134, 341, 96);
    DataFieldBtn = BkPlace(this, new QPushButton(QStringLiteral("&Database field"), InsertGroup),
                           "DataFieldBtn", "TButton", 10, 18, 100, 23);
    FunctionBtn = BkPlace(this, new QPushButton(QStringLiteral("&Function"), InsertGroup),
                          "FunctionBtn", "TButton", 10, 43, 100, 23);
    VariableBtn = BkPlace(this, new QPushButton(QStringLiteral("&Variable"), InsertGroup),
                          "VariableBtn", "TButton", 10, 68, 100, 23);
    static const char* const kOperators[] = {"+",  "-",  "*",  "/",   "=",   "<", ">",
                                             "<>", "<=", ">=", "Not", "And", "Or"};
    // Seven operators go in the first row and six in the second. For i = 9 (">=") the row is 1 and
    // the column 2, which puts the button at x = 180, y = 43. The bound 13 must match the length
    // of kOperators.
    for (int i = 0; i < 13; ++i) {
        const int row = i < 7 ? 0 : 1;
        const int column = i < 7 ? i : i - 7;
        const std::string name = "OperatorBtn" + std::to_string(i + 1);
        auto* b = BkPlace(this, new QPushButton(QString::fromLatin1(kOperators[i]), InsertGroup),
                          name.c_str(), "TButton", 120 + column * 30, 18 + row * 25, 30, 23);
        OperatorBtns.push_back(b);
        // The spaces around the caption keep word operators apart from their operands: A, then
        // And, then B gives "A And B".
        connect(b, &QPushButton::clicked, this,
                [this, b] { InsertText(QLatin1Char(' ') + b->text() + QLatin1Char(' ')); });
    }
    ClearBtn = pageButton(this, MainPage, QStringLiteral("&Clear"), "ClearBtn", 20);
    ValidateBtn = pageButton(this, MainPage, QStringLiteral("Valida&te"), "ValidateBtn", 100);
    OKBtn = pageButton(this, MainPage, QStringLiteral("OK"), "OKBtn", 206);
    CancelBtn = pageButton(this, MainPage, QStringLiteral("Cancel"), "CancelBtn", 286);
    OKBtn->setDefault(true);
    connect(DataFieldBtn, &QPushButton::clicked, this, [this] { dataFieldClick(); });
    connect(FunctionBtn, &QPushButton::clicked, this, [this] { functionClick(); });
    connect(VariableBtn, &QPushButton::clicked, this, [this] { variableClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { Expr->clear(); });
    connect(ValidateBtn, &QPushButton::clicked, this, [this] { Validate(); });
    // Buttons report through setResult and do not close the window themselves, so that the same
    // page works both as a dialog and embedded in another window.
    connect(OKBtn, &QPushButton::clicked, this, [this] { setResult(bpExpression, brOK); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setResult(bpExpression, brCancel); });

    // ---- data field page ----
    DataFieldPage = makePage("DataFieldPanel");
    auto* fieldGroup = BkPlace(
        this, new QGroupBox(QStringLiteral("Insert database field in expression"), DataFieldPage),
        "GroupBox2", "TGroupBox", 10, 8, 361, 222);
    listLabel(this, fieldGroup, QStringLiteral("Select dataset"), "Label1", 10, 18, 165);
    AvailableDatasets = BkPlace(this, new QListWidget(fieldGroup), "AvailableDatasets", "TListBox",
                                10, 34, 165, 178);
    listLabel(this, fieldGroup, QStringLiteral("Available fields"), "Label2", 186, 18, 165);
    AvailableFields = BkPlace(this, new QListWidget(fieldGroup), "AvailableFields", "TListBox", 186,
                              34, 165, 178);
    DataFieldOK = pageButton(this, DataFieldPage, QStringLiteral("OK"), "DataFieldOK", 216);
    DataFieldCancel =
        pageButton(this, DataFieldPage, QStringLiteral("Cancel"), "DataFieldCancel", 296);
    connect(AvailableDatasets, &QListWidget::currentRowChanged, this, [this] { showDataFields(); });
    connect(DataFieldOK, &QPushButton::clicked, this, [this] { setResult(bpDataField, brOK); });
    connect(AvailableFields, &QListWidget::itemDoubleClicked, this,
            [this] { setResult(bpDataField, brOK); });
    connect(DataFieldCancel, &QPushButton::clicked, this,
            [this] { setResult(bpDataField, brCancel); });

    // ---- function page ----
    FunctionPage = makePage("FunctionPanel");
    auto* funcGroup = BkPlace(this, new QGroupBox(QStringLiteral("Select function"), FunctionPage),
                              "GroupBox3", "TGroupBox", 10, 8, 361, 222);
    listLabel(this, funcGroup, QStringLiteral("Category"), "Label3", 10, 18, 110);
    Categories =
        BkPlace(this, new QListWidget(funcGroup), "Categories", "TListBox", 10, 34, 110, 112);
    // The order matters, because fillFunctions turns the row into a digit and compares it with the
    // first character of ArgumentCode. "Logical" is row 5 and so shows the entries whose code
    // starts with '5'; row 0 shows all of them.
    for (const char* c : {"All", "Date & time", "Math & trig", "Statistical", "Database", "Logical",
                          "Information", "Other"})
        Categories->addItem(QString::fromLatin1(c));
    listLabel(this, funcGroup, QStringLiteral("Available functions"), "Label4", 128, 18, 223);
    AvailableFunc =
        BkPlace(this, new QListWidget(funcGroup), "AvailableFunc", "TListBox", 128, 34, 223, 112);
    FuncName = BkPlace(this, new QLabel(funcGroup), "FuncName", "TLabel", 10, 152, 341, 16);
    QFont bold = BkDesignFont();
    bold.setBold(true);
    FuncName->setFont(bold);
    FuncDescription =
        BkPlace(this, new QLabel(funcGroup), "FuncDescription", "TLabel", 10, 170, 341, 46);
    FuncDescription->setWordWrap(true);
    FuncDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FunctionContinue =
        pageButton(this, FunctionPage, QStringLiteral("Continue"), "FunctionContinue", 216);
    FunctionCancel =
        pageButton(this, FunctionPage, QStringLiteral("Cancel"), "FunctionCancel", 296);
    connect(Categories, &QListWidget::currentRowChanged, this,
            [this](int row) { fillFunctions(row); });
    connect(AvailableFunc, &QListWidget::currentRowChanged, this, [this] { showFunction(); });
    connect(AvailableFunc, &QListWidget::itemDoubleClicked, this,
            [this] { setResult(bpFunction, brOK); });
    connect(FunctionContinue, &QPushButton::clicked, this, [this] { setResult(bpFunction, brOK); });
    connect(FunctionCancel, &QPushButton::clicked, this,
            [this] { setResult(bpFunction, brCancel); });

    // ---- function parameters page ----
    ParamPage = makePage("FuncParamPanel");
    auto* paramGroup =
        BkPlace(this, new QGroupBox(QStringLiteral("Enter parameters for function"), ParamPage),
                "GroupBox4", "TGroupBox", 10, 8, 361, 222);
    CopyFuncName = BkPlace(this, new QLabel(paramGroup), "CopyFuncName", "TLabel", 10, 18, 341, 16);
    CopyFuncName->setFont(bold);
    CopyFuncDescription =
        BkPlace(this, new QLabel(paramGroup), "CopyFuncDescription", "TLabel", 10, 34, 341, 42);
    CopyFuncDescription->setWordWrap(true);
    CopyFuncDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FuncParamSB =
        BkPlace(this, new QScrollArea(paramGroup), "FuncParamSB", "TScrollBox", 10, 78, 341, 136);
    // FillParameters makes its rows narrow enough to leave room for the vertical bar, so no
    // horizontal one is needed.
    FuncParamSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FuncParamSB->verticalScrollBar()->setSingleStep(40);
    ParamOK = pageButton(this, ParamPage, QStringLiteral("OK"), "ParamOK", 216);
    ParamCancel = pageButton(this, ParamPage, QStringLiteral("Cancel"), "ParamCancel", 296);
    connect(ParamOK, &QPushButton::clicked, this, [this] { setResult(bpFuncParams, brOK); });
    connect(ParamCancel, &QPushButton::clicked, this,
            [this] { setResult(bpFuncParams, brCancel); });

    // ---- variable page ----
    VariablePage = makePage("VariablePanel");
    auto* varGroup = BkPlace(this, new QGroupBox(QStringLiteral("Select variable"), VariablePage),
                             "GroupBox5", "TGroupBox", 10, 8, 361, 222);
    AvailableVariables = BkPlace(this, new QListWidget(varGroup), "AvailableVariables", "TListBox",
                                 10, 18, 341, 150);
    listLabel(this, varGroup, QStringLiteral("Value :"), "Label5", 10, 174, 60);
    VariableValue =
        BkPlace(this, new QLabel(varGroup), "VariableValue", "TLabel", 72, 174, 279, 40);
    VariableValue->setWordWrap(true);
    VariableValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ModifyVariables =
        BkPlace(this, new QPushButton(QStringLiteral("&Modify variables"), VariablePage),
                "ModifyVariables", "TButton", 10, 238, 120, 25);
    VariableOK = pageButton(this, VariablePage, QStringLiteral("OK"), "VariableOK", 216);
    VariableCancel =
        pageButton(this, VariablePage, QStringLiteral("Cancel"), "VariableCancel", 296);
    connect(AvailableVariables, &QListWidget::currentRowChanged, this,
            [this] { showVariableValue(); });
    connect(AvailableVariables, &QListWidget::itemDoubleClicked, this,
            [this] { setResult(bpVariable, brOK); });
    connect(VariableOK, &QPushButton::clicked, this, [this] { setResult(bpVariable, brOK); });
    connect(VariableCancel, &QPushButton::clicked, this,
            [this] { setResult(bpVariable, brCancel); });
    connect(ModifyVariables, &QPushButton::clicked, this, [this] {
        // The environment editor changes the environments directly, so the lists have to be read
        // again once it returns.
        EditEnvironment(LocalEnvironment, true, this);
        FillLists();
    });

    // Pages behind the main one are disabled to keep keyboard focus and button presses away from
    // them; runPage enables one page at a time.
    for (int p = bpDataField; p <= bpVariable; ++p)
        page(p)->setEnabled(false);
    MainPage->raise();
    Categories->setCurrentRow(0);
    // Called directly, so that the function list does not depend on setCurrentRow having changed
    // the row and sent its signal.
    fillFunctions(0);
}

TBkExpressionBuilder::~TBkExpressionBuilder() = default;

// Maps a page number, which is also the index into Result, to its widget. A number without a case
// of its own gives the main page.
QWidget* TBkExpressionBuilder::page(int index) const {
    switch (index) {
    case bpDataField:
        return DataFieldPage;
    case bpFunction:
        return FunctionPage;
    case bpFuncParams:
        return ParamPage;
    case bpVariable:
        return VariablePage;
    default:
        return MainPage;
    }
}

// Turns the dialog into a plain child widget at the top left of `parent`, which from then on owns
// it and deletes it along with itself. The lists are filled here, so DataSetForm and
// LocalEnvironment must be set beforehand.
void TBkExpressionBuilder::Embed(QWidget* parent) {
    embedded_ = true;
    setParent(parent, Qt::Widget);
    move(0, 0);
    FillLists();
}

// Replaces the selected text, or inserts at the cursor if nothing is selected. As GetExpression
// starts with the whole text selected, a first insertion replaces the expression unless the user
// has moved the cursor.
void TBkExpressionBuilder::InsertText(const QString& text) {
    QTextCursor cursor = Expr->textCursor();
    cursor.insertText(text);
    // textCursor() returns a copy, so the moved cursor has to be set back to leave the caret
    // behind the inserted text.
    Expr->setTextCursor(cursor);
    Expr->setFocus();
}

// Line breaks are dropped without putting anything in their place: "A+" and "B" on two lines come
// back as "A+B".
std::string TBkExpressionBuilder::ExpressionText() const {
    QString text = Expr->toPlainText();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return platform::toAnsi(text);
}

// Reads data sets and variables afresh and selects the first row of each list. It runs when the
// builder is embedded or shown, before the data field and variable pages open, and after variables
// were modified.
void TBkExpressionBuilder::FillLists() {
    AvailableDatasets->clear();
    dataSets_.clear();
    const std::unique_ptr<classlib::TStringList> sets = AllDataSets(DataSetForm, true);
    for (int i = 0; i < sets->Count(); ++i) {
        // An object that is not a TDataSet is stored as null instead of being skipped, so that
        // list rows and dataSets_ indexes stay equal; showDataFields tests for the null.
        dataSets_.push_back(dynamic_cast<classlib::TDataSet*>(sets->Objects(i)));
        AvailableDatasets->addItem(platform::fromAnsi(sets->Strings(i)));
    }
    if (!dataSets_.empty())
        AvailableDatasets->setCurrentRow(0);
    // Called explicitly because the row signal need not come, for example when there are no data
    // sets; the field list is then left empty.
    showDataFields();

    AvailableVariables->clear();
    // Local variables come before global ones, and a missing environment is passed over.
    for (TBkEvEnvironment* env : {LocalEnvironment, globalEnvironment()})
        if (env)
            for (int i = 0; i < env->Count(); ++i)
                AvailableVariables->addItem(platform::fromAnsi(env->Strings(i)));
    if (AvailableVariables->count() > 0)
        AvailableVariables->setCurrentRow(0);
    showVariableValue();
}

void TBkExpressionBuilder::showDataFields() {
    AvailableFields->clear();
    const int row = AvailableDatasets->currentRow();
    if (row < 0 || row >= static_cast<int>(dataSets_.size()) || !dataSets_[size_t(row)])
        return;
    classlib::TDataSet* data = dataSets_[size_t(row)];
    for (int i = 0; i < data->FieldCount(); ++i)
        AvailableFields->addItem(platform::fromAnsi(data->Fields()[size_t(i)]->FieldName()));
}

// Lists the library entries of one category. The first character of ArgumentCode is the category
// digit, so category 3 keeps codes that start with '3'; an entry with an empty code appears only
// under category 0. functions_ grows together with the list, which makes a row an index into it.
void TBkExpressionBuilder::fillFunctions(int category) {
    AvailableFunc->clear();
    functions_.clear();
    TBkFunctionLibrary& library = BkTheFunctionLibrary();
    const char digit = static_cast<char>('0' + category);
    for (int i = 0; i < library.Count(); ++i) {
        TBkLibraryEntry* entry = library.GetEntry(i);
        if (!entry ||
            (category > 0 && (entry->ArgumentCode.empty() || entry->ArgumentCode[0] != digit)))
            continue;
        functions_.push_back(entry);
        AvailableFunc->addItem(platform::fromAnsi(entry->Name));
    }
    if (!functions_.empty())
        AvailableFunc->setCurrentRow(0);
    showFunction();
}

// Splits the description at its first bar: "ABS(X)|Absolute value" would show "ABS(X)" in bold and
// "Absolute value" below it. With no bar the whole text becomes the heading and the lower label
// stays empty.
void TBkExpressionBuilder::showFunction() {
    const int row = AvailableFunc->currentRow();
    if (row < 0 || row >= static_cast<int>(functions_.size())) {
        FuncName->clear();
        FuncDescription->clear();
        return;
    }
    const std::string& description = functions_[size_t(row)]->Description;
    const size_t bar = description.find('|');
    FuncName->setText(platform::fromAnsi(description.substr(0, bar)));
    FuncDescription->setText(
        bar == std::string::npos ? QString() : platform::fromAnsi(description.substr(bar + 1)));
}

void TBkExpressionBuilder::showVariableValue() {
    VariableValue->clear();
    QListWidgetItem* item = AvailableVariables->currentItem();
    if (!item)
        return;
    const std::string name = platform::toAnsi(item->text());
    // The local environment is asked first, so a local definition hides a global one of the same
    // name.
    TBkEvEmbeddedFunction* entry = LocalEnvironment ? LocalEnvironment->FindEntry(name) : nullptr;
    if (!entry)
        if (TBkEvEnvironment* global = globalEnvironment())
            entry = global->FindEntry(name);
    if (entry)
        VariableValue->setText(platform::fromAnsi(entry->Expression()));
}

// Evaluates the current text against the listed data sets and both environments, and shows the
// outcome in a message. The text itself is not changed, and the builder stays open.
void TBkExpressionBuilder::Validate() {
    TBkEvResult result;
    {
        // The order of these declarations matters. Locals are destroyed in reverse, so the
        // evaluator goes first, then the list it was given a pointer to, and the environments are
        // unprepared last.
        PreparedEnvironments prepared(LocalEnvironment);
        TBkDataSetList sets(dataSets_.begin(), dataSets_.end());
        TBkEvaluator evaluator;
        evaluator.SetDatasets(&sets);
        evaluator.SetEnvironment(LocalEnvironment);
        evaluator.Calculate(ExpressionText(), result);
    }
    std::string text;
    // For an error the text stays empty, and the message below then takes its details from
    // StringValue.
    if (result.Kind != resError)
        text = BkEvResultToString(result);
    if (!text.empty())
        platform::ShowMessage(engineText(kValidateOK) + platform::fromAnsi(text));
    else
        platform::ShowMessage(engineText(kValidateError) +
                              platform::fromAnsi(result.StringValue.view()));
}

// Records the answer for one page, which ends the loop waiting on that entry of Result.
void TBkExpressionBuilder::setResult(int pageIndex, int code) {
    Result[pageIndex] = code;
    // Only the main page of a builder run through exec() closes the window here. An embedded one
    // is ended by the loop in GetExpression, and the other pages by runPage.
    if (pageIndex == bpExpression && !embedded_ && isModal() && code != brWaiting)
        done(code == brOK ? QDialog::Accepted : QDialog::Rejected);
}

// Brings one page to the front and blocks until it is answered. With stopOnCancel the wait also
// ends when Cancelled is set; without it, the page needs a result of its own, from its buttons or
// from endAll. The caller reads the answer from Result, where a program quit leaves brWaiting,
// which is not brOK.
void TBkExpressionBuilder::runPage(int pageIndex, bool stopOnCancel) {
    QWidget* p = page(pageIndex);
    MainPage->setEnabled(false);
    p->setEnabled(true);
    p->raise();
    // Clears the answer of the previous visit, which would otherwise end the wait at once.
    Result[pageIndex] = brWaiting;
    QPointer<TBkExpressionBuilder> self(this);
    BkProcessUntil(
        [&] { return !self || Result[pageIndex] != brWaiting || (stopOnCancel && Cancelled); });
    // The builder can be deleted while events are delivered, for instance along with the window it
    // is embedded in; its pages must not be touched then.
    if (!self)
        return;
    p->setEnabled(false);
    MainPage->setEnabled(true);
    MainPage->raise();
    Expr->setFocus();
}

void TBkExpressionBuilder::dataFieldClick() {
    // Refilled on each visit, so that the page shows the data sets the form has now.
    FillLists();
    runPage(bpDataField, true);
    if (Result[bpDataField] != brOK)
        return;
    QString text;
    // The two selected names are joined with a dot, as in "Orders.Total". If either list has no
    // selection, the text stays empty and nothing is inserted.
    if (AvailableDatasets->currentItem() && AvailableFields->currentItem())
        text = AvailableDatasets->currentItem()->text() + QLatin1Char('.') +
               AvailableFields->currentItem()->text();
    InsertText(text);
}

// Works in two steps: the function page picks an entry, then the parameter page collects its
// arguments if it takes any. Cancelling either step inserts nothing.
void TBkExpressionBuilder::functionClick() {
    runPage(bpFunction, false);
    const int row = AvailableFunc->currentRow();
    if (Result[bpFunction] != brOK || row < 0 || row >= static_cast<int>(functions_.size()))
        return;
    const TBkLibraryEntry& entry = *functions_[size_t(row)];
    const QString name = platform::fromAnsi(entry.Name);
    // One character is just the category digit, so the function has no parameters and its name is
    // inserted without parentheses.
    if (entry.ArgumentCode.size() <= 1) {
        InsertText(name);
        return;
    }
    const QString arguments = runParameters(entry, FuncName->text(), FuncDescription->text());
    // The argument texts come back even after a cancel, so the page's result decides whether they
    // are used.
    if (Result[bpFuncParams] == brOK)
        InsertText(name + QLatin1Char('(') + arguments + QLatin1Char(')'));
}

// Builds one row of label, edit and "..." button for each parameter. Expects ArgumentCode to hold
// the category digit and at least one parameter letter, which functionClick has checked.
void TBkExpressionBuilder::FillParameters(const TBkLibraryEntry& entry, const QString& name,
                                          const QString& description) {
    CopyFuncName->setText(name);
    CopyFuncDescription->setText(description);
    auto* box = new QWidget;
    // The viewport is laid out only once shown: room for a scroll bar is kept from the start.
    const int boxWidth = FuncParamSB->width() - 2 * FuncParamSB->frameWidth() -
                         FuncParamSB->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The first character is the category, the rest are one letter per parameter. A code "2NS"
    // gives 2 rows, a numeric and a text one, in a box 2 * 40 + 4 = 84 pixels high.
    const int count = static_cast<int>(entry.ArgumentCode.size()) - 1;
    box->resize(boxWidth, count * 40 + 4);
    box->setFont(BkDesignFont());
    for (int i = 0; i < count; ++i) {
        int id = kArgumentValue;
        switch (entry.ArgumentCode[size_t(i) + 1]) {
        case 'B':
            id = kArgumentLogical;
            break;
        case 'N':
            id = kArgumentNumeric;
            break;
        case 'S':
            id = kArgumentText;
            break;
        default:
            break;
        }
        auto* label = new QLabel(formatEngineText(id, i + 1), box);
        label->setGeometry(10, i * 40, boxWidth - 20, 14);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("Param%1").arg(i + 1));
        edit->setGeometry(10, i * 40 + 15, boxWidth - 60, 21);
        auto* button = new QPushButton(QStringLiteral("..."), box);
        button->setGeometry(boxWidth - 40, i * 40 + 15, 20, 20);
        ParamEdits.push_back(edit);
        ParamButtons.push_back(button);
        // `name` is captured by value because the parameter it refers to may be gone when the
        // button is clicked. The edit is a child of the same box as the button, so both are
        // deleted together.
        connect(button, &QPushButton::clicked, this, [this, edit, i, name] {
            std::string value = platform::toAnsi(edit->text());
            const QString heading = formatEngineText(kEnterParameter, i + 1, name);
            // Opens another builder embedded in this one, with the same data sets and local
            // environment. A cancel empties `value`, so the edit is updated only on true.
            if (GetExpression(platform::toAnsi(heading), value, DataSetForm, this,
                              LocalEnvironment))
                edit->setText(platform::fromAnsi(value));
            ParamPage->raise();
            edit->setFocus();
            edit->end(false);
        });
    }
    // The scroll area takes ownership of the box; runParameters takes it back out to delete it.
    FuncParamSB->setWidget(box);
}

// Returns the arguments joined with commas in parameter order, so "1" and "X" become "1,X". An
// edit left empty still keeps its place between the commas.
QString TBkExpressionBuilder::runParameters(const TBkLibraryEntry& entry, const QString& name,
                                            const QString& description) {
    FillParameters(entry, name, description);
    runPage(bpFuncParams, false);
    QStringList texts;
    for (QLineEdit* edit : ParamEdits)
        texts << edit->text();
    // These lists point at children of the box deleted below, so they are emptied first. The next
    // function then starts with no rows.
    ParamEdits.clear();
    ParamButtons.clear();
    delete FuncParamSB->takeWidget();
    return texts.join(QLatin1Char(','));
}

// Inserts the name of the chosen variable, not its value, so the expression looks the value up
// when it is evaluated.
void TBkExpressionBuilder::variableClick() {
    FillLists();
    runPage(bpVariable, true);
    if (Result[bpVariable] == brOK && AvailableVariables->currentItem())
        InsertText(AvailableVariables->currentItem()->text());
}

// Answers all pages with cancel, which ends whichever loops are waiting on them. A main result of
// brOK is kept, so a close that follows OK does not turn it into a cancel.
void TBkExpressionBuilder::endAll() {
    for (int p = bpDataField; p <= bpVariable; ++p)
        Result[p] = brCancel;
    if (Result[bpExpression] != brOK)
        Result[bpExpression] = brCancel;
}

void TBkExpressionBuilder::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillLists();
    Expr->setFocus();
}

void TBkExpressionBuilder::closeEvent(QCloseEvent* event) {
    // Closing the window gives no page an answer by itself, so a running wait has to be ended
    // here.
    endAll();
    QDialog::closeEvent(event);
}

void TBkExpressionBuilder::reject() {
    endAll();
    // An embedded builder is not closed from here: the cancel code ends the loop in GetExpression,
    // which then deletes the builder.
    if (!embedded_)
        QDialog::reject();
}

// Sees only keys that the focused widget did not use, so a space typed into the expression does
// not arrive here. Both keys set Cancelled, which ends the embedded wait in GetExpression and page
// waits run with stopOnCancel. Returning early keeps the key from being handled a second time by
// QDialog.
void TBkExpressionBuilder::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        Cancelled = true;
        if (event->key() == Qt::Key_Escape && !embedded_)
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Edits `expression` and returns true only after OK. With a parentControl the builder is shown
// inside that widget and waits in a local loop; without one it runs as a modal dialog of its own.
// On any other ending `expression` is emptied, so a caller who wants to keep the old text needs a
// copy or must check the result.
bool GetExpression(const std::string& heading, std::string& expression,
                   classlib::TComponent* dataSetForm, QWidget* parentControl,
                   TBkEvEnvironment* environment) {
    auto builder = std::make_unique<TBkExpressionBuilder>();
    // Both are set before Embed, which already reads them to fill the lists.
    builder->DataSetForm = dataSetForm;
    builder->LocalEnvironment = environment;
    if (parentControl)
        builder->Embed(parentControl);
    if (!heading.empty())
        builder->Heading->setText(platform::fromAnsi(heading));
    builder->Expr->setPlainText(platform::fromAnsi(expression));
    builder->Expr->selectAll();
    // Every page starts unanswered; a leftover code in the main entry would end the loop below
    // before the user could reply.
    for (int& r : builder->Result)
        r = TBkExpressionBuilder::brWaiting;
    builder->MainPage->raise();
    builder->Cancelled = false;
    if (parentControl) {
        builder->show();
        builder->raise();
        QPointer<TBkExpressionBuilder> watched(builder.get());
        BkProcessUntil([&] {
            return !watched ||
                   watched->Result[TBkExpressionBuilder::bpExpression] !=
                       TBkExpressionBuilder::brWaiting ||
                   watched->Cancelled;
        });
        if (!watched) {
            // The parent widget has already deleted the builder, so the unique_ptr must let go of
            // it or it would be deleted twice.
            builder.release();
            expression.clear();
            return false;
        }
    } else {
        builder->exec();
    }
    // A program quit leaves brWaiting here and therefore counts as not OK.
    const bool ok =
        builder->Result[TBkExpressionBuilder::bpExpression] == TBkExpressionBuilder::brOK;
    expression = ok ? builder->ExpressionText() : std::string();
    return ok;
}

} // namespace report
