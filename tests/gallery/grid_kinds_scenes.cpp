// The column kinds in one in-memory grid, a column of each kind: row numbers, framed text, a
// password mask, colour swatches (a name, bad text, empty), a memo, times with an empty caption, a
// button column, numbers with a mask, a date, check boxes, progress bars coloured by their bounds,
// ratings, combo box and list columns, a tree with lines, markup, images, pictures, hyperlinks
// visited and invalidated, GUIDs and a virtual column. The last two rows are a child and a
// grandchild of the third.
#include "grid/engine/columns/graphic_columns.h"
#include "grid/engine/columns/list_columns.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "tests/gallery/gallery.h"
#include "tests/gallery/scene_glyphs.h"

#include "classlib/format/date_time.h"

#include <QObject>
#include <memory>
#include <vector>

namespace grid_kinds_scenes {

using namespace grid;

namespace {

// Lays out a single page with one wide grid and hands its builder to the gallery. The builder adds
// the columns, then the rows from a table of texts, then the cells that need more than that table:
// markup, images, pictures, links, identifiers, times and a date. Column numbers follow the order
// of the Add calls, and the text table, the fixed numbers 5 and 9 and the offsets from the tree
// column all rely on it, so a column inserted in the middle shifts them. The page owns the grid,
// the image list and the holder of the pictures.
classlib::TBitmap filled(int width, int height, TColor color) {
    classlib::TBitmap bitmap(width, height);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(classlib::TRect(0, 0, width, height));
    return bitmap;
}

// The pictures the graphic cells show live as long as the scene.
class PictureHolder : public QObject {
public:
    using QObject::QObject;
    // Cells are given plain pointers to these bitmaps. Holding each one through a unique_ptr keeps
    // its address fixed when the vector grows.
    std::vector<std::unique_ptr<classlib::TBitmap>> pictures;
};

// A tall red picture with a blue band across its middle.
std::unique_ptr<classlib::TBitmap> bandPicture() {
    // The band covers rows 15 to 24 of 40, which leaves 15 red rows above it and 15 below.
    auto picture = std::make_unique<classlib::TBitmap>(filled(20, 40, classlib::clRed));
    picture->Canvas().Brush().SetColor(classlib::clBlue);
    picture->Canvas().FillRect(classlib::TRect(0, 15, 20, 25));
    return picture;
}

std::unique_ptr<QWidget> kindsScene() {
    auto scene = std::make_unique<QWidget>();
    // The grid's 2060 by 108 pixels plus a margin of 8 on each side.
    scene->resize(2076, 124);
    scene->setAutoFillBackground(true);
    auto* g = new TVelaGrid(nullptr, scene.get());
    memory_testing::prepareGrid(*g);
    g->SetName("kinds");
    g->SetBounds(8, 8, 2060, 108);
    // Column 0. The next ones count up from here: Time is 5, Date 9 and Tree 15. The text table
    // passes an empty string for this column in each row.
    g->Columns()->Add<TVlIncrementColumn>(u"No")->SetWidth(30);
    auto* text = g->Columns()->Add<TVlTextColumn>(u"Text");
    text->SetTextBefore(u"(");
    text->SetTextAfter(u")");
    auto* secret = g->Columns()->Add<TVlTextColumn>(u"Password");
    secret->SetPasswordChar(u'*');
    g->Columns()->Add<TVlColorColumn>(u"Colour")->SetWidth(100);
    auto* memo = g->Columns()->Add<TVlMemoColumn>(u"Memo");
    memo->SetWidth(100);
    auto* time = g->Columns()->Add<TVlTimeColumn>(u"Time");
    // Only rows 0 and 2 get a time further down, so rows 1, 3 and 4 are the empty cells this
    // caption is for.
    time->SetHideWhenEmpty(true);
    time->SetEmptyCaption(u"(none)");
    g->Columns()->Add<TVlButtonColumn>(u"Button")->SetWidth(100);
    auto* number = g->Columns()->Add<TVlNumberColumn>(u"Number");
    // Two decimals: 3.14159 in row 0 becomes 3.14, with the dollar sign in front.
    number->SetFormatMask("0.00");
    number->SetTextBefore(u"$");
    number->SetWidth(70);
    g->Columns()->Add<TVlCalcColumn>(u"Calc")->SetWidth(60);
    auto* date = g->Columns()->Add<TVlDateColumn>(u"Date");
    date->SetFormatMask("yyyy-mm-dd");
    date->SetWidth(80);
    auto* check = g->Columns()->Add<TVlCheckBoxColumn>(u"Check");
    check->SetWidth(50);
    check->SetAlignment(classlib::TAlignment::taCenter);
    auto* bar = g->Columns()->Add<TVlProgressColumn>(u"Progress");
    bar->SetWidth(90);
    bar->SetColor(classlib::clWhite);
    // The cells hold 50, 10, 100, 0 and 70. With bounds of 20 and 90, rows 1 and 3 lie below the
    // low one, row 2 lies above the high one, and rows 0 and 4 fall between them.
    bar->SetLowValueBound(20);
    bar->SetLowValueColor(classlib::clRed);
    bar->SetProgressColor(0x00C000);
    bar->SetHighValueBound(90);
    bar->SetHighValueColor(classlib::clBlue);
    auto* rate = g->Columns()->Add<TVlRateColumn>(u"Rating");
    rate->SetWidth(70);
    rate->SetGlyph(gallery::diamond(0x00C0FF));
    rate->SetEmptyGlyph(gallery::diamond(classlib::clSilver));
    auto* combo = g->Columns()->Add<TVlComboBoxColumn>(u"Combo");
    combo->SetWidth(70);
    for (const char* item : {"Apple", "Pear"})
        combo->Items().Add(item);
    auto* list = g->Columns()->Add<TVlListColumn>(u"List");
    list->SetWidth(60);
    // The cells of this column hold numbers, not item texts: 1, 0, 2, 1 and -1. With two items
    // only 0 and 1 are positions in the list, so rows 2 and 4 point outside it.
    for (const char* item : {"Red", "Green"})
        list->Items().Add(item);
    auto* tree = g->Columns()->Add<TVlTreeColumn>(u"Tree");
    tree->SetWidth(130);
    tree->SetShowLines(true);
    g->Columns()->Add<TVlHtmlColumn>(u"Markup")->SetWidth(110);
    // Made without an owner, so the page is set as its parent and frees it.
    auto* images = new classlib::TImageList(nullptr);
    images->setParent(scene.get());
    // The size is set before the pictures are added and equals theirs, 12 by 12.
    images->SetSize(12, 12);
    images->Add(filled(12, 12, classlib::clGreen));
    images->Add(filled(12, 12, classlib::clNavy));
    auto* image = g->Columns()->Add<TVlImageColumn>(u"Image");
    image->SetWidth(44);
    image->SetImages(images);
    image->SetAlignment(classlib::TAlignment::taCenter);
    auto* graphic = g->Columns()->Add<TVlGraphicColumn>(u"Picture");
    graphic->SetWidth(56);
    graphic->SetMargin(2);
    auto* link = g->Columns()->Add<TVlHyperlinkColumn>(u"Link");
    link->SetWidth(110);
    // These two texts must match the link cells of rows 0 and 1 exactly. Row 2 holds a link that
    // is in neither list.
    link->AddVisitedHyperlink(u"seen.example");
    link->AddInvalidatedHyperlink(u"gone.example");
    auto* guid = g->Columns()->Add<TVlGuidColumn>(u"GUID");
    guid->SetWidth(280);
    auto* virt = g->Columns()->Add<TVlVirtualColumn>(u"Virtual");
    virt->SetWidth(70);
    virt->SetTextBefore(u"row ");
    // No cell of this column is filled by the scene. Its text comes from this handler, the row
    // number counted from 0, so row 3 reads "row 3" with the text set before it.
    virt->OnGetText = [](QObject*, int, int row, std::u16string& value) {
        value = QString::number(row).toStdU16String();
    };
    // Texts of the columns up to the tree's; the later kinds are set below.
    const std::vector<std::vector<std::u16string>> rows{
        {u"", u"abc", u"secret", u"clRed", u"two words", u"", u"press", u"3.14159", u"12", u"",
         u"True", u"50", u"3", u"Apple", u"1", u"root"},
        {u"", u"def", u"pw", u"no colour", u"memo", u"", u"edit me", u"0", u"-4.5", u"", u"False",
         u"10", u"5", u"Pear", u"0", u"second"},
        {u"", u"", u"", u"", u"", u"", u"", u"0", u"0", u"", u"False", u"100", u"0", u"", u"2",
         u"parent"},
        {u"", u"child", u"", u"", u"", u"", u"", u"1", u"1", u"", u"True", u"0", u"1", u"Pear",
         u"1", u"child"},
        {u"", u"grandchild", u"", u"", u"", u"", u"", u"2", u"2", u"", u"True", u"70", u"2", u"",
         u"-1", u"grandchild"}};
    // Only the first three rows are added as top-level rows. The other two need a parent and are
    // made by AddChildRow.
    for (int r = 0; r < 3; ++r)
        g->AddCells(rows[static_cast<size_t>(r)]);
    // Row 2 is the last row at this point, so its child becomes row 3. The next call depends on
    // that, as it makes row 4 a child of row 3.
    g->AddChildRow(2, TChildRowPosition::crLast);
    g->AddChildRow(3, TChildRowPosition::crLast);
    // The child rows were added without texts, so their cells are written one by one from the same
    // table.
    for (int r = 3; r < 5; ++r)
        for (size_t c = 0; c < rows[static_cast<size_t>(r)].size(); ++c)
            g->SetCells(static_cast<int>(c), r, rows[static_cast<size_t>(r)][c]);
    // The tree is column 15, so markup is 16, and images, pictures, links and GUIDs follow at 17,
    // 18, 19 and 20.
    const int markupCol = tree->GetIndex() + 1;
    const std::u16string markup[] = {u"<b>bold</b> run", u"<a href=\"x\">a link</a>",
                                     u"<i>italic</i>", u"plain", u""};
    const std::u16string links[] = {u"seen.example", u"gone.example", u"new.example", u"", u""};
    auto* holder = new PictureHolder(scene.get());
    for (int r = 0; r < 5; ++r) {
        g->SetCells(markupCol, r, markup[r]);
        // The image list has two pictures, 0 and 1. Row 1 gets 7, a number with no picture behind
        // it.
        g->SetCells(markupCol + 1, r, r == 1 ? u"7" : QString::number(r % 2).toStdU16String());
        // Row 2 is left without a picture, which gives an empty picture cell.
        if (r != 2) {
            holder->pictures.push_back(bandPicture());
            g->Cell(markupCol + 2, r)->SetObjectReference(holder->pictures.back().get());
        }
        g->SetCells(markupCol + 3, r, links[r]);
        // The row number fills the last two digits, padded with a zero: row 3 ends in 03, so each
        // row has its own value of full length.
        g->SetCells(markupCol + 4, r,
                    QString("{0F8FAD5B-D9CB-469F-A165-7086772895%1}")
                        .arg(r, 2, 10, QChar('0'))
                        .toStdU16String());
    }
    // Times are fractions of a day: 0.5 is noon and 0.75 is 18:00.
    g->Cell(5, 0)->SetAsDateTime(0.5);
    g->Cell(5, 2)->SetAsDateTime(0.75);
    number->SetHideWhenEmpty(true);
    // A leap day, 2024-02-29 under the mask set above. The other rows keep an empty date.
    g->Cell(9, 0)->SetAsDateTime(classlib::EncodeDate(2024, 2, 29));
    return scene;
}

// Constructed during static initialisation, when no widget can exist yet, so it takes the builder
// function and not a finished page.
const gallery::GalleryScene kinds("grid-kinds",
                                  "the column kinds in one in-memory grid: framed and masked "
                                  "text, colour swatches, a memo, times, a button column, numbers, "
                                  "a date, check boxes, progress bars, ratings",
                                  kindsScene);

} // namespace

} // namespace grid_kinds_scenes
