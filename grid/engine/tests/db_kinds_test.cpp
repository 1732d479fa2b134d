// The data-aware kinds and their painters: the check box named by text, the progress bar from the
// field's number, kinds following their fields, and pictures from blob fields.
#include "classlib/graphics/jpeg_image.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/data/blob_graphic.h"
#include "grid/engine/data/db_displays.h"
#include "grid/engine/tests/db_support.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace db_kinds_test {

using namespace grid;
using classlib::TFieldType;
using db_testing::DataScreen;

std::vector<uint8_t> jpegBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    return classlib::encodeJpeg(image, 80);
}

classlib::TClientDataSet& blobSet(classlib::TClientDataSet& ds) {
    ds.CreateField("Pic", TFieldType::ftGraphic);
    ds.Open();
    return ds;
}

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
    const std::vector<Case> cases = {
        {{0x00, 0xFF, 0xFF, 0xD8, 0x01}, 2}, // the second $FF may start the marker
        {{0xFF, 0xD8}, 0},
        {{0x00, 0xFF, 0x00, 0xD8}, -1},
        {{0x12, 0x34, 0xFF}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindImageStart(c.bytes), c.start) << c.bytes.size();
}

TEST(DataAwareBlobs, PlainJpegHeaderedJpegAndWhatCannotBeRead) {
    classlib::TClientDataSet ds;
    blobSet(ds);
    const std::vector<uint8_t> jpeg = jpegBytes(64, 40);
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    store(ds, jpeg);
    auto picture = GetBlobGraphic(*ds.FieldByName("Pic"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_NE(dynamic_cast<classlib::TJPEGImage*>(picture.get()), nullptr);

    // Behind a header of another program's: decoded from its marker at an eighth of the size.
    const uint8_t header[] = {'O', 'L', 'E', 0, 0xFF, 0x00};
    std::vector<uint8_t> headered(sizeof header + jpeg.size());
    for (size_t i = 0; i < headered.size(); ++i)
        headered[i] = i < sizeof header ? header[i] : jpeg[i - sizeof header];
    store(ds, headered);
    auto thumb = GetHeaderedBlobGraphic(*ds.FieldByName("Pic"), classlib::TJPEGScale::jsEighth,
                                        classlib::TJPEGPerformance::jpBestSpeed);
    EXPECT_EQ(thumb->Width(), 8);
    EXPECT_EQ(thumb->Height(), 5);

    // A JPEG without the JFIF header is not one to the plain routine; no marker, no picture.
    std::vector<uint8_t> exif = jpeg;
    const std::string exifTag = "Exif";
    for (size_t i = 0; i < exifTag.size(); ++i)
        exif[6 + i] = uint8_t(exifTag[i]);
    store(ds, exif);
    EXPECT_ANY_THROW(GetBlobGraphic(*ds.FieldByName("Pic")));
    store(ds, {1, 2, 3, 4});
    EXPECT_ANY_THROW(GetHeaderedBlobGraphic(*ds.FieldByName("Pic"), classlib::TJPEGScale::jsEighth,
                                            classlib::TJPEGPerformance::jpBestSpeed));
}

// Records the state the check box painter draws.
class TRecordingCheckDisplay : public TVlDBCheckBoxColumnDisplay {
public:
    using TVlDBCheckBoxColumnDisplay::TVlDBCheckBoxColumnDisplay;
    std::vector<bool> drawn;
    void DrawCheckBoxState(const TRect&, bool checked, bool, bool) override {
        drawn.push_back(checked);
    }
};

TEST(DataAwareKinds, CheckBoxPainterComparesTextLetterCaseAside) {
    TVlDBCheckBoxColumn column;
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
    s.g->SetDataAwareOptions({});
    auto* number = static_cast<TVlDBNumberColumn*>(
        s.g->DBColumns().Add(ColumnClassOf<TVlDBNumberColumn>(), false)->Column());
    auto* box = static_cast<TVlDBCheckBoxColumn*>(
        s.g->DBColumns().Add(ColumnClassOf<TVlDBCheckBoxColumn>(), false)->Column());
    number->SetFieldName("Price");
    box->SetFieldName("Done");
    s.bind();
    EXPECT_EQ(number->Max(), 0);
    number->SetDataAwareOptions(TColumnDataAwareOption::daLinkField);
    EXPECT_EQ(number->Max(), 500);
    EXPECT_EQ(number->Min(), -5);
    EXPECT_EQ(number->Precision(), 4);
    // A Boolean field names its states when the column has none.
    EXPECT_EQ(box->ValueChecked(), u"True");
    EXPECT_TRUE(s.g->GetCellInfo(1, 0).AsBoolean);
    EXPECT_ANY_THROW(box->ApplyField(u"false")) << "browse state: the field refuses";
}

TEST(DataAwareKinds, ProgressBarPaintsTheFieldsNumberNotItsFormattedText) {
    DataScreen s(0);
    s.ds.FieldByName("Name")->OnGetText = [](classlib::TField*, std::string& text, bool) {
        text = "1,234.5";
    };
    s.g->SetDataAwareOptions({});
    auto* bar = static_cast<TVlDBProgressColumn*>(
        s.g->DBColumns().Add(ColumnClassOf<TVlDBProgressColumn>(), false)->Column());
    bar->SetFieldName("Name");
    auto* byPrice = static_cast<TVlDBProgressColumn*>(
        s.g->DBColumns().Add(ColumnClassOf<TVlDBProgressColumn>(), false)->Column());
    byPrice->SetFieldName("Price");
    s.bind();
    s.ds.AppendRecord({1, "not a number", 60.0});
    QImage image(s.g->size(), QImage::Format_RGB32);
    s.g->render(&image);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    EXPECT_EQ(s.g->GetCellInfo(0, 0).AsFloat, 0);
    EXPECT_EQ(s.g->GetCellInfo(1, 0).AsFloat, 60);
}

TEST(DataAwareKinds, GraphicCellsCarryTheBlobsPictureOrNone) {
    DataScreen s(0, 220, false);
    s.ds.CreateField("Pic", TFieldType::ftGraphic);
    s.ds.Open();
    s.bind();
    s.ds.Append();
    static_cast<classlib::TBlobField*>(s.ds.FieldByName("Pic"))->SetAsBytes(jpegBytes(32, 32));
    s.ds.Post();
    s.ds.AppendRecord({1, "bad", 1.0, true, 40000.0, "n", QByteArray("not a picture")});
    const int pic = s.g->Columns()->Count() - 1;
    auto* column = dynamic_cast<TVlDBGraphicColumn*>((*s.g->Columns())[pic]);
    ASSERT_NE(column, nullptr) << "a graphic field gets a graphic column";
    s.ds.First();
    const TCellInfo good = s.g->GetCellInfo(pic, 0);
    ASSERT_NE(good.ObjectReference, nullptr);
    EXPECT_EQ(good.ObjectReference->Width(), 32);
    s.ds.Next();
    EXPECT_EQ(s.g->GetCellInfo(pic, 1).ObjectReference, nullptr);
    column->SetBlobType(TBlobType::btHeaderedImage);
    s.ds.First();
    EXPECT_EQ(s.g->GetCellInfo(pic, 0).ObjectReference->Width(), 4) << "an eighth";
    QImage image(s.g->size(), QImage::Format_RGB32);
    s.g->render(&image);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

TEST(DataAwareKinds, VirtualColumnsAskTheApplication) {
    DataScreen s(3);
    s.bind();
    auto* v = s.g->Columns()->Add<TVlVirtualColumn>(u"Calc");
    const int col = v->GetIndex();
    std::vector<std::u16string> written;
    v->OnGetText = [&](QObject*, int, int row, std::u16string& value) {
        value = s.g->Cells(1, row) + u"!";
    };
    v->OnSetText = [&](QObject*, int, int, const std::u16string& value) {
        written.push_back(value);
    };
    EXPECT_EQ(s.g->Cells(col, 2), u"name2!");
    EXPECT_EQ(s.g->GetDrawText(col, 1), u"name1!");
    EXPECT_EQ(s.g->GetCellValue(col, 0).toString(), "name0!");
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
    auto listSource = std::make_unique<classlib::TDataSource>();
    listSource->SetDataSet(&list);
    s.g->SetDataAwareOptions({});
    auto* lookup = static_cast<TVlLookupColumn*>(
        s.g->DBColumns().Add(ColumnClassOf<TVlLookupColumn>(), false)->Column());
    lookup->SetFieldName("ID");
    lookup->SetKeyFieldName("Code");
    lookup->SetListFieldName("Text");
    lookup->SetListDataSource(listSource.get());
    s.bind();
    EXPECT_EQ(lookup->ColumnType(), TColumnType::ctLookup);
    ASSERT_EQ(lookup->Items().Count(), 3);
    EXPECT_EQ(lookup->Items().Strings(2), "two");
    EXPECT_EQ(s.cell(0, 2), u"two");
    EXPECT_EQ(s.g->GetDrawText(0, 1), u"one");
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
    EXPECT_ANY_THROW(lookup->SetListFieldName("Missing"));
    EXPECT_FALSE(list.ControlsDisabled());
    EXPECT_ANY_THROW(lookup->LoadItems());
    EXPECT_FALSE(list.ControlsDisabled());
    lookup->SetListFieldName("Text");
    list.AppendRecord({5, "five"});
    EXPECT_EQ(lookup->Items().Count(), 1) << "the items follow the posted record";
    list.Close();
    EXPECT_EQ(lookup->Items().Count(), 0);
    // The list's source going leaves no dangling reference.
    listSource.reset();
    EXPECT_EQ(lookup->ListDataSource(), nullptr);
    EXPECT_EQ(s.cell(0, 1), u"");
}

} // namespace db_kinds_test
