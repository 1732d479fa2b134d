#include "editors/common/form_parts.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/input_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>

namespace editors::common {

QLineEdit* makeEdit(QWidget* form, const char* name, const QString& text, int maxLength,
                    bool password) {
    auto* e = new QLineEdit(text);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    classlib::addComponent(form, e, "TEdit");
    return e;
}

QComboBox* makeCombo(QWidget* form, const char* name, const QStringList& items, int index,
                     const QString& text) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    if (index < 0 && !text.isEmpty()) {
        c->setEditable(true);
        c->setEditText(text);
    }
    classlib::addComponent(form, c, "TComboBox");
    return c;
}

QCheckBox* makeCheck(QWidget* form, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    classlib::addComponent(form, c, "TCheckBox");
    return c;
}

QGroupBox* makeGroup(QWidget* form, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    classlib::addComponent(form, g, "TGroupBox");
    return g;
}

void filterWhileTyping(QLineEdit* e, bool hex) {
    QObject::connect(e, &QLineEdit::textChanged, e, [e, hex](const QString& text) {
        const QString kept = hex ? HexOnly(text) : DigitsOnly(text);
        if (kept != text) {
            const int pos = e->cursorPosition() - int(text.size() - kept.size());
            e->setText(kept);
            e->setCursorPosition(std::max(0, pos));
        }
    });
}

void onExit(QLineEdit* e, QString (*rule)(const QString&)) {
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, rule] {
        const QString fixed = rule(e->text());
        if (fixed != e->text())
            e->setText(fixed);
    });
}

bool isBoolColumn(const classlib::TColumn* col) {
    return col && col->Field() && col->Field()->DataType() == classlib::TFieldType::ftBoolean;
}

void drawBoolCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  classlib::TColumn* col, unsigned state) {
    canvas->fillRect(rect, grid->palette().color(QPalette::Base));
    if (state & classlib::gdSelected)
        canvas->fillRect(rect, grid->palette().color(QPalette::Highlight).lighter(170));
    const QRect box(rect.left() + 2, rect.top() + 2, std::min(rect.width(), rect.height()) - 5,
                    rect.height() - 5);
    classlib::DrawCheckBoxFrame(canvas, box, col->Field()->AsBoolean(), grid);
}

void drawMaskedCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                    classlib::TColumn* col, unsigned state) {
    canvas->fillRect(rect,
                     grid->palette().color((state & classlib::gdSelected) ? QPalette::Highlight
                                                                          : QPalette::Base));
    canvas->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString(int(col->Field()->AsString().size()), '*'));
}

void invertField(classlib::TField* field) {
    classlib::TDataSet* ds = field->DataSet();
    ds->Edit();
    field->SetAsBoolean(!field->AsBoolean());
    ds->Post();
}

} // namespace editors::common
