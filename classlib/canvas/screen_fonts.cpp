/*
 * Collects the font families known to Qt, strips foundry suffixes, converts the names to ANSI and
 * returns them sorted and without duplicates.
 */
#include "classlib/canvas/screen_fonts.h"

#include "platform/text_codec.h"

#include <QFontDatabase>
#include <algorithm>

namespace classlib {

std::vector<std::string> ScreenFontNames() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) {
        // Families Qt names with their foundry ("Sans [Maker]") are listed once, by name.
        QString name = family;
        const qsizetype bracket = name.indexOf(QLatin1String(" ["));
        if (bracket > 0)
            name.truncate(bracket);
        names.push_back(platform::toAnsi(name));
    }
    auto lower = [](std::string s) {
        // std::tolower needs a value in unsigned char range, and ANSI bytes above 127 may be
        // negative as char.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::sort(names.begin(), names.end(),
              [&lower](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    // std::unique drops only neighbours, so it relies on the sort above using the same lower-case
    // form. Which spelling survives is not fixed.
    names.erase(std::unique(names.begin(), names.end(),
                            [&lower](const std::string& a, const std::string& b) {
                                return lower(a) == lower(b);
                            }),
                names.end());
    return names;
}

} // namespace classlib
