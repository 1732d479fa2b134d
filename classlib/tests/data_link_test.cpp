/*
 * Tests how a data link follows a data set through a data source: the window of records it holds,
 * the notifications it gets, the field link a control uses, and what happens when one end is
 * destroyed. Moves and edits on the data set pass through the source to the link, where
 * RecordingLink writes them down in order. The Table fixture fills the data set before attaching
 * it to the source, and each test then attaches its own link, so the log starts with the link's
 * activation.
 */
#include "classlib/data/datasource.h"

#include <gtest/gtest.h>

namespace data_link_test {

using namespace classlib;

namespace {

// Records what a link is told.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> events;
    std::vector<int> scrolls;

protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        scrolls.push_back(distance);
        events.push_back("scrolled");
    }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void RecordChanged(TField* field) override {
        events.push_back(field ? "field " + field->FieldName() : "record");
    }
};

struct Table : ::testing::Test {
    TClientDataSet ds;
    // Declared after the data set, so it is destroyed first, while the data set it points to still
    // exists.
    TDataSource source;
    TField* id = ds.CreateField("ID", TFieldType::ftInteger);
    TField* text = ds.CreateField("Text", TFieldType::ftString, 10);

    void fill(int count) {
        ds.SetIndexFieldNames("ID");
        ds.CreateDataSet();
        ds.DisableControls();
        for (int i = 1; i <= count; ++i)
            ds.AppendRecord({i, QString::number(i)});
        ds.EnableControls();
        ds.First();
        source.SetDataSet(&ds);
    }
    // The IDs the window holds, read through ActiveRecord.
    std::vector<int> window(TDataLink& link) {
        std::vector<int> out;
        int active = link.ActiveRecord();
        for (int i = 0; i < link.RecordCount(); ++i) {
            // Makes the fields read from row i of the window instead of the current record. The
            // old active row has to be put back at the end, or later reads and deletes would act
            // on the wrong record.
            link.SetActiveRecord(i);
            out.push_back(id->AsInteger());
        }
        link.SetActiveRecord(active);
        return out;
    }
};

} // namespace

TEST_F(Table, RecordWindowScrolledByMoveByOverAThousandRecords) {
    fill(1000);
    RecordingLink link;
    link.SetBufferCount(30);
    link.SetDataSource(&source);
    ASSERT_TRUE(link.Active());
    EXPECT_EQ(link.RecordCount(), 30);
    EXPECT_EQ(link.ActiveRecord(), 0);

    EXPECT_EQ(link.MoveBy(29), 29); // inside the window: it stays
    EXPECT_EQ(link.ActiveRecord(), 29);
    EXPECT_EQ(link.MoveBy(1), 1); // one past its end: it shifts by one
    EXPECT_EQ(link.ActiveRecord(), 29);
    EXPECT_EQ(link.MoveBy(100), 100);
    // The distance is how far the window shifted, not how far the cursor went: 0 for the move of
    // 29 inside it, then 1, then 100. The window now covers records 102 to 131.
    EXPECT_EQ(link.scrolls, (std::vector<int>{0, 1, 100}));
    EXPECT_EQ(ds.RecNo(), 131);
    std::vector<int> w = window(link);
    ASSERT_EQ(w.size(), 30u);
    EXPECT_EQ(w.front(), 102);
    EXPECT_EQ(w.back(), 131);

    // Reading the window moved nothing and told nobody.
    link.events.clear();
    EXPECT_EQ(ds.RecNo(), 131);
    EXPECT_EQ(id->AsInteger(), 131);
    EXPECT_TRUE(link.events.empty());

    // 131 - 45 = 86 lies before the window's start at 102, so the window shifts to begin at 86.
    EXPECT_EQ(link.MoveBy(-45), -45); // before its start: the record becomes index 0
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_EQ(window(link).front(), 86);

    ds.Last();
    EXPECT_EQ(link.ActiveRecord(), 29);
    EXPECT_EQ(window(link).front(), 971);
    ds.Delete(); // the window stays full, ending at the new last record
    EXPECT_EQ(link.RecordCount(), 30);
    EXPECT_EQ(window(link).back(), 999);
    EXPECT_EQ(link.ActiveRecord(), 29);

    ds.SetRecNo(500); // a jump puts the record in the middle of the window
    // Index 14 of 30 rows, so the window runs from record 486 to 515.
    EXPECT_EQ(link.ActiveRecord(), 14);
    link.SetBufferCount(5000);
    // The window cannot hold more than the 999 records left after the delete. It then starts at
    // record 1, which puts record 500 at index 499.
    EXPECT_EQ(link.RecordCount(), 999);
    EXPECT_EQ(link.ActiveRecord(), 499);
    link.SetActiveRecord(5000); // outside the window: ignored
    EXPECT_EQ(ds.RecNo(), 500);
}

TEST_F(Table, InsertShowsTheNewRecordInTheWindowAndDeleteActsOnTheActiveRecord) {
    fill(10);
    RecordingLink link;
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    ds.SetRecNo(3); // window 2..5, record 3 at index 1
    ASSERT_EQ(window(link), (std::vector<int>{2, 3, 4, 5}));
    ds.Insert();
    EXPECT_EQ(link.ActiveRecord(), 1);
    // The new record takes the row of record 3 and pushes the rest down, so 5 drops out. Its ID is
    // still null and reads as 0.
    EXPECT_EQ(window(link), (std::vector<int>{2, 0, 3, 4}));
    id->SetAsInteger(11);
    ds.Post(); // the index puts it last
    EXPECT_EQ(ds.RecNo(), 11);
    EXPECT_EQ(link.ActiveRecord(), 3);

    ds.First();
    // The cursor is on record 1 and the window holds 1 to 4, so row 2 is record 3. Delete removes
    // that one, and 11 records become 10.
    link.SetActiveRecord(2); // a grid addressing its third row
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_FALSE(ds.Locate("ID", 3));
}

TEST_F(Table, NotificationsAndDisabledControls) {
    fill(5);
    RecordingLink link;
    link.SetDataSource(&source);
    EXPECT_EQ(link.events, (std::vector<std::string>{"active"}));
    link.events.clear();

    ds.Next();
    ds.Edit();
    text->SetAsString("x");
    ds.Post();
    // One "scrolled" from Next, then the edit and the field's change, and last "browsing" and
    // "changed" once the post is through.
    EXPECT_EQ(link.events, (std::vector<std::string>{"scrolled", "editing", "record", "field Text",
                                                     "browsing", "changed"}));

    link.events.clear();
    // While controls are disabled the move, the append and the post are not passed on;
    // EnableControls makes up for them with a single "changed".
    ds.DisableControls();
    ds.Next();
    ds.Append();
    id->SetAsInteger(6);
    ds.Post();
    EXPECT_TRUE(link.events.empty());
    ds.EnableControls();
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));

    link.events.clear();
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    // The disabled source passes nothing on, so "inactive" stays the only entry although the
    // cursor moves.
    ds.First();
    EXPECT_EQ(link.events, (std::vector<std::string>{"inactive"}));
    source.SetEnabled(true);
    ds.Close();
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.RecordCount(), 0);
}

TEST_F(Table, FieldLinkFollowsTheCursorAndWritesOnPost) {
    fill(3);
    TFieldDataLink link;
    std::string shown;
    std::string typed;
    int editingChanges = 0;
    // Field() is null when the field name is not found, so the handler must check it before
    // reading.
    link.OnDataChange = [&] { shown = link.Field() ? link.Field()->Text() : "-"; };
    link.OnEditingChange = [&] { ++editingChanges; };
    link.OnUpdateData = [&] { link.Field()->SetText(typed); };
    link.SetDataSource(&source);
    link.SetFieldName("Text");
    EXPECT_EQ(shown, "1");
    ds.Next();
    EXPECT_EQ(shown, "2");
    ds.Last();
    EXPECT_EQ(shown, "3");

    // The control changes its text; the post writes it into the field.
    ASSERT_TRUE(link.Edit());
    typed = "typed";
    // Tells the link that the control holds text the field does not have yet. Post then runs
    // OnUpdateData, which copies it into the field before the record is stored.
    link.Modified();
    ds.Post();
    EXPECT_EQ(text->AsString(), "typed");
    EXPECT_EQ(shown, "typed");
    EXPECT_GE(editingChanges, 2);

    // Without AutoEdit the link may not switch a browsing data set to edit state, so Edit()
    // returns false.
    source.AutoEdit = false;
    EXPECT_FALSE(link.Edit());
    link.SetFieldName("Missing");
    EXPECT_EQ(shown, "-");
    EXPECT_FALSE(link.CanModify());
}

TEST_F(Table, DestroyingEitherEndLeavesNoDanglingLink) {
    fill(2);
    auto link = std::make_unique<RecordingLink>();
    {
        // Destroyed at the end of this block while the link is still attached; the link must then
        // report no source and turn inactive.
        TDataSource temporary;
        temporary.SetDataSet(&ds);
        link->SetDataSource(&temporary);
        EXPECT_TRUE(link->Active());
    }
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_FALSE(link->Active());
    link->SetDataSource(&source);
    // Made on the heap so that it can be deleted while the source still refers to it; the source
    // must then forget it and the link turn inactive.
    auto* other = new TClientDataSet;
    other->CreateField("A", TFieldType::ftInteger);
    other->Open();
    source.SetDataSet(other);
    EXPECT_TRUE(link->Active());
    delete other;
    EXPECT_FALSE(link->Active());
    EXPECT_EQ(source.DataSet(), nullptr);
    ds.Next(); // the old data set no longer reaches the link
    link.reset();
}

} // namespace data_link_test
