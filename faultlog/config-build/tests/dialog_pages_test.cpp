// The core's detailed dialog in the older build's four-tab form, with this build's pages.
#include "faultlog/config-build/dialog_pages.h"
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/profile.h"
#include "faultlog/config-build/report_text.h"
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/tests/dialog_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace dialog_pages_test {
using namespace faultlog_config;

// A version of three or more parts keeps two and ends in "x", while shorter ones pass unchanged.
// Sizes round to the nearest Kb: 1535 is just under one and a half and gives 1, 1536 is exactly
// that and gives 2.
TEST(OldDialogValues, VersionsAndSizes) {
    const std::pair<const char*, const char*> versions[] = {
        {"7", "7"}, {"7.0", "7.0"}, {"7.0.1", "7.0.x"}, {"5.1.2600.0", "5.1.x"}, {"", ""}};
    for (const auto& [in, out] : versions)
        EXPECT_EQ(OldVersionText(in), out) << in;
    EXPECT_EQ(OldSizeText(0), "0 Kb");
    EXPECT_EQ(OldSizeText(1535), "1 Kb");
    EXPECT_EQ(OldSizeText(1536), "2 Kb");
}

// The tab form and the page factory are set outside the dialog, so they must be in place before a
// test constructs one.
struct FourTabs : ::testing::Test {
    void SetUp() override {
        older.EMailSendOptions = faultlog::esoSMTPClient;
        ApplyOldOptions(older, f.Options);
        f.Options.DialogFlags |= 0x10; // open detailed
        f.Record.LogText = BuildOldReport(older, f.Record, *f.Facts.Facts);
        faultlog::SetFourTabDialog(true);
        faultlog::SetDetailPageFactory(OldDetailPageFactory(&older));
    }
    // Resets both settings for later tests. The factory was given a pointer to the fixture's
    // options, so it goes before they are destroyed.
    void TearDown() override {
        faultlog::SetFourTabDialog(false);
        faultlog::SetDetailPageFactory(nullptr);
    }
    dialog_fixture::TDialogFixture f;
    TMishapModuleOptions older{"demo", false};
};

TEST_F(FourTabs, TheTabsAreThisBuildsAndEachShowsItsPage) {
    faultlog::TDetailedDialog dialog(f.Session);
    QTabWidget* tabs = dialog.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(tabs->tabText(3), "CPU");
    // Tab index and page number are separate: the last tab has index 3 but shows page 5. An empty
    // content matches any text, so it demands nothing of a memo.
    struct Case {
        int tab, page;
        const char* header;
        const char* content;
    };
    const Case cases[] = {{0, 0, "General Information", "MishapLog 4.5.4"},
                          {1, 1, "Call Stack Information", ""},
                          {2, 2, "Modules Information", ""},
                          {3, 5, "CPU Information", "Registers:"}};
    for (const Case& c : cases) {
        tabs->setCurrentIndex(c.tab);
        EXPECT_EQ(dialog.CurrentPage(), c.page) << c.tab;
        QWidget* holder = tabs->widget(c.tab);
        auto* header = holder->findChild<QLabel*>(QStringLiteral("102"));
        // Stops the test here, since the next line dereferences the label.
        ASSERT_NE(header, nullptr) << c.tab;
        EXPECT_EQ(header->text(), c.header);
        // Text pages and list pages use the same object name, so the widget's type tells them
        // apart; a page without a memo must have a tree.
        if (auto* memo = holder->findChild<QPlainTextEdit*>(QStringLiteral("103")))
            EXPECT_TRUE(memo->toPlainText().startsWith(c.content)) << c.tab;
        else
            EXPECT_NE(holder->findChild<QTreeWidget*>(QStringLiteral("103")), nullptr) << c.tab;
    }
    // The call stack page needs more than its header: the fifth column carries this build's title
    // and the report's calls fill at least one row.
    tabs->setCurrentIndex(1);
    auto* calls = tabs->widget(1)->findChild<QTreeWidget*>(QStringLiteral("103"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->headerItem()->text(4), "Procedure/Method");
    EXPECT_GT(calls->topLevelItemCount(), 0);
}

} // namespace dialog_pages_test
