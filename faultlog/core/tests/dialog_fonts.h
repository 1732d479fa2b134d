#pragma once
// Pins the faces the exception dialogs ask for to the Liberation faces, through a fontconfig
// file of the test's own, so that every test lays the dialogs out with the same metrics.
#include "faultlog/core/dialog_look.h"

#include <QFile>
#include <QTemporaryDir>

namespace dialog_fonts {

inline void PinDialogFonts() {
    static QTemporaryDir folder;
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    const QString path = folder.path() + "/fonts.conf";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    auto alias = [](const char* face, const char* to) {
        return QByteArray("  <alias binding=\"strong\"><family>") + face +
               "</family><prefer><family>" + to + "</family></prefer></alias>\n";
    };
    QByteArray conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
    for (const char* face : {"Verdana", "Tahoma", "MS Sans Serif", "Sans Serif", "sans-serif"})
        conf += alias(face, "Liberation Sans");
    for (const char* face : {"Lucida Console", "Courier New", "monospace"})
        conf += alias(face, "Liberation Mono");
    conf += "</fontconfig>\n";
    file.write(conf);
    file.close();
    faultlog::SetDialogFontConfigFile(path.toStdString());
}

} // namespace dialog_fonts
