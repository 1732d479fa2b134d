#pragma once
// Screen cursors as the class library numbers them, the screen's cursor table (built-in shapes
// under negative numbers, the programs' own cursors under the numbers they register) and the
// program's own cursor resources, loaded by resource name.
#include <QCursor>
#include <optional>
#include <string_view>

namespace classlib {

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// A cursor of the program's resources by its name ("ROLL", "HORZSPLIT"...); none when the program
// carries no cursor of that name.
std::optional<QCursor> LoadCursorResource(std::string_view name);

// The screen object: the cursor table and the cursor shown over the whole application.
class TScreen {
public:
    // The cursor stored under `index`; an unknown index gives the arrow.
    QCursor Cursors(TCursor index) const;
    void SetCursors(TCursor index, const QCursor& cursor);
    bool HasCursor(TCursor index) const;

    // crDefault lets each control show its own cursor again.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);

private:
    TCursor cursor_ = crDefault;
};

TScreen& Screen();

} // namespace classlib
