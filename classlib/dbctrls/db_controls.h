#pragma once
// Controls bound to one field of a data source: an edit, a check box and a combo box. Each shows
// the field of the current record and writes the user's change back through the field's text
// (so its OnSetText runs) once the data set could be put into edit state.
#include "classlib/controls/typing_limit.h"
#include "classlib/data/datasource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace classlib {

// Draws a check-box frame into a cell, ticked or not (unfocused boolean grid cells).
void DrawCheckBoxFrame(QPainter* canvas, const QRect& rect, bool checked,
                       const QWidget* widget = nullptr);

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }
    // Shown in place of each character; 0 shows the text.
    void SetPasswordChar(char16_t c);
    char16_t PasswordChar() const { return passwordChar_; }
    // Shows the field's editing text also without the focus (a number whose unit stands beside
    // the edit); by default the display text shows there.
    bool ShowEditText = false;
    // Stores what the user typed into the field, as leaving the edit does; false, with the
    // reason said and the text kept, when the field refuses it.
    bool StoreTyped();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showField();
    // Whether the edit shows its text as a mask, and the mask's character.
    bool hidesText() const;
    char16_t passwordMask() const;
    TFieldDataLink link_;
    char16_t passwordChar_ = 0;
    bool showing_ = false;
};

class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    ~TDBCheckBox() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }
    // Texts of a non-boolean field for the two states; several may be given, separated by ';'.
    std::string ValueChecked = "True";
    std::string ValueUnchecked = "False";

protected:
    void nextCheckState() override;
    // A click anywhere on the control toggles it, also without a caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void showField();
    void write();
    TFieldDataLink link_;
    bool showing_ = false;
};

class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    ~TDBComboBox() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }
    // Stores the text the user typed into the field, as leaving the box does; false, with the
    // reason said and the text kept, when the field refuses it.
    bool StoreTyped();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void changed();
    TFieldDataLink link_;
    bool showing_ = false;
};

} // namespace classlib
