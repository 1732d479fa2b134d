#pragma once
// The expression builder: edits one expression, inserts data-set fields, library functions with
// their arguments, environment names and operators at the cursor, and validates by computing the
// expression once. Sub-pages and nested builders run their own local loops.
#include <QDialog>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace classlib {
class TComponent;
class TDataSet;
} // namespace classlib

namespace report {

class TBkEvEnvironment;
class TBkLibraryEntry;

class TBkExpressionBuilder : public QDialog {
    Q_OBJECT
public:
    enum TBkBuilderPage { bpExpression, bpDataField, bpFunction, bpFuncParams, bpVariable };
    // Result codes of the pages.
    enum { brWaiting = 0, brOK = 1, brCancel = 2 };

    explicit TBkExpressionBuilder(QWidget* parent = nullptr);
    ~TBkExpressionBuilder() override;

    // The form whose data sets are offered and the local environment (neither owned).
    classlib::TComponent* DataSetForm = nullptr;
    TBkEvEnvironment* LocalEnvironment = nullptr;
    int Result[5] = {};
    bool Cancelled = false;
    // Places the builder inside `parent` at 0, 0 without a border.
    void Embed(QWidget* parent);
    bool Embedded() const { return embedded_; }

    // Replaces the selection of the expression by `text` and puts the cursor after it.
    void InsertText(const QString& text);
    // The expression with every line break removed.
    std::string ExpressionText() const;
    // Fills the data-set and variable lists again.
    void FillLists();
    // Computes the expression once and shows the result or the error.
    void Validate();
    // Lays out the parameters page for the function: one labelled edit per argument.
    void FillParameters(const TBkLibraryEntry& entry, const QString& name,
                        const QString& description);

    // Main page.
    QWidget* MainPage = nullptr;
    QLabel* Heading = nullptr;
    QPlainTextEdit* Expr = nullptr;
    QGroupBox* InsertGroup = nullptr;
    QPushButton* DataFieldBtn = nullptr;
    QPushButton* FunctionBtn = nullptr;
    QPushButton* VariableBtn = nullptr;
    std::vector<QPushButton*> OperatorBtns;
    QPushButton* ClearBtn = nullptr;
    QPushButton* ValidateBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // Data-field page.
    QWidget* DataFieldPage = nullptr;
    QListWidget* AvailableDatasets = nullptr;
    QListWidget* AvailableFields = nullptr;
    QPushButton* DataFieldOK = nullptr;
    QPushButton* DataFieldCancel = nullptr;
    // Function page.
    QWidget* FunctionPage = nullptr;
    QListWidget* Categories = nullptr;
    QListWidget* AvailableFunc = nullptr;
    QLabel* FuncName = nullptr;
    QLabel* FuncDescription = nullptr;
    QPushButton* FunctionContinue = nullptr;
    QPushButton* FunctionCancel = nullptr;
    // Function parameters page.
    QWidget* ParamPage = nullptr;
    QLabel* CopyFuncName = nullptr;
    QLabel* CopyFuncDescription = nullptr;
    QScrollArea* FuncParamSB = nullptr;
    std::vector<QLineEdit*> ParamEdits;
    std::vector<QPushButton*> ParamButtons;
    QPushButton* ParamOK = nullptr;
    QPushButton* ParamCancel = nullptr;
    // Variable page.
    QWidget* VariablePage = nullptr;
    QListWidget* AvailableVariables = nullptr;
    QLabel* VariableValue = nullptr;
    QPushButton* ModifyVariables = nullptr;
    QPushButton* VariableOK = nullptr;
    QPushButton* VariableCancel = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* page(int index) const;
    void setResult(int page, int code);
    // Brings the page to the front and processes events until its result is set.
    void runPage(int page, bool stopOnCancel);
    void endAll();
    void dataFieldClick();
    void functionClick();
    void variableClick();
    QString runParameters(const TBkLibraryEntry& entry, const QString& name,
                          const QString& description);
    void fillFunctions(int category);
    void showFunction();
    void showDataFields();
    void showVariableValue();

    std::vector<classlib::TDataSet*> dataSets_;
    std::vector<TBkLibraryEntry*> functions_;
    bool embedded_ = false;
};

// Shows the builder with `expression`; true when the user confirmed, and then `expression` holds
// the edited text on one line. On cancel it is emptied and the result is false. A non-empty
// heading replaces "Enter expression:"; with a parent control the builder is embedded in it.
bool GetExpression(const std::string& heading, std::string& expression,
                   classlib::TComponent* dataSetForm, QWidget* parentControl,
                   TBkEvEnvironment* environment);

} // namespace report
