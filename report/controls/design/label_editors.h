#pragma once
// The settings dialogs of text and expression controls, and the printable editors that show them.
#include "report/core/printable.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace classlib {
class TComponent;
}

namespace report {

class TBkLabelBase;
class TBkExpr;

// "Text Settings"; the expression variant adds the builder button and the format mask.
class TBkLabelEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TBkLabelEditorForm(QWidget* parent = nullptr);

    // Every number field is read before anything is applied: the first that is no number is
    // named in a message and gets the focus, and the dialog stays open.
    bool CheckFields();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* ValueLabel = nullptr;
    QLineEdit* Value = nullptr;
    QLabel* WidthLabel = nullptr;
    QLineEdit* Width = nullptr;
    QLabel* HeightLabel = nullptr;
    QLineEdit* Height = nullptr;
    QCheckBox* AutoSize = nullptr;
    QCheckBox* Stretch = nullptr;
    QCheckBox* Transparent = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    TBkLabelEditorForm(QWidget* parent, bool expression);
};

class TBkExprEditorForm : public TBkLabelEditorForm {
    Q_OBJECT
public:
    explicit TBkExprEditorForm(QWidget* parent = nullptr);

    // The form whose data sets the expression builder offers (not owned).
    classlib::TComponent* DataSetForm = nullptr;
    QPushButton* ShowExprBuilder = nullptr;
    QLabel* MaskLabel = nullptr;
    QComboBox* Mask = nullptr;

private:
    void showExprBuilderClick();
};

class TBkLabelEditor : public TBkPrintableEditor {
public:
    explicit TBkLabelEditor(TBkPrintable* printable) : TBkPrintableEditor(printable) {}

    classlib::TColor GetColor() override;
    classlib::TFont* GetFont() override;
    const QMetaObject* GetPrintableClass() override;
    std::string GetValue() override;
    std::string GetGlyphResName() override { return "BkLABEL"; }
    std::string GetControlName() override { return "Text Control"; }
    TAlignment GetAlignment() override;
    void SetAlignment(TAlignment alignment) override;
    void SetColor(classlib::TColor color) override;
    void SetFont(classlib::TFont* font) override;
    void SetValue(const std::string& value) override;
    // The dialog; true when it ended with OK, and then every value was applied.
    bool ShowEditor() override;

protected:
    TBkLabelBase* Label() const;
    // Fills the dialog from the control, and the control from a checked dialog.
    void fill(TBkLabelEditorForm& form);
    void apply(TBkLabelEditorForm& form);
};

class TBkExprEditor : public TBkLabelEditor {
public:
    explicit TBkExprEditor(TBkPrintable* printable) : TBkLabelEditor(printable) {}

    const QMetaObject* GetPrintableClass() override;
    std::string GetValue() override;
    std::string GetGlyphResName() override { return "BkEXPR"; }
    std::string GetControlName() override { return "Expression Control"; }
    void SetValue(const std::string& value) override;
    bool ShowEditor() override;

private:
    TBkExpr* Expr() const;
};

} // namespace report
