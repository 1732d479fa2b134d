// The data-aware grid over a data set with a field of each common type: row numbers, text with a
// null text, numbers, a date, check boxes over a Boolean field and over a Y/N text field,
// progress bars and ratings from fields, an image and an item chosen by index, markup with a
// link, and footers totalled over the records.
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "classlib/graphics/image_list.h"
#include "classlib/graphics/jpeg_image.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/data/db_grid.h"
#include "tests/gallery/gallery.h"
#include "tests/gallery/scene_glyphs.h"

#include <QImage>
#include <QLabel>
#include <memory>

namespace grid_data_scenes {

namespace {

using classlib::TFieldType;

// A JPEG of one colour made by libjpeg, behind a header of another program's.
QByteArray headeredJpeg(QRgb colour) {
    // The square is larger than the 50 pixels given to the photo column below, so the column has
    // to scale the picture down to show it whole.
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(colour);
    const std::vector<uint8_t> jpeg = classlib::encodeJpeg(image, 90);
    // The length is given outright because the last byte is zero: six letters and three more bytes
    // make 9, while a length taken from the C string would stop at 8 and lose that byte.
    QByteArray blob("PKGHDR\x01\xFF\x00", 9);
    blob.append(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    return blob;
}

// Adds a column of class C through its class reference; the cast back to C holds because that same
// class was asked for. Columns are added in the order of the calls, and the returned pointer lets
// the caller go on with settings that only C has.
template <class C> C* column(grid::TVelaDBGrid* g, const char* field, int width) {
    auto* c = static_cast<C*>(g->DBColumns().Add(grid::ColumnClassOf<C>(), false)->Column());
    c->SetWidth(width);
    c->SetFieldName(field);
    return c;
}

// Works in a fixed order: fields and records, then the grid and its columns, then the data source
// that joins the two, and the footers last. The helper objects are handed the scene as owner or
// parent, so the returned widget is all the caller has to hold.
std::unique_ptr<QWidget> dataScene() {
    using namespace grid;
    auto scene = std::make_unique<QWidget>();
    scene->resize(1196, 176);
    scene->setAutoFillBackground(true);
    (new QLabel(QStringLiteral("a data set in the data-aware grid, footers over its records"),
                scene.get()))
        ->move(8, 4);
    auto* ds = new classlib::TClientDataSet(scene.get());
    // The order of these fields is the order of the values in each AppendRecord below; a field put
    // in between shifts every value after it.
    ds->CreateField("Item", TFieldType::ftString, 20);
    ds->CreateField("Qty", TFieldType::ftInteger);
    ds->CreateField("Price", TFieldType::ftFloat);
    ds->CreateField("Day", TFieldType::ftDate);
    ds->CreateField("Paid", TFieldType::ftBoolean);
    ds->CreateField("Flag", TFieldType::ftString, 1);
    ds->CreateField("Done", TFieldType::ftFloat);
    ds->CreateField("Stars", TFieldType::ftInteger);
    ds->CreateField("Photo", TFieldType::ftGraphic);
    ds->CreateField("Mark", TFieldType::ftInteger);
    ds->CreateField("Size", TFieldType::ftInteger);
    ds->CreateField("Note", TFieldType::ftString, 80);
    ds->Open();
    ds->AppendRecord({"Apples", 3, 12.5, 45351.0, true, "Y", 50.0, 3,
                      headeredJpeg(qRgb(220, 30, 30)), 0, 0,
                      "<b>ripe</b>, <a href=\"shop:apples\">order</a>"});
    ds->AppendRecord({"Pears", 9, 16.0, 45352.0, false, "N", 10.0, 5,
                      headeredJpeg(qRgb(30, 180, 30)), 1, 2, "<i>hard</i> until May"});
    // The record of odd cases: no item name, a lower-case y where the column's checked value is Y,
    // no stars, and a blob that holds no image.
    ds->AppendRecord({QVariant(), 5, 8.25, 45353.0, true, "y", 100.0, 0, QByteArray("no picture"),
                      2, 1, "<font color=\"#C00000\">no name</font>"});
    // Here the day is null, and both indexes miss their lists: Mark is -1, and Size is 5 where the
    // list has only items 0 to 2.
    ds->AppendRecord({"Figs", 4, 4.0, QVariant(), false, "N", 75.0, 1,
                      headeredJpeg(qRgb(40, 40, 200)), -1, 5,
                      "<a href=\"shop:figs\">figs</a> <u>dried</u>"});
    ds->First();
    auto* source = new classlib::TDataSource(scene.get());
    source->SetDataSet(ds);

    auto* g = new TVelaDBGrid(nullptr, scene.get());
    InitializeControlUnits();
    g->Font().SetNameW(u"Arial");
    g->Font().SetSize(9);
    g->SetName("dataGrid");
    g->SetBounds(8, 24, 1180, 144);
    g->SetOptions(TGridOption::goHeader | TGridOption::goFooter | TGridOption::goGrid |
                  TGridOption::goIndicator);
    g->SetDataAwareOptions({});
    column<TVlDBIncrementColumn>(g, "", 30)->SetTextAfter(u".");
    column<TVlDBTextColumn>(g, "Item", 90)->SetNullText(u"(no name)");
    auto* qty = column<TVlDBNumberColumn>(g, "Qty", 60);
    auto* price = column<TVlDBNumberColumn>(g, "Price", 80);
    // With this mask 12.5 reads 12.50 and 4.0 reads 4.00.
    price->SetFormatMask("0.00");
    auto* day = column<TVlDBDateColumn>(g, "Day", 90);
    day->SetFormatMask("yyyy-mm-dd");
    day->SetNullText(u"(open)");
    auto* paid = column<TVlDBCheckBoxColumn>(g, "Paid", 50);
    paid->SetAlignment(classlib::TAlignment::taCenter);
    auto* flag = column<TVlDBCheckBoxColumn>(g, "Flag", 50);
    flag->SetValueChecked(u"Y");
    flag->SetValueUnchecked(u"N");
    flag->SetAlignment(classlib::TAlignment::taCenter);
    auto* bar = column<TVlDBProgressColumn>(g, "Done", 100);
    bar->SetColor(classlib::clWhite);
    bar->SetProgressColor(0x00C000);
    // Of the Done values 50, 10, 100 and 75 only 100 lies above this bound, so a single bar shows
    // the high colour.
    bar->SetHighValueBound(90);
    bar->SetHighValueColor(classlib::clBlue);
    auto* stars = column<TVlDBRateColumn>(g, "Stars", 70);
    stars->SetGlyph(gallery::diamond(0x00C0FF));
    stars->SetEmptyGlyph(gallery::diamond(classlib::clSilver));
    auto* photo = column<TVlDBGraphicColumn>(g, "Photo", 50);
    // Must match what headeredJpeg makes: the picture data starts after foreign bytes, not at the
    // start of the blob.
    photo->SetBlobType(TBlobType::btHeaderedImage);
    photo->SetMargin(2);
    photo->SetBorderWidth(0);
    auto* mark = column<TVlDBImageColumn>(g, "Mark", 44);
    auto* marks = new classlib::TImageList(nullptr);
    // The list is made without an owner, so this parent is what frees it along with the scene.
    marks->setParent(scene.get());
    marks->SetSize(12, 12);
    // Gives indexes 0 to 2, used in turn by the first three records; the fourth holds -1 and has
    // no image to match.
    for (TColor colour : {TColor(0x0000C0), TColor(0xC08000), TColor(0x808080)})
        marks->Add(gallery::diamond(colour));
    mark->SetImages(marks);
    mark->SetAlignment(classlib::TAlignment::taCenter);
    auto* size = column<TVlDBListColumn>(g, "Size", 70);
    // Size picks an item by its position: 0 is small, 2 is large and 1 is medium.
    for (const char* item : {"small", "medium", "large"})
        size->Items().Add(item);
    auto* note = column<TVlDBHtmlColumn>(g, "Note", 200);
    // The two tags enclose each note as one pair; the third record's note sets a font colour of
    // its own inside them.
    note->SetTagBefore(u"<font color=\"#004080\">");
    note->SetTagAfter(u"</font>");
    // Over the four records the quantities 3, 9, 5 and 4 add up to 21, and the prices 12.5, 16,
    // 8.25 and 4 average 10.1875.
    qty->Footer().SetFormulaKind(TFormulaKind::fkSum);
    price->Footer().SetFormulaKind(TFormulaKind::fkAverage);
    paid->Footer().SetFormulaKind(TFormulaKind::fkSum);
    qty->Footer().SetAlignment(classlib::TAlignment::taRightJustify);
    price->Footer().SetAlignment(classlib::TAlignment::taRightJustify);
    // Attached once the columns have their fields and footers their formulas; the footer totals
    // are then worked out with the records within reach.
    g->SetDataSource(source);
    g->CalculateFooter(false);
    return scene;
}

const gallery::GalleryScene data("grid-data",
                                 "the data-aware grid over a data set: row numbers, a null text, "
                                 "numbers, a date, check boxes over a Boolean and a Y/N field, "
                                 "progress bars, ratings, JPEG thumbnails from blobs, images and "
                                 "items by index, markup and footers",
                                 dataScene);

} // namespace

} // namespace grid_data_scenes
