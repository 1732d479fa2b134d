#include "classlib/controls/password_char.h"

#include <QProxyStyle>

namespace classlib {

namespace {

class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(char16_t c) : QProxyStyle(nullptr), c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return c_;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    char16_t c_;
};

} // namespace

void SetPasswordChar(QLineEdit* edit, char16_t c) {
    QStyle* old = edit->style();
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyle(nullptr);
    } else {
        auto* style = new PasswordCharStyle(c);
        style->setParent(edit);
        edit->setStyle(style);
        edit->setEchoMode(QLineEdit::Password);
    }
    // A style of ours set before is no longer used.
    if (old && old->parent() == edit && dynamic_cast<PasswordCharStyle*>(old))
        old->deleteLater();
}

} // namespace classlib
