#pragma once
// Pen, brush and font of a canvas, with the fields and defaults the programs expect of them. A
// change calls OnChange, through which the owning canvas picks the new values up.
#include "classlib/canvas/gdi.h"
#include "classlib/component/component.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

namespace classlib {

// The enumerations of pens, brushes and fonts, with names for component streams.
class TGraphicsEnums {
    Q_GADGET
public:
    enum class TPenStyle {
        psSolid,
        psDash,
        psDot,
        psDashDot,
        psDashDotDot,
        psClear,
        psInsideFrame
    };
    Q_ENUM(TPenStyle)
    enum class TPenMode { pmCopy, pmNot, pmXor, pmNotXor, pmBlack, pmWhite, pmNop };
    Q_ENUM(TPenMode)
    enum class TBrushStyle {
        bsSolid,
        bsClear,
        bsHorizontal,
        bsVertical,
        bsFDiagonal,
        bsBDiagonal,
        bsCross,
        bsDiagCross
    };
    Q_ENUM(TBrushStyle)
    enum class TFontPitch { fpDefault, fpVariable, fpFixed };
    Q_ENUM(TFontPitch)
    // The font style set as streams name its members.
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyleSet, TFontStyle)
    Q_FLAG(TFontStyleSet)
};

using TPenStyle = TGraphicsEnums::TPenStyle;
using TPenMode = TGraphicsEnums::TPenMode;
using TBrushStyle = TGraphicsEnums::TBrushStyle;
using TFontPitch = TGraphicsEnums::TFontPitch;

using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// Character sets of a font request.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t OEM_CHARSET = 255;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr uint8_t DEFAULT_PITCH = 0;
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t VARIABLE_PITCH = 2;
constexpr uint8_t OUT_TT_ONLY_PRECIS = 7;

// Windows pen styles and brush styles as recorded in metafiles.
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_DASH = 1;
constexpr uint32_t PS_DOT = 2;
constexpr uint32_t PS_DASHDOT = 3;
constexpr uint32_t PS_DASHDOTDOT = 4;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_INSIDEFRAME = 6;
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HATCHED = 2;

// The logical font: what a font request is made of, and what a metafile records.
struct TLogFont {
    int32_t lfHeight = 0; // < 0: character height; > 0: cell height; 0: default
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0; // tenths of a degree, counter-clockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = DEFAULT_CHARSET;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::u16string lfFaceName; // at most 31 characters
    friend bool operator==(const TLogFont&, const TLogFont&) = default;
};

struct TLogPen {
    uint32_t lopnStyle = PS_SOLID;
    int32_t lopnWidth = 1;
    COLORREF lopnColor = 0;
    friend bool operator==(const TLogPen&, const TLogPen&) = default;
};

struct TLogBrush {
    uint32_t lbStyle = BS_SOLID;
    COLORREF lbColor = 0xFFFFFF;
    uint32_t lbHatch = 0;
    friend bool operator==(const TLogBrush&, const TLogBrush&) = default;
};

// Pen, brush and font are persistent objects: published properties that stream nested in their
// owner's ("Font.Name", "Pen.Color"), and OnChange, through which the owner (a canvas, a
// control) learns of every change.
class TGraphicsObject : public PersistentObject {
    Q_OBJECT
public:
    std::function<void()> OnChange;

protected:
    void Changed() {
        if (OnChange)
            OnChange();
    }
};

class TPen : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(classlib::TGraphicsEnums::TPenMode Mode READ Mode WRITE SetMode)
    Q_PROPERTY(classlib::TGraphicsEnums::TPenStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Color", "0")
    Q_CLASSINFO("default:Mode", "pmCopy")
    Q_CLASSINFO("default:Style", "psSolid")
    Q_CLASSINFO("default:Width", "1")
public:
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int Width() const { return width_; }
    void SetWidth(int w);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle s);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode m);
    void Assign(const TPen& other);
    TLogPen logPen() const;
    void setLogPen(const TLogPen& lp);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
    TPenMode mode_ = TPenMode::pmCopy;
};

class TBrush : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(classlib::TGraphicsEnums::TBrushStyle Style READ Style WRITE SetStyle)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Color", "$FFFFFF")
    Q_CLASSINFO("default:Style", "bsSolid")
public:
    TColor Color() const { return color_; }
    // A colour on a clear brush makes it solid, as the class library does.
    void SetColor(TColor c);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle s);
    void Assign(const TBrush& other);
    TLogBrush logBrush() const;
    void setLogBrush(const TLogBrush& lb);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

// Streams write Charset, Color, Height, Name and Style always (Pitch when not fpDefault); Size is
// derived from Height and not stored.
class TFont : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(uchar Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(std::string Name READ Name WRITE SetName)
    Q_PROPERTY(classlib::TGraphicsEnums::TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Size READ Size WRITE SetSize STORED false)
    Q_PROPERTY(classlib::TGraphicsEnums::TFontStyleSet Style READ StyleSet WRITE SetStyleSet)
    Q_CLASSINFO("idents:Charset", "TFontCharset")
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Pitch", "fpDefault")
public:
    TFont();
    std::string Name() const; // ANSI
    void SetName(const std::string& name);
    std::u16string NameW() const { return log_.lfFaceName; }
    void SetNameW(const std::u16string& name);
    // Points at PixelsPerInch; Height is the value kept.
    int Size() const;
    void SetSize(int points);
    int Height() const { return log_.lfHeight; }
    void SetHeight(int height);
    TFontStyles Style() const;
    void SetStyle(TFontStyles s);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    uint8_t Charset() const { return log_.lfCharSet; }
    void SetCharset(uint8_t c);
    TFontPitch Pitch() const;
    void SetPitch(TFontPitch p);
    int Escapement() const { return log_.lfEscapement; }
    void SetEscapement(int tenthsOfDegree);
    int Orientation() const { return log_.lfOrientation; }
    void SetOrientation(int tenthsOfDegree);
    int PixelsPerInch() const { return ppi_; }
    void SetPixelsPerInch(int ppi);

    // Keeps the point size across resolutions, as the class library's Assign does.
    void Assign(const TFont& other);
    const TLogFont& logFont() const { return log_; }
    void setLogFont(const TLogFont& lf);

    TGraphicsEnums::TFontStyleSet StyleSet() const {
        return TGraphicsEnums::TFontStyleSet::fromInt(Style());
    }
    void SetStyleSet(TGraphicsEnums::TFontStyleSet s) {
        SetStyle(static_cast<TFontStyles>(s.toInt()));
    }

private:
    TLogFont log_;
    TColor color_ = clWindowText;
    int ppi_ = ScreenPixelsPerInch;
};

} // namespace classlib
