/*
 * Installs a handler that opens the file anew for each dialog, so records already written survive
 * a crash, and turns newlines of the text into spaces.
 */
#include "platform/dialog_record.h"

#include "platform/dialogs.h"

#include <QFile>

namespace platform {

void RecordDialogsTo(const QString& fileName) {
    setDialogHandler([fileName](const DialogRequest& r) {
        QFile file(fileName);
        if (file.open(QIODevice::Append)) {
            QString text = r.text;
            text.replace('\n', ' ');
            file.write((r.caption + "|" + text + "\n").toUtf8());
        }
        // No text is given, so input, file and folder requests read as cancelled.
        return DialogAnswer{IDOK, std::nullopt};
    });
}

} // namespace platform
