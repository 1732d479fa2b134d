/*
 * Describes each program's icon as a list of filled shapes on a 64 by 64 canvas and renders that
 * list either into an image or as SVG text. Both renderers take the shapes from the same function
 * and walk them in order, so a later shape covers an earlier one in both. A new kind of shape
 * needs a case in each renderer.
 */
#include "platform/widgets/program_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <vector>

namespace platform::widgets {
namespace {

// Shapes on a 64 x 64 canvas.
struct Shape {
    enum Kind { Rect, Circle, Polygon } kind;
    std::vector<QPointF> points; // Rect: top left, size; Circle: centre, (radius, 0)
    double radius = 0;           // corner radius of a Rect
    QColor fill;
};

// The second point is a size, not a corner: rect(12, 7, 40, 50, ...) ends at 52, 57.
Shape rect(double x, double y, double w, double h, double r, const char* colour) {
    return {Shape::Rect, {{x, y}, {w, h}}, r, QColor(colour)};
}
// The circle's radius travels in the second point's x; the radius field is for corners only and
// stays 0.
Shape circle(double x, double y, double r, const char* colour) {
    return {Shape::Circle, {{x, y}, {r, 0}}, 0, QColor(colour)};
}
Shape polygon(std::vector<QPointF> points, const char* colour) {
    return {Shape::Polygon, std::move(points), 0, QColor(colour)};
}

// Kanterix: a panel's keypad, its display and its status light.
std::vector<Shape> kanterixShapes() {
    std::vector<Shape> s{
        rect(2, 2, 60, 60, 12, "#1f4e79"),
        rect(12, 7, 40, 50, 5, "#f2f4f7"),
        rect(16, 11, 32, 10, 2, "#3c8d40"),
        rect(19, 14, 16, 4, 1, "#b9f0b0"),
        circle(43, 16, 2.5, "#e03c31"),
    };
    // Nine keys: the columns start at 17, 27.5 and 38 and the rows at 26, 35.5 and 45. The last
    // key ends at 46, 52, inside the panel that ends at 52, 57.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            s.push_back(rect(17 + col * 10.5, 26 + row * 9.5, 8, 7, 1.5, "#5b6b7c"));
    return s;
}

// Lexmill: a page of text and a speech bubble for its other language.
std::vector<Shape> lexmillShapes() {
    // The bubble comes after the page and its lines because it overlaps them: it starts at x 32
    // and hides the right end of the third line, which runs from 17 to 41.
    return {
        rect(2, 2, 60, 60, 12, "#9a5a12"),
        polygon({{12, 8}, {38, 8}, {48, 18}, {48, 56}, {12, 56}}, "#fbf7f0"),
        polygon({{38, 8}, {48, 18}, {38, 18}}, "#d9cbb5"),
        rect(17, 24, 24, 3, 1.5, "#7a6a55"),
        rect(17, 31, 20, 3, 1.5, "#7a6a55"),
        rect(17, 38, 24, 3, 1.5, "#7a6a55"),
        rect(32, 38, 26, 18, 5, "#2f6fb3"),
        polygon({{36, 54}, {44, 54}, {35, 61}}, "#2f6fb3"),
        rect(37, 43, 16, 2.5, 1.25, "#ffffff"),
        rect(37, 48.5, 11, 2.5, 1.25, "#ffffff"),
    };
}

std::vector<Shape> shapesOf(ProgramIcon which) {
    return which == ProgramIcon::Kanterix ? kanterixShapes() : lexmillShapes();
}

// Up to six significant digits without trailing zeros, so 27.5 stays "27.5" and 8.0 becomes "8".
// QString::number writes a decimal point in any locale, as SVG requires.
QString number(double v) {
    return QString::number(v, 'g', 6);
}

} // namespace

QImage programIconImage(ProgramIcon which, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, the corners outside the shapes would
    // show them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 0.5 and the 60-wide background becomes 30 pixels. The divisor is a
    // double because 32 / 64 in integers would be 0.
    p.scale(size / 64.0, size / 64.0);
    // A pen would add an outline around each shape, which the SVG does not have.
    p.setPen(Qt::NoPen);
    for (const Shape& s : shapesOf(which)) {
        p.setBrush(s.fill);
        switch (s.kind) {
        case Shape::Rect:
            p.drawRoundedRect(QRectF(s.points[0], QSizeF(s.points[1].x(), s.points[1].y())),
                              s.radius, s.radius);
            break;
        case Shape::Circle:
            p.drawEllipse(s.points[0], s.points[1].x(), s.points[1].x());
            break;
        case Shape::Polygon:
            p.drawPolygon(QPolygonF(QList<QPointF>(s.points.begin(), s.points.end())));
            break;
        }
    }
    return image;
}

QString programIconSvg(ProgramIcon which) {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                 "height=\"64\" viewBox=\"0 0 64 64\">\n");
    for (const Shape& s : shapesOf(which)) {
        // The name has the form #rrggbb and carries no alpha; the colours in the lists above are
        // opaque.
        const QString fill = s.fill.name();
        switch (s.kind) {
        case Shape::Rect:
            // Only rx is written: SVG takes ry from it, which matches the equal radii passed to
            // drawRoundedRect.
            out += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                                  "fill=\"%6\"/>\n")
                       .arg(number(s.points[0].x()), number(s.points[0].y()),
                            number(s.points[1].x()), number(s.points[1].y()), number(s.radius),
                            fill);
            break;
        case Shape::Circle:
            out += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                       .arg(number(s.points[0].x()), number(s.points[0].y()),
                            number(s.points[1].x()), fill);
            break;
        case Shape::Polygon: {
            QStringList points;
            // The page's folded corner becomes "38,8 48,18 38,18"; SVG closes the polygon itself,
            // as drawPolygon does.
            for (const QPointF& pt : s.points)
                points << number(pt.x()) + QLatin1Char(',') + number(pt.y());
            out += QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"/>\n")
                       .arg(points.join(QLatin1Char(' ')), fill);
            break;
        }
        }
    }
    return out + QStringLiteral("</svg>\n");
}

} // namespace platform::widgets
