#pragma once
// The class library's image list: a row of equally sized pictures, each with its transparent
// parts, added from bitmaps (cut into pieces of the list's width) with a mask or a transparent
// colour, and drawn by index: as they are, blended with a colour for the focused and selected
// looks, or greyed for a disabled control. A component, so that a control that refers to one can
// follow it (QPointer, free notification) and drop the reference when it goes.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"
#include "classlib/format/errors.h"

#include <QImage>
#include <functional>
#include <vector>

namespace classlib {

class TBitmap;

// An operation the object cannot do in its state (an image index out of range).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

enum class TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum class TImageType { itImage, itMask };

class TCustomImageList : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TCustomImageList(TComponent* owner = nullptr);
    // An empty list of pictures of that size.
    TCustomImageList(int width, int height, TComponent* owner = nullptr);
    ~TCustomImageList() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A new size drops every picture, as the pictures no longer fit.
    void SetWidth(int value) { SetSize(value, height_); }
    void SetHeight(int value) { SetSize(width_, value); }
    void SetSize(int width, int height);
    int Count() const { return static_cast<int>(images_.size()); }

    // The colour the focused and selected looks blend with; clNone: the highlight colour.
    TColor BlendColor() const { return blendColor_; }
    void SetBlendColor(TColor value) { blendColor_ = value; }
    // The background of opaque drawing; clNone draws transparent parts transparent.
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; }
    TDrawingStyle DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TDrawingStyle value) { drawingStyle_ = value; }

    // Adds the bitmap's pictures (one per Width pixels, a narrower rest is left out; a bitmap
    // narrower than one picture gives one, padded transparent). Where the mask (when given) is
    // white the picture is transparent. Returns the index of the first picture added, -1 when
    // none was.
    int Add(const TBitmap& image, const TBitmap* mask = nullptr);
    // The same with the pixels of `maskColor` transparent (clDefault: the bottom-left pixel's).
    int AddMasked(const TBitmap& image, TColor maskColor);
    // Out-of-range indexes raise EInvalidOperation "Image list index out of bounds".
    void Delete(int index);
    void Clear();
    // The picture on `bitmap` (resized to the list's size), transparent parts in BkColor
    // (white when none).
    void GetBitmap(int index, TBitmap& bitmap) const;
    // The picture with its transparency (ARGB); null for a bad index.
    QImage Image(int index) const;

    // Draws picture `index` with its top-left corner at (x, y) in the list's drawing style;
    // disabled pictures are greyed. An index out of range draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;
    void Draw(TCanvas& canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
              bool enabled = true) const;

    // Raised after pictures were added, removed or the size changed.
    std::function<void(QObject* Sender)> OnChange;

protected:
    virtual void Change();

private:
    int addPieces(const QImage& source);
    QImage styled(const QImage& picture, TDrawingStyle style, TImageType type, bool enabled) const;

    int width_ = 16;
    int height_ = 16;
    TColor blendColor_ = clNone;
    TColor bkColor_ = clNone;
    TDrawingStyle drawingStyle_ = TDrawingStyle::dsNormal;
    std::vector<QImage> images_;
};

// The image list a form places.
class TImageList : public TCustomImageList {
    Q_OBJECT
public:
    using TCustomImageList::TCustomImageList;
};

} // namespace classlib
