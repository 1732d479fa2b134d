/*
 * Gives the forms a common font, names and positions their widgets, and prepares the dialog as a
 * fixed-size window.
 */
#include "serialui/form_layout.h"

#include "classlib/metadata/control_metadata.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace serialui {

QFont formFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps the text in proportion to the pixel rectangles given to placeWidget,
    // whatever the screen's dots per inch.
    font.setPixelSize(11);
    return font;
}

void placeWidget(QDialog* form, QWidget* widget, const char* name, const char* className, int left,
                 int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    classlib::addComponent(form, widget, QString::fromLatin1(className));
}

void setUpForm(QDialog* form, const char* name, const char* className, const QString& caption,
               int clientWidth, int clientHeight) {
    form->setObjectName(QString::fromLatin1(name));
    classlib::setClassName(form, QString::fromLatin1(className));
    classlib::setFormCaption(form, caption);
    form->setFont(formFont());
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the client size is taken from the centre: a 400 by 300 form around (960, 540) goes
        // to (760, 390). Without a screen the form is not moved.
        form->move(area.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

} // namespace serialui
