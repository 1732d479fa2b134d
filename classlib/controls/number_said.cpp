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
            text = text.trimmed();
            // "Panel Time:" names its field "Panel Time": a refusal adds a colon of its own.
            if (text.endsWith(QLatin1Char(':')))
                text.chop(1);
            return text.trimmed();
        }
    }
    return w->accessibleName();
}

TNumberRefusal MaskedRefusal(TNumberRefusal refusal, char16_t mask) {
    if (mask)
        refusal.text.assign(refusal.text.size(), mask);
    return refusal;
}

QString RefusalSaid(const ENumberRefused& refused, const QString& name,
                    const TNumberTranslation& texts, char16_t mask) {
    return NumberNamed(name, NumberRefusalText(MaskedRefusal(refused.refusal(), mask), texts),
                       texts);
}

} // namespace classlib
