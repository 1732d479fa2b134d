#pragma once
// The text machinery shared by the report's text printables: a caption (or a list of lines)
// turned into formatted lines at the control's width, and the printing of those lines on the
// printer's canvas or to an export filter, growing the band and going on at the next page when
// the control may stretch. TBkCustomLabel and the HTML label's base both stand on it; it adds
// no class of its own to the published class tree.
#include "classlib/component/strings.h"
#include "report/controls/printables/control_types.h"
#include "report/core/printable.h"

#include <functional>
#include <string>
#include <vector>

namespace report {

// The program's change to the text of one printed instance.
using TBkLabelOnPrintEvent = std::function<void(QObject* sender, std::string& value)>;

class TBkLabelBase : public TBkPrintable {
public:
    explicit TBkLabelBase(classlib::TComponent* owner = nullptr);
    ~TBkLabelBase() override;

    // ---- text --------------------------------------------------------------------------------
    virtual std::string GetCaption() const { return caption_; }
    // The caption and the print caption; formats again at once (an auto-sized control takes
    // the width of its text before anything is placed beside it).
    virtual void SetCaption(const std::string& value);
    const std::string& PrintCaption() const { return printCaption_; }
    classlib::TStringList* Lines() { return &lines_; }
    void SetLines(classlib::TStringList* value);
    const std::vector<std::string>& FormattedLines() const { return formatted_; }

    // ---- published switches --------------------------------------------------------------------
    bool AutoSize() const { return autoSize_; }
    virtual void SetAutoSize(bool value);
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool FullJustify() const { return fullJustify_; }
    void SetFullJustify(bool value);
    int MaxBreakChars() const { return maxBreakChars_; }
    void SetMaxBreakChars(int value);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value) { parentBiDiMode_ = value; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);

    // The print handler: a streamed method of the form (invoked as
    // Q_INVOKABLE void Handler(QObject* Sender, std::string* Value)) or code.
    classlib::TMethod OnPrint() const { return onPrintMethod_; }
    void SetOnPrint(const classlib::TMethod& method);
    const TBkLabelOnPrintEvent& OnPrintHandler() const { return onPrint_; }
    void SetOnPrintHandler(TBkLabelOnPrintEvent handler);

    // ---- formatting and printing ---------------------------------------------------------------
    virtual bool GetCaptionBased() const { return captionBased_; }
    virtual void FormatLines();
    // Alignment and reading order mirrored for a right-to-left control on a right-to-left
    // system.
    virtual bool UseRightToLeftAlignment() const;
    bool UseRightToLeftReading() const;
    TAlignment GetControlsAlignment() const { return alignment_; }
    // One printed instance: position, size and line height in 0.1 mm.
    virtual void PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y,
                               long double width, long double height, long double lineHeight,
                               bool canExpand);
    // Design drawing into a rectangle of a screen canvas.
    void PaintToCanvas(classlib::TCanvas& canvas, const classlib::TRect& rect, int lineHeight);

    // The current line and the print-finished flag carry a stretched control to the next page.
    int CurrentLine() const { return currentLine_; }

    void SetName(std::string_view newName) override;
    void SetParent(QWidget* parent) override;
    void Loaded() override;
    void DefineProperties(classlib::TFiler& filer) override;
    bool IsPropertyStored(std::string_view name) const override;
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void SetAlignment(TAlignment value) override;
    void UnPrepare() override;

protected:
    void Paint() override;
    void FontChanged() override;
    virtual void ReadFontSize(classlib::TReader& reader);
    virtual void WriteFontSize(classlib::TWriter& writer);

    // Width of a text as formatting measures it: through the report (zoomed) when there is one.
    int lineWidth(const std::string& text);
    // The report's text height of "W" at the control's zoom, plus one; 0 without a report.
    int reportLineHeight();
    // The line height (pixels) GetExpandedHeight counts with.
    int expandedLineHeight();
    void setPrintCaption(const std::string& value) { printCaption_ = value; }
    // The effective alignment: left and right exchanged when mirrored.
    TAlignment effectiveAlignment() const;
    // Hands the text of one line to the filter, or draws it (justified when asked).
    void printLine(classlib::TCanvas& canvas, const std::string& line, long double x,
                   long double curY, uint32_t options, const classlib::TRect& rect);
    void printJustified(classlib::TCanvas& canvas, const std::string& line, long double x,
                        long double curY, uint32_t options, const classlib::TRect& rect);
    // Runs the print handler on the value; true when one is assigned.
    bool runOnPrint(std::string& value);
    bool exporting() const;
    bool printingToCanvas() const;

    bool captionBased_ = true;
    bool linesFormatted_ = false;
    bool autoSize_ = true;
    bool autoStretch_ = false;
    std::string caption_;
    int currentLine_ = 0;
    std::string printCaption_;
    int storedFontSize_ = 0;
    std::vector<std::string> formatted_;
    classlib::TStringList lines_;
    bool wordWrap_ = true;
    bool updatingBounds_ = false;
    bool fullJustify_ = false;
    int maxBreakChars_ = 5;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    bool parentFont_ = true;
    bool takingParentFont_ = false;
    classlib::TMethod onPrintMethod_;
    TBkLabelOnPrintEvent onPrint_;

private:
    void formatParagraph(std::string s);
    void addWord(std::string word);
    void emitLine();
    void autoWidth();

    // Formatting state of the paragraph being cut into lines.
    std::string pending_;
    bool truncated_ = false;
};

// The characters after which a paragraph may break: carriage return, space, hyphen.
bool BkIsBreakChar(char c);

} // namespace report
