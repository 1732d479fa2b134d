/*
 * Prints formatted text that may run over several pages. Print measures how many characters of a
 * private copy of the source document fit the control's rectangle, grows the parent band while
 * text is left, then draws the range once and hands an export filter a picture of it. lastChar_,
 * stalledAt_ and the print-finished flag carry the position to the next page. The derived classes
 * differ in where the text comes from: a string list or linked editor document, a blob field, or a
 * text whose embedded expressions are replaced in the copy.
 */
#include "report/controls/printables/rich_text_controls.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "platform/text_codec.h"
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/richtext/rich_text_format.h"
#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cmath>

namespace report {

namespace {

// An inch is 1440 twips or 254 tenths of a millimetre, so 100 units (10 mm) make about 567 twips.
constexpr long double kTwipsPerNative = 1440.0L / 254.0L; // 0.1 mm
constexpr long double kGrowStep = 50;                     // 5 mm

// Running number of the pictures rich texts hand to export filters.
int richTextPictureNumber = 0;

QFont qFontOf(const classlib::TFont& f) {
    QFont q(platform::fromAnsi(f.Name()));
    // QFont needs a point size above zero, so a font without one gets 10 points.
    q.setPointSize(f.Size() > 0 ? f.Size() : 10);
    q.setBold(f.Style() & classlib::fsBold);
    q.setItalic(f.Style() & classlib::fsItalic);
    q.setUnderline(f.Style() & classlib::fsUnderline);
    q.setStrikeOut(f.Style() & classlib::fsStrikeOut);
    return q;
}

Qt::Alignment qAlignmentOf(TAlignment a) {
    switch (a) {
    case TAlignment::taRightJustify:
        return Qt::AlignRight;
    case TAlignment::taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

int toTwips(int device, int perInch) {
    // 300 device pixels at 600 per inch give 720 twips. The product is formed in 64 bits because a
    // large device coordinate times 1440 can exceed an int. An unknown resolution gives 0.
    return perInch > 0 ? int(static_cast<long long>(device) * 1440 / perInch) : 0;
}

} // namespace

// ---------------------------------------------------------------- TBkCustomRichText

TBkCustomRichText::TBkCustomRichText(classlib::TComponent* owner) : TBkPrintable(owner) {
    // Starts as finished, so the first Print begins at character 0 and not at a continuation.
    SetPrintFinished(true);
    SetBounds(Left(), Top(), 100, 100);
}

TBkCustomRichText::~TBkCustomRichText() = default;

QTextDocument* TBkCustomRichText::SourceDocument() {
    return &document_;
}

// Returns the document to measure and draw, cached until the source, its contents, the font or the
// alignment changes; when KeepsCopy is false it is built anew at each call. Callers hold a shared
// pointer, so a copy replaced meanwhile lives on until they are done.
std::shared_ptr<QTextDocument> TBkCustomRichText::printCopy() {
    QTextDocument* source = SourceDocument();
    // The control's font applies only to its own document; a linked one keeps its own default
    // font.
    const QFont font = source == &document_ ? qFontOf(Font()) : source->defaultFont();
    const Qt::Alignment alignment = qAlignmentOf(Alignment());
    if (copy_ && !copyChanged_ && KeepsCopy() && copySource_ == source && copyFont_ == font &&
        copyAlignment_ == alignment)
        return copy_;
    if (copySource_ != source) {
        // The old watch is dropped first, so that edits to a former source no longer mark the copy
        // as outdated.
        QObject::disconnect(copyWatch_);
        copyWatch_ =
            connect(source, &QTextDocument::contentsChanged, this, [this] { copyChanged_ = true; });
        copySource_ = source;
    }
    copy_.reset(source->clone());
    copy_->setDefaultFont(font);
    QTextOption option = copy_->defaultTextOption();
    option.setAlignment(alignment);
    copy_->setDefaultTextOption(option);
    // Runs on the copy only, so expressions stay in the source and can be evaluated again for the
    // next copy.
    PrepareCopy(*copy_);
    copyChanged_ = false;
    copyFont_ = font;
    copyAlignment_ = alignment;
    return copy_;
}

void TBkCustomRichText::Print(int ofsX, int ofsY) {
    TBkPrinter* p = Printer();
    // With no canvas to draw on, or when disabled, the base class alone handles the call and the
    // text position does not move.
    if (!p || !p->Canvas() || !IsEnabled()) {
        TBkPrintable::Print(ofsX, ofsY);
        return;
    }
    classlib::TCanvas& canvas = *p->Canvas();
    classlib::TFont savedFont;
    // Drawing the text may change the canvas font, so it is kept here and put back at the end.
    savedFont.Assign(canvas.Font());
    const int logX = canvas.deviceCaps().logPixelsX, logY = canvas.deviceCaps().logPixelsY;
    using S = TBkPrintableSize;
    const long double left = Size()->GetValue(S::ixLeft) + ofsX;
    const long double top = Size()->GetValue(S::ixTop) + ofsY;
    const long double width = Size()->GetValue(S::ixWidth);
    const long double height = Size()->GetValue(S::ixHeight);
    classlib::TRect rc(toTwips(p->XPos(left), logX), toTwips(p->YPos(top), logY),
                       toTwips(p->XPos(left + width), logX), toTwips(p->YPos(top + height), logY));

    // A finished control starts over at the first character. An unfinished one goes on at
    // lastChar_, where the previous page stopped.
    if (PrintFinished())
        lastChar_ = 0;
    const int first = lastChar_;
    const std::shared_ptr<QTextDocument> doc = printCopy();
    const int length = BkRichTextLength(*doc);
    // A line taller than any room the band gets (letters larger than the page) is taken on the
    // second page in turn that had no room for it, drawn past the band's end, instead of pages
    // without end.
    const bool takeOne = stalledAt_ == first;
    // Without a canvas this only measures: the result is the first character that did not fit, or
    // the text length when all did.
    lastChar_ = BkFormatRange(*doc, nullptr, rc, first, takeOne);
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    stalledAt_ = -1;
    // Without auto-stretch, or outside a band, text that does not fit is cut off and the control
    // counts as finished.
    if (lastChar_ < length && autoStretch_ && band && length > 0) {
        SetPrintFinished(false);
        long double growth = 0;
        bool expanded = false;
        while (lastChar_ < length && band->CanExpand(kGrowStep)) {
            band->ExpandBand(kGrowStep, growth, expanded);
            // The bottom is computed again from the original height plus the growth, so rounding
            // does not add up over the steps. Measuring restarts at first because the whole
            // rectangle has changed.
            rc.Bottom = toTwips(p->YPos(top + height + growth), logY);
            lastChar_ = BkFormatRange(*doc, nullptr, rc, first, takeOne);
        }
        if (lastChar_ >= length)
            SetPrintFinished(true);
        else if (lastChar_ == first)
            stalledAt_ = first;
    } else {
        SetPrintFinished(true);
        TBkPrintable::Print(ofsX, ofsY);
    }
    // Drawn once, into the rectangle as it finally is.
    BkFormatRange(*doc, &canvas, rc, first, takeOne);

    TCustomBriskRep* report = ParentReport();
    TBkExportFilter* filter = report && report->Exporting() ? report->ExportFilter() : nullptr;
    if (filter) {
        TBkImage image(nullptr);
        // The running number keeps names apart when one control is exported several times, as for
        // each page of a continued text.
        image.SetName(Name() + "_" + std::to_string(richTextPictureNumber++));
        // Shown at the control's size: the picture's own is in the drawing device's pixels.
        image.SetAutoSize(false);
        image.SetStretch(true); // the drawing is of the box's size
        classlib::TMetafile metafile;
        // Back from twips to device pixels: 1440 twips at 600 per inch are 600 pixels. rc already
        // includes any growth of the band.
        const int mw = int(std::lround((rc.Right - rc.Left) * logX / 1440.0));
        const int mh = int(std::lround((rc.Bottom - rc.Top) * logY / 1440.0));
        metafile.SetWidth(mw);
        metafile.SetHeight(mh);
        {
            classlib::TMetafileCanvas meta(metafile, canvas.deviceCaps());
            // The picture has its own origin, so the rectangle starts at 0, 0. The same first and
            // takeOne make it hold the same characters as the page.
            BkFormatRange(*doc, &meta, classlib::TRect(0, 0, toTwips(mw, logX), toTwips(mh, logY)),
                          first, takeOne);
            meta.Close();
        }
        image.Picture()->SetGraphic(&metafile);
        // The control's own size, not its value in the report's units read as the picture's.
        image.Size()->SetNativeValues(*Size());
        filter->AcceptGraphic(p->XPos(Size()->GetValue(S::ixLeft) + ofsX),
                              p->YPos(Size()->GetValue(S::ixTop) + ofsY), &image);
    }
    canvas.SetFont(savedFont);
}

void TBkCustomRichText::GetExpandedHeight(long double& height) {
    std::string ignored;
    // Called for what it does on the way, such as loading a field; the string itself is not used.
    GetFieldString(ignored);
    using S = TBkPrintableSize;
    const long double w = Size()->GetValue(S::ixWidth), h = Size()->GetValue(S::ixHeight);
    classlib::TRect rc(0, 0, int(w * kTwipsPerNative), int(h * kTwipsPerNative));
    const std::shared_ptr<QTextDocument> doc = printCopy();
    const int length = BkRichTextLength(*doc);
    // Growing stops once the rectangle is longer than the page: text that never fits cannot
    // keep it growing.
    long double pageLength = 2970;
    if (TBkPrinter* p = Printer(); p && p->PaperLengthValue() > 0)
        pageLength = p->PaperLengthValue();
    const int limit = int(pageLength * kTwipsPerNative);
    int last = BkFormatRange(*doc, nullptr, rc, 0);
    // Measures from character 0 whatever has been printed, adding 283 twips (5 mm) a step. The
    // last step may pass the limit by up to that much.
    while (length > 0 && last < length && rc.Bottom - rc.Top <= limit) {
        rc.Bottom += int(std::lround(kGrowStep * kTwipsPerNative));
        last = BkFormatRange(*doc, nullptr, rc, 0);
    }
    // Callers get screen pixels, not twips: 2880 twips are two inches, or 192 pixels at 96 per
    // inch.
    height = static_cast<long double>(rc.Bottom - rc.Top) / 1440.0L * classlib::ScreenPixelsPerInch;
}

void TBkCustomRichText::Paint() {
    classlib::TCanvas& c = Canvas();
    const std::shared_ptr<QTextDocument> doc = printCopy();
    const int ppi = c.deviceCaps().logPixelsX > 0 ? c.deviceCaps().logPixelsX : 96;
    BkFormatRange(*doc, &c, classlib::TRect(0, 0, toTwips(Width(), ppi), toTwips(Height(), ppi)),
                  0);
    // A clear brush lets the frame be drawn over the text without filling it.
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    c.Rectangle(classlib::TRect(0, 0, Width(), Height()));
}

// ---------------------------------------------------------------- TBkRichText

TBkRichText::TBkRichText(classlib::TComponent* owner) : TBkCustomRichText(owner) {
    // However the lines are written (the setter, the list handed out by Lines, a stream reading
    // Lines.Strings), the document follows them.
    lines_.OnChange = [this] { linesChanged(); };
}

// Copies the strings and leaves the caller's list alone; null is ignored. The documents are
// updated through the list's OnChange.
void TBkRichText::SetLines(classlib::TStringList* value) {
    if (value)
        lines_.Assign(*value);
}

void TBkRichText::linesChanged() {
    const std::string text = lines_.Text();
    BkReadRichText(text, document_);
    // The flag stops text that has just been taken from the editor document from being written
    // back into it.
    if (parentEdit_ && !takingEditorText_)
        BkReadRichText(text, *parentEdit_);
}

// Links an editor document, which is then printed directly, so later edits in it show without
// passing through the lines. Null returns to document_, which holds the text last set in the
// lines.
void TBkRichText::SetParentRichEdit(QTextDocument* value) {
    parentEdit_ = value;
    if (parentEdit_) {
        takingEditorText_ = true;
        lines_.SetText(BkWriteRichText(*parentEdit_));
        takingEditorText_ = false;
    }
}

QTextDocument* TBkRichText::SourceDocument() {
    return parentEdit_ ? parentEdit_ : &document_;
}

// ---------------------------------------------------------------- TBkDBRichText

TBkDBRichText::TBkDBRichText(classlib::TComponent* owner) : TBkCustomRichText(owner) {}

void TBkDBRichText::SetDataSet(classlib::TDataSet* value) {
    SetReference(dataSet_, value);
}

void TBkDBRichText::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkCustomRichText::Notification(component, operation);
    // Forgets a data set that is being removed, so that the next Prepare does not look up a field
    // in it.
    if (operation == classlib::TOperation::opRemove && component == dataSet_)
        dataSet_ = nullptr;
}

void TBkDBRichText::Prepare() {
    TBkCustomRichText::Prepare();
    field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
    // Clears the text of an earlier run, so it cannot show before the first record is loaded.
    if (field_ && field_->IsBlob())
        document_.clear();
}

void TBkDBRichText::UnPrepare() {
    field_ = nullptr;
    TBkCustomRichText::UnPrepare();
}

void TBkDBRichText::loadField() {
    // Reads the current record's blob as rich text. Any other field type leaves the document
    // unchanged.
    if (field_ && field_->IsBlob())
        BkReadRichText(field_->AsString(), document_);
}

void TBkDBRichText::Print(int ofsX, int ofsY) {
    // The field is read again for each page of a continued text, so the data set has to stay on
    // the same record until printing is finished.
    loadField();
    TBkCustomRichText::Print(ofsX, ofsY);
}

void TBkDBRichText::GetExpandedHeight(long double& height) {
    loadField();
    TBkCustomRichText::GetExpandedHeight(height);
}

// Gives the display text of an ordinary field. A blob goes into the document instead and leaves s
// as it was, as does a disabled control; a missing field or an exception empties s.
void TBkDBRichText::GetFieldString(std::string& s) {
    if (!IsEnabled())
        return;
    try {
        Prepare();
        if (!field_)
            s.clear();
        else if (field_->IsBlob())
            loadField();
        else
            s = field_->DisplayText();
    } catch (...) {
        s.clear();
    }
}

// ---------------------------------------------------------------- TBkPRichtext

void TBkPRichtext::Print(int ofsX, int ofsY) {
    // A named object, so it lives until the base class's Print has returned.
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    TBkRichText::Print(ofsX, ofsY);
}

void TBkPRichtext::PrepareCopy(QTextDocument& doc) {
    try {
        // Expressions between "%%" markers, replaced in place so the text around keeps its
        // formatting; a lone marker takes the rest of the text.
        int from = 0;
        for (;;) {
            QTextCursor open =
                doc.find(QStringLiteral("%%"), from, QTextDocument::FindCaseSensitively);
            if (open.isNull())
                break;
            const int start = open.selectionStart();
            // Removing the opening marker first makes start the expression's first character. In
            // "Total %%x%% kg" start is 6 and the closing marker is found at 7; if x is 12 the
            // result is "Total 12 kg" and the search goes on at 8.
            open.removeSelectedText();
            QTextCursor close =
                doc.find(QStringLiteral("%%"), start, QTextDocument::FindCaseSensitively);
            int end = BkRichTextLength(doc);
            if (!close.isNull()) {
                end = close.selectionStart();
                close.removeSelectedText();
            }
            QTextCursor expr(&doc);
            expr.setPosition(start);
            expr.setPosition(end, QTextCursor::KeepAnchor);
            // selectedText gives paragraph ends as U+2029, so an expression spread over paragraphs
            // is joined with spaces.
            const QString text = expr.selectedText().replace(QChar::ParagraphSeparator, ' ');
            const QString value =
                platform::fromAnsi(BkExpressionString(ParentReport(), platform::toAnsi(text)));
            expr.insertText(value);
            // Continues behind the inserted value, so markers that the value itself contains are
            // not evaluated.
            from = start + int(value.size());
        }
        // Paragraphs that are only "%DEL" go, from the last; "%DEL" elsewhere is removed.
        for (QTextBlock b = doc.lastBlock(); b.isValid();) {
            // Fetched before the removal, after which b may no longer be a valid block.
            const QTextBlock previous = b.previous();
            if (b.text().trimmed() == QStringLiteral("%DEL")) {
                QTextCursor c(b);
                c.select(QTextCursor::BlockUnderCursor);
                // BlockUnderCursor takes the separator before the paragraph along, but the first
                // paragraph has none. There the selection runs to the start of the next block, or
                // to the end of the block when it is the only one.
                if (!b.previous().isValid()) {
                    c.movePosition(QTextCursor::StartOfBlock);
                    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                    if (c.position() == b.position())
                        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                }
                c.removeSelectedText();
            }
            b = previous;
        }
        for (QTextCursor c =
                 doc.find(QStringLiteral("%DEL"), 0, QTextDocument::FindCaseSensitively);
             !c.isNull(); c = doc.find(QStringLiteral("%DEL"), c.selectionStart(),
                                       QTextDocument::FindCaseSensitively))
            c.removeSelectedText();
    } catch (...) {
        // The text prints as it was.
    }
}

} // namespace report
