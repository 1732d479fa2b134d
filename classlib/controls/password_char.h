#pragma once
// An edit's password character: each typed character shows as the chosen one ('*' in the
// programs' forms) rather than the platform's bullet; 0 shows the text plainly again.
#include <QLineEdit>

namespace classlib {

void SetPasswordChar(QLineEdit* edit, char16_t c);

} // namespace classlib
