#pragma once
// What an SVG written by emf2svg-conv or wmf2svg draws: the box of each colour's shapes and of
// each image, transforms applied, so that tests can compare where figures land.
#include <QColor>
#include <QFile>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>
#include <map>
#include <vector>

namespace svg_testing {

// Boxes of what an SVG draws, by colour ("#RRGGBB" of the fill, or of the stroke when there is
// no fill) and of images; the shapes, styles and transforms the two converters write.
struct SvgShapes {
    std::map<QString, QRectF> byColour;
    std::vector<QRectF> images;
};

inline std::vector<double> numbers(const QString& s) {
    std::vector<double> out;
    static const QRegularExpression number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    auto it = number.globalMatch(s);
    while (it.hasNext())
        out.push_back(it.next().captured(0).toDouble());
    return out;
}

inline QTransform parseTransform(const QString& t) {
    QTransform out;
    static const QRegularExpression part(R"((\w+)\s*\(([^)]*)\))");
    auto it = part.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        const std::vector<double> v = numbers(m.captured(2));
        QTransform step;
        if (m.captured(1) == "translate" && !v.empty())
            step.translate(v[0], v.size() > 1 ? v[1] : 0);
        else if (m.captured(1) == "matrix" && v.size() == 6)
            step = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (m.captured(1) == "scale" && !v.empty())
            step.scale(v[0], v.size() > 1 ? v[1] : v[0]);
        else if (m.captured(1) == "rotate" && !v.empty()) {
            const double cx = v.size() > 2 ? v[1] : 0, cy = v.size() > 2 ? v[2] : 0;
            step.translate(cx, cy).rotate(v[0]).translate(-cx, -cy);
        }
        out = step * out; // later parts apply first
    }
    return out;
}

// Absolute M, L, C and Z, as emf2svg-conv writes paths; curves are followed, not boxed.
inline QRectF pathBox(const QString& d, const QTransform& t) {
    QPainterPath path;
    static const QRegularExpression command(R"(([MLCZ])([^MLCZ]*))");
    auto it = command.globalMatch(d);
    while (it.hasNext()) {
        const auto m = it.next();
        const std::vector<double> v = numbers(m.captured(2));
        const QString c = m.captured(1);
        if (c == "M" && v.size() >= 2) {
            path.moveTo(v[0], v[1]);
            for (size_t i = 2; i + 1 < v.size(); i += 2) // more pairs: lines
                path.lineTo(v[i], v[i + 1]);
        }
        else if (c == "L")
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                path.lineTo(v[i], v[i + 1]);
        else if (c == "C")
            for (size_t i = 0; i + 5 < v.size(); i += 6)
                path.cubicTo(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
    }
    // A lone move-to (emf2svg starts some paths with "M 0,0") draws nothing.
    QRectF box;
    for (const QPolygonF& poly : t.map(path).toSubpathPolygons())
        if (poly.size() > 1)
            box |= poly.boundingRect();
    return box;
}

inline SvgShapes readSvg(const QString& file) {
    SvgShapes out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    std::vector<QTransform> stack{QTransform()};
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        const QTransform t = parseTransform(a.value("transform").toString()) * stack.back();
        stack.push_back(t);
        auto num = [&](const char* n) { return a.value(QLatin1String(n)).toDouble(); };
        QRectF box;
        const auto name = xml.name();
        if (name == QLatin1String("rect") || name == QLatin1String("image"))
            box = t.mapRect(QRectF(num("x"), num("y"), num("width"), num("height")));
        else if (name == QLatin1String("ellipse"))
            box = t.mapRect(QRectF(num("cx") - std::abs(num("rx")), num("cy") - std::abs(num("ry")),
                                   2 * std::abs(num("rx")), 2 * std::abs(num("ry"))));
        else if (name == QLatin1String("path"))
            box = pathBox(a.value("d").toString(), t);
        else if (name == QLatin1String("line"))
            box = pathBox(QString("M %1,%2 %3,%4")
                              .arg(num("x1"))
                              .arg(num("y1"))
                              .arg(num("x2"))
                              .arg(num("y2")),
                          t);
        else if (name == QLatin1String("polyline") || name == QLatin1String("polygon"))
            box = pathBox("M " + a.value("points").toString(), t);
        else
            continue;
        if (name == QLatin1String("image")) {
            out.images.push_back(box);
            continue;
        }
        // Colours as attributes or in the style, by name or number.
        auto property = [&](const char* key) {
            QString v = a.value(QLatin1String(key)).toString();
            static const QRegularExpression inStyle(R"((?:^|;)\s*([\w-]+)\s*:\s*([^;]+))");
            auto it = inStyle.globalMatch(a.value("style").toString());
            while (it.hasNext()) {
                const auto m = it.next();
                if (m.captured(1) == QLatin1String(key))
                    v = m.captured(2).trimmed();
            }
            const QColor c = QColor::fromString(v);
            return c.isValid() && v != QLatin1String("none") ? c.name().toUpper() : QString();
        };
        QString colour = property("fill");
        if (colour.isEmpty())
            colour = property("stroke");
        if (!colour.isEmpty() && !box.isEmpty())
            out.byColour[colour] |= box;
    }
    return out;
}


} // namespace svg_testing
