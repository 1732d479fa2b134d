// The editors as the Devices menu opens them in the main window: maximised, every page shown
// whole in the Liberation fonts (texts, values and grid columns not cut), and pictures of each
// page for the eye.
#include "app/entry.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_tcfg.h"
#include "editors/hx3/hx3_zones.h"
#include "editors/register_all.h"
#include "editors/tests/grid_probe.h"
#include "link/checksum.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace editor_layout_test {

namespace {

class EditorLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped default configurations; no translation hook, so the texts are the forms'.
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        editors::RegisterAll();
        app::CreateApplicationForms();
        MainForm->show();
        QDir().mkpath(out);
    }
    void TearDown() override {
        app::DestroyApplicationForms();
        app::hooks() = app::AppHooks{};
        platform::setProgramFolder({});
    }

    // Whether `w` belongs to a grid (its cells, in-place editors, scroll bars and header).
    static bool insideGrid(const QWidget* w, const QWidget* top) {
        for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(p))
                return true;
        return false;
    }

    // The widest character of the code page in a font (what a name or text may hold).
    static QChar widestCharacter(const QFont& font) {
        const QFontMetrics metrics(font);
        QChar widest = u' ';
        for (int b = 0x20; b <= 0xFF; ++b) {
            const QChar c = platform::fromAnsi(std::string(1, char(b))).at(0);
            if (b != 0x7F && metrics.horizontalAdvance(QString(16, c)) >
                                 metrics.horizontalAdvance(QString(16, widest)))
                widest = c;
        }
        return widest;
    }
    // Types into every edit of the page that has a typing limit the longest value it takes, in
    // the widest characters it takes: as many digits as it holds where it keeps digits only,
    // hexadecimal digits where it keeps those, else the widest character of the code page.
    static void typeLongestValues(QWidget* editor) {
        for (QLineEdit* e : editor->findChildren<QLineEdit*>()) {
            if (!e->isVisible() || e->isReadOnly() || classlib::TypingLimit(e) == 0 ||
                qobject_cast<QComboBox*>(e->parent()) || insideGrid(e, editor))
                continue;
            testing_editors::typeInto(e, "x7D");
            const QFontMetrics m(e->font());
            // A number edit keeps every key (what is no number is said); its values are digits.
            const bool number = e->property("kxNumber").toBool();
            const QChar widest =
                number || e->text() == "7" ? u'8'
                : e->text() == "7D"
                    ? (m.horizontalAdvance(u'D') >= m.horizontalAdvance(u'B') ? u'D' : u'B')
                    : widestCharacter(e->font());
            testing_editors::typeInto(e, QString(classlib::TypingLimit(e), widest));
        }
    }
    // Whether the whole text shows in the edit's text area.
    static bool showsWhole(const QLineEdit* e) {
        QStyleOptionFrame option;
        option.initFrom(e);
        option.lineWidth =
            e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect area = e->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, e)
                               .marginsRemoved(e->textMargins());
        return QFontMetrics(e->font()).horizontalAdvance(e->displayText()) + 2 * 2 <= area.width();
    }

    // With `typed`, each edit gets the longest value the user may type first; without, the edits
    // keep what the editor shows (a configuration read).
    void expectShownWhole(QWidget* editor, const std::string& page, bool typed = true) {
        SCOPED_TRACE(page);
        QApplication::processEvents();
        if (typed)
            typeLongestValues(editor);
        QApplication::processEvents();
        // What the user sees of the editor: the main window's client area.
        QWidget* area = MainForm->ClientArea->viewport();
        const QRect seen(editor->mapFrom(area, QPoint(0, 0)), area->size());
        EXPECT_LE(editor->minimumSizeHint().width(), seen.width());
        EXPECT_LE(editor->minimumSizeHint().height(), seen.height());
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (!w->isVisible() || insideGrid(w, editor))
                continue;
            const std::string name = w->objectName().isEmpty() ? w->metaObject()->className()
                                                               : w->objectName().toStdString();
            const QRect r(w->mapTo(editor, QPoint(0, 0)), w->size());
            EXPECT_TRUE(seen.contains(r)) << name;
            const QFontMetrics m(w->font());
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
                EXPECT_GE(l->width(), l->sizeHint().width()) << name;
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << name;
            }
            if (auto* g = qobject_cast<QGroupBox*>(w)) {
                EXPECT_GE(g->width(), m.horizontalAdvance(g->title()) + 8) << name;
            }
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                EXPECT_GE(c->width(), c->minimumSizeHint().width()) << name;
            }
            // Edits show their value whole (the up-down's own edit shows nothing).
            if (auto* e = qobject_cast<QLineEdit*>(w);
                e && !qobject_cast<QComboBox*>(w->parent()) &&
                !qobject_cast<QAbstractSpinBox*>(w->parent())) {
                EXPECT_TRUE(showsWhole(e)) << name << ": " << e->displayText().toStdString();
            }
            if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    EXPECT_LE(tree->visualItemRect(*it).left() +
                                  m.horizontalAdvance((*it)->text(0)),
                              tree->viewport()->width())
                        << (*it)->text(0).toStdString();
            }
            if (auto* grid = qobject_cast<classlib::TDBGrid*>(w)) {
                int total = 0;
                for (int c = 0; c < grid->Model()->columnCount(); ++c) {
                    if (grid->isColumnHidden(c))
                        continue;
                    EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
                        << name << " column " << c;
                    // What the user may type into the field fits the cell (its margins and grid
                    // line), in the widest characters.
                    const classlib::TColumn& column = *grid->Columns()[size_t(c)];
                    const classlib::TField* f = column.Field();
                    if (f && f->DataType() == classlib::TFieldType::ftString && !column.ReadOnly &&
                        column.PickList.isEmpty()) {
                        // Telephone numbers and codes take digits (and "+*#", hexadecimal
                        // digits) only.
                        const std::string& field = f->FieldName();
                        const QChar widest =
                            field == "User_Tel" || field == "User_Code" ? u'+'
                            : field == "Code" || field == "Event_Code" || field == "Module_SN"
                                ? u'D'
                                : widestCharacter(grid->font());
                        const QString longest(std::min(f->EditLength(), 24), widest);
                        EXPECT_GE(grid->columnWidth(c),
                                  QFontMetrics(grid->font()).horizontalAdvance(longest) + 8)
                            << name << " column " << c;
                    }
                    total += grid->columnWidth(c);
                }
                // Every column can be reached: they fit, or the grid scrolls sideways.
                if (total > grid->viewport()->width()) {
                    EXPECT_NE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << name;
                }
            }
        }
        const QImage picture = MainForm->grab().toImage();
        EXPECT_TRUE(picture.save(out + "/" + QString::fromStdString(page) + ".png"));
    }

    // A configuration file whose texts fill their slots in the widest character of the code page,
    // whose telephone numbers fill theirs in the widest of digits, "+", "*" and "#", and whose
    // numbers are the largest their bytes hold: what a panel or another tool may have written.
    struct Widest {
        std::vector<std::pair<size_t, size_t>> texts, telephones, words, bytes;
    };
    QString
    widestFile(QWidget* editor, std::vector<uint8_t> image, const Widest& w,
               const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& encode) {
        const QFontMetrics m(editor->font());
        const char text = platform::toAnsi(QString(widestCharacter(editor->font()))).at(0);
        char tel = '0';
        for (char c : std::string("0123456789+*#"))
            if (m.horizontalAdvance(QString(16, QLatin1Char(c))) >
                m.horizontalAdvance(QString(16, QLatin1Char(tel))))
                tel = c;
        for (auto [at, n] : w.texts)
            std::fill_n(image.begin() + long(at), n, text);
        for (auto [at, n] : w.telephones)
            std::fill_n(image.begin() + long(at), n, tel);
        for (auto [at, n] : w.words)
            std::fill_n(image.begin() + long(at), 2 * n, 0xFF);
        for (auto [at, n] : w.bytes)
            std::fill_n(image.begin() + long(at), n, 0xFF);
        const std::vector<uint8_t> file = encode(image);
        const QString path = out + "/widest.tcfg";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
        return path;
    }

    const QString out = (QString(KX_BINARY_DIR) + "/app/screenshots");
    testing_support::DialogRecorder dialogs;
};

} // namespace

TEST_F(EditorLayout, Hx2OpensMaximisedWithEveryPageShownWhole) {
    MainForm->HX1v31Click();
    QMdiSubWindow* sub = MainForm->ClientArea->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    auto* editor = qobject_cast<editors::hx2::THX13_cfg*>(sub->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(dialogs.texts().empty());
    const std::pair<int, const char*> pages[] = {
        {1, "hx2_system"},       {6, "hx2_users"},          {4, "hx2_inputs"},
        {3, "hx2_outputs"},      {22, "hx2_cms_reporting"}, {23, "hx2_user_reporting"},
        {5, "hx2_status_events"}};
    std::set<int> treeWidths;
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        expectShownWhole(editor, name);
        treeWidths.insert(editor->TreeView1->width());
    }
    EXPECT_EQ(treeWidths.size(), 1u);
    editor->ShowPage(4);
    editor->PageControl1->setCurrentIndex(1);
    expectShownWhole(editor, "hx2_inputs_messages");
    editor->HideAllPages();
    editor->GroupBox2->show();
    expectShownWhole(editor, "hx2_communications");

    // What a panel or file may hold, shown whole as read (over the shipped defaults, not the
    // values typed above).
    ASSERT_TRUE(editor->ReadConfigFile(QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX1v3_Default.tcfg"));
    editor->BuildImage();
    const Widest widest{{{28, 5}, {133, 7}, {144, 50}, {200, 30}, {236, 30}, {288, 20}, {308, 7}},
                        {{1024, 6 * 18}},
                        {{26, 1}, {38, 1}, {114, 2}, {274, 2}, {344, 1}},
                        {{112, 1}, {143, 1}, {280, 8}, {330, 1}, {336, 2}}};
    const QString file = widestFile(
        editor,
        std::vector<uint8_t>(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 8192),
        widest, [](const std::vector<uint8_t>& plain) {
            editors::hx2::ConfigImageHX2 image;
            std::copy(plain.begin(), plain.end(), image.begin());
            const uint32_t crc = devlink::Crc32(image.data(), 4092);
            for (int b = 0; b < 4; ++b)
                image[size_t(4092 + b)] = uint8_t(crc >> (8 * b));
            return editors::hx2::EncodeTcfg(image);
        });
    ASSERT_TRUE(editor->ReadConfigFile(file));
    EXPECT_EQ(editor->Edit6->text().size(), 50);
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        expectShownWhole(editor, std::string(name) + "_stored", false);
    }
}

TEST_F(EditorLayout, Hx3OpensMaximisedWithEveryPageShownWhole) {
    MainForm->HX31Click();
    QMdiSubWindow* sub = MainForm->ClientArea->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    auto* editor = qobject_cast<editors::hx3::THX3_cfg*>(sub->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(dialogs.texts().empty());
    // Every CMS group shown.
    editor->ComboBox1->setCurrentIndex(1);
    editor->ComboBox2->setCurrentIndex(1);
    const std::pair<int, const char*> pages[] = {
        {1, "hx3_system_options"}, {6, "hx3_users"},          {4, "hx3_inputs"},
        {3, "hx3_outputs"},        {22, "hx3_cms_reporting"}, {23, "hx3_user_reporting"},
        {5, "hx3_status_events"},  {2, "hx3_bus_modules"}};
    std::set<int> treeWidths;
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        expectShownWhole(editor, name);
        treeWidths.insert(editor->TreeView1->width());
    }
    EXPECT_EQ(treeWidths.size(), 1u);
    editor->ShowPage(4);
    editor->PageControl1->setCurrentIndex(1);
    expectShownWhole(editor, "hx3_inputs_message");
    editor->HideAllPages();
    editor->GroupBox20->show();
    expectShownWhole(editor, "hx3_firmware");

    // What a panel or file may hold, shown whole as read (over the shipped defaults, not the
    // values typed above).
    ASSERT_TRUE(editor->ReadConfigFile(QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX3_Default.tcfg"));
    editor->BuildImage();
    const Widest widest{{{28, 5},
                         {37, 7},
                         {133, 7},
                         {144, 50},
                         {200, 30},
                         {236, 30},
                         {308, 20},
                         {6928, 50},
                         {6978, 50}},
                        {{4098, 6 * 18}, {4098 + 8 * 18, 4 * 18}},
                        {{26, 1}, {274, 2}, {336, 1}, {3872, 1}, {7168, 1}, {7172, 1}},
                        {{112, 1}, {114, 1}, {116, 1}, {143, 1}, {280, 8}, {330, 1}, {6912, 8}}};
    const QString file = widestFile(
        editor,
        std::vector<uint8_t>(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 12288),
        widest, [](const std::vector<uint8_t>& plain) {
            editors::hx3::ConfigImageHX3 image;
            std::copy(plain.begin(), plain.end(), image.begin());
            return editors::hx3::EncodeTcfg(image);
        });
    ASSERT_TRUE(editor->ReadConfigFile(file));
    EXPECT_EQ(editor->Edit6->text().size(), 50);
    editor->ComboBox1->setCurrentIndex(1); // every CMS group shown
    editor->ComboBox2->setCurrentIndex(1);
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        expectShownWhole(editor, std::string(name) + "_stored", false);
    }
}

TEST_F(EditorLayout, Hx3ZoneDialogShowsBareNumbersBesideTheirUnitsInTheProgramsFace) {
    MainForm->HX31Click();
    auto* editor = qobject_cast<editors::hx3::THX3_cfg*>(MainForm->EditorHX3.data());
    ASSERT_NE(editor, nullptr);
    classlib::TDataSet* zones = editor->ClientDataSet1;
    zones->SetRecNo(1);
    zones->Edit();
    zones->FieldByName("Zn_Speed")->SetAsInteger(300);
    zones->FieldByName("Zn_Repeat")->SetAsInteger(0);
    // Texts as a panel may hold them: filling their slots, in the widest characters.
    const QString stored(21, widestCharacter(editor->font()));
    zones->FieldByName("Alarm_Text")->SetAsString(platform::toAnsi(stored));
    zones->FieldByName("Restore_Text")->SetAsString(platform::toAnsi(stored));
    zones->Post();
    EXPECT_EQ(zones->FieldByName("Zn_Repeat")->DisplayText(), "0s"); // the zone grid's cell

    editor->OpenZoneDialog();
    auto* dialog = editors::hx3::HX3_Zones;
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(dialog->font().family(), MainForm->font().family());
    EXPECT_EQ(dialog->font().pointSize(), 8);
    EXPECT_EQ(dialog->DBEdit3->font().pointSize(), 8);
    EXPECT_EQ(dialog->DBEdit1->text(), "300");
    EXPECT_EQ(dialog->DBEdit2->text(), "0");
    dialog->DBEdit2->setFocus();
    EXPECT_EQ(dialog->DBEdit2->text(), "0");
    for (QLabel* l : dialog->findChildren<QLabel*>())
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{dialog->DBEdit5, dialog->DBEdit4}) {
        EXPECT_EQ(e->text(), stored);
        EXPECT_TRUE(showsWhole(e)) << e->objectName().toStdString();
    }
    typeLongestValues(dialog);
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
        EXPECT_TRUE(showsWhole(e))
            << e->objectName().toStdString() << ": " << e->displayText().toStdString();
    EXPECT_TRUE(dialog->grab().save(out + "/hx3_zone_dialog.png"));
    dialog->hide();
}

} // namespace editor_layout_test
