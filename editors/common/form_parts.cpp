#include "editors/common/form_parts.h"

#include "editors/common/input_rules.h"
#include "platform/dbctrls/db_controls.h"
#include "platform/dbctrls/db_grid.h"
#include "platform/metadata/component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>

namespace editors {

QLineEdit* makeEdit(QWidget* form, const char* name, const QString& text, int maxLength,
                    bool password) {
    auto* e = new QLineEdit(text);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    platform::addComponent(form, e, "TEdit");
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
    platform::addComponent(form, c, "TComboBox");
    return c;
}

QCheckBox* makeCheck(QWidget* form, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    platform::addComponent(form, c, "TCheckBox");
    return c;
}

QGroupBox* makeGroup(QWidget* form, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    platform::addComponent(form, g, "TGroupBox");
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

bool isBoolColumn(const platform::TColumn* col) {
    return col && col->Field() && col->Field()->DataType() == platform::TFieldType::ftBoolean;
}

void drawBoolCell(platform::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  platform::TColumn* col, unsigned state) {
    canvas->fillRect(rect, grid->palette().color(QPalette::Base));
    if (state & platform::gdSelected)
        canvas->fillRect(rect, grid->palette().color(QPalette::Highlight).lighter(170));
    const QRect box(rect.left() + 2, rect.top() + 2, std::min(rect.width(), rect.height()) - 5,
                    rect.height() - 5);
    platform::DrawCheckBoxFrame(canvas, box, col->Field()->AsBoolean(), grid);
}

void drawMaskedCell(platform::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                    platform::TColumn* col, unsigned state) {
    canvas->fillRect(rect,
                     grid->palette().color((state & platform::gdSelected) ? QPalette::Highlight
                                                                          : QPalette::Base));
    canvas->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString(int(col->Field()->AsString().size()), '*'));
}

void invertField(platform::TField* field) {
    platform::TDataSet* ds = field->DataSet();
    ds->Edit();
    field->SetAsBoolean(!field->AsBoolean());
    ds->Post();
}

} // namespace editors
