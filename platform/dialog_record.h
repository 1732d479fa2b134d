#pragma once
// A dialog handler for programs run without anyone at the screen (tests of whole programs):
// every dialog asked for is appended to a file as "caption|text" and answered with OK.
#include <QString>

namespace platform {

void RecordDialogsTo(const QString& fileName);

} // namespace platform
