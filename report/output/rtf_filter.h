#pragma once
// The rich-text writer: every text is placed by a tab stop on a row one point high; a row's
// space before it carries the vertical gap to the row above. And the component that offers the
// writer in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "classlib/fonts/font_file.h"
#include "report/core/export_filter.h"
#include "report/output/output_file.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace report {

// One text of a page.
struct TBkRTFItem {
    long double X = 0; // 0.1 mm
    long double Y = 0;
    int Alignment = 0; // 0 left, 1 right, 2 centre
    std::string Text;  // escaped
    int FontIndex = -1;
    classlib::TColor FontColor = classlib::clBlack;
    classlib::TFontStyles FontStyle = 0;
    int FontSize = 0; // half-points
};

// The texts of one row, by X; equal X keep the order they came in.
class TBkRTFLineItem {
public:
    void Add(TBkRTFItem item);
    void ClearLineItems() { items_.clear(); }
    const std::vector<TBkRTFItem>& Items() const { return items_; }

private:
    std::vector<TBkRTFItem> items_;
};

// The colour table, class-library colours (0x00BBGGRR).
inline constexpr std::array<classlib::TColor, 18> BkRTFColors = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
    0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF};
inline constexpr std::array<const char*, 8> BkRTFFontFamily = {
    "\\fnil", "\\froman", "\\fswiss", "\\fmodern", "\\fscript", "\\fdecor", "\\ftech", "\\fbidi"};

// Where the font table comes from: the installed families unless a test says otherwise.
using TBkRTFFontSource = std::function<std::vector<classlib::TFontFamilyInfo>()>;
void SetBkRTFFontSource(TBkRTFFontSource source);

class TBkRTFExportFilter : public TBkExportFilter {
public:
    explicit TBkRTFExportFilter(std::string fileName);
    ~TBkRTFExportFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void NewPage() override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;
    // The letters of the text that lie wholly inside the clip: a tab stop cannot cut a text.
    void ClippedTextOut(long double x, long double y, classlib::TFont* font,
                        classlib::TColor bgColor, TAlignment alignment, const std::string& text,
                        const classlib::TRect& clip) override;

    // The next report goes on in the same document until EndConcat.
    void StartConcat();
    void EndConcat();

    // The font table: names and family codes.
    const std::vector<std::pair<std::string, int>>& Fonts() const { return fonts_; }

private:
    void buildFontList();

    TBkOutputFile file_;
    bool started_ = false;
    bool concatenating_ = false;
    bool pageBreak_ = false;
    long double paperHeight_ = 0; // twips
    long double paperWidth_ = 0;
    long double topMargin_ = 720;
    long double bottomMargin_ = 720;
    long double leftMargin_ = 720;
    long double rightMargin_ = 720;
    long double xFactor_ = 0;
    long double yFactor_ = 0;
    int lineCount_ = 0;
    std::vector<TBkRTFLineItem> lines_;
    std::vector<std::pair<std::string, int>> fonts_;
};

class TBkRTFFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkRTFFilter(classlib::TComponent* owner = nullptr);
    ~TBkRTFFilter() override;
};

} // namespace report
