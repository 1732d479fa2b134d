#pragma once
// The extended text printables: they follow the stretching of their band (moving down with its
// bottom edge or growing with it), the label and the expression print their text turned by any
// angle, and the data text blanks repeated values and zeros.
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/text_controls.h"

namespace report {

class TBkPrinter;

// What a control of the family does around its print: moves down by, or grows by, the height
// its band has gained so far, and takes its height back afterwards.
class TBkBandFollowing {
public:
    // ofsY is adjusted in place.
    TBkBandFollowing(TBkPrintable& control, bool fixBottomPosition, bool stretchHeightWithBand,
                     int& ofsY);
    ~TBkBandFollowing();
    TBkBandFollowing(const TBkBandFollowing&) = delete;
    TBkBandFollowing& operator=(const TBkBandFollowing&) = delete;

private:
    TBkPrintable& control_;
    int height_;
    long double nativeHeight_;
};

// Where turned text starts. `r` is the working rectangle, changed in place to the start point
// (left, top) of the turned text drawn with left-top alignment. `printing`: r is in output
// units and the control's size is taken at zoom `zoom`; otherwise r is the design view's.
struct TBkRotatedPlacement {
    struct Offsets {
        int dx, dy, textWidth, textHeight;
    };
    // The start offset of the reference point and the extent of the turned text, for a text of
    // w x h pixels at `degree` tenths of a degree.
    static Offsets Compute(int degree, int w, int h);
    static void Place(TBkPrintable& control, const classlib::TFont& font, TAlignment alignment,
                      classlib::TRect& r, int zoom, bool printing, int ofsX, int ofsY,
                      const std::string& caption);
};

// Draws a caption turned by the control's Degree on the printer's canvas, as the rotated
// controls print: background, turned text clipped to the control, frame.
void BkPrintRotated(TBkLabelBase& control, int degree, int ofsX, int ofsY,
                    const std::string& caption, bool keepBrushStyle);
// The same in the design view, on the control's own canvas.
void BkPaintRotated(TBkLabelBase& control, int degree, const std::string& caption);

class TBkPLabel : public TBkLabel {
    Q_OBJECT
    Q_PROPERTY(ushort Degree READ Degree WRITE SetDegree)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:Degree", "0")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPLabel(classlib::TComponent* owner = nullptr) : TBkLabel(owner) {}

    ushort Degree() const { return degree_; }
    // A turned text is never auto-sized by lines; 3600 and above wrap to at most 3600.
    void SetDegree(ushort value);
    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    void FormatLines() override;
    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    ushort degree_ = 0;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

class TBkPExpr : public TBkExpr {
    Q_OBJECT
    Q_PROPERTY(ushort Degree READ Degree WRITE SetDegree)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:Degree", "0")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPExpr(classlib::TComponent* owner = nullptr) : TBkExpr(owner) {}

    ushort Degree() const { return degree_; }
    void SetDegree(ushort value);
    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    // The caption a turned expression draws: numbers through the mask, texts, "True" or
    // "False", and the expression itself for an error.
    std::string RotatedCaption();
    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    ushort degree_ = 0;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

class TBkPDBText : public TBkDBText {
    Q_OBJECT
    Q_PROPERTY(
        bool SuppressRepeatedValues READ SuppressRepeatedValues WRITE SetSuppressRepeatedValues)
    Q_PROPERTY(bool ReprintOnNewPage READ ReprintOnNewPage WRITE SetReprintOnNewPage)
    Q_PROPERTY(bool ReprintOnNewGroup READ ReprintOnNewGroup WRITE SetReprintOnNewGroup)
    Q_PROPERTY(bool BlankIfZero READ BlankIfZero WRITE SetBlankIfZero)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:SuppressRepeatedValues", "false")
    Q_CLASSINFO("default:ReprintOnNewPage", "false")
    Q_CLASSINFO("default:ReprintOnNewGroup", "false")
    Q_CLASSINFO("default:BlankIfZero", "false")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPDBText(classlib::TComponent* owner = nullptr) : TBkDBText(owner) {}

    bool SuppressRepeatedValues() const { return suppress_; }
    void SetSuppressRepeatedValues(bool v) { suppress_ = v; }
    bool ReprintOnNewPage() const { return reprintOnNewPage_; }
    void SetReprintOnNewPage(bool v) { reprintOnNewPage_ = v; }
    // Stored and published; printing does not consult it.
    bool ReprintOnNewGroup() const { return reprintOnNewGroup_; }
    void SetReprintOnNewGroup(bool v) { reprintOnNewGroup_ = v; }
    bool BlankIfZero() const { return blankIfZero_; }
    void SetBlankIfZero(bool v) { blankIfZero_ = v; }
    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    // Each run starts without a last value: the first record of a second run is never taken for
    // a repetition of the previous run's last one.
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    // The print handler installed while the control prints.
    void DBTextOnPrint(QObject* sender, std::string& value);

private:
    bool suppress_ = false;
    bool reprintOnNewPage_ = false;
    bool reprintOnNewGroup_ = false;
    bool blankIfZero_ = false;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
    TBkLabelOnPrintEvent userHandler_;
    std::string lastValue_;
    int lastPage_ = 0;
};

} // namespace report
