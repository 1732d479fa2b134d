#pragma once
// The graphic printables: shapes drawn with a pen and a brush, a picture held in the control, a
// picture read from a blob field, and the frame-line marker. While the report exports, shapes
// and pictures hand themselves to the filter; shapes also carry the backgrounds and frame lines
// that texts, bands and frames hand over.
#include "classlib/data/dataset.h"
#include "classlib/graphics/picture.h"
#include "report/controls/printables/control_types.h"
#include "report/core/printable.h"
#include "report/core/report_services.h"

#include <memory>

namespace report {

class TBkShape : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_PROPERTY(report::TBkControlEnums::TBkShapeType Shape READ Shape WRITE SetShape)
    Q_PROPERTY(float RoundFactor READ RoundFactor WRITE SetRoundFactor)
    Q_PROPERTY(int VertAdjust READ VertAdjust WRITE SetVertAdjust)
    Q_CLASSINFO("default:Shape", "bksRectangle")
    Q_CLASSINFO("default:VertAdjust", "0")
public:
    explicit TBkShape(classlib::TComponent* owner = nullptr);

    classlib::TBrush* Brush() { return &brush_; }
    void SetBrush(classlib::TBrush* value);
    classlib::TPen* Pen() { return &pen_; }
    void SetPen(classlib::TPen* value);
    TBkShapeType Shape() const { return shape_; }
    void SetShape(TBkShapeType value);
    float RoundFactor() const { return roundFactor_; }
    void SetRoundFactor(float value);
    int VertAdjust() const { return vertAdjust_; }
    void SetVertAdjust(int value) { vertAdjust_ = value; }

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    void StyleChanged() { Redraw(); }

    TBkShapeType shape_ = bksRectangle;
    classlib::TBrush brush_;
    classlib::TPen pen_;
    float roundFactor_ = 0;
    int vertAdjust_ = 0;
};

// A shape printable of the request's device size, as frames, bands and texts hand it to export
// filters.
std::unique_ptr<TBkShape> BkMakeCarrierShape(const TBkShapeRequest& request);

// How a picture goes onto the printer's canvas.
struct TBkPictureOut {
    // The picture's natural size on the device: its pixels at the screen's resolution.
    static classlib::TRect NaturalRect(const classlib::TGraphic& graphic, int left, int top,
                                       long double xFactor, long double yFactor);
    // A bitmap as a device-independent bitmap stretched into the rectangle (colour on colour
    // unless monochrome); any other picture stretched by its own drawing.
    static void Draw(classlib::TCanvas& canvas, const classlib::TRect& r,
                     const classlib::TGraphic& graphic, bool dibForBitmaps = true);
    // The field's content as a picture; null when the field holds none or no readable one.
    static std::unique_ptr<classlib::TPicture> FromField(classlib::TField* field);
};

class TBkImage : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(classlib::TPicture* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_CLASSINFO("default:AutoSize", "false")
    Q_CLASSINFO("default:Center", "false")
    Q_CLASSINFO("default:Stretch", "false")
public:
    explicit TBkImage(classlib::TComponent* owner = nullptr);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    classlib::TPicture* Picture() { return &picture_; }
    void SetPicture(classlib::TPicture* value);
    // A bitmap's canvas to draw on (an empty picture becomes a bitmap of the control's size);
    // null when the picture holds something else.
    classlib::TCanvas* GetCanvas();

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;
    virtual void PictureChanged();

private:
    classlib::TPicture picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
};

class TBkDBImage : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_CLASSINFO("default:Center", "true")
    Q_CLASSINFO("default:Stretch", "false")
public:
    explicit TBkDBImage(classlib::TComponent* owner = nullptr);

    bool Center() const { return center_; }
    void SetCenter(bool value);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& value) { dataField_ = value; }
    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    classlib::TPicture* Picture() { return &picture_; }
    void SetPicture(classlib::TPicture* value);
    // Takes the field's picture once, when none was loaded yet.
    void LoadPicture();
    classlib::TField* Field() const { return field_; }

    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;
    void GetExpandedHeight(long double& height) override;
    void GetFieldString(std::string& s) override;

protected:
    void Paint() override;

private:
    classlib::TDataSet* dataSet_ = nullptr;
    std::string dataField_;
    classlib::TField* field_ = nullptr;
    classlib::TPicture picture_;
    bool stretch_ = false;
    bool center_ = true;
    bool pictureLoaded_ = false;
};

// Marks the place of an extra vertical frame line of its band; prints nothing itself.
class TBkFrameline : public TBkPrintable {
    Q_OBJECT
public:
    explicit TBkFrameline(classlib::TComponent* owner = nullptr) : TBkPrintable(owner) {}
    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;
};

// The blob field's bytes as a picture field reads them; empty for any other kind.
std::vector<uint8_t> BkBlobBytes(classlib::TField* field);

} // namespace report
