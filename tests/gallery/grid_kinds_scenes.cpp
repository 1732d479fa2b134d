// The column kinds in one in-memory grid, a column of each kind built so far: framed text, a
// password mask, colour swatches (a name, bad text, empty), a memo, times with an empty caption
// and a button column.
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "tests/gallery/gallery.h"

#include "classlib/format/date_time.h"

#include <memory>

namespace grid_kinds_scenes {

using namespace grid;

namespace {

std::unique_ptr<QWidget> kindsScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(976, 128);
    scene->setAutoFillBackground(true);
    auto* g = new TVelaGrid(nullptr, scene.get());
    memory_testing::prepareGrid(*g);
    g->SetName("kinds");
    g->SetBounds(8, 8, 960, 112);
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
    g->AddCells({u"", u"abc", u"secret", u"clRed", u"two words", u"", u"press", u"3.14159", u"12",
                 u"", u"True"});
    g->AddCells(
        {u"", u"def", u"pw", u"no colour", u"memo", u"", u"edit me", u"0", u"-4.5", u"", u"False"});
    g->AddCells({u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""});
    g->Cell(5, 0)->SetAsDateTime(0.5);
    g->Cell(5, 2)->SetAsDateTime(0.75);
    g->Cell(9, 0)->SetAsDateTime(classlib::EncodeDate(2024, 2, 29));
    return scene;
}

const gallery::GalleryScene
    kinds("grid-kinds",
          "the column kinds in one in-memory grid: framed and masked "
          "text, colour swatches, a memo, times, a button column, numbers, a date, check boxes",
          kindsScene);

} // namespace

} // namespace grid_kinds_scenes
