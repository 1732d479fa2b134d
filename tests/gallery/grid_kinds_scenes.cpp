// The column kinds in one in-memory grid, a column of each kind built so far: row numbers, framed
// text, a password mask, colour swatches (a name, bad text, empty), a memo, times with an empty
// caption, a button column, numbers with a mask, a date, check boxes, progress bars coloured by
// their bounds and ratings.
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "tests/gallery/gallery.h"

#include "classlib/format/date_time.h"

#include <cstdlib>
#include <memory>

namespace grid_kinds_scenes {

using namespace grid;

namespace {

// A 12 x 12 diamond on a white ground.
classlib::TBitmap starGlyph(TColor color) {
    classlib::TBitmap bitmap(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            bitmap.SetPixel(x, y,
                            std::abs(x - 5) + std::abs(y - 5) <= 5 ? color : classlib::clWhite);
    return bitmap;
}

std::unique_ptr<QWidget> kindsScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(1136, 128);
    scene->setAutoFillBackground(true);
    auto* g = new TVelaGrid(nullptr, scene.get());
    memory_testing::prepareGrid(*g);
    g->SetName("kinds");
    g->SetBounds(8, 8, 1120, 112);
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
    time->SetHideWhenEmpty(true);
    time->SetEmptyCaption(u"(none)");
    g->Columns()->Add<TVlButtonColumn>(u"Button")->SetWidth(100);
    auto* number = g->Columns()->Add<TVlNumberColumn>(u"Number");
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
    bar->SetLowValueBound(20);
    bar->SetLowValueColor(classlib::clRed);
    bar->SetProgressColor(0x00C000);
    bar->SetHighValueBound(90);
    bar->SetHighValueColor(classlib::clBlue);
    auto* rate = g->Columns()->Add<TVlRateColumn>(u"Rating");
    rate->SetWidth(70);
    rate->SetGlyph(starGlyph(0x00C0FF));
    rate->SetEmptyGlyph(starGlyph(classlib::clSilver));
    g->AddCells({u"", u"abc", u"secret", u"clRed", u"two words", u"", u"press", u"3.14159", u"12",
                 u"", u"True", u"50", u"3"});
    g->AddCells({u"", u"def", u"pw", u"no colour", u"memo", u"", u"edit me", u"0", u"-4.5", u"",
                 u"False", u"10", u"5"});
    g->AddCells({u"", u"", u"", u"", u"", u"", u"", u"0", u"0", u"", u"False", u"100", u"0"});
    g->Cell(5, 0)->SetAsDateTime(0.5);
    g->Cell(5, 2)->SetAsDateTime(0.75);
    number->SetHideWhenEmpty(true);
    g->Cell(9, 0)->SetAsDateTime(classlib::EncodeDate(2024, 2, 29));
    return scene;
}

const gallery::GalleryScene kinds("grid-kinds",
                                  "the column kinds in one in-memory grid: framed and masked "
                                  "text, colour swatches, a memo, times, a button column, numbers, "
                                  "a date, check boxes, progress bars, ratings",
                                  kindsScene);

} // namespace

} // namespace grid_kinds_scenes
