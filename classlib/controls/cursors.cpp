/*
 * Turns cursor numbers into Qt cursors and sets the cursor shown over the whole application. A
 * lookup tries the registered cursors first, then the built-in shapes and last the arrow, so
 * registering a cursor under a built-in number replaces that shape. The table is a single static
 * map, while the cursor now in force is kept in the TScreen object.
 */
#include "classlib/controls/cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <map>
#include <string>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this helper at file scope.
static void initControlResources() {
    Q_INIT_RESOURCE(controls);
}

namespace classlib {

namespace {

struct CursorResource {
    const char* name;
    int hotX;
    int hotY;
};

// Our own cursor pictures and their hot spots.
constexpr CursorResource cursorResources[] = {
    {"REVERSEDARROW", 15, 0}, {"HORZSPLIT", 15, 15},       {"VERTSPLIT", 15, 15},
    {"COLUMNNODRAG", 15, 15}, {"INDICATORSELECT", 20, 15}, {"ROLL", 15, 15},
    {"ROLLUP", 15, 15},       {"ROLLDOWN", 15, 15},
};

// Empty for an unknown number, so that HasCursor can tell it from one that really means the arrow.
std::optional<Qt::CursorShape> builtinShape(TCursor index) {
    switch (index) {
    case crDefault:
    case crArrow:
        return Qt::ArrowCursor;
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return std::nullopt;
    }
}

std::map<TCursor, QCursor>& table() {
    static std::map<TCursor, QCursor> cursors;
    return cursors;
}

} // namespace

std::optional<QCursor> LoadCursorResource(std::string_view name) {
    // Registers the resources once, before the first lookup; the comma expression gives the static
    // its value.
    static const bool initialised = (initControlResources(), true);
    (void)initialised;
    for (const auto& res : cursorResources) {
        if (name != res.name)
            continue;
        QImage image(QStringLiteral(":/classlib/cursors/%1.xpm").arg(QLatin1String(res.name)));
        // A listed name whose picture does not load also counts as not found.
        if (image.isNull())
            return std::nullopt;
        return QCursor(QPixmap::fromImage(image), res.hotX, res.hotY);
    }
    return std::nullopt;
}

QCursor TScreen::Cursors(TCursor index) const {
    auto it = table().find(index);
    if (it != table().end())
        return it->second;
    return QCursor(builtinShape(index).value_or(Qt::ArrowCursor));
}

void TScreen::SetCursors(TCursor index, const QCursor& cursor) {
    table()[index] = cursor;
}

bool TScreen::HasCursor(TCursor index) const {
    return table().count(index) != 0 || builtinShape(index).has_value();
}

void TScreen::SetCursor(TCursor value) {
    if (value == cursor_)
        return;
    // Qt stacks override cursors. Taking off the old one first keeps at most one entry from here,
    // so going back to crDefault uncovers no earlier cursor.
    if (cursor_ != crDefault)
        QGuiApplication::restoreOverrideCursor();
    cursor_ = value;
    if (value != crDefault)
        QGuiApplication::setOverrideCursor(Cursors(value));
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

} // namespace classlib
