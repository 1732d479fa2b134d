#include "classlib/controls/number_said.h"

#include "classlib/metadata/control_metadata.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace classlib {

TNumberTranslation NumberTextsOf(const QWidget* w) {
    QPointer<const QWidget> at(w);
    return [at](const char* key) -> QString {
        for (const QWidget* form = at; form; form = form->parentWidget())
            for (const QObject* child : form->children())
                if (!child->isWidgetType() && child->objectName() == QLatin1String(key) &&
                    className(child) == QLatin1String("TLabel"))
                    return child->property("text").toString();
        return {};
    };
}

QString ShownNameOf(const QWidget* w) {
    if (!w)
        return {};
    for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
        if (label->buddy() == w) {
            QString text = label->text();
            // The mnemonic's mark is no part of the name.
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            text.remove(QLatin1Char('&'));
            text.replace(QChar(1), QLatin1Char('&'));
            return text.trimmed();
        }
    }
    return w->accessibleName();
}

} // namespace classlib
