// The detail pages on a fixed report: the call stack grouped by thread, the modules page's
// crossed settings keys, the processes, and the text pages' RTF.
#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "faultlog/editor-build/detail_page_rtf.h"
#include "faultlog/editor-build/detail_pages.h"
#include "platform/process_info.h"

#include <QHeaderView>
#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <unistd.h>

namespace detail_pages_test {

using namespace faultlog;
using dialog_fixture::TDialogFixture;

namespace {

// Builds one page at a time on the fixture's fixed session, without a surrounding dialog. A test's
// page is a local, so it goes before the members it refers to.
class DetailPages : public ::testing::Test {
protected:
    // The page is both a child of parent and owned by the returned pointer. That works because a
    // QObject deleted first takes itself off its parent's list, and a test's page is always
    // destroyed before parent.
    std::unique_ptr<QWidget> make(int page) {
        // Kept in a member because the context passes the address of the fonts, not a copy.
        fonts = CreateDialogFonts();
        TDetailPageContext context{&f.Session, &fonts, nullptr};
        std::unique_ptr<QWidget> made(MakeDetailPage(page, &parent, context));
        made->resize(700, 300);
        return made;
    }
    // The cast is unchecked, so this is only for pages made as TListDetailPage; the text pages are
    // cast to TTextDetailPage instead.
    TMishapListView* listOf(QWidget* page) { return static_cast<TListDetailPage*>(page)->List(); }

    TDialogFixture f;
    TDialogFonts fonts;
    QWidget parent;
};

} // namespace

TEST_F(DetailPages, TheCallStackIsGroupedByThreadUnderHeadersInTheDialogsForm) {
    auto page = make(pgCallStack);
    TMishapListView* list = listOf(page.get());
    // One flat form for the three kinds of row, so the whole list can be compared in order.
    // kindOrImage holds the header's kind, -1 for a separator, or the image index of an ordinary
    // row.
    struct Row {
        std::string text; // header caption, "|" a separator, else address and line
        int kindOrImage;
    };
    std::vector<Row> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const TListViewItemRec& r = *list->Items().ItemRow(i);
        if (r.IsHeader)
            rows.push_back({r.Caption.toStdString(), r.HeaderKind});
        else if (r.IsSeparator)
            rows.push_back({"|", -1});
        else
            rows.push_back({r.Cells[0].trimmed().toStdString() + " " + r.Cells[2].toStdString() +
                                " " + r.Cells[4].toStdString() + " " + r.Cells[5].toStdString(),
                            r.ImageIndex});
    }
    const std::vector<Row> expected = {
        {"Exception Thread: ID=4243; Priority=5; Class=TSaveThread (saver)", 3},
        {"000055555555110C Main.cpp Save 23[3]", 3},
        {"0000555555551107 Main.cpp Save 21[1]", 3},
        {"0000555555551100 Main.cpp Save 20[0]", 3},
        {"0000555555551119 Main.cpp Run 42[2]", 3},
        {"Calling Thread: ID=4242; Priority=0; [Main]", 0},
        {"0000555555551100 Main.cpp Save 20[0]", 3},
        {"0000555555551119 Main.cpp Run 42[2]", 3},
        {"|", -1},
        {"Running Thread: ID=4242; Priority=0; [Main]", 1},
        {"0000555555551107 Main.cpp Save 21[1]", 3},
    };
    // Sizes first, as the loop indexes both lists.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].text) << i;
        EXPECT_EQ(rows[i].kindOrImage, expected[i].kindOrImage) << i;
    }
    // The calling thread's rows are indented under the exception thread's block.
    EXPECT_EQ(list->Items().ItemRow(6)->Indent, 1);
    EXPECT_EQ(list->ColumnAlignment(5), Qt::AlignRight);

    // Activating a row without a line number opens or closes its group.
    emit list->itemActivated(list->topLevelItem(9), 0);
    EXPECT_EQ(list->topLevelItemCount(), 10);
    emit list->itemActivated(list->topLevelItem(9), 0);
    EXPECT_EQ(list->topLevelItemCount(), 11);
    // A row with a line number is not a group: nothing happens.
    emit list->itemActivated(list->topLevelItem(1), 0);
    EXPECT_EQ(list->topLevelItemCount(), 11);
}

TEST_F(DetailPages, TheModulesPageCrossesTheKeysOfItsModifiedAndPathColumns) {
    // Only the main program is added, so the list has exactly one row and its file really exists
    // to give a size and a date.
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            f.Facts.Facts->Modules.push_back({m.Base, m.Size, m.Path});
    {
        auto page = make(pgModules);
        TMishapListView* list = listOf(page.get());
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const TListViewItemRec& row = *list->Items().ItemRow(0);
        EXPECT_EQ(row.Cells[1], QStringLiteral("faultlog_editor_tests"));
        EXPECT_EQ(row.ImageIndex, 0); // the program
        EXPECT_TRUE(row.Cells[4].endsWith(QStringLiteral(" Kb")));
        EXPECT_EQ(row.Cells[5].size(), 19); // yyyy-mm-dd hh:nn:ss
        list->header()->resizeSection(5, 111);
        list->header()->resizeSection(6, 222);
    }
    // Read after the inner scope has destroyed the page. Column 5 is kept under ColMod6 and column
    // 6 under ColMod5, so 111 and 222 appear crossed.
    EXPECT_EQ(ReadDialogSetting("Coordinates", "ColMod6", 0), 111);
    EXPECT_EQ(ReadDialogSetting("Coordinates", "ColMod5", 0), 222);
    // The other direction: loading crosses the keys as well, so 90 goes to column 5 and 300 to
    // column 6. Both sides have to stay crossed together, or the two widths would change places at
    // every reopening.
    WriteDialogSetting("Coordinates", "ColMod5", 300);
    WriteDialogSetting("Coordinates", "ColMod6", 90);
    auto page = make(pgModules);
    EXPECT_EQ(listOf(page.get())->header()->sectionSize(5), 90);
    EXPECT_EQ(listOf(page.get())->header()->sectionSize(6), 300);
}

TEST_F(DetailPages, TheProcessesPageListsThisProcess) {
    auto page = make(pgProcesses);
    TMishapListView* list = listOf(page.get());
    bool found = false;
    // The other processes differ from run to run, so the test searches for its own id instead of
    // counting rows or expecting an order.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const TListViewItemRec& r = *list->Items().ItemRow(i);
        if (r.Cells[0] == QString::number(getpid())) {
            found = true;
            EXPECT_EQ(r.Cells[1], QStringLiteral("faultlog_editor_tests"));
            EXPECT_EQ(r.ImageIndex, 2);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(list->headerItem()->text(7), QStringLiteral("Path"));
}

TEST_F(DetailPages, TheTextPagesShowTheirPartOfTheReport) {
    struct Case {
        int page;
        const char* header;
        const char* starts;
    };
    // The three text pages share one class and differ in the header and in the part of the report
    // they show, so one loop covers them by the text each starts with.
    for (const Case c : {Case{pgGeneral, "General Information", "MishapLog "},
                         Case{pgAssembler, "Assembler Information", "; Main.TEditor.Save"},
                         Case{pgCpu, "CPU Information", "Registers:"}}) {
        auto page = make(c.page);
        auto* text = static_cast<TTextDetailPage*>(page.get());
        EXPECT_EQ(text->Header()->text(), QString::fromLatin1(c.header));
        EXPECT_TRUE(text->View()->toPlainText().startsWith(QString::fromLatin1(c.starts)))
            << text->View()->toPlainText().left(40).toStdString();
        EXPECT_TRUE(text->View()->isReadOnly());
        EXPECT_EQ(text->Rtf().substr(0, 12), "{\\rtf1\\ansi\\");
    }
    // The General page shows the General text the record keeps (with what was added to it).
    f.Record.GeneralText += "\r\nRequest:\r\n-\r\n  8.1 : Pressed Save twice.\r\n";
    // A new page is made after the record has changed; the pages of the loop were built from the
    // earlier text.
    auto page = make(pgGeneral);
    EXPECT_TRUE(static_cast<TTextDetailPage*>(page.get())
                    ->View()
                    ->toPlainText()
                    .contains(QStringLiteral("Pressed Save twice.")));
}

} // namespace detail_pages_test
