/*
 * Gives the engine's windows their names, caption and font, places them on the primary screen and
 * converts engine texts for display.
 */
#include "report/output/form_support.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace report {

QFont BkFormFont() {
    return BkDesignFont();
}

void BkSetUpForm(QWidget* form, const char* name, const char* className, const QString& caption) {
    form->setObjectName(QString::fromLatin1(name));
    classlib::setClassName(form, QString::fromLatin1(className));
    classlib::setFormCaption(form, caption);
    form->setFont(BkFormFont());
}

void BkPlaceDialog(QWidget* form) {
    // Without a screen the form stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = form->frameGeometry().size();
        // With 1000 pixels available, a form 400 high starts 200 down; one taller than the area
        // starts at its top edge.
        form->move(area.left() + (area.width() - size.width()) / 2,
                   area.top() + std::max(0, (area.height() - size.height()) / 3));
    }
}

QString BkText(int id) {
    return platform::fromAnsi(BkLoadStr(id));
}

} // namespace report
