// Panels and .tcfg files whose texts were written on other desktops, read and written again on
// every desktop the programs may stand on: what the user did not edit keeps its bytes.
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/report_forms_setup.h"
#include "editor_link_fixture.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_tcfg.h"
#include "editors/register_all.h"
#include "editors/tests/grid_probe.h"
#include "link/checksum.h"
#include "platform/text_codec.h"
#include "report/controls/printables/text_controls.h"
#include "reports/report_forms.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace code_pages_test {

using Bytes = EditorLinkTest::Bytes;

// Every code page the desktop's language may choose, and UTF-8.
const int kCodePages[] = {874,  932,  936,  949,  950,
                          1250, 1251, 1252, 1253, 1254,
                          1255, 1256, 1257, 1258, platform::CP_UTF8};

// Texts as another desktop's panel holds them: every byte from 0x20 to 0xFF, then each lead byte
// of the code page twice, before trail bytes that go round their whole range. Cut into the slots,
// pairs are split at slot ends too. 0x7F comes first, into a slot the file's check word covers
// (the HX2 calls it damage in the other half).
std::string textBytes(int codePage) {
    std::string s = "\x7F";
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F)
            s += char(b);
    int trail = 0x40;
    for (int round = 0; round < 2; ++round)
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            if (platform::isLeadByte(uint8_t(lead), codePage)) {
                s += {char(lead), char(trail)};
                trail = trail == 0xFE ? 0x40 : trail + 1;
            }
    return s;
}

// "中文 שלום": letters of the Chinese and the Hebrew desktop, in the APN.
const std::string kApnStart = "\xD6\xD0\xCE\xC4 \xF9\xEC\xE5\xED";

// The slots (offset, size) are filled in turn, alternately to their last byte (no terminator)
// and to one byte less; the APN holds kApnStart.
Bytes withTexts(Bytes img, const std::vector<std::pair<size_t, size_t>>& fields, int codePage) {
    const std::string bytes = textBytes(codePage);
    size_t next = 0;
    for (size_t n = 0; n < fields.size() && next < bytes.size(); ++n) {
        const auto [at, size] = fields[n];
        const std::string text = at == 144 ? kApnStart : bytes.substr(next, size - (n % 2));
        if (at != 144)
            next += text.size();
        EditorLinkTest::putSlot(img, at, size, text);
    }
    EXPECT_EQ(next, bytes.size()) << "the slots hold every byte";
    return img;
}

// What the editor shows of the APN: the desktop's letters.
void expectApnShown(const QLineEdit* apn, int codePage) {
    if (codePage == 936) {
        EXPECT_TRUE(apn->text().startsWith(QString::fromUtf8("中文 ")))
            << apn->text().toStdString();
    }
    if (codePage == 1255) {
        EXPECT_TRUE(apn->text().endsWith(QString::fromUtf8(" שלום"))) << apn->text().toStdString();
    }
}

Bytes fileBytes(const QString& path) {
    const std::vector<unsigned char> b = testing_support::readFileBytes(path);
    return Bytes(b.begin(), b.end());
}

class CodePages : public EditorLinkTest {
protected:
    using EditorLinkTest::EditorLinkTest;
    void TearDown() override {
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        EditorLinkTest::TearDown();
    }
    void readFromPanel(const Bytes& img) {
        dialogs.clear();
        panel.setImage(img);
        MainForm->ReadDevice1Click();
        ASSERT_TRUE(dialogShown("Configuration was received"));
        ASSERT_TRUE(portClosed());
    }
    // What the panel holds once Write has ended.
    Bytes writtenToPanel(size_t size) {
        dialogs.clear();
        MainForm->ToolButton13Click();
        EXPECT_TRUE(dialogShown("Configuration was sent"));
        EXPECT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
        EXPECT_TRUE(portClosed());
        Bytes held = panel.image();
        held.resize(size);
        return held;
    }
    // Save As into a new file; its bytes.
    Bytes savedAs() {
        const QString path = dir.filePath("saved.tcfg");
        QFile::remove(path);
        dialogs.queueFile(path);
        MainForm->FileSaveAs1Execute();
        return fileBytes(path);
    }
    // The file opened (File Open) and saved (F5) where it is; its bytes then.
    Bytes openedAndSaved(const Bytes& file) {
        const QString path = dir.filePath("stored.tcfg");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
        f.close();
        dialogs.queueFile(path);
        MainForm->FileOpen1Execute();
        MainForm->FileSave1Execute();
        return fileBytes(path);
    }

    QTemporaryDir dir;
};

class Hx3CodePages : public CodePages {
protected:
    Hx3CodePages() : CodePages(sim::PanelModel::HX3) {}
    void SetUp() override {
        editors::RegisterAll();
        StartMainWindow();
        MainForm->HX31Click();
        editor = qobject_cast<editors::hx3::THX3_cfg*>(MainForm->EditorHX3.data());
        ASSERT_NE(editor, nullptr);
    }
    static Bytes fileOf(Bytes img) {
        editors::hx3::ConfigImageHX3 plain;
        std::fill(img.begin() + 12280, img.end(), 0); // the firmware's version is not kept
        std::copy(img.begin(), img.end(), plain.begin());
        return editors::hx3::EncodeTcfg(plain);
    }
    static std::vector<std::pair<size_t, size_t>> textSlots() {
        std::vector<std::pair<size_t, size_t>> s = {
            {144, 50}, {200, 30}, {236, 30}, {6928, 50}, {6978, 50}};
        for (size_t i = 0; i < 32; ++i)
            s.insert(s.end(), {{1024 + 21 * i, 21}, {1792 + 21 * i, 21}});
        for (size_t i = 0; i < 19; ++i)
            s.push_back({3072 + 21 * i, 21});
        for (size_t i = 0; i < 40; ++i)
            s.push_back({4610 + 50 * i, 17});
        for (size_t i = 0; i < 8; ++i)
            s.push_back({6670 + 31 * i, 17});
        return s;
    }

    editors::hx3::THX3_cfg* editor = nullptr;
};

// Read, an unrelated field edited, Write; Save As; a file opened and saved with F5.
TEST_F(Hx3CodePages, UneditedTextsKeepTheirBytesOnEveryDesktop) {
    editor->BuildImage();
    Bytes base(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 12288);
    std::copy_n("130517", 6, base.begin() + 12280);
    for (int cp : kCodePages) {
        SCOPED_TRACE(cp);
        platform::setActiveCodePage(cp);
        const Bytes img = withTexts(base, textSlots(), cp);
        readFromPanel(img);
        expectApnShown(editor->Edit6, cp);
        editor->Edit35->setText("7"); // Test Period (Days)
        Bytes expected = img;
        expected[114] = 7;
        std::fill(expected.begin() + 12280, expected.end(), 0);
        EXPECT_EQ(writtenToPanel(12288), expected);
        EXPECT_EQ(savedAs(), fileOf(expected));
        EXPECT_EQ(openedAndSaved(fileOf(img)), fileOf(img));
        // No box but the write's (the file dialogs have no text).
        std::vector<QString> said = dialogs.texts();
        std::erase(said, QString());
        EXPECT_EQ(said, std::vector<QString>{"Configuration was sent"});
    }
}

// A text the user edits is written in the desktop's code page; letters it has no place for are
// named before anything is written: in a table cell when it is left, in a field when the
// configuration is written or saved, and nothing reaches the panel or a file.
TEST_F(Hx3CodePages, EditedLettersTheCodePageLacksAreNamedBeforeAnythingIsWritten) {
    editor->BuildImage();
    Bytes img(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 12288);
    std::copy_n("130517", 6, img.begin() + 12280);
    putSlot(img, 4610, 17, "Zo\xEB \xD1\x61nd\xFA"); // user 1's name, "Zoë Ñandú"
    platform::setActiveCodePage(1255);
    readFromPanel(img);

    // A user's name typed in Greek: the cell says so and keeps the name read.
    classlib::TDBGrid* users = nullptr;
    for (classlib::TDBGrid* g : {editor->DBGrid1, editor->DBGrid2, editor->DBGrid3, editor->DBGrid4,
                                 editor->DBGrid5, editor->DBGrid6, editor->DBGrid7})
        if (testing_editors::columnOf(g, "User_Name") >= 0)
            users = g;
    ASSERT_NE(users, nullptr);
    dialogs.clear();
    const QModelIndex name =
        users->Model()->index(0, testing_editors::columnOf(users, "User_Name"));
    EXPECT_FALSE(users->Model()->setData(name, QString::fromUtf8("Ωμέγα"), Qt::EditRole));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0].toStdString(),
              "Name: Code page windows-1255 of this desktop has no place for these letters of "
              "\"Ωμέγα\": Ω μ έ γ α\nThe text was not taken.");
    EXPECT_EQ(editor->ClientDataSet4->FieldByName("User_Name")->AsString(),
              "Zo\xEB \xD1\x61nd\xFA");

    // Letters typed into the APN and a login: Write and Save As name them and write nothing.
    editor->ShowPage(22);
    typeAtEnd(editor->Edit6, "");
    for (QChar c : QString::fromUtf8(" Ω €"))
        testing_editors::typeKey(editor->Edit6, Qt::Key_unknown, c);
    editor->Edit7->setText(QString::fromUtf8("Jürg ₪"));
    // The starred password is named by its field and letter: its value goes nowhere.
    editor->Edit8->setText(QString::fromUtf8("GeheimΩ42"));
    const QString said =
        "The panel keeps its texts in code page windows-1255 of this desktop, which "
        "has no place for these letters:\nAPN: \"internet Ω €\": Ω\n"
        "Login: \"Jürg ₪\": ü\nPassword: Ω\nNothing was written.";
    dialogs.clear();
    const size_t heard = panel.received().size();
    MainForm->ToolButton13Click();
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{said});
    EXPECT_EQ(panel.received().size(), heard);
    EXPECT_TRUE(portClosed());
    EXPECT_TRUE(MainForm->WriteDevice1->isEnabled());
    dialogs.clear();
    EXPECT_TRUE(savedAs().empty());
    EXPECT_EQ(dialogs.texts().back(), said);
    EXPECT_FALSE(QFile::exists(dir.filePath("saved.tcfg")));

    // In letters the code page holds, both are written as typed; the name read stays.
    editor->Edit8->clear();
    editor->Edit7->setText(QString::fromUtf8("Jurg ₪"));
    editor->Edit6->setText(QString::fromUtf8("internet שלום €"));
    Bytes expected = img;
    putSlot(expected, 144, 50, "internet \xF9\xEC\xE5\xED \x80");
    putSlot(expected, 200, 30, "Jurg \xA4");
    std::fill(expected.begin() + 12280, expected.end(), 0);
    EXPECT_EQ(writtenToPanel(12288), expected);
}

class Hx2CodePages : public CodePages {
protected:
    Hx2CodePages() : CodePages(sim::PanelModel::HX2) {}
    void SetUp() override {
        editors::RegisterAll();
        app::InstallReportForms();
        StartMainWindow();
        MainForm->HX1v31Click();
        editor = qobject_cast<editors::hx2::THX13_cfg*>(MainForm->EditorHX2.data());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        CodePages::TearDown();
        app::hooks() = app::AppHooks{};
    }
    static Bytes sealed(Bytes img) {
        const uint32_t crc = devlink::Crc32(img.data(), 4092);
        for (int b = 0; b < 4; ++b)
            img[4092 + b] = uint8_t(crc >> (8 * b));
        return img;
    }
    static Bytes fileOf(const Bytes& img) {
        editors::hx2::ConfigImageHX2 plain;
        std::copy(img.begin(), img.end(), plain.begin());
        return editors::hx2::EncodeTcfg(plain);
    }
    static std::vector<std::pair<size_t, size_t>> textSlots() {
        std::vector<std::pair<size_t, size_t>> s = {{144, 50}, {200, 30}, {236, 30}};
        for (size_t i = 0; i < 8; ++i)
            s.insert(s.end(), {{4098 + 21 * i, 21}, {4352 + 21 * i, 21}});
        for (size_t i = 0; i < 12; ++i)
            s.push_back({5120 + 21 * i, 21});
        for (size_t i = 0; i < 40; ++i)
            s.push_back({1794 + 19 * i, 17}); // the users' telephones
        return s;
    }

    editors::hx2::THX13_cfg* editor = nullptr;
};

// The same on the HX2, whose write waits more than a second on fixed pauses: the panel takes the
// written image on a double-byte and a single-byte desktop; on the others the image Write sends
// is compared. The report shows the texts as they were read.
TEST_F(Hx2CodePages, UneditedTextsKeepTheirBytesOnEveryDesktop) {
    editor->BuildImage();
    const Bytes base(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 8192);
    for (int cp : kCodePages) {
        SCOPED_TRACE(cp);
        platform::setActiveCodePage(cp);
        const Bytes img = sealed(withTexts(base, textSlots(), cp));
        readFromPanel(img);
        expectApnShown(editor->Edit6, cp);
        editor->Edit35->setText("7"); // Test Period (Days)
        Bytes expected = img;
        expected[114] = 7;
        expected[115] = 0;
        expected = sealed(expected);
        if (cp == 936 || cp == 1255) {
            Bytes held = writtenToPanel(8192);
            held[4096] = held[4097] = 0; // block 1's Crc16, which the panel keeps there
            EXPECT_EQ(held, expected);
        } else {
            editor->BuildImage();
            EXPECT_EQ(Bytes(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 8192),
                      expected);
        }
        reports::FillReportHX2(editor);
        auto* apn = dynamic_cast<report::TBkLabel*>(reports::HX13_rep->FindComponent("BkLabel59"));
        ASSERT_NE(apn, nullptr);
        EXPECT_EQ(apn->GetCaption(), kApnStart);
        EXPECT_EQ(savedAs(), fileOf(expected));
        EXPECT_EQ(openedAndSaved(fileOf(img)), fileOf(img));
        dialogs.clear();
    }
}

} // namespace code_pages_test
