/*
 * Declares printables whose settings are Qt properties and whose output goes through overridden
 * methods: Paint for the control's own view, Print with the caller's offsets for a run. Brushes,
 * pens and pictures are members handed out by address, so they live and die with their control,
 * while the data set of the database image is a borrowed pointer. That image also has a Prepare
 * and UnPrepare pair around its printing. Of the two label classes the lower one holds the switch
 * and the printing, the upper one adds the link data and publishes the properties.
 */
#pragma once
// Printables made for the document writers among the export filters (the HTML and PDF writers):
// a horizontal rule, a shape for PDF output, pictures fitted in proportion, a label whose whole
// caption the HTML writer writes in place of a marker, and a frame class. On paper they draw
// like their plain counterparts; while the report exports each hands itself over by its own rule.
#include "report/controls/printables/label_base.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/export_filter.h"
#include "report/core/frame.h"

namespace report {

// None for a filter that is no document writer (or no filter).
TBkDocumentFamily BkDocumentFamilyOf(const TBkExportFilter* filter);

// The default strings in the class info are what the property streams go by, so they have to state
// the same values as the member initialisers. A changed initialiser with an unchanged string would
// make a stored control read back differently.
class TBkHRule : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(int VertAdjust READ VertAdjust WRITE SetVertAdjust)
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_CLASSINFO("default:VertAdjust", "0")
public:
    explicit TBkHRule(classlib::TComponent* owner = nullptr);

    // Gives the address of the member itself, so a caller can change the brush in place without a
    // call of SetBrush. The pointer is valid as long as the control lives.
    classlib::TBrush* Brush() { return &brush_; }
    void SetBrush(classlib::TBrush* value);
    classlib::TPen* Pen() { return &pen_; }
    void SetPen(classlib::TPen* value);
    int VertAdjust() const { return vertAdjust_; }
    // Stores the value and asks for no redraw, so a new adjustment shows when the control is next
    // drawn.
    void SetVertAdjust(int value) { vertAdjust_ = value; }

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    // Held by value, so the rule owns its brush and pen: nothing has to be freed, and a control's
    // drawing tools are not shared with another control.
    classlib::TBrush brush_;
    classlib::TPen pen_;
    int vertAdjust_ = 0;
};

// A sibling of TBkHRule and not derived from it: brush, pen and vertical adjustment are declared a
// second time here. A change to those properties in one class does not reach the other.
class TBkPDFShape : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(int VertAdjust READ VertAdjust WRITE SetVertAdjust)
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_PROPERTY(report::TBkControlEnums::TBkShapeType ShapeType READ ShapeType WRITE SetShapeType)
    Q_CLASSINFO("default:VertAdjust", "0")
    Q_CLASSINFO("default:ShapeType", "bksRectangle")
public:
    explicit TBkPDFShape(classlib::TComponent* owner = nullptr);

    classlib::TBrush* Brush() { return &brush_; }
    void SetBrush(classlib::TBrush* value);
    classlib::TPen* Pen() { return &pen_; }
    void SetPen(classlib::TPen* value);
    int VertAdjust() const { return vertAdjust_; }
    void SetVertAdjust(int value) { vertAdjust_ = value; }
    TBkShapeType ShapeType() const { return shapeType_; }
    void SetShapeType(TBkShapeType value);

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    classlib::TBrush brush_;
    classlib::TPen pen_;
    int vertAdjust_ = 0;
    // Has to name the same kind as the ShapeType default in the class info above.
    TBkShapeType shapeType_ = bksRectangle;
};

// The fitting of a picture into a control's device rectangle (pictures in proportion).
struct TBkFitting {
    // rect: the control's device rectangle, changed in place. pictureW/H: the picture's size;
    // controlW/H: the control's pixel size; native*: the control's size values (0.1 mm).
    // keepWidth / keepHeight tell which way was kept.
    static void Fit(TFitMode mode, bool center, classlib::TRect& rect, int pictureW, int pictureH,
                    int controlW, int controlH, int ofsX, int ofsY, const TBkPrintableSize& size,
                    const TBkPrinter& printer, bool& keepWidth, bool& keepHeight);
};

// Combines a picture with three size switches and a fit mode. Center starts as false here but as
// true in TBkGrDBImage, so the two image classes place a new picture differently until the
// property is set.
class TBkGrImage : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool ClipImage READ ClipImage WRITE SetClipImage)
    Q_PROPERTY(report::TBkControlEnums::TFitMode FitMode READ FitMode WRITE SetFitMode)
    Q_PROPERTY(classlib::TPicture* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_CLASSINFO("default:AutoSize", "false")
    Q_CLASSINFO("default:Center", "false")
    Q_CLASSINFO("default:ClipImage", "false")
    Q_CLASSINFO("default:FitMode", "fmProportional")
    Q_CLASSINFO("default:Stretch", "false")
public:
    explicit TBkGrImage(classlib::TComponent* owner = nullptr);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool ClipImage() const { return clipImage_; }
    // Like SetFitMode below, this stores the value without a redraw, in contrast to setters that
    // are declared without a body here.
    void SetClipImage(bool value) { clipImage_ = value; }
    TFitMode FitMode() const { return fitMode_; }
    void SetFitMode(TFitMode value) { fitMode_ = value; }
    // Hands out the member, never null. Changes made through this pointer go straight to the
    // picture and pass no setter of this class.
    classlib::TPicture* Picture() { return &picture_; }
    void SetPicture(classlib::TPicture* value);
    classlib::TCanvas* GetCanvas();

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;
    // Virtual, so that a derived image can add its own reaction to a new picture.
    virtual void PictureChanged();

private:
    classlib::TPicture picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool clipImage_ = false;
    TFitMode fitMode_ = fmProportional;
};

// Takes its picture from a data set's field. Picture is a plain accessor here and not a Qt
// property, unlike in TBkGrImage, so the property system stores the field name and the data set
// but not the picture.
class TBkGrDBImage : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool ClipImage READ ClipImage WRITE SetClipImage)
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(report::TBkControlEnums::TFitMode FitMode READ FitMode WRITE SetFitMode)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_CLASSINFO("default:Center", "true")
    Q_CLASSINFO("default:ClipImage", "false")
    Q_CLASSINFO("default:FitMode", "fmProportional")
    Q_CLASSINFO("default:Stretch", "false")
public:
    explicit TBkGrDBImage(classlib::TComponent* owner = nullptr);

    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool ClipImage() const { return clipImage_; }
    void SetClipImage(bool value) { clipImage_ = value; }
    const std::string& DataField() const { return dataField_; }
    // Stores the name alone. The field pointer in field_ is not touched, so a name changed after
    // the field was looked up has no effect on that pointer by itself.
    void SetDataField(const std::string& value) { dataField_ = value; }
    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value);
    TFitMode FitMode() const { return fitMode_; }
    void SetFitMode(TFitMode value) { fitMode_ = value; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    classlib::TPicture* Picture() { return &picture_; }
    void SetPicture(classlib::TPicture* value);
    void LoadPicture();
    // Which way the last print kept the picture's proportion.
    bool KeptWidth() const { return keepWidth_; }
    // Both answers are false until a print has set them, so they are meaningful after Print and
    // not before it.
    bool KeptHeight() const { return keepHeight_; }

    // The control does not own dataSet_, so it depends on this call to hear that another component
    // is being removed.
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;

protected:
    void Paint() override;

private:
    // Borrowed: the control must not delete it, and it may be null when no data set is linked.
    classlib::TDataSet* dataSet_ = nullptr;
    std::string dataField_;
    // Belongs to the data set and must not be used once that is gone. It is null until a field has
    // been looked up.
    classlib::TField* field_ = nullptr;
    classlib::TPicture picture_;
    bool stretch_ = false;
    bool center_ = true;
    bool pictureLoaded_ = false;
    bool clipImage_ = false;
    TFitMode fitMode_ = fmProportional;
    // These two are results of the fitting, filled through the reference parameters of
    // TBkFitting::Fit, and not settings; that is why no Qt property publishes them.
    bool keepWidth_ = false;
    bool keepHeight_ = false;
};

// Publishes no property of its own. It carries the printing and the switch, and leaves it to a
// derived class to decide what a designer may see, as TBkHTMLLabel does.
class TBkCustomHTMLLabel : public TBkLabelBase {
    Q_OBJECT
public:
    explicit TBkCustomHTMLLabel(classlib::TComponent* owner = nullptr);

    // Draw the caption on paper and in the preview.
    bool ShowOnDocs() const { return showOnDocs_; }
    void SetShowOnDocs(bool value) { showOnDocs_ = value; }

    void Print(int ofsX, int ofsY) override;
    void PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y, long double width,
                       long double height, long double lineHeight, bool canExpand) override;

protected:
    // Protected and not private, so a derived label can read the switch directly in its own
    // PrintToCanvas.
    bool showOnDocs_ = true;
};

// Publishes inherited settings beside its own link data. It overrides PrintToCanvas but not Print,
// so a print enters through TBkCustomHTMLLabel::Print.
class TBkHTMLLabel : public TBkCustomHTMLLabel {
    Q_OBJECT
    Q_PROPERTY(int Flashcolor READ Flashcolor WRITE SetFlashcolor)
    Q_PROPERTY(std::string LinkText READ LinkText WRITE SetLinkText)
    Q_PROPERTY(report::TBkControlEnums::TLinkDef LinkType READ LinkType WRITE SetLinkType)
    Q_PROPERTY(bool ShowOnDocs READ ShowOnDocs WRITE SetShowOnDocs)
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(std::string Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_CLASSINFO("idents:Flashcolor", "TColor")
    Q_CLASSINFO("default:LinkType", "ldHTTPJump")
    Q_CLASSINFO("default:ShowOnDocs", "true")
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
public:
    explicit TBkHTMLLabel(classlib::TComponent* owner = nullptr) : TBkCustomHTMLLabel(owner) {}

    // The property is declared as int while the accessors use TColor, and the class info names
    // TColor so that colour identifiers can be matched to the number.
    classlib::TColor Flashcolor() const { return flashColor_; }
    void SetFlashcolor(classlib::TColor value) { flashColor_ = value; }
    const std::string& LinkText() const { return linkText_; }
    void SetLinkText(const std::string& value) { linkText_ = value; }
    TLinkDef LinkType() const { return linkType_; }
    void SetLinkType(TLinkDef value) { linkType_ = value; }

    // The text the HTML writer finds the label by.
    std::string Marker() const;

    // Overrides the base label's version with the same parameters; a changed signature has to be
    // changed in both classes, or the override no longer compiles.
    void PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y, long double width,
                       long double height, long double lineHeight, bool canExpand) override;

private:
    classlib::TColor flashColor_ = 0;
    std::string linkText_;
    TLinkDef linkType_ = ldHTTPJump;
};

// A frame published for the document writers.
class TBkFixFrame : public TBkFrame {
    Q_OBJECT
public:
    // Adds no state and no behaviour to TBkFrame. What the class contributes is its own Qt
    // meta-object, and with it a class name that can be told apart from the plain frame's.
    TBkFixFrame() = default;
};

} // namespace report
