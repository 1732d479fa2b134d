#pragma once
// The border of a report, band or printable: which sides are drawn, in which colour, pen style
// and thickness (points). It draws itself into a rectangle on any canvas and, while the report
// exports, hands its sides to the export filter as line shapes.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"

namespace report {

class TBkControl;
class TCustomBriskRep;

class TBkFrame : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool DrawTop READ DrawTop WRITE SetDrawTop)
    Q_PROPERTY(bool DrawBottom READ DrawBottom WRITE SetDrawBottom)
    Q_PROPERTY(bool DrawLeft READ DrawLeft WRITE SetDrawLeft)
    Q_PROPERTY(bool DrawRight READ DrawRight WRITE SetDrawRight)
    Q_PROPERTY(classlib::TGraphicsEnums::TPenStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Style", "psSolid")
    Q_CLASSINFO("default:Width", "1")
public:
    TBkFrame() = default;

    classlib::TColor Color() const { return color_; }
    void SetColor(classlib::TColor value);
    bool DrawTop() const { return sides_[0]; }
    bool DrawBottom() const { return sides_[1]; }
    bool DrawLeft() const { return sides_[2]; }
    bool DrawRight() const { return sides_[3]; }
    void SetDrawTop(bool v) { SetValue(0, v); }
    void SetDrawBottom(bool v) { SetValue(1, v); }
    void SetDrawLeft(bool v) { SetValue(2, v); }
    void SetDrawRight(bool v) { SetValue(3, v); }
    // 0 top, 1 bottom, 2 left, 3 right.
    void SetValue(int index, bool value);
    classlib::TPenStyle Style() const { return style_; }
    void SetStyle(classlib::TPenStyle value);
    int Width() const { return width_; }
    void SetWidth(int value);

    bool AnyFrame() const { return sides_[0] || sides_[1] || sides_[2] || sides_[3]; }
    void SetPen(classlib::TPen& pen) const;
    // Draws into `rect`; the factors are the canvas's device units per 0.1 mm.
    void PaintIt(classlib::TCanvas& canvas, const classlib::TRect& rect, long double xFactor,
                 long double yFactor);

    // The control that owns the frame.
    TBkControl* Owner() const { return owner_; }
    void SetParent(TBkControl* owner) { owner_ = owner; }
    void Assign(const TBkFrame& other);

private:
    void Changed();
    TCustomBriskRep* FindReport() const;
    void HandToFilter(TCustomBriskRep* report, const classlib::TRect& rect, int x, int y,
                      const std::vector<int>& lines);

    classlib::TColor color_ = classlib::clBlack;
    bool sides_[4] = {false, false, false, false};
    classlib::TPenStyle style_ = classlib::TPenStyle::psSolid;
    int width_ = 1;
    TBkControl* owner_ = nullptr;
};

} // namespace report
