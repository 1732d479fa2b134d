/*
 * Shows one report page at a time in a scrolling box and follows the links on it. The preview
 * holds the zoom, the centring offsets and the scroll bars, and it moves a child image control
 * that fetches page and links from the printer object and paints them. While a report is being
 * made, messages arriving in WndProc load the awaited page through UpdateImage. A mouse move over
 * the image records the link under the pointer, and a later press follows it through
 * PerformHyperlink. That function picks between the registered sources, a list shared under one
 * mutex, and the address opener.
 */
#include "report/core/preview.h"

#include "platform/text_codec.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QDesktopServices>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <vector>

namespace report {

namespace {

// Letter in millimetres, taken as pixels when no printer object is attached.
constexpr long double unattachedWidth = 215.9L;
constexpr long double unattachedLength = 279.4L;
// Pixels scrolled for each 120 units of wheel movement.
constexpr int wheelStep = 40;
// Pixels scrolled for one click on a scroll bar arrow.
constexpr int lineStep = 20;

struct TBkHyperlinkSourceRecord {
    std::string prefix;
    TBkHyperlinkHandler handler;
};

// A function-local static is built on first use, so a source registered while other static objects
// are being initialised finds the lock and the list ready.
std::mutex& sourcesLock() {
    static std::mutex m;
    return m;
}

// Hold sourcesLock() while using the list. Its order is the order of registration, which decides
// between sources whose prefixes overlap.
std::vector<TBkHyperlinkSourceRecord>& BkHyperlinkSources() {
    static std::vector<TBkHyperlinkSourceRecord> sources;
    return sources;
}

std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// Only addresses that a browser or mail program takes: never a file or program.
void openAddress(const std::string& text) {
    const QUrl url(platform::fromAnsi(text), QUrl::StrictMode);
    // Text without a scheme gives an empty string here, matches none of the four and is dropped
    // silently.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        !(scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto"))
        return;
    // An empty function tests false, so passing one to SetBkUrlOpener brings back the desktop's
    // handler.
    if (const auto& opener = urlOpener())
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

// The first source whose prefix begins `link` gets the rest after the prefix.
bool offerToSources(QObject* sender, const std::string& link) {
    TBkHyperlinkHandler handler;
    std::string rest;
    {
        std::lock_guard lock(sourcesLock());
        // Matching is case-sensitive and the earliest registration wins: with "a" registered
        // before "ab", the link "abc" goes to "a" with the rest "bc". An empty prefix matches
        // every link.
        for (const TBkHyperlinkSourceRecord& s : BkHyperlinkSources())
            if (link.compare(0, s.prefix.size(), s.prefix) == 0) {
                // The handler is copied so that it can run after the lock is released. The mutex
                // is not recursive, so a handler that registers or unregisters a source would
                // otherwise deadlock.
                handler = s.handler;
                rest = link.substr(s.prefix.size());
                break;
            }
    }
    if (!handler)
        return false;
    handler(sender, rest);
    return true;
}

// Raises the ASCII letters among the first four characters, so "ext:" and "Ext:" both compare
// equal to "EXT:". A shorter link just gives a shorter string.
std::string upperPrefix(const std::string& link) {
    std::string p = link.substr(0, 4);
    for (char& c : p)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return p;
}

} // namespace

// The last three pixels each way are kept for outline and shadow. For a rectangle of 100 by 50 at
// (0, 0) the page is drawn into (0, 0)-(97, 47), the outline runs along x = 97 and y = 47, and the
// shadow fills columns 98 and 99 and rows 48 and 49, each starting 2 pixels in from the corner.
void PaintPageToCanvas(const classlib::TMetafile* metafile, classlib::TCanvas& canvas,
                       const classlib::TRect& r, bool showEmpty) {
    const int w = r.Right - r.Left;
    const int h = r.Bottom - r.Top;
    if (metafile || showEmpty) {
        canvas.Brush().SetColor(classlib::clWhite);
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Pen().SetColor(classlib::clWhite);
        canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
        canvas.Pen().SetWidth(1);
        canvas.Rectangle(r.Left + 1, r.Top + 1, r.Left + w - 3, r.Top + h - 3);
    }
    // The page is the outlined part of `r`; the shadow to its right and below is no paper.
    if (metafile)
        metafile->Draw(canvas, classlib::TRect(r.Left, r.Top, r.Left + w - 3, r.Top + h - 3));
    else if (!showEmpty)
        return;
    // The outline comes after the metafile so that page content reaching the edge cannot cover it.
    canvas.Pen().SetColor(classlib::clBlack);
    canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
    canvas.Pen().SetWidth(1);
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Left, r.Top + h - 3);
    canvas.LineTo(r.Left + w - 3, r.Top + h - 3);
    canvas.LineTo(r.Left + w - 3, r.Top);
    canvas.LineTo(r.Left, r.Top);
    canvas.Brush().SetColor(classlib::clBlack);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(r.Left + w - 2, r.Top + 2, r.Right, r.Bottom));
    canvas.FillRect(classlib::TRect(r.Left + 2, r.Top + h - 2, r.Right, r.Bottom));
}

// ================================================================= TBkPreviewImage

TBkPreviewImage::TBkPreviewImage(classlib::TComponent* owner, QWidget* parent)
    : classlib::TCustomControl(owner, parent) {
    // Opaque means the control covers its whole area itself; Paint keeps that promise by filling
    // the client rectangle first.
    SetControlStyle(ControlStyle() | classlib::csOpaque);
    SetBounds(0, 0, 100, 50);
}

TBkPreviewImage::~TBkPreviewImage() = default;

// The number is kept even when no page can be loaded, because UpdateImage later asks for this same
// number. Dropping the old page and links first makes ImageOK() false until a new page is there.
void TBkPreviewImage::SetPageNumber(int number) {
    pageNumber_ = number;
    metafile_.reset();
    hyperlinks_.reset();
    if (printer_)
        printer_->GetPageEx(number, metafile_, hyperlinks_);
    Invalidate();
}

void TBkPreviewImage::Paint() {
    // What lies beside the page and its shadow shows the box's colour.
    Canvas().Brush().SetColor(Color());
    Canvas().Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    Canvas().FillRect(ClientRect());
    PaintPageToCanvas(metafile_.get(), Canvas(), classlib::TRect(0, 0, Width(), Height()),
                      IsDesigning());
}

bool TBkPreviewImage::Hyperlink(int x, int y, std::string& link) {
    link.clear();
    // No links are loaded, or the zoom would divide by zero or less.
    if (!hyperlinks_ || zoom_ <= 0)
        return false;
    for (const THyperlink& h : *hyperlinks_) {
        // Turns image pixels back into the units of zoom 100, in which the areas are stored: x =
        // 300 at zoom 150 gives 200. Area edges count as inside, and the first matching area wins.
        const int px = BkRound(static_cast<long double>(x) / zoom_ * 100);
        if (h.Area.Left <= px && px <= h.Area.Right) {
            const int py = BkRound(static_cast<long double>(y) / zoom_ * 100);
            if (h.Area.Top <= py && py <= h.Area.Bottom) {
                link = h.Link;
                lastLink_ = link;
                return true;
            }
        }
    }
    return false;
}

void TBkPreviewImage::MouseMove(classlib::TShiftState shift, int x, int y) {
    classlib::TCustomControl::MouseMove(shift, x, y);
    std::string link;
    const bool over = Hyperlink(x, y, link);
    SetCursor(over ? classlib::crHandPoint : classlib::crDefault);
    // The event fires on entering or leaving a link, not on each move. Passing straight from one
    // link to another raises no event, but Hyperlink has already updated lastLink_, so a press
    // follows the new one.
    if (over == isLink_)
        return;
    isLink_ = over;
    if (OnHyperlink) {
        bool handled = false;
        OnHyperlink(printer_, over ? heCursorMoveOver : heCursorMoveAway,
                    over ? lastLink_ : std::string(), handled);
    }
}

void TBkPreviewImage::MouseDown(classlib::TMouseButton button, classlib::TShiftState shift, int x,
                                int y) {
    classlib::TCustomControl::MouseDown(button, shift, x, y);
    // isLink_ comes from the latest mouse move. Without an OnHyperlink handler a press follows
    // nothing.
    if (!isLink_ || !OnHyperlink)
        return;
    bool handled = false;
    // A copy, because the handler may cause another hit test that overwrites lastLink_ before
    // PerformHyperlink needs it.
    const std::string link = lastLink_;
    OnHyperlink(printer_, heGoto, link, handled);
    if (!handled)
        PerformHyperlink(printer_, link);
}

// ================================================================= TBkPreview

TBkPreview::TBkPreview(classlib::TComponent* owner, QWidget* parent)
    : classlib::TCustomControl(owner, parent) {
    // The image must exist before the SetBounds of the preview below, since a resize leads through
    // Fixvalues to UpdateZoom, which uses image_.
    image_ = new TBkPreviewImage(this, this);
    image_->SetBounds(0, 0, image_->Width(), image_->Height());
    image_->SetColor(Color());
    SetBounds(Left(), Top(), 250, 250);
}

TBkPreview::~TBkPreview() {
    // Detaches from the printer object so that it does not keep this window as its progress
    // window.
    SetBkPrinter(nullptr);
}

void TBkPreview::SetBkPrinter(TBkPrinter* printer) {
    // The old printer object is released only if it still reports to this preview; another preview
    // may have taken it over since.
    if (printer_ && printer_->ProgressWindow() == this) {
        printer_->SetShowingPreview(false);
        printer_->SetProgressWindow(nullptr);
    }
    printer_ = printer;
    image_->SetBkPrinter(printer);
    if (printer) {
        printer->SetProgressWindow(this);
        printer->SetShowingPreview(true);
    }
    SetPageNumber(1);
    // SetPageNumber above returns early without a printer object, without pages, or when page 1 is
    // already loaded. This direct call still drops the old printer object's page and loads the new
    // one's.
    image_->SetPageNumber(1);
    Invalidate();
    // The image lies over the preview and receives the mouse, so it gets the preview's handlers.
    // They are copied at this moment: handlers assigned later reach the image at the next
    // SetBkPrinter.
    image_->OnClick = OnClick;
    image_->OnDblClick = OnDblClick;
    image_->OnMouseDown = OnMouseDown;
    image_->OnMouseMove = OnMouseMove;
    image_->OnMouseUp = OnMouseUp;
    if (printer) {
        // A tree already attached to the printer object wins; otherwise the tree this preview
        // remembers is handed over.
        if (QTreeWidget* tree = printer->OutlineTree())
            outline_ = tree;
        else if (outline_)
            printer->SetOutlineTree(outline_);
    }
}

void TBkPreview::SetPageNumber(int number) {
    // Asking for the current page again is ignored only once it is loaded, so a failed load can be
    // repeated.
    if ((number == pageNumber_ && image_->ImageOK()) || number <= 0 || !printer_ ||
        number > printer_->PageCount())
        return;
    image_->SetPageNumber(number);
    pageNumber_ = number;
    scrollTo(classlib::SB_HORZ, 0);
    scrollTo(classlib::SB_VERT, 0);
}

void TBkPreview::SetZoom(int zoom) {
    if (zoom < 2 || zoom > 2000)
        return;
    // Any explicit zoom ends the fit states, which is why ZoomToFit and ZoomToWidth set their
    // state after calling SetZoom.
    zoomState_ = bkZoomOther;
    zoom_ = zoom;
    UpdateZoom();
}

void TBkPreview::UpdateZoom() {
    int w, h;
    if (printer_) {
        // The 4 extra pixels make room for the outline and shadow that PaintPageToCanvas takes
        // from the rectangle.
        w = printer_->XSize(printer_->PaperWidthValue() / 100.0L * zoom_) + 4;
        h = printer_->YSize(printer_->PaperLengthValue() / 100.0L * zoom_) + 4;
    } else {
        w = BkRound(unattachedWidth / 100 * zoom_) + 4;
        h = BkRound(unattachedLength / 100 * zoom_) + 4;
    }
    // A smaller image is centred: 220 pixels in a box of 250 start at 15. A larger one starts at 0
    // and scrolls.
    imageLeft_ = w < Width() ? (Width() - w) / 2 : 0;
    imageTop_ = h < Height() ? (Height() - h) / 2 : 0;
    image_->SetZoom(zoom_);
    image_->SetBounds(imageLeft_, imageTop_, w, h);
    // The bars: a range over the image, a page of the client; showing one narrows the client,
    // so the pages are set once more.
    for (int pass = 0; pass < 2; ++pass) {
        classlib::TScrollInfo info;
        info.fMask = classlib::SIF_ALL;
        info.nMax = w + imageLeft_ - 1;
        info.nPage = static_cast<uint32_t>(std::max(0, ClientWidth()));
        // Each new layout starts again at the top left.
        info.nPos = 0;
        SetScrollInfo(classlib::SB_HORZ, info);
        info.nMax = h + imageTop_ - 1;
        info.nPage = static_cast<uint32_t>(std::max(0, ClientHeight()));
        SetScrollInfo(classlib::SB_VERT, info);
    }
    placeImage();
}

void TBkPreview::ZoomToFit() {
    int a, b;
    if (printer_) {
        // Uses 95 percent of the box, leaving a margin. Unattached, a box of 250 by 250 gives 110
        // for the width and 85 for the height, and the smaller is taken so that both fit. The
        // lower bound of 1 avoids dividing by a zero paper size.
        a = BkRound(static_cast<long double>(Width()) /
                    std::max(1, printer_->XSize(printer_->PaperWidthValue())) * 95);
        b = BkRound(static_cast<long double>(Height()) /
                    std::max(1, printer_->YSize(printer_->PaperLengthValue())) * 95);
    } else {
        a = BkRound(Width() / unattachedWidth * 95);
        b = BkRound(Height() / unattachedLength * 95);
    }
    SetZoom(std::min(a, b));
    // SetZoom returns without a layout when the value is outside 2 to 2000, so the layout is done
    // here in any case.
    UpdateZoom();
    zoomState_ = bkZoomToFit;
}

void TBkPreview::ZoomToWidth() {
    if (printer_)
        SetZoom(BkRound(static_cast<long double>(Width()) /
                        std::max(1, printer_->XSize(printer_->PaperWidthValue())) * 90));
    else
        SetZoom(BkRound(Width() / unattachedWidth * 95));
    UpdateZoom();
    zoomState_ = bkZoomToWidth;
}

void TBkPreview::Fixvalues() {
    // Laying out sets bounds and scroll bars, which can resize the control and lead back here; the
    // flag stops that recursion.
    if (fixing_)
        return;
    fixing_ = true;
    if (zoomState_ == bkZoomToFit)
        ZoomToFit();
    else if (zoomState_ == bkZoomToWidth)
        ZoomToWidth();
    UpdateZoom();
    fixing_ = false;
}

void TBkPreview::UpdateImage() {
    // Nothing to do when the page is already loaded or the printer object has not yet got as far
    // as the image's page.
    if (!image_ || image_->ImageOK() || !printer_ ||
        printer_->AvailablePages() < image_->PageNumber())
        return;
    if (TCustomBriskRep* report = printer_->ParentReport())
        if (report->PrevInitialZoom() == bkZoomToWidth)
            ZoomToWidth();
    image_->SetPageNumber(image_->PageNumber());
}

void TBkPreview::SetOutline(QTreeWidget* tree) {
    outline_ = tree;
    if (printer_)
        printer_->SetOutlineTree(tree);
}

void TBkPreview::WndProc(classlib::TMessage& message) {
    switch (message.Msg) {
    case TCM_BkPageAvailable: {
        const int pages = static_cast<int>(message.WParam);
        if (pages == pageNumber_)
            UpdateImage();
        if (OnPageAvailable)
            OnPageAvailable(this, pages);
        return;
    }
    case TCM_BkProgressUpdate:
        if (OnProgressUpdate)
            OnProgressUpdate(this, static_cast<int>(message.WParam));
        return;
    default:
        classlib::TCustomControl::WndProc(message);
    }
}

int TBkPreview::barPos(int bar) const {
    return GetScrollPos(bar);
}

void TBkPreview::scrollTo(int bar, int pos) {
    classlib::TScrollInfo info;
    info.fMask = classlib::SIF_RANGE | classlib::SIF_PAGE;
    GetScrollInfo(bar, info);
    // The last position that still fills the view: an image 820 pixels wide has nMax 819, and with
    // a page of 250 the limit is 570. An image smaller than the view gives 0.
    const int most = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
    SetScrollPos(bar, std::clamp(pos, 0, most));
    placeImage();
}

void TBkPreview::placeImage() {
    // Scrolling moves the image the opposite way: offset 0 at position 40 puts its left edge at
    // -40. The size stays as UpdateZoom set it.
    image_->SetBounds(imageLeft_ - barPos(classlib::SB_HORZ), imageTop_ - barPos(classlib::SB_VERT),
                      image_->Width(), image_->Height());
}

namespace {

// The new position a scroll code asks for.
int scrolledPosition(classlib::TCustomControl& control, int bar, uintptr_t wParam, int page) {
    // Results may lie outside the range, such as -20 for a line up at the top or nMax for the
    // bottom; scrollTo clamps them.
    classlib::TScrollInfo info;
    info.fMask = classlib::SIF_ALL;
    control.GetScrollInfo(bar, info);
    switch (classlib::LoWord(wParam)) {
    case classlib::SB_LINEUP:
        return info.nPos - lineStep;
    case classlib::SB_LINEDOWN:
        return info.nPos + lineStep;
    case classlib::SB_PAGEUP:
        return info.nPos - page;
    case classlib::SB_PAGEDOWN:
        return info.nPos + page;
    case classlib::SB_THUMBTRACK:
    case classlib::SB_THUMBPOSITION:
        return info.nTrackPos;
    case classlib::SB_TOP:
        return 0;
    case classlib::SB_BOTTOM:
        return info.nMax;
    default:
        return info.nPos;
    }
}

} // namespace

void TBkPreview::WMHScroll(classlib::TMessage& message) {
    scrollTo(classlib::SB_HORZ,
             scrolledPosition(*this, classlib::SB_HORZ, message.WParam, ClientWidth()));
}

void TBkPreview::WMVScroll(classlib::TMessage& message) {
    scrollTo(classlib::SB_VERT,
             scrolledPosition(*this, classlib::SB_VERT, message.WParam, ClientHeight()));
}

void TBkPreview::Resize() {
    classlib::TCustomControl::Resize();
    Fixvalues();
}

void TBkPreview::DoEnter() {
    classlib::TCustomControl::DoEnter();
    Fixvalues();
}

bool TBkPreview::DoMouseWheel(classlib::TShiftState shift, int wheelDelta,
                              const classlib::TPoint& mousePos) {
    if (classlib::TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    // Unhandled, the wheel scrolls the page.
    scrollTo(classlib::SB_VERT, barPos(classlib::SB_VERT) - wheelDelta / 120 * wheelStep);
    return true;
}

// ================================================================= hyperlinks

void RegisterHyperlinkSource(const std::string& prefix, TBkHyperlinkHandler handler) {
    std::lock_guard lock(sourcesLock());
    BkHyperlinkSources().push_back(TBkHyperlinkSourceRecord{prefix, std::move(handler)});
}

void UnregisterHyperlinkSource(const std::string& prefix) {
    std::lock_guard lock(sourcesLock());
    auto& sources = BkHyperlinkSources();
    // Removes the earliest entry with exactly this prefix; a second registration of the same
    // prefix stays and takes over.
    const auto it =
        std::find_if(sources.begin(), sources.end(),
                     [&](const TBkHyperlinkSourceRecord& s) { return s.prefix == prefix; });
    if (it != sources.end())
        sources.erase(it);
}

void SetBkUrlOpener(std::function<void(const QUrl&)> opener) {
    urlOpener() = std::move(opener);
}

void PerformHyperlink(QObject* sender, const std::string& link) {
    const std::string prefix = upperPrefix(link);
    if (prefix == "EXT:") {
        openAddress(link.substr(4));
        return;
    }
    if (prefix == "INT:") {
        // The result is ignored on purpose of the prefix: an "INT:" link that no source takes ends
        // here and is not tried as an address.
        offerToSources(sender, link.substr(4));
        return;
    }
    if (!offerToSources(sender, link))
        openAddress(link);
}

} // namespace report
