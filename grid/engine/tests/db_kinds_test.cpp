// The data-aware kinds and their painters: the check box named by text, the progress bar from the
// field's number, kinds following their fields, and pictures from blob fields.
#include "classlib/controls/cursors.h"
#include "classlib/graphics/image_list.h"
#include "classlib/graphics/jpeg_image.h"
#include "grid/controls/edit/combo_box.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/data/blob_graphic.h"
#include "grid/engine/data/db_displays.h"
#include "grid/engine/tests/db_support.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>
#include <type_traits>

namespace db_kinds_test {

using namespace grid;
using classlib::TFieldType;
using db_testing::DataScreen;

// The picture is one flat colour, since the tests look at its size and header bytes and not at its
// content.
std::vector<uint8_t> jpegBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    return classlib::encodeJpeg(image, 80);
}

// The field has to exist before Open, and the set starts without records. The caller's own set is
// returned, so ownership stays with the caller.
classlib::TClientDataSet& blobSet(classlib::TClientDataSet& ds) {
    ds.CreateField("Pic", TFieldType::ftGraphic);
    ds.Open();
    return ds;
}

// Append supplies the edit state that writing the field needs, and Post leaves the new record
// current. A FieldByName("Pic") straight after this call therefore reads the bytes just stored.
void store(classlib::TClientDataSet& ds, const std::vector<uint8_t>& bytes) {
    ds.Append();
    static_cast<classlib::TBlobField*>(ds.FieldByName("Pic"))->SetAsBytes(bytes);
    ds.Post();
}

TEST(DataAwareBlobs, StartOfImageSearch) {
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t start;
    };
    // The result is the index of an FF directly followed by D8, or -1. A byte between the two
    // breaks the pair, an FF at the very end has no partner, and empty input must be accepted as
    // well.
    const std::vector<Case> cases = {
        {{0x00, 0xFF, 0xFF, 0xD8, 0x01}, 2}, // the second $FF may start the marker
        {{0xFF, 0xD8}, 0},
        {{0x00, 0xFF, 0x00, 0xD8}, -1},
        {{0x12, 0x34, 0xFF}, -1},
        {{}, -1},
    };
    // The sizes 5, 2, 4, 3 and 0 all differ, so the printed size tells which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(FindImageStart(c.bytes), c.start) << c.bytes.size();
}

TEST(DataAwareBlobs, PlainJpegHeaderedJpegAndWhatCannotBeRead) {
    classlib::TClientDataSet ds;
    blobSet(ds);
    const std::vector<uint8_t> jpeg = jpegBytes(64, 40);
    // The tag follows two bytes each of start marker, segment marker and segment length, hence
    // offset 6. The Exif variant below overwrites these same four bytes, so the test stops here if
    // they are elsewhere.
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    store(ds, jpeg);
    auto picture = GetBlobGraphic(*ds.FieldByName("Pic"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_NE(dynamic_cast<classlib::TJPEGImage*>(picture.get()), nullptr);

    // Behind a header of another program's: decoded from its marker at an eighth of the size.
    const uint8_t header[] = {'O', 'L', 'E', 0, 0xFF, 0x00};
    // The header holds an FF of its own at index 4, but 00 follows it. The search has to pass over
    // it and find the real marker at index 6, where the JPEG begins.
    std::vector<uint8_t> headered(sizeof header + jpeg.size());
    for (size_t i = 0; i < headered.size(); ++i)
        headered[i] = i < sizeof header ? header[i] : jpeg[i - sizeof header];
    store(ds, headered);
    auto thumb = GetHeaderedBlobGraphic(*ds.FieldByName("Pic"), classlib::TJPEGScale::jsEighth,
                                        classlib::TJPEGPerformance::jpBestSpeed);
    // 64 / 8 = 8 and 40 / 8 = 5. Both sides divide evenly, so the expected size does not depend on
    // rounding.
    EXPECT_EQ(thumb->Width(), 8);
    EXPECT_EQ(thumb->Height(), 5);

    // A JPEG without the JFIF header is not one to the plain routine; no marker, no picture.
    std::vector<uint8_t> exif = jpeg;
    // Only bytes 6 to 9 change and the FF D8 at the front stays, so the refusal comes from the
    // missing tag and not from a missing marker.
    const std::string exifTag = "Exif";
    for (size_t i = 0; i < exifTag.size(); ++i)
        exif[6 + i] = uint8_t(exifTag[i]);
    store(ds, exif);
    EXPECT_ANY_THROW(GetBlobGraphic(*ds.FieldByName("Pic")));
    // No FF D8 occurs in these bytes. The headered routine reports that by throwing, not by
    // returning an empty pointer.
    store(ds, {1, 2, 3, 4});
    EXPECT_ANY_THROW(GetHeaderedBlobGraphic(*ds.FieldByName("Pic"), classlib::TJPEGScale::jsEighth,
                                            classlib::TJPEGPerformance::jpBestSpeed));
}

// Records the state the check box painter draws.
class TRecordingCheckDisplay : public TVlDBCheckBoxColumnDisplay {
public:
    using TVlDBCheckBoxColumnDisplay::TVlDBCheckBoxColumnDisplay;
    std::vector<bool> drawn;
    // Recording replaces the drawing, so Paint can run here on a display that was given no canvas.
    void DrawCheckBoxState(const TRect&, bool checked, bool, bool) override {
        drawn.push_back(checked);
    }
};

TEST(DataAwareKinds, CheckBoxPainterComparesTextLetterCaseAside) {
    TVlDBCheckBoxColumn column;
    // Only the checked text is set. "N" and the empty text count as unchecked because they differ
    // from it, not because they match an unchecked value.
    column.SetValueChecked(u"Y");
    TRecordingCheckDisplay display(&column);
    for (const char16_t* text : {u"Y", u"y", u"N", u""}) {
        display.AsString = text;
        display.Paint();
    }
    EXPECT_EQ(display.drawn, (std::vector<bool>{true, true, false, false}));
}

TEST(DataAwareKinds, NumberAndCheckBoxColumnsFollowTheirFields) {
    DataScreen s(2);
    auto* price = static_cast<classlib::TFloatField*>(s.ds.FieldByName("Price"));
    price->MaxValue = 500;
    price->MinValue = -5;
    price->Precision = 4;
    // With the grid's options cleared, binding copies nothing from the field, which is why Max is
    // still 0 after bind().
    s.g->SetDataAwareOptions({});
    auto* number = s.add<TVlDBNumberColumn>("Price");
    auto* box = s.add<TVlDBCheckBoxColumn>("Done");
    s.bind();
    EXPECT_EQ(number->Max(), 0);
    // Switching the option on for this one column is enough to fetch the field's limits and
    // precision; the grid is not bound again.
    number->SetDataAwareOptions(TColumnDataAwareOption::daLinkField);
    EXPECT_EQ(number->Max(), 500);
    EXPECT_EQ(number->Min(), -5);
    EXPECT_EQ(number->Precision(), 4);
    // A Boolean field names its states when the column has none.
    EXPECT_EQ(box->ValueChecked(), u"True");
    // Column 1 is Done, and fill() sets it for even records, so record 0 reads true.
    EXPECT_TRUE(s.g->GetCellInfo(1, 0).AsBoolean);
    // ApplyField writes straight to the field and does not start an edit by itself, so the data
    // set must already be in an edit state.
    EXPECT_ANY_THROW(box->ApplyField(u"false")) << "browse state: the field refuses";
}

TEST(DataAwareKinds, ProgressBarPaintsTheFieldsNumberNotItsFormattedText) {
    DataScreen s(0);
    // The handler makes the field display as 1,234.5 whatever it holds. A bar that read the
    // display text would fail on it or show the wrong number.
    s.ds.FieldByName("Name")->OnGetText = [](classlib::TField*, std::string& text, bool) {
        text = "1,234.5";
    };
    s.g->SetDataAwareOptions({});
    s.add<TVlDBProgressColumn>("Name");
    s.add<TVlDBProgressColumn>("Price");
    s.bind();
    s.ds.AppendRecord({1, "not a number", 60.0});
    QImage image(s.g->size(), QImage::Format_RGB32);
    s.g->render(&image);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list. Exceptions raised while painting arrive in errors through the handler DataScreen
    // installs.
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    // Stored text that is no number counts as 0 and raises nothing.
    EXPECT_EQ(s.g->GetCellInfo(0, 0).AsFloat, 0);
    EXPECT_EQ(s.g->GetCellInfo(1, 0).AsFloat, 60);
}

TEST(DataAwareKinds, GraphicCellsCarryTheBlobsPictureOrNone) {
    // The data set stays closed so that one more field can be created before Open.
    DataScreen s(0, 220, false);
    s.ds.CreateField("Pic", TFieldType::ftGraphic);
    s.ds.Open();
    s.bind();
    s.ds.Append();
    static_cast<classlib::TBlobField*>(s.ds.FieldByName("Pic"))->SetAsBytes(jpegBytes(32, 32));
    s.ds.Post();
    s.ds.AppendRecord({1, "bad", 1.0, true, 40000.0, "n", QByteArray("not a picture")});
    // Pic was created last and no column was added by hand, so the column that binding made for it
    // is the last one.
    const int pic = s.g->Columns()->Count() - 1;
    auto* column = dynamic_cast<TVlDBGraphicColumn*>((*s.g->Columns())[pic]);
    ASSERT_NE(column, nullptr) << "a graphic field gets a graphic column";
    s.ds.First();
    const TCellInfo good = s.g->GetCellInfo(pic, 0);
    ASSERT_NE(good.ObjectReference, nullptr);
    EXPECT_EQ(good.ObjectReference->Width(), 32);
    s.ds.Next();
    // Bytes that cannot be read as a picture give a null reference here, so code using the cell
    // info must test it before use.
    EXPECT_EQ(s.g->GetCellInfo(pic, 1).ObjectReference, nullptr);
    // The same blob must now come out 32 / 8 = 4 pixels wide, so a picture decoded under the
    // former type may not be reused.
    column->SetBlobType(TBlobType::btHeaderedImage);
    s.ds.First();
    EXPECT_EQ(s.g->GetCellInfo(pic, 0).ObjectReference->Width(), 4) << "an eighth";
    QImage image(s.g->size(), QImage::Format_RGB32);
    // This paints the second record too. Its bytes hold no start marker, for which
    // GetHeaderedBlobGraphic throws, and that exception must not get out of the painting.
    s.g->render(&image);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

TEST(DataAwareKinds, VirtualColumnsAskTheApplication) {
    DataScreen s(3);
    s.bind();
    auto* v = s.g->Columns()->Add<TVlVirtualColumn>(u"Calc");
    const int col = v->GetIndex();
    std::vector<std::u16string> written;
    // The handler reads another cell of the row it is asked for, so cell reads must work nested.
    // Column 1 is Name, which gives "name2" for row 2.
    v->OnGetText = [&](QObject*, int, int row, std::u16string& value) {
        value = s.g->Cells(1, row) + u"!";
    };
    v->OnSetText = [&](QObject*, int, int, const std::u16string& value) {
        written.push_back(value);
    };
    EXPECT_EQ(s.g->Cells(col, 2), u"name2!");
    EXPECT_EQ(s.g->GetDrawText(col, 1), u"name1!");
    EXPECT_EQ(s.g->GetCellValue(col, 0).toString(), "name0!");
    // Writing to row 1 makes its record the current one. RecNo counts from 1, so the result below
    // is 2.
    s.g->SetCells(col, 1, u"typed");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], u"typed");
    EXPECT_EQ(s.ds.RecNo(), 2);
}

TEST(DataAwareKinds, LookupColumnShowsTheListsTextAndStoresTheKey) {
    DataScreen s(3);
    classlib::TClientDataSet list;
    list.CreateField("Code", TFieldType::ftInteger);
    list.CreateField("Text", TFieldType::ftString, 10);
    list.Open();
    for (int i = 0; i < 3; ++i)
        list.AppendRecord({i, std::vector<const char*>{"zero", "one", "two"}[size_t(i)]});
    // Held by pointer so that the source can be destroyed while the column still refers to it.
    auto listSource = std::make_unique<classlib::TDataSource>();
    listSource->SetDataSet(&list);
    s.g->SetDataAwareOptions({});
    auto* lookup = s.add<TVlLookupColumn>("ID");
    lookup->SetKeyFieldName("Code");
    lookup->SetListFieldName("Text");
    lookup->SetListDataSource(listSource.get());
    s.bind();
    EXPECT_EQ(lookup->ColumnType(), TColumnType::ctLookup);
    ASSERT_EQ(lookup->Items().Count(), 3);
    EXPECT_EQ(lookup->Items().Strings(2), "two");
    // The ID of record 2 is 2, which is looked up in Code and shown as the Text of that list
    // record.
    EXPECT_EQ(s.cell(0, 2), u"two");
    EXPECT_EQ(s.g->GetDrawText(0, 1), u"one");
    // Writing goes the other way: the text is searched in the list and the Code found with it, 2,
    // replaces the 0 in ID.
    s.g->SetCells(0, 0, u"two");
    EXPECT_EQ(s.ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(s.cell(0, 0), u"two");
    s.g->SetCells(0, 0, u"nothing");
    EXPECT_TRUE(s.ds.FieldByName("ID")->IsNull()) << "no list record: the key is null";
    EXPECT_EQ(s.g->GetCellInfo(0, 0).AsString, u"");

    // An empty list gives no items; a failed load still gives the list its controls back.
    list.EmptyDataSet();
    lookup->LoadItems();
    EXPECT_EQ(lookup->Items().Count(), 0);
    // The setter throws, yet the bad name stays in force: the LoadItems below fails on it again
    // until a valid name is set.
    EXPECT_ANY_THROW(lookup->SetListFieldName("Missing"));
    EXPECT_FALSE(list.ControlsDisabled());
    EXPECT_ANY_THROW(lookup->LoadItems());
    EXPECT_FALSE(list.ControlsDisabled());
    lookup->SetListFieldName("Text");
    // No LoadItems call follows; the column hears of the new record through its list source.
    list.AppendRecord({5, "five"});
    EXPECT_EQ(lookup->Items().Count(), 1) << "the items follow the posted record";
    list.Close();
    EXPECT_EQ(lookup->Items().Count(), 0);
    // The list's source going leaves no dangling reference.
    listSource.reset();
    EXPECT_EQ(lookup->ListDataSource(), nullptr);
    // The ID of record 1 is still 1, but with no list to look it up in the cell shows nothing, not
    // the raw key.
    EXPECT_EQ(s.cell(0, 1), u"");
}

// A base kind with no editor of its own cannot be made.
static_assert(std::is_abstract_v<TVlDBPopupColumn> && std::is_abstract_v<TVlDBStringsColumn>);
static_assert(!std::is_abstract_v<TVlDBListColumn>);

// dx and dy count from the cell's top left corner. GetCellRect works in the grid's client area
// while the event needs widget coordinates, so the client origin is added.
void mouseAt(TVlCustomGrid& g, QEvent::Type type, int col, int row, int dx, int dy) {
    const TRect r = g.GetCellRect(col, row);
    const QPointF local(r.Left + dx + g.clientOrigin().x(), r.Top + dy + g.clientOrigin().y());
    // Qt reports the buttons still held after the event, so a release has to leave the left button
    // out.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, local, g.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&g, &e);
    db_testing::settle();
}

void clickAt(TVlCustomGrid& g, int col, int row, int dx, int dy) {
    mouseAt(g, QEvent::MouseButtonPress, col, row, dx, dy);
    mouseAt(g, QEvent::MouseButtonRelease, col, row, dx, dy);
}

TEST(DataAwareKinds, MarkupColumnRendersItsFieldAndItsLinksAnswerTheMouse) {
    DataScreen s(0, 220, false);
    s.ds.CreateField("Link", TFieldType::ftString, 80);
    s.ds.Open();
    s.g->SetDataAwareOptions({});
    // Editing is allowed by the option, so the key refused below is refused by the column kind
    // itself.
    auto* html = s.add<TVlDBHtmlColumn>("Link", true);
    html->SetWidth(240);
    s.bind();
    s.ds.AppendRecord({1, "a", 1.0, true, 40000.0, "n", "<a href=\"go:one\">one</a> plain"});
    s.ds.AppendRecord({2, "b", 2.0, false, 40001.0, "n", "<b>bold</b> only"});
    s.ds.First();
    EXPECT_EQ(html->ColumnType(), TColumnType::ctString);
    EXPECT_FALSE(html->IsKeyValid(u'a')) << "not edited in the grid";
    EXPECT_EQ(s.g->GetHintText(0, 1), u"bold only");

    std::vector<std::u16string> clicked;
    html->OnClick = [&](QObject* sender, const std::u16string& href) {
        // The sender is the column's play object, not the column or the grid.
        EXPECT_EQ(sender, html->Play());
        clicked.push_back(href);
    };
    mouseAt(*s.g, QEvent::MouseMove, 0, 0, 6, 8);
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crHandPoint);
    clickAt(*s.g, 0, 0, 6, 8);
    EXPECT_EQ(clicked, std::vector<std::u16string>{u"go:one"});
    // The same offset one row down lies on bold text without a link. The hit test must use the
    // markup of the row under the mouse, not that of the row clicked before.
    mouseAt(*s.g, QEvent::MouseMove, 0, 1, 6, 8);
    EXPECT_EQ(classlib::Screen().Cursor(), html->Cursor()) << "no link in the second record";
    clickAt(*s.g, 0, 1, 6, 8);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(s.ds.FieldByName("Link")->AsString(), "<b>bold</b> only") << "nothing written";

    // The tags frame the field's text when it is measured and painted.
    THtmlColumnDisplay display(html);
    // This display works outside the grid, so it needs a canvas and a client rectangle of its own
    // before it can measure.
    classlib::TBitmap paper(300, 20);
    display.Canvas = &paper.Canvas();
    display.ClientRect = TRect(0, 0, 300, 20);
    display.AsString = u"word";
    const int plain = display.GetTextSize().cx;
    html->SetTagBefore(u"<b>");
    html->SetTagAfter(u" and more</b>");
    // The text measured is now "<b>word and more</b>". AsString was not set again, so the display
    // takes the tags from the column when it measures.
    EXPECT_GT(display.GetTextSize().cx, plain + 20);
    EXPECT_TRUE(s.errors.empty());
}

TEST(DataAwareKinds, ImageAndListColumnsShowWhatTheIntegerFieldIndexes) {
    DataScreen s(4);
    s.g->SetDataAwareOptions({});
    auto* image = s.add<TVlDBImageColumn>("ID");
    auto* list = s.add<TVlDBListColumn>("ID", true);
    list->SetWidth(100);
    for (const char* item : {"Small", "Medium", "Large"})
        list->Items().Add(item);
    auto images = std::make_unique<classlib::TImageList>(nullptr);
    images->SetSize(12, 12);
    // Index 0 becomes red and index 1 blue, the colours looked for in the painted cells.
    for (classlib::TColor colour : {classlib::clRed, classlib::clBlue}) {
        classlib::TBitmap square(12, 12);
        square.Canvas().Brush().SetColor(colour);
        square.Canvas().FillRect(TRect(0, 0, 12, 12));
        images->Add(square);
    }
    image->SetImages(images.get());
    // Centred because the check below samples the middle pixel of each cell.
    image->SetAlignment(classlib::TAlignment::taCenter);
    s.bind();
    EXPECT_EQ(image->ColumnType(), TColumnType::ctInteger);
    EXPECT_EQ(image->DefaultValue(), u"0");

    // Records 0..3 index images 0 and 1 and nothing beyond; the list shows items 0..2.
    QImage picture(s.g->size(), QImage::Format_RGB32);
    s.g->render(&picture);
    const QPoint o = s.g->clientOrigin();
    // Cell rectangles are relative to the client area and the rendered picture to the whole
    // widget, hence the origin. The colour is rebuilt from its three channels so that alpha cannot
    // affect the comparison.
    auto middle = [&](int row) {
        const TRect r = s.g->GetCellRect(0, row);
        const QRgb p =
            picture.pixel(o.x() + (r.Left + r.Right) / 2, o.y() + (r.Top + r.Bottom) / 2);
        return qRgb(qRed(p), qGreen(p), qBlue(p));
    };
    EXPECT_EQ(middle(0), qRgb(255, 0, 0));
    EXPECT_EQ(middle(1), qRgb(0, 0, 255));
    // IDs 2 and 3 lie past the two images: the cell must stay without a picture and raise no
    // error.
    for (int row : {2, 3})
        EXPECT_TRUE(middle(row) != qRgb(255, 0, 0) && middle(row) != qRgb(0, 0, 255)) << row;
    image->Display()->ClientRect = TRect(0, 0, 80, 20);
    // The width is that of the image, 12, not the 80 of the client rectangle.
    EXPECT_EQ(image->Display()->GetContentWidth(), 12);
    EXPECT_EQ(s.g->GetDrawText(1, 2), u"Large");
    EXPECT_EQ(s.g->GetDrawText(1, 3), u"") << "no fourth item";

    // Choosing an item stores its index in the field.
    s.g->SelectCell(1, 0, {}, true);
    s.g->EditCell(1, 0, {});
    auto* editor = dynamic_cast<TVlComboBox*>(list->Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->TextW(), u"Small");
    editor->SetItemIndex(1);
    s.key(Qt::Key_Return);
    // Back to record 0, wherever the Return key left the data set.
    s.ds.First();
    EXPECT_EQ(s.ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(s.g->GetDrawText(1, 0), u"Medium");
    // The column does not own the list and must drop its reference when the list is destroyed.
    images.reset();
    EXPECT_EQ(image->Images(), nullptr);
    EXPECT_TRUE(s.errors.empty());
}

TEST(DataAwareKinds, ButtonAndMemoEditorsOverAReadOnlyFieldOfferOnlyTheirButton) {
    DataScreen s(2);
    s.g->SetDataAwareOptions({});
    auto* button = s.add<TVlDBButtonColumn>("Name", true);
    auto* memo = s.add<TVlDBMemoColumn>("Note", true);
    s.bind();
    int pressed = 0;
    button->OnButtonClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++pressed;
    };
    // A blob field is never written from the grid: the memo opens read only over it.
    struct Case {
        TVlCustomColumn* column;
        int col;
        const char* field;
        // Tells whether the editor accepts input once the field itself is no longer read only.
        bool writableWhenAllowed;
    };
    for (const Case& c : {Case{button, 0, "Name", true}, Case{memo, 1, "Note", false}}) {
        s.ds.FieldByName(c.field)->ReadOnly = true;
        s.g->SelectCell(c.col, 0, {}, true);
        s.g->EditCell(c.col, 0, {});
        // The button keeps the cell editable although the field refuses writing. The test stops
        // here if no editor opened, since the next lines use it.
        ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << c.field;
        ASSERT_NE(c.column->Editor(), nullptr);
        EXPECT_TRUE(c.column->Editor()->ReadOnly()) << c.field;
        // The editor must be closed first, so that the next EditCell opens it again under the
        // changed ReadOnly setting.
        s.key(Qt::Key_Escape);
        s.ds.FieldByName(c.field)->ReadOnly = false;
        s.g->EditCell(c.col, 0, {});
        EXPECT_EQ(c.column->Editor()->ReadOnly(), !c.writableWhenAllowed) << c.field;
        s.key(Qt::Key_Escape);
    }
    // Without the button a read-only field opens nothing.
    s.ds.FieldByName("Name")->ReadOnly = true;
    button->SetShowButton(false);
    // Both conditions are needed for the empty state: in the loop above the read-only field alone
    // still opened an editor.
    EXPECT_TRUE(button->GetColumnState() == TColumnState{});
    // Opening and closing the editors must not count as a press of the button.
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(s.errors.empty());
}

} // namespace db_kinds_test
