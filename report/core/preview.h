#pragma once
// The page view a preview window embeds: a scrolling box that shows one page of a printer
// object's page store at a zoom, follows the printer object's page-available and progress
// messages while the report is still being made, and turns the hyperlink areas of a page into
// clickable links. Also the routine that paints a page with its outline and shadow, and the
// registry of the handlers that internal links go to.
#include "classlib/controls/custom_control.h"
#include "report/core/page_store.h"
#include "report/core/report_types.h"

#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

class QUrl;

namespace report {

class TBkPrinter;

enum TBkHyperlinkEventType { heCursorMoveOver, heCursorMoveAway, heGoto, heGotoNewWindow };
// Sender: the printer object.
using TBkPreviewHyperlinkEvent = std::function<void(
    QObject* Sender, TBkHyperlinkEventType EventType, const std::string& Link, bool& Handled)>;
using TBkPageAvailableEvent = std::function<void(QObject* Sender, int PageNumber)>;
using TBkProgressUpdateEvent = std::function<void(QObject* Sender, int Percent)>;

// One page scaled into `r` with a one-pixel outline and a two-pixel shadow at the right and the
// bottom. Without a page nothing is drawn unless `showEmpty` (an empty page frame).
void PaintPageToCanvas(const classlib::TMetafile* metafile, classlib::TCanvas& canvas,
                       const classlib::TRect& r, bool showEmpty);

// The control inside the preview that paints the page.
class TBkPreviewImage : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TBkPreviewImage(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TBkPreviewImage() override;

    int Zoom() const { return zoom_; }
    void SetZoom(int zoom) { zoom_ = zoom; }
    TBkPrinter* BkPrinter() const { return printer_; }
    void SetBkPrinter(TBkPrinter* printer) { printer_ = printer; }
    int PageNumber() const { return pageNumber_; }
    // Shows page `number` of the printer object (nothing without one).
    void SetPageNumber(int number);
    bool ImageOK() const { return metafile_ != nullptr; }
    bool HyperlinksOK() const { return hyperlinks_.has_value(); }
    void FreeHyperlinks() { hyperlinks_.reset(); }
    const classlib::TMetafile* Metafile() const { return metafile_.get(); }
    // The link under (x, y) in the image's pixels; false and an empty link when none.
    bool Hyperlink(int x, int y, std::string& link);
    bool OverLink() const { return isLink_; }
    const std::string& LastLink() const { return lastLink_; }

    TBkPreviewHyperlinkEvent OnHyperlink;

protected:
    void Paint() override;
    void MouseMove(classlib::TShiftState shift, int x, int y) override;
    void MouseDown(classlib::TMouseButton button, classlib::TShiftState shift, int x,
                   int y) override;

private:
    int zoom_ = 100;
    QPointer<TBkPrinter> printer_;
    int pageNumber_ = 1;
    std::unique_ptr<classlib::TMetafile> metafile_;
    std::optional<THyperlinkList> hyperlinks_;
    bool isLink_ = false;
    std::string lastLink_;
};

class TBkPreview : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TBkPreview(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TBkPreview() override;

    // Attaches a printer object (null detaches; a run still going on the old one stops).
    void SetBkPrinter(TBkPrinter* printer);
    TBkPrinter* BkPrinter() const { return printer_; }
    int PageNumber() const { return pageNumber_; }
    void SetPageNumber(int number);
    int Zoom() const { return zoom_; }
    // 2 to 2000 percent; other values are ignored.
    void SetZoom(int zoom);
    TBkZoomState ZoomState() const { return zoomState_; }
    void ZoomToFit();
    void ZoomToWidth();
    void UpdateZoom();
    // A page arrived: loads it when it is the one to show.
    void UpdateImage();
    // Resize and enter: the zoom follows the size in the fit states.
    void Fixvalues();
    void SetOutline(QTreeWidget* tree);
    QTreeWidget* Outline() const { return outline_; }
    TBkPreviewImage* Image() const { return image_; }

    TBkPageAvailableEvent OnPageAvailable;
    TBkProgressUpdateEvent OnProgressUpdate;
    void SetOnHyperlink(TBkPreviewHyperlinkEvent handler) { image_->OnHyperlink = handler; }

protected:
    void WndProc(classlib::TMessage& message) override;
    void WMHScroll(classlib::TMessage& message) override;
    void WMVScroll(classlib::TMessage& message) override;
    void Resize() override;
    void DoEnter() override;
    bool DoMouseWheel(classlib::TShiftState shift, int wheelDelta,
                      const classlib::TPoint& mousePos) override;

private:
    void scrollTo(int bar, int pos);
    void placeImage();
    int barPos(int bar) const;

    TBkPreviewImage* image_ = nullptr;
    QPointer<TBkPrinter> printer_;
    QPointer<QTreeWidget> outline_;
    int zoom_ = 100;
    TBkZoomState zoomState_ = bkZoomOther;
    int pageNumber_ = 1;
    int imageLeft_ = 0;
    int imageTop_ = 0;
    bool fixing_ = false;
};

// ---- hyperlinks ---------------------------------------------------------------------------

using TBkHyperlinkHandler = std::function<void(QObject* Sender, const std::string& Link)>;
// Internal links ("INT:" and unprefixed ones) beginning with `prefix` go to `handler`.
void RegisterHyperlinkSource(const std::string& prefix, TBkHyperlinkHandler handler);
void UnregisterHyperlinkSource(const std::string& prefix);
// Follows a link: "EXT:" opens its rest as a web or mail address, "INT:" offers its rest to
// the registered sources, anything else goes to the sources and then opens as an address.
// Addresses open only with the schemes http, https, ftp and mailto: a link never starts a
// program.
void PerformHyperlink(QObject* sender, const std::string& link);
// What opens addresses (the desktop's handler; tests put a recorder in its place).
void SetBkUrlOpener(std::function<void(const QUrl&)> opener);

} // namespace report
