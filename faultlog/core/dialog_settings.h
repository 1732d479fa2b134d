#pragma once
// The dialogs' settings file "MishapLog.ini" in the library's per-user folder: the detailed
// dialog's size, position and show state, the column widths of the list pages and the e-mail
// address the user typed into the classic dialog. A missing file or key, or a value that is no
// decimal integer, gives the default; failures to write are ignored.
#include <QRect>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

inline constexpr char kDialogSettingsFile[] = "MishapLog.ini";

// A decimal integer with an optional sign, blanks around it allowed; nothing otherwise.
std::optional<int> ParseDecimal(std::string_view text);
int ReadDialogSetting(const std::string& section, const std::string& key, int defaultValue);
void WriteDialogSetting(const std::string& section, const std::string& key, int value);

std::string ReadUserEmailSetting();
void WriteUserEmailSetting(const std::string& address);

// Show states.
enum : int { wsNormal = 1, wsMaximized = 3, wsMinimized = 6 };

// The detailed dialog's place, in outer pixels, without the bottom area.
struct TDetailedPlacement {
    QRect Normal; // left, top, width, height (the height without the bottom area)
    int ShowState = wsNormal;
};
constexpr int kDefaultDetailedWidth = 745;
constexpr int kDefaultDetailedHeight = 468;
// Reads the placement for entering detailed mode: a rectangle that does not lie inside the work
// area (a monitor that is gone) is centred in it again, and one larger than it is cut to it.
TDetailedPlacement LoadDetailedPlacement(const QRect& workArea, int bottomArea,
                                         const QSize& minimum);

// What the dialog recorded while in detailed mode: its last normal size and position and its
// show state. Nothing is saved until a width was recorded.
struct TGeometryRecord {
    bool WidthRecorded = false;
    int Width = 0;
    int Height = 0; // with the bottom area
    int Left = 0;
    int Top = 0;
    int ShowState = wsNormal;
};
void SaveDetailedPlacement(const TGeometryRecord& record, int bottomArea);

// Column widths of a list page, by key with their defaults.
struct TColumnSetting {
    const char* Key;
    int DefaultWidth;
};
std::vector<int> ReadColumnWidths(const std::vector<TColumnSetting>& columns);
void WriteColumnWidths(const std::vector<TColumnSetting>& columns, const std::vector<int>& widths);

} // namespace faultlog
