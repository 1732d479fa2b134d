// Reports built from a data set: the framework (title, page-number footer), one column per usable
// field, landscape for wide fields, an existing report extended, and the builder's own state.
#include "report/controls/tests/controls_support.h"

#include "report/controls/builders/font_sizes.h"
#include "report/controls/builders/report_builder.h"
#include "report/core/bands.h"
#include "report/core/page.h"

#include <QComboBox>
#include <algorithm>

namespace report_builder_test {

using namespace report;
using namespace controls_support;

// Compares whole texts, not parts of them, so looking for "ID" is not satisfied by a longer text
// that contains it.
bool Has(const Texts& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// Six fields: four usable, one with a space in its name and one memo.
classlib::TClientDataSet* MakeGoods(classlib::TComponent* owner, int wideWidth = 0,
                                    int tooWideWidth = 0) {
    // The owner frees the data set; callers hold a plain pointer and must not delete it.
    auto* t = new classlib::TClientDataSet(owner);
    t->SetName("Goods");
    t->CreateField("ID", classlib::TFieldType::ftInteger);
    t->CreateField("Item", classlib::TFieldType::ftString, 12);
    t->CreateField("Qty", classlib::TFieldType::ftInteger);
    t->CreateField("Unit Cost", classlib::TFieldType::ftFloat);
    t->CreateField("Notes", classlib::TFieldType::ftMemo);
    t->CreateField("Price-Old", classlib::TFieldType::ftFloat);
    // A width of 0 means the field is not created. The row loop below tests the same two widths,
    // so the number of values matches the number of fields.
    if (wideWidth)
        t->CreateField("Wide", classlib::TFieldType::ftString, wideWidth);
    if (tooWideWidth)
        t->CreateField("Huge", classlib::TFieldType::ftString, tooWideWidth);
    t->Open();
    for (int i = 0; i < 3; ++i) {
        // Values follow the order in which the fields were created. The last pass, i = 2, gives ID
        // 3, "item3" and Qty 30.
        QVariantList row{i + 1, QString("item%1").arg(i + 1), (i + 1) * 10, 1.5, QString("n"), 2.0};
        if (wideWidth)
            row.push_back(QString("w%1").arg(i));
        if (tooWideWidth)
            row.push_back(QString("h%1").arg(i));
        t->AppendRecord(row);
    }
    return t;
}

class ReportBuilder : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        classlib::AddGlobalRoot(form.get());
    }
    void TearDown() override {
        // The form is taken off the list of roots while it still exists, and only then freed.
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        ControlsTest::TearDown();
    }
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
};

TEST_F(ReportBuilder, ListOfADataSetShowsTitleHeadersRecordsAndPageFooter) {
    classlib::TClientDataSet* goods = MakeGoods(form.get());
    // A null pointer asks BkCreateList for a new report, which it passes back through the same
    // variable. A report already in the variable would be extended instead.
    TCustomBriskRep* rep = nullptr;
    ASSERT_TRUE(BkCreateList(rep, form.get(), goods, "Goods list"));
    ASSERT_NE(rep, nullptr);
    // The form owns the new report and frees it, so the test does not delete it.
    EXPECT_EQ(rep->Owner(), form.get());
    EXPECT_FALSE(rep->Visible());
    EXPECT_TRUE(rep->Bands()->HasTitle());
    EXPECT_TRUE(rep->Bands()->HasPageFooter());
    // Unnamed parts were named after their classes.
    EXPECT_NE(form->FindComponent("BriskRep1"), nullptr);
    EXPECT_NE(form->FindComponent("BkLabel1"), nullptr);

    rep->Prepare();
    const Texts texts = AllTexts(rep);
    EXPECT_TRUE(Has(texts, "Goods list"));
    for (const char* header : {"ID", "Item", "Qty"})
        EXPECT_TRUE(Has(texts, header)) << header;
    // Left out are the name with a space, the memo and the name with a hyphen.
    for (const char* skipped : {"Unit Cost", "Notes", "Price-Old"})
        EXPECT_FALSE(Has(texts, skipped)) << skipped;
    // The 30 is the Qty of the third record, which shows that numbers are printed and that the
    // list runs to the last record.
    for (const char* value : {"item1", "item2", "item3", "30"})
        EXPECT_TRUE(Has(texts, value)) << value;
    EXPECT_TRUE(Has(texts, "Page 1"));
    EXPECT_EQ(rep->Page()->Orientation(), TPrinterOrientation::poPortrait);
}

TEST_F(ReportBuilder, NoTitleNoTitleBandAndChosenFieldsOnly) {
    classlib::TClientDataSet* goods = MakeGoods(form.get());
    TCustomBriskRep* rep = nullptr;
    // "Missing" is not a field of the data set. It is passed over, and the call still succeeds
    // with the other two.
    const std::vector<std::string> fields{"Qty", "Missing", "ID"};
    ASSERT_TRUE(BkCreateList(rep, form.get(), goods, "", &fields));
    EXPECT_FALSE(rep->Bands()->HasTitle());
    rep->Prepare();
    const Texts texts = AllTexts(rep);
    EXPECT_TRUE(Has(texts, "Qty"));
    EXPECT_TRUE(Has(texts, "ID"));
    EXPECT_FALSE(Has(texts, "Item"));
    EXPECT_FALSE(Has(texts, "item1"));
}

TEST_F(ReportBuilder, WideFieldsTurnThePageAndWhatNeverFitsIsLeftOut) {
    // The two extra fields are 60 and 200 characters wide. The first fits once the page is turned;
    // the second does not fit even then.
    classlib::TClientDataSet* goods = MakeGoods(form.get(), 60, 200);
    TCustomBriskRep* rep = nullptr;
    ASSERT_TRUE(BkCreateList(rep, form.get(), goods, "Wide"));
    EXPECT_EQ(rep->Page()->Orientation(), TPrinterOrientation::poLandscape);
    rep->Prepare();
    const Texts texts = AllTexts(rep);
    EXPECT_TRUE(Has(texts, "Wide"));
    // The title reads "Wide" as well, so w0, the value of the first record, is what shows that the
    // column is there.
    EXPECT_TRUE(Has(texts, "w0"));
    // A field that does not fit loses its header and its values together, and the remaining
    // columns are still printed.
    EXPECT_FALSE(Has(texts, "Huge"));
    EXPECT_FALSE(Has(texts, "h0"));
    EXPECT_TRUE(Has(texts, "item1"));
}

TEST_F(ReportBuilder, AnExistingReportGetsTheColumnsAndComesBack) {
    classlib::TClientDataSet* goods = MakeGoods(form.get());
    auto* given = new TBriskRep(form.get());
    given->SetName("Given");
    given->SetParent(form.get());
    TCustomBriskRep* rep = given;
    ASSERT_TRUE(BkCreateList(rep, form.get(), goods, "Ignored"));
    // The caller's pointer is left alone, and the given report takes over the data set along with
    // its new bands.
    EXPECT_EQ(rep, given);
    EXPECT_EQ(given->GetDataSet(), goods);
    EXPECT_TRUE(given->Bands()->HasDetail());
    EXPECT_TRUE(given->Bands()->HasColumnHeader());
    // The title passed in applies only to a newly made report; a given one gets no title band.
    EXPECT_FALSE(given->Bands()->HasTitle());
}

TEST_F(ReportBuilder, BuilderStateNamesAndHandOver) {
    TBkListBuilder noData(form.get());
    // Without a data set the list builder stays inactive and has no report to fetch; it does not
    // throw.
    noData.SetActive(true);
    EXPECT_FALSE(noData.Active());
    EXPECT_EQ(noData.FetchReport(), nullptr);

    // The leading T is dropped and a number added. Each class has its own count, which goes up
    // with every call even though no component has taken the first name.
    EXPECT_EQ(noData.NewName("TBkLabel"), "BkLabel1");
    EXPECT_EQ(noData.NewName("TBkLabel"), "BkLabel2");
    EXPECT_EQ(noData.NewName("TBkExpr"), "BkExpr1");

    classlib::TClientDataSet* goods = MakeGoods(form.get());
    noData.SetDataSet(goods);
    noData.AddAllFields();
    // AddAllFields lists all six fields, including those that the finished list leaves out.
    EXPECT_EQ(noData.Fields().size(), 6u);
    noData.SetActive(true);
    ASSERT_TRUE(noData.Active());
    // While the builder is active, the title and orientation reach the existing report at once,
    // without building it again.
    noData.SetTitle("Later");
    EXPECT_EQ(noData.Report()->ReportTitle(), "Later");
    noData.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(noData.Report()->Page()->Orientation(), TPrinterOrientation::poLandscape);
    // Taken while the report exists, so a lower count afterwards shows that its parts left the
    // form too.
    const int before = form->ComponentCount();
    // Deactivating frees the report and its parts.
    noData.SetActive(false);
    EXPECT_EQ(noData.Report(), nullptr);
    EXPECT_LT(form->ComponentCount(), before);

    // A report the owner frees first is not freed again by the builder.
    {
        // The plain builder becomes active without a data set, unlike the list builder above.
        TBkBuilder builder(form.get());
        builder.SetActive(true);
        // The builder has to notice the deletion and drop its pointer. Otherwise its destructor,
        // at the end of this block, would free the report a second time.
        delete builder.Report();
        EXPECT_FALSE(builder.Active());
    }
}

TEST(FontSizeCombo, ItemsAreReplacedByTheStandardSizes) {
    QComboBox combo;
    combo.addItem("old");
    PopulateFontSizeCombo(&combo);
    // The count of 16 also shows that "old" is gone, since the list would otherwise hold 17 items.
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(0), "8");
    EXPECT_EQ(combo.itemText(5), "14");
    EXPECT_EQ(combo.itemText(15), "72");
}

} // namespace report_builder_test
