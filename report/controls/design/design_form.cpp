/*
 * Sets up the windows and widgets of the design dialogs and converts their text. A dialog first
 * passes itself to BkSetUpDesignForm and then places its children, each of which is named,
 * positioned and registered in one call. Text crosses between Qt and the report code as ANSI
 * bytes, and waiting is handed to the engine's own event loop.
 */
#include "report/controls/design/design_form.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/text_codec.h"
#include "report/core/nested_loop.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace report {

QFont BkDesignFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    return font;
}

void BkPlaceWidget(QWidget* form, QWidget* widget, const char* name, const char* className,
                   int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    classlib::addComponent(form, widget, QString::fromLatin1(className));
}

void BkSetUpDesignForm(QDialog* form, const char* name, const char* className,
                       const QString& caption, int clientWidth, int clientHeight) {
    form->setObjectName(QString::fromLatin1(name));
    classlib::setClassName(form, QString::fromLatin1(className));
    classlib::setFormCaption(form, caption);
    form->setFont(BkDesignFont());
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the client size is taken off the centre, so a 400 by 314 dialog starts 200 left of
        // it and 157 above; the window frame is not counted.
        form->move(area.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

std::string BkEditText(const QLineEdit* edit) {
    return platform::toAnsi(edit->text());
}

void BkSetEditText(QLineEdit* edit, const std::string& text) {
    edit->setText(platform::fromAnsi(text));
}

void BkProcessUntil(const std::function<bool()>& done) {
    BkRunUntil(done);
}

} // namespace report
