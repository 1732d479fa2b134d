/*
 * Keeps the dialogs' placement, column widths and e-mail address as texts in one settings file.
 * Integers are read through ReadDialogSetting, where ParseDecimal decides whether a stored text
 * counts, and the loaders then check ranges before handing the values out. Saving and loading the
 * placement must agree that the stored height excludes the bottom area. Placement and column
 * widths share one section, so a column key must differ from the placement's keys.
 */
#include "faultlog/core/dialog_settings.h"

#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"

#include <charconv>

namespace faultlog {
namespace {
constexpr char kCoordinates[] = "Coordinates";
constexpr char kUser[] = "User";

std::string readSettingText(const std::string& section, const std::string& key) {
    return SettingsRead(kDialogSettingsFile, section, key, "");
}
} // namespace

// std::from_chars takes a minus but no plus, so one plus is removed first. The whole text must be
// used up and fit an int: "+12" gives 12, while "12x" and "99999999999" give nothing.
std::optional<int> ParseDecimal(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

int ReadDialogSetting(const std::string& section, const std::string& key, int defaultValue) {
    return ParseDecimal(readSettingText(section, key)).value_or(defaultValue);
}

void WriteDialogSetting(const std::string& section, const std::string& key, int value) {
    SettingsWrite(kDialogSettingsFile, section, key, std::to_string(value));
}

std::string ReadUserEmailSetting() {
    return readSettingText(kUser, "Email");
}

void WriteUserEmailSetting(const std::string& address) {
    SettingsWrite(kDialogSettingsFile, kUser, "Email", address);
}

TDetailedPlacement LoadDetailedPlacement(const QRect& workArea, int bottomArea,
                                         const QSize& minimum) {
    int width = ReadDialogSetting(kCoordinates, "Width", kDefaultDetailedWidth);
    int height = ReadDialogSetting(kCoordinates, "Height", kDefaultDetailedHeight);
    // A size the dialog cannot take gives the default; one larger than the work area is cut.
    if (width < minimum.width() || height < minimum.height()) {
        width = kDefaultDetailedWidth;
        height = kDefaultDetailedHeight;
    }
    // The minimum wins over a smaller work area: with 800 pixels available and a minimum of 900,
    // the width stays at least 900.
    width = std::min(width, std::max(workArea.width(), minimum.width()));
    height = std::min(height, std::max(workArea.height() - bottomArea, minimum.height()));
    // For a work area 1920 wide starting at 0 and the default width 745, this is 1175 / 2 = 587.
    const int centredLeft = workArea.left() + (workArea.width() - width) / 2;
    const int centredTop = workArea.top() + (workArea.height() - height - bottomArea) / 2;
    int left = ReadDialogSetting(kCoordinates, "Left", centredLeft);
    int top = ReadDialogSetting(kCoordinates, "Top", centredTop);
    // Computed by hand because QRect::right() and bottom() are one pixel less than left + width
    // and top + height.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    if (top < workArea.top() || top + height > bottom || left < workArea.left() ||
        left + width > right) {
        left = workArea.left() + (workArea.width() - width) / 2;
        top = workArea.top() + (workArea.height() - height) / 2;
    }
    TDetailedPlacement placement;
    placement.Normal = QRect(left, top, width, height);
    const int state = ReadDialogSetting(kCoordinates, "WindowsState", wsNormal);
    // An unknown stored state, such as 2, opens as normal.
    placement.ShowState = state == wsMaximized || state == wsMinimized ? state : wsNormal;
    return placement;
}

void SaveDetailedPlacement(const TGeometryRecord& r, int bottomArea) {
    if (!r.WidthRecorded)
        return;
    // Only a normal window writes its rectangle, so a maximized one leaves the stored normal size
    // intact.
    if (r.ShowState == wsNormal) {
        WriteDialogSetting(kCoordinates, "Width", r.Width);
        WriteDialogSetting(kCoordinates, "Height", r.Height - bottomArea);
        WriteDialogSetting(kCoordinates, "Left", r.Left);
        WriteDialogSetting(kCoordinates, "Top", r.Top);
    }
    WriteDialogSetting(kCoordinates, "WindowsState", r.ShowState);
}

std::vector<int> ReadColumnWidths(const std::vector<TColumnSetting>& columns) {
    std::vector<int> widths;
    for (const TColumnSetting& c : columns) {
        const int width = ReadDialogSetting(kCoordinates, c.Key, c.DefaultWidth);
        // Negative widths and those above 10000 give the default; 0 is kept.
        widths.push_back(width >= 0 && width <= 10000 ? width : c.DefaultWidth);
    }
    return widths;
}

void WriteColumnWidths(const std::vector<TColumnSetting>& columns, const std::vector<int>& widths) {
    // Stops at the shorter list, leaving the remaining keys untouched.
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        WriteDialogSetting(kCoordinates, columns[i].Key, widths[i]);
}

} // namespace faultlog
