// The text kinds of column: their draw texts, their editors and their painters in a real
// in-memory grid (colour swatches probed pixel by pixel).
#include "classlib/format/date_time.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/display/text_displays.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <type_traits>

namespace text_columns_test {

using namespace grid;

// Checked while compiling, so making the popup base class instantiable breaks the build before any
// test runs.
static_assert(std::is_abstract_v<TVlPopupColumn>, "only the popup kinds that name an editor exist");

TEST(TextColumns, DrawTextFramesAndMasksAndOnlyPrintableKeysStartEditing) {
    TVlTextColumn column;
    TCellInfo info;
    info.AsString = u"abc";
    EXPECT_EQ(column.GetDrawText(info), u"abc");
    column.SetTextBefore(u"(");
    column.SetTextAfter(u")");
    EXPECT_EQ(column.GetDrawText(info), u"(abc)");
    // The mask replaces the finished text character by character: "(abc)" has five, so five stars
    // come out, not three.
    column.SetPasswordChar(u'*');
    EXPECT_EQ(column.GetDrawText(info), u"*****") << "the framing texts are masked too";

    EXPECT_FALSE(column.IsKeyValid(u' '));
    EXPECT_FALSE(column.IsKeyValid(u'\r'));
    EXPECT_TRUE(column.IsKeyValid(u'a'));

    // SetMultiLine has to reach the display options, so the flag is read before and after the
    // call.
    EXPECT_FALSE(column.GetDisplayOptions().testFlag(TDisplayOption::doMultiLine));
    column.SetMultiLine(true);
    EXPECT_TRUE(column.GetDisplayOptions().testFlag(TDisplayOption::doMultiLine));
    EXPECT_TRUE(column.Options().testFlag(TColumnOption::coShowTextFitHint));

    TVlTextColumn copy;
    copy.Assign(column);
    // Five stars show that Assign took over both settings: three would mean the framing texts were
    // lost, and "(abc)" that the mask was.
    EXPECT_EQ(copy.GetDrawText(info), u"*****");
    EXPECT_TRUE(copy.MultiLine());
}

TEST(TextColumns, KindsDeclareTheirTypesStylesEditorsAndPainters) {
    TVlButtonColumn button;
    TVlMemoColumn memo;
    TVlTimeColumn time;
    TVlColorColumn color;
    EXPECT_EQ(time.ColumnType(), TColumnType::ctDate);
    EXPECT_EQ(time.SortType(), TSortType::stDate);
    EXPECT_EQ(button.ColumnType(), TColumnType::ctString);
    EXPECT_TRUE(memo.GetColumnStyle().testFlag(TColumnStyleFlag::csWantReturns));
    EXPECT_FALSE(button.GetColumnStyle().testFlag(TColumnStyleFlag::csWantReturns));
    EXPECT_TRUE(memo.GetDisplayOptions().testFlag(TDisplayOption::doMultiLine));
    // The casts pass for the named class or one derived from it. The columns stand alone here, so
    // editor and display must be available without a grid.
    EXPECT_NE(dynamic_cast<TVlMemoInplaceEdit*>(memo.Editor()), nullptr);
    EXPECT_NE(dynamic_cast<TVlButtonEdit*>(button.Editor()), nullptr);
    EXPECT_NE(dynamic_cast<TVlColorColumnDisplay*>(color.Display()), nullptr);
    EXPECT_NE(dynamic_cast<TMemoColumnDisplay*>(memo.Display()), nullptr);
}

TEST(TextColumns, TimeColumnShowsTheEmptyCaptionOnlyWhenAskedAndHonoursItsMask) {
    TVlTimeColumn column;
    TCellInfo info;
    // The expected text comes from TimeToStr itself, so the test does not fix a particular time
    // format. Without HideWhenEmpty, a zero time is shown like any other.
    EXPECT_EQ(column.GetDrawText(info), platform::ansiToWide(classlib::TimeToStr(0)));
    column.SetEmptyCaption(u"none");
    column.SetHideWhenEmpty(true);
    EXPECT_EQ(column.GetDrawText(info), u"none");
    // Half a day is noon, hence "12:00" under the mask, where nn stands for the minutes.
    info.AsDateTime = 0.5;
    column.SetFormatMask("hh:nn");
    EXPECT_EQ(column.GetDrawText(info), u"12:00");
    column.SetTextBefore(u"<");
    EXPECT_EQ(column.GetDrawText(info), u"12:00") << "no framing texts on times";
}

TEST(TextColumns, ButtonColumnDressesItsEditorAndRaisesItsClickWithItselfAsSender) {
    TVlButtonColumn column;
    column.SetButtonCaption(u"...");
    column.SetShowButton(false);
    QObject* sender = nullptr;
    column.OnButtonClick = [&](QObject* s) { sender = s; };
    // The settings are made before BeginEditing, and the editor is looked at only after it, when
    // it must carry the caption, the hidden button and the in-place state.
    column.BeginEditing();
    auto* editor = dynamic_cast<TVlButtonEdit*>(column.Editor());
    // ASSERT ends the test here, as the lines below dereference the pointer.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ButtonCaption(), u"...");
    EXPECT_FALSE(editor->ShowButton());
    EXPECT_TRUE(editor->InplaceEditor());
    ASSERT_TRUE(editor->OnButtonClick);
    // The editor passes itself as sender, as on a real click; the column's handler must receive
    // the column instead.
    editor->OnButtonClick(editor);
    EXPECT_EQ(sender, &column);
}

struct KindsGrid {
    // The window comes before the grid because the grid's initializer takes its address as parent.
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    TVlTextColumn* text;
    TVlColorColumn* color;

    KindsGrid() {
        memory_testing::prepareGrid(*g);
        window.resize(470, 150);
        g->SetBounds(0, 0, 460, 140);
        text = g->Columns()->Add<TVlTextColumn>(u"Text");
        text->SetTextBefore(u"[");
        text->SetTextAfter(u"]");
        auto* secret = g->Columns()->Add<TVlTextColumn>(u"Password");
        secret->SetPasswordChar(u'*');
        color = g->Columns()->Add<TVlColorColumn>(u"Colour");
        color->SetWidth(90);
        auto* memo = g->Columns()->Add<TVlMemoColumn>(u"Memo");
        memo->SetWidth(90);
        auto* time = g->Columns()->Add<TVlTimeColumn>(u"Time");
        time->SetHideWhenEmpty(true);
        time->SetEmptyCaption(u"(none)");
        // Cells are filled row by row, five to a row. The colour column thus gets a valid name, an
        // unknown one and an empty text, one for each case the swatch test probes.
        g->AddCells({u"abc", u"pass", u"clRed", u"one two", u"", //
                     u"x", u"pw", u"nocolour", u"memo", u"",     //
                     u"", u"", u"", u"", u""});
        // Cell takes the column first: rows 0 and 2 of the time column get 12:00 and 18:00, and
        // row 1 stays empty for the "(none)" caption.
        g->Cell(4, 0)->SetAsDateTime(0.5);
        g->Cell(4, 2)->SetAsDateTime(0.75);
        // The window is shown and pending work settled before a picture is taken, so that the grid
        // has its final layout. A timeout of the wait is ignored and does not fail the test by
        // itself.
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        memory_testing::settle();
    }
    QImage picture() {
        // RGB32 pixels are opaque, so they can be compared directly with qRgb values.
        QImage image(g->size(), QImage::Format_RGB32);
        g->render(&image);
        const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-kinds");
        QDir().mkpath(dir);
        // The saved file is only for looking at; the checks use the image in memory, and a failed
        // save does not stop them.
        image.save(dir + "/text-kinds.png");
        return image;
    }
    // A point inside the swatch of a row, clear of the red cross.
    QPoint swatch(int row) {
        // GetCellRect counts from the client area while the picture covers the whole widget, so
        // the client origin is added to each coordinate.
        const classlib::TRect r = g->GetCellRect(color->GetIndex(), row);
        return {r.Left + 5 + g->clientOrigin().x(), r.Top + 4 + g->clientOrigin().y()};
    }
};

TEST(TextColumns, ColourSwatchesInARealGridShowTheColourBlackForBadTextAndWhiteWhenEmpty) {
    KindsGrid k;
    const QImage image = k.picture();
    EXPECT_EQ(image.pixel(k.swatch(0)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(k.swatch(1)), qRgb(0, 0, 0)) << "no colour name: black, no exception";
    const classlib::TRect r = k.g->GetCellRect(k.color->GetIndex(), 2);
    const QPoint o(k.g->clientOrigin().x(), k.g->clientOrigin().y());
    // At Top + 3 the cross has only reached about Left + 3, so a probe at Left + 15 meets the
    // plain white ground.
    EXPECT_EQ(image.pixel(QPoint(r.Left + 15, r.Top + 3) + o), qRgb(255, 255, 255));
    // The cross from (Left + 2, Top + 2) downwards to the right.
    bool red = false;
    // Three neighbouring pixels, Left + 2 to Left + 4, are tried at Top + 3, since line drawing
    // may place the diagonal a pixel to either side.
    for (int dx = -1; dx <= 1; ++dx)
        red = red || image.pixel(QPoint(r.Left + 2 + 1 + dx, r.Top + 2 + 1) + o) == qRgb(255, 0, 0);
    EXPECT_TRUE(red) << "the empty swatch is crossed out in red";
    // The column draws "[abc]", yet the cell must still return the bare text.
    EXPECT_EQ(k.g->Cells(0, 0), u"abc") << "the framing texts are not stored";
}

} // namespace text_columns_test
