// The column model: defaults, the change road to the grid, widths, options, sorting, fonts,
// header and footer parts, geometry through the host, editing state and reading from streams.
#include "engine_support.h"

#include "classlib/component/filer.h"
#include "grid/controls/edit/vl_edit.h"

#include <gtest/gtest.h>

namespace column_test {

using namespace grid;
using namespace engine_testing;
using classlib::TRect;

namespace {

// A kind with the library's plain edit as its built-in editor.
class TEditColumn : public TTestColumn {
public:
    using TTestColumn::TTestColumn;
    // Names the class from which Editor() makes the built-in editor; the plain test column has
    // none and answers null there.
    TCellEditorClass GetCellEditorClass() const override { return EditorClassOf<TVlEdit>(); }
};

// Records the sender's name as it is at the moment of the call, so entries made after a renaming
// carry the new name.
struct Watcher {
    std::vector<std::string> heard;
    void Heard(TVlCustomColumn* sender, TColumnNotifyOperation operation) {
        heard.push_back(sender->Name() + " " + nameOf(operation));
    }
};

} // namespace

TEST(GridColumn, NewColumnDefaultsAndJoiningTheGrid) {
    TTestColumn loose;
    EXPECT_EQ(loose.Options(), TColumnOptions(TColumnOption::coCanClick) |
                                   TColumnOption::coCanInput | TColumnOption::coCanSort |
                                   TColumnOption::coPublicUsing);
    EXPECT_EQ(loose.Width(), 80);
    EXPECT_EQ(loose.MinWidth(), 8);
    EXPECT_EQ(loose.Color(), classlib::clWindow);
    EXPECT_EQ(loose.Header().Color(), classlib::clBtnFace);
    EXPECT_EQ(loose.Footer().Color(), classlib::clWindow);
    EXPECT_EQ(loose.WrapKind(), TWrapKind::wkEllipsis);
    EXPECT_EQ(loose.VerticalAlignment(), TVerticalAlignment::taVerticalCenter);
    EXPECT_EQ(loose.ColumnType(), TColumnType::ctString);
    EXPECT_EQ(loose.Position(), -1);
    // The slide bounds start at 8, 8, so a width of 80 ends at 88 and a height of 16 at 24.
    EXPECT_EQ(loose.SlideBounds().Right(), 88);
    EXPECT_EQ(loose.SlideBounds().Bottom(), 24);
    // Painter and play are of the kind's classes; no built-in editor.
    EXPECT_NE(dynamic_cast<TTestDisplay*>(loose.Display()), nullptr);
    EXPECT_NE(dynamic_cast<TTestPlay*>(loose.Play()), nullptr);
    // The painter holds a pointer back to its column, from which it reads alignment, wrapping and
    // the like.
    EXPECT_EQ(loose.Display()->Column, &loose);
    EXPECT_EQ(loose.Editor(), nullptr);
    // Without a grid the column only stores.
    loose.SetWidth(120);
    // Member rectangles are worked out from the grid's geometry; with no grid the answer is an
    // empty rectangle, and the index is -1.
    EXPECT_EQ(loose.GetMemberRect(TColumnMemberKind::ckHeader), TRect());
    EXPECT_EQ(loose.GetIndex(), -1);

    TNoPainterColumn nothing;
    // A kind without a painter class makes Display() throw, unlike a kind without an editor class,
    // for which Editor() answers null.
    EXPECT_THROW(nothing.Display(), classlib::EComponentError);

    TTestGrid grid;
    // The grid's look is set before the column is added, because it is on joining that the column
    // takes over colour, cursor and font.
    grid.color = static_cast<TColor>(0x336699);
    grid.cursor = classlib::crHandPoint;
    grid.gridFont.SetNameW(u"Courier New");
    // The name given to Add also becomes the header's caption, as checked below.
    TVlCustomColumn* c = grid.columns->Add<TTestColumn>(u"Price");
    EXPECT_EQ(c->Position(), 0);
    EXPECT_EQ(c->Color(), static_cast<TColor>(0x336699));
    EXPECT_EQ(c->Cursor(), classlib::crHandPoint);
    EXPECT_EQ(c->Font().NameW(), u"Courier New");
    EXPECT_TRUE(c->ParentFont());
    EXPECT_EQ(c->Header().Caption(), u"Price");
    // Both calls answer the grid itself and not the collection that holds the column.
    EXPECT_EQ(c->GetGridComponent(), &grid);
    EXPECT_EQ(c->GetParentComponent(), &grid);
}

TEST(GridColumn, WidthIsRaisedToMinWidthAndReportedAsADifference) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    TVlCustomColumn* b = grid.add("B", 50);
    grid.log.clear();
    // The request for 3 is raised to the minimum of 8 before it is reported, so the event carries
    // 8 - 80 = -72 and not 3 - 80 = -77.
    a->SetWidth(3);
    EXPECT_EQ(a->Width(), 8);
    EXPECT_EQ(grid.logOf("column"), (std::vector<std::string>{"column A ccWidth -72"}));
    EXPECT_EQ(b->Left(), 8); // left edges follow
    // A width set at run time leaves the default width alone; it takes the designing state set
    // below for the two to move together.
    EXPECT_EQ(a->DefaultWidth(), 80);
    grid.SetDesigning(true);
    a->SetWidth(60);
    EXPECT_EQ(a->DefaultWidth(), 60); // the designer's width becomes the default
}

TEST(GridColumn, SearchColumnIsExclusive) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    TVlCustomColumn* b = grid.add("B");
    auto with = [](TVlCustomColumn* col) { return col->Options() | TColumnOption::coSearchColumn; };
    auto has = [](TVlCustomColumn* col) {
        return col->Options().testFlag(TColumnOption::coSearchColumn);
    };
    a->SetOptions(with(a));
    b->SetOptions(with(b));
    EXPECT_FALSE(has(a));
    EXPECT_TRUE(has(b));
    // A column that had it before joining: setting it again on that column leaves b alone;
    // a column that newly takes it clears every other.
    auto* joined = new TTestColumn(grid.columns);
    // This column is owned by the collection but not yet in its list, so taking the option here
    // clears no other column. AddColumn does not clear any either, and for a while both B and this
    // one have it.
    joined->SetOptions(with(joined));
    grid.columns->AddColumn(joined);
    joined->SetOptions(with(joined));
    EXPECT_TRUE(has(b));
    // A does not have the option at this point, so this is a real change and clears it on both
    // holders at once.
    a->SetOptions(with(a));
    EXPECT_FALSE(has(b));
    EXPECT_FALSE(has(joined));
    EXPECT_TRUE(has(a));
}

TEST(GridColumn, OptionsShareTheWidthUnlessAutoSizeIsKept) {
    TTestGrid grid;
    TVlCustomColumn* fixed = grid.add("F", 100);
    TVlCustomColumn* a = grid.add("A", 100);
    TVlCustomColumn* b = grid.add("B", 300);
    // 500 pixels: the auto-size columns already fill what the fixed one leaves.
    a->SetOptions(a->Options() | TColumnOption::coAutoSize);
    b->SetOptions(b->Options() | TColumnOption::coAutoSize);
    // Each step shares 500 - 100 = 400 pixels in such a way that the widths come out as they were:
    // 400 - 300 = 100 for A alone, then 100 and 300 for the pair.
    ASSERT_EQ(a->Width(), 100);
    ASSERT_EQ(b->Width(), 300);
    // Changing this field shares nothing by itself. The widths stay stale on purpose, so that the
    // next sharing shows up as a change of width.
    grid.innerWidth = 700;
    grid.log.clear();
    a->SetOptions(a->Options() | TColumnOption::coEditing); // coAutoSize kept: no sharing
    EXPECT_EQ(a->Width(), 100);
    EXPECT_EQ(b->Width(), 300);
    EXPECT_EQ(grid.logOf("column"), (std::vector<std::string>{"column A ccUndefined -1"}));
    fixed->SetOptions(fixed->Options() | TColumnOption::coEditing); // never auto-size: shares
    // The sharing covers the whole grid although another column's options were set: 700 - 100 =
    // 600 pixels at 1 : 3 give 150 and 450.
    EXPECT_EQ(a->Width(), 150);
    EXPECT_EQ(b->Width(), 450);
}

TEST(GridColumn, SortingOneColumnUnsortsTheOthersFirst) {
    TTestGrid grid;
    TTestColumn* a = grid.add("A");
    TTestColumn* b = grid.add("B");
    b->SetSorted(true);
    grid.log.clear();
    a->SetSorted(true);
    // The order matters to a handler: B is reported as unsorted before A is reported as sorted, so
    // it does not hear of two sorted columns at a time.
    EXPECT_EQ(grid.logOf("column"),
              (std::vector<std::string>{"column B ccUnsorted -1", "column A ccSorted -1"}));
    EXPECT_FALSE(b->Sorted());
    EXPECT_TRUE(a->Sorted());
    // A kind that cannot sort ignores the request.
    b->style = TColumnStyleFlag::csDisableSorting;
    grid.log.clear();
    // The refusal is silent: no event is raised, and A, which is sorted, is not unsorted for the
    // sake of a request that fails.
    b->SetSorted(true);
    EXPECT_FALSE(b->Sorted());
    EXPECT_TRUE(grid.log.empty());
    a->SetSortKind(TSortKind::skDescending);
    // Resort reports ccSorted although A is sorted already; changing the sort kind reports just
    // ccSortTypeChange.
    a->Resort();
    EXPECT_EQ(grid.logOf("column"),
              (std::vector<std::string>{"column A ccSortTypeChange -1", "column A ccSorted -1"}));
}

TEST(GridColumn, OwnFontEndsInheritanceAndParentFontCopiesAgain) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    grid.log.clear();
    // The change is made on the font object and not through a setter of the column, yet the column
    // notices it, gives up ParentFont and raises one event.
    a->Font().SetSize(14);
    EXPECT_FALSE(a->ParentFont());
    EXPECT_EQ(grid.logOf("column"), (std::vector<std::string>{"column A ccUndefined -1"}));
    grid.gridFont.SetNameW(u"Times New Roman");
    a->SetParentFont(true);
    EXPECT_TRUE(a->ParentFont());
    EXPECT_EQ(a->Font().NameW(), u"Times New Roman");
    // The whole font is copied from the grid, not its name alone: the column's own size of 14
    // gives way to the grid's 9.
    EXPECT_EQ(a->Font().Size(), 9);
    // Inserted columns take the grid's font whatever their ParentFont says.
    TVlCustomColumn* inserted = grid.columns->Insert(ColumnClassOf<TTestColumn>(), 0);
    EXPECT_EQ(inserted->Font().NameW(), u"Times New Roman");
    EXPECT_TRUE(inserted->ParentFont());
}

TEST(GridColumn, NotificationsReachEveryRegisteredProcedureOnce) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    Watcher w1, w2;
    const TColumnNotifyProc p1 = NotifyMethod<Watcher, &Watcher::Heard>(&w1);
    // The same method bound to another object counts as another procedure, so p1 can later be
    // removed without touching p2.
    const TColumnNotifyProc p2 = NotifyMethod<Watcher, &Watcher::Heard>(&w2);
    a->RegisterNotification(p1);
    a->RegisterNotification(p2);
    // A repeated registration is kept as a second entry, so w1 hears every change twice while w2
    // hears it once; the sizes are compared below for that reason.
    a->RegisterNotification(p1);
    a->SetName("A"); // the same name: nothing
    EXPECT_TRUE(w1.heard.empty());
    // Naming the column and setting the header's caption both arrive as cnCaptionChange, so a
    // listener can't tell them apart by the operation.
    a->SetName("Amount");
    a->SetColor(classlib::clYellow);
    a->SetAlignment(TAlignment::taCenter);
    a->SetDrawingOptions(TDrawingOptions::doCustom);
    a->Header().SetCaption(u"Sum");
    a->SetVisible(false);
    EXPECT_EQ(w2.heard,
              (std::vector<std::string>{"Amount cnCaptionChange", "Amount cnColorChange",
                                        "Amount ccAlignChange", "Amount ccDrawingChange",
                                        "Amount cnCaptionChange", "Amount ccVisibleChange"}));
    EXPECT_EQ(w1.heard.size(), 2 * w2.heard.size());
    // Removing p1 once takes out both of its entries; were one left, w1 would hear the next change
    // of colour.
    a->UnregisterNotification(p1); // every entry of it
    w1.heard.clear();
    a->SetColor(classlib::clRed);
    EXPECT_TRUE(w1.heard.empty());
    EXPECT_EQ(w2.heard.back(), "Amount cnColorChange");
}

TEST(GridColumn, PropertiesTakeTheirRoadToTheGrid) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    // Adding the column has already filled the log, so both records are emptied to leave just the
    // traces of the setters below.
    grid.log.clear();
    grid.refreshed.clear();
    a->SetInputValue(u"new");
    a->SetPadding(2);
    a->SetWrapKind(TWrapKind::wkWordWrap);
    a->SetSlideCaption("Slide");
    a->Header().SetAlignment(TAlignment::taRightJustify);
    a->Footer().SetAlignment(TAlignment::taCenter);
    a->Footer().SetTextBefore(u"= ");
    a->SlideBounds().SetLeft(8);   // always reported, even unchanged
    a->SlideBounds().SetWidth(80); // only when changed: nothing
    // The two records are checked apart: a property either raises a change event or merely asks
    // the grid to repaint an area. Nine calls leave 3 events and 5 refreshes, with nothing from
    // the last, as the width is 80 already.
    EXPECT_EQ(grid.logOf("column"),
              (std::vector<std::string>{"column A ccInputChange -1", "column A ccUndefined -1",
                                        "column A ccSlideChanged -1"}));
    using A = TGridArea;
    const std::vector<std::pair<TVlCustomColumn*, TGridArea>> areas = {
        {a, A::gaBody}, {a, A::gaBody}, {a, A::gaNone}, {a, A::gaHeader}, {a, A::gaFooter}};
    EXPECT_EQ(grid.refreshed, areas);
}

TEST(GridColumn, PartsCopyWhatTheyShouldAndGlyphsTurnTransparent) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    TTestColumn other;
    other.Footer().SetCaption(u"42");
    other.Footer().SetColor(classlib::clYellow);
    other.Footer().SetTextBefore(u"<");
    other.Footer().SetTextAfter(u">");
    other.Footer().SetFormatMask("0.0");
    other.Footer().SetFormatMaskKind(TFormatMaskKind::mkFloat);
    a->Footer().SetCaption(u"own");
    // Between two footers Assign takes the texts before and after and the mask. Caption, colour
    // and mask kind differ in the source too, which is how the checks below can show that they are
    // left alone.
    a->Footer().Assign(other.Footer());
    EXPECT_EQ(a->Footer().TextBefore(), u"<");
    EXPECT_EQ(a->Footer().TextAfter(), u">");
    EXPECT_EQ(a->Footer().FormatMask(), "0.0");
    EXPECT_EQ(a->Footer().Caption(), u"own"); // the part's own properties stay
    EXPECT_EQ(a->Footer().Color(), classlib::clWindow);
    EXPECT_EQ(a->Footer().FormatMaskKind(), TFormatMaskKind::mkText);

    other.Header().SetCaption(u"Other");
    other.Header().SetHint(u"hint");
    other.Header().SetMultiLine(true);
    other.Header().SetHideArrow(false);
    grid.log.clear();
    a->SetHeader(other.Header()); // copied: the caller keeps its part
    EXPECT_EQ(a->Header().Caption(), u"Other");
    EXPECT_EQ(a->Header().Hint(), u"hint");
    EXPECT_TRUE(a->Header().MultiLine());
    // HideArrow is not among the copied properties: the source has false, and the column's header
    // keeps true.
    EXPECT_TRUE(a->Header().HideArrow());
    EXPECT_EQ(grid.logOf("column").back(), "column A ccUndefined -1");

    // A header takes the base part's properties from a footer.
    a->Header().Assign(other.Footer());
    // From a part of another kind the caption and colour are taken, the very properties that stay
    // untouched when a footer is assigned to a footer.
    EXPECT_EQ(a->Header().Caption(), u"42");
    EXPECT_EQ(a->Header().Color(), classlib::clYellow);

    TBitmap glyph(8, 8, classlib::TPixelFormat::pf24bit);
    glyph.Canvas().Brush().SetColor(classlib::clFuchsia);
    glyph.Canvas().FillRect(TRect(0, 0, 8, 8));
    // One pixel in the bottom left corner differs from the rest. The transparent colour must come
    // from there; taken from any other pixel it would be fuchsia.
    glyph.SetPixel(0, 7, classlib::clLime);
    grid.log.clear();
    a->Header().SetGlyph(glyph);
    EXPECT_TRUE(a->Header().Glyph().Transparent());
    EXPECT_EQ(a->Header().Glyph().TransparentColor(), classlib::clLime);
    EXPECT_FALSE(grid.logOf("column A ccUndefined").empty());
}

TEST(GridColumn, FooterTextIsFormattedAndFramed) {
    // Numbers in the captions are read and written with the current format settings, so these are
    // fixed to a decimal point; otherwise 12.5 might fail to parse on a machine set to a comma.
    classlib::ScopedFormatSettings english(classlib::EnglishFormatSettings());
    TTestColumn c;
    TColumnFooter& f = c.Footer();
    struct Case {
        const char16_t* caption;
        const char* mask;
        TFormatMaskKind kind;
        const char16_t* expected;
    };
    // An empty mask passes the caption through. A caption that is no number counts as 0 under a
    // float mask and gives 0.00. A text mask places the characters one by one, so 5551234 becomes
    // 555-1234. The texts before and after are added even around an empty caption.
    const Case cases[] = {
        {u"12.5", "", TFormatMaskKind::mkFloat, u"[12.5]"},
        {u"12.5", "0.00", TFormatMaskKind::mkFloat, u"[12.50]"},
        {u"no number", "0.00", TFormatMaskKind::mkFloat, u"[0.00]"},
        {u"5551234", "000-0000", TFormatMaskKind::mkText, u"[555-1234]"},
        {u"", "", TFormatMaskKind::mkText, u"[]"},
    };
    f.SetTextBefore(u"[");
    f.SetTextAfter(u"]");
    for (const Case& k : cases) {
        f.SetCaption(k.caption);
        f.SetFormatMask(k.mask);
        f.SetFormatMaskKind(k.kind);
        EXPECT_EQ(f.DisplayText(), k.expected) << k.mask;
    }
}

TEST(GridColumn, GeometryComesFromTheHost) {
    TTestGrid grid;
    grid.indicator = true;
    TVlCustomColumn* a = grid.add("A", 50);
    TVlCustomColumn* b = grid.add("B", 60);
    TVlCustomColumn* c = grid.add("C", 70);
    grid.fixedCols = 1; // the grid hands its count to the collection
    grid.columns->SetFixedCols(1);
    grid.horzPosition = 20;
    EXPECT_EQ(a->GetAbsoluteLeft(), 12); // fixed: does not scroll
    EXPECT_EQ(b->GetAbsoluteLeft(), 62 - 20);
    // B lies at 12 + 50 - 20 = 42 and ends at 42 + 60 = 102. From top to bottom the grid has the
    // header down to 18, the body down to 128, a gap of 4 and the footer from 132 to 150.
    EXPECT_EQ(b->GetClientRect(), TRect(42, 18, 102, 150 - 18 - 4));
    EXPECT_EQ(b->GetMemberRect(TColumnMemberKind::ckHeader), TRect(42, 0, 102, 18));
    EXPECT_EQ(b->GetMemberRect(TColumnMemberKind::ckInput), TRect(42, 18, 102, 18 + 22 - 6));
    EXPECT_EQ(b->GetMemberRect(TColumnMemberKind::ckFooter), TRect(42, 128 + 4, 102, 150));
    // Kinds of member that have no place in this column give an empty rectangle and no error.
    EXPECT_EQ(b->GetMemberRect(TColumnMemberKind::ckInactiveHeader), TRect());
    EXPECT_EQ(b->GetMemberRect(TColumnMemberKind::ckIndicator), TRect());
    EXPECT_EQ(b->GetSlideRect(), TRect(8, 8, 88, 24));

    EXPECT_EQ(a->GetLocation(), TColumnLocation::clLeftSide);
    EXPECT_EQ(b->GetLocation(), TColumnLocation::clMiddle);
    EXPECT_EQ(c->GetLocation(), TColumnLocation::clRightSide);
    a->SetVisible(false);
    c->SetVisible(false);
    EXPECT_EQ(b->GetLocation(), TColumnLocation::clAlone); // hidden columns do not count
    EXPECT_TRUE(b->IsAlone());
    a->SetVisible(true);
    c->SetVisible(true);

    // Focus, hover and selection are not stored in the column: it asks the grid, so setting the
    // grid's fields is enough to change the answers.
    grid.pressed = b;
    grid.hover = c;
    grid.selectedColumn = 2;
    EXPECT_TRUE(b->GetFocused());
    EXPECT_FALSE(c->GetFocused());
    EXPECT_TRUE(c->GetHover());
    EXPECT_TRUE(c->GetSelected());
    EXPECT_FALSE(b->GetSelected());

    // Scrolled far enough, B lies wholly under the fixed column; the fixed one never does.
    grid.horzPosition = 80;
    // B now spans 62 - 80 = -18 to 42, all of it left of 62, where the fixed A ends. C spans 42 to
    // 112 and is covered only in part, which does not count as clipped.
    EXPECT_TRUE(b->IsClipped());
    EXPECT_FALSE(c->IsClipped());
    EXPECT_FALSE(a->IsClipped());
}

TEST(GridColumn, StateDependsOnEnabledKindAndOptions) {
    TTestGrid grid;
    TTestColumn* c = grid.add("C");
    // Declared after the grid and so destroyed before it, while the last case still has it set as
    // the column's editor; the column has to drop it then, as the test of built-in and own editors
    // shows.
    TVlEdit own;
    using F = TColumnStateFlag;
    struct Case {
        bool enabled;
        bool canEdit;
        bool inplace;
        bool editing;
        TColumnState expected;
    };
    // Input needs an enabled column and either a kind that can edit or an editor of its own.
    // Editing adds ceEditable on top of that and gives nothing by itself, as the first case shows;
    // a disabled column has no state at all.
    const Case cases[] = {
        {true, false, false, true, {}},
        {true, true, false, false, F::ceCanInput},
        {true, true, false, true, TColumnState(F::ceEditable) | F::ceCanInput},
        {true, false, true, true, TColumnState(F::ceEditable) | F::ceCanInput},
        {false, true, true, true, {}},
    };
    for (const Case& k : cases) {
        c->SetEnabled(k.enabled);
        // The style is replaced as a whole in each round, so no flag is carried over from the case
        // before.
        c->style = k.canEdit ? TColumnStyle(TColumnStyleFlag::csCanEdit) : TColumnStyle();
        c->SetInplaceEdit(k.inplace ? &own : nullptr);
        c->SetEditing(k.editing);
        EXPECT_EQ(c->GetColumnState(), k.expected);
    }
}

TEST(GridColumn, EditorsBuiltInAndOwn) {
    TTestGrid grid;
    auto* c = grid.columns->Add<TEditColumn>();
    c->SetAlignment(TAlignment::taRightJustify);
    TVlCustomEdit* editor = c->Editor();
    ASSERT_NE(dynamic_cast<TVlEdit*>(editor), nullptr);
    // The editor exists but stays hidden after the first request for it; having it made does not
    // start editing.
    EXPECT_FALSE(editor->isVisible());
    // Prepares the editor for use inside the cell: it takes the column's alignment, loses its
    // border and is left in the updating state.
    c->BeginEditing();
    EXPECT_TRUE(editor->EditorUpdating());
    EXPECT_EQ(editor->Alignment(), TAlignment::taRightJustify);
    EXPECT_EQ(editor->BorderStyle(), classlib::TBorderStyle::bsNone);
    EXPECT_EQ(editor->BorderWidth(), 0);
    EXPECT_EQ(editor->EditMargins().Left(), 1);

    // An editor of the program's own is dropped when it goes.
    auto* own = new TVlEdit;
    c->SetInplaceEdit(own);
    delete own;
    // The column must hear of the editor's destruction and clear its pointer, or its next use
    // would reach freed memory.
    EXPECT_EQ(c->InplaceEdit(), nullptr);
}

TEST(GridColumn, BestFitMeasuresOnThePainterCanvas) {
    TTestColumn c;
    c.Font().SetNameW(u"Arial");
    c.Font().SetSize(10);
    // Even an empty text needs 8 pixels, more than the 6 that are added to the width of other
    // texts.
    EXPECT_EQ(c.GetCellBestFit(u""), 8);
    // Measured before the painter has a canvas, to be compared below with the same text measured
    // on one; both ways must agree.
    const int unpainted = c.GetCellBestFit(u"Quantity");
    QImage image(10, 10, QImage::Format_RGB32);
    classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
    // The canvas does not take the column's font by itself here; with another font the two
    // measurements could not be compared.
    canvas.SetFont(c.Font());
    c.Display()->Canvas = &canvas;
    EXPECT_EQ(c.GetCellBestFit(u"Quantity"), canvas.TextWidth("Quantity") + 6);
    EXPECT_EQ(unpainted, canvas.TextWidth("Quantity") + 6);
}

TEST(GridColumn, StreamedColumnsTakeTheirPlacesAndMergeByName) {
    // The reader makes each object from the class name in the text, so the classes have to be
    // registered before the reading starts.
    registerEngineClasses();
    TTestGrid grid;
    grid.SetName("Grid1");
    TVlCustomColumn* price = grid.add("Price", 70);
    grid.log.clear();
    // The columns stand in the text as Qty, Name, Price, with positions 2, 0 and 1. Index and
    // display order therefore come out differently, and Price meets a column of the same name.
    const std::string text = "object Grid1: TTestGrid\n"
                             "  object Qty: TTestColumn\n"
                             "    Position = 2\n"
                             "    Width = 40\n"
                             "  end\n"
                             "  object Name: TTestColumn\n"
                             "    Position = 0\n"
                             "    Options = [coAutoSize, coCanSort]\n"
                             "    Header.Caption = 'Name'\n"
                             "    Header.Orientation = hoVertical\n"
                             "  end\n"
                             "  object Price: TTestColumn\n"
                             "    Position = 1\n"
                             "    Width = 90\n"
                             "    WrapKind = wkWordWrap\n"
                             "  end\n"
                             "end\n";
    classlib::ReadComponentData(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &grid);
    // The streamed Price went into the existing Price and was destroyed; the others joined.
    ASSERT_EQ(grid.columns->Count(), 3);
    // The pointer taken before the reading is still the column in the list, so references held
    // elsewhere survive the merge.
    EXPECT_EQ(grid.columns->Item(0), price);
    EXPECT_EQ(price->Width(), 90);
    EXPECT_EQ(price->WrapKind(), TWrapKind::wkWordWrap);
    // Streamed columns are owned by the grid, while those made through Add belong to the
    // collection, which is why the existing Price is not counted here.
    EXPECT_EQ(grid.ComponentCount(), 3); // the collection, Qty and Name
    TVlCustomColumn* name = grid.columns->Column("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Header().Caption(), u"Name");
    EXPECT_EQ(name->Header().Orientation(), THeaderOrientation::hoVertical);
    // The set that is read replaces the default options as a whole: coCanClick and coCanInput are
    // gone although the text does not mention them.
    EXPECT_EQ(name->Options(),
              TColumnOptions(TColumnOption::coAutoSize) | TColumnOption::coCanSort);
    // Display order by the stored positions, the existing column first.
    std::vector<std::string> order;
    for (int p = 0; p < grid.columns->Count(); ++p)
        order.push_back(grid.columns->PositionItem(p)->Name());
    // Price keeps the first place although its streamed position is 1. Name with 0 and Qty with 2
    // follow in that order, and Name starts at Price's new width of 90.
    EXPECT_EQ(order, (std::vector<std::string>{"Price", "Name", "Qty"}));
    EXPECT_EQ(name->Left(), 90);
    // The streamed Price joins as well before it is merged, hence three additions. At that moment
    // the list is Price, Qty, Name, Price, so its removal is reported with index 3.
    EXPECT_EQ(grid.logOf("change"),
              (std::vector<std::string>{"change opAdd -1 -1", "change opAdd -1 -1",
                                        "change opAdd -1 -1", "change opDelete 3 -1"}));
    EXPECT_EQ(grid.columns->Item(1)->Name(), "Qty"); // index order: as they joined
}

} // namespace column_test
