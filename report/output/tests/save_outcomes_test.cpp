// What the preview's Save tells the user is what happened to the files: a save cancelled in its
// progress window writes nothing, a disk that is or becomes full is said and keeps every older
// file (pictures and page files too), texts with control characters make documents every XML
// reader opens, and a name whose ending is another format's gets the written format's ending.
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/html_filter.h"
#include "report/output/output_services.h"
#include "report/output/pdf_filter.h"
#include "report/output/progress_form.h"
#include "report/output/rtf_filter.h"
#include "report/output/standard_preview.h"
#include "report/output/wmf_filter.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"

#include "classlib/fonts/font_file.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/picture.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/output/tests/output_support.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace save_outcomes_test {

using namespace report;
using namespace output_support;

// A report of `rows` positions, each in a framed detail band, and the components that offer
// every format the preview writes.
struct Positions {
    controls_support::Built built;
    TBkImage* logo = nullptr;
};

Positions makePositions(int rows, const std::function<std::string(int)>& text) {
    Positions p;
    p.built.form = std::make_unique<report::testing::TBkStandInReportForm>();
    p.built.form->SetName("Form1");
    auto* table = new classlib::TClientDataSet(p.built.form.get());
    table->SetName("Positionen");
    table->CreateField("Nr", classlib::TFieldType::ftInteger);
    table->CreateField("Text", classlib::TFieldType::ftString, 40);
    table->Open();
    for (int i = 1; i <= rows; ++i)
        table->AppendRecord({i, platform::fromAnsi(text(i))});
    p.built.table = table;
    auto* rep = new TBriskRep(p.built.form.get());
    rep->SetName("BriskRep1");
    rep->SetParent(p.built.form.get());
    rep->SetDataSet(table);
    rep->SetReportTitle("Positionen");
    p.built.rep = rep;
    classlib::AddGlobalRoot(p.built.form.get());
    TBkBand* detail = controls_support::AddBand(rep, rbDetail, 7);
    for (int side = 0; side < 4; ++side)
        detail->Frame()->SetValue(side, true);
    auto* nr = controls_support::Place<TBkDBText>(detail, "NrText", 3, 1, 15, 5);
    nr->SetDataSet(table);
    nr->SetDataField("Nr");
    auto* t = controls_support::Place<TBkDBText>(detail, "PosText", 20, 1, 120, 5);
    t->SetDataSet(table);
    t->SetDataField("Text");
    // Boxed cells, as a table is printed.
    for (TBkDBText* cell : {nr, t})
        for (int side = 0; side < 4; ++side)
            cell->Frame()->SetValue(side, true);
    classlib::TComponent* form = p.built.form.get();
    new TBkPDFFilter(form);
    new TBkCSVFilter(form);
    new TBkExcelFilter(form);
    new TBkRTFFilter(form);
    new TBkWMFFilter(form);
    new TBkTextFilter(form);
    new TBkHTMLFilter(form);
    new TBkXMLSFilter(form);
    return p;
}

// Pictures on the title band, in this order: an HTML save writes each beside the page.
void addPictures(Positions& p, const std::vector<std::string>& names) {
    TBkBand* title = controls_support::AddBand(p.built.rep, rbTitle, 20);
    int left = 3;
    for (const std::string& name : names) {
        auto* image = controls_support::Place<TBkImage>(title, name.c_str(), left, 1, 15, 15);
        classlib::TBitmap& bmp = image->Picture()->Bitmap();
        bmp.SetSize(48, 48);
        bmp.Canvas().Brush().SetColor(0x3070C0);
        bmp.Canvas().FillRect(classlib::TRect(0, 0, 48, 48));
        left += 20;
        if (!p.logo)
            p.logo = image;
    }
}

// A picture on the title band: an HTML save writes it beside the page.
void addLogo(Positions& p) {
    addPictures(p, {"Logo"});
}

// Whether the file still holds `older`; says what it holds instead.
::testing::AssertionResult kept(const QString& path, const std::string& older) {
    const std::string now = ReadAll(path);
    if (now == older)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path.toStdString() << " holds " << now.size() << " other bytes, starting \""
           << now.substr(0, 16) << "\"";
}

// A folder's names, for messages.
std::string names(const QStringList& list) {
    return list.join(" | ").toStdString();
}

// Every name in a folder, hidden ones too (a temporary file left behind).
QStringList allIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

std::string writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return bytes;
}

class SaveOutcomes : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterBkOutputServices();
    }
    void TearDown() override {
        SetBkMetafileEnhanced(false);
        ControlsTest::TearDown();
    }

    // The preview's Save of `path` through the filter line `line` (1: the report's default
    // type); the question about the files there, when `replacing`, is answered Yes.
    void save(TBkStandardPreview& preview, const QString& path, bool replacing, int line = 1) {
        platform::DialogAnswer answer{platform::IDOK, path};
        answer.filterIndex = line;
        dialogs.clear();
        dialogs.queue(answer);
        if (replacing)
            dialogs.queueResult(platform::IDYES);
        preview.SaveClick();
    }
    // The last message the save showed.
    std::string said() const {
        return dialogs.requests().empty() ? std::string()
                                          : dialogs.requests().back().text.toStdString();
    }

    testing_support::DialogRecorder dialogs;
    QTemporaryDir dir;
};

// Clicks Cancel in the export's progress window once it shows `percent` done.
class CancelAt {
public:
    explicit CancelAt(int percent) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, percent] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TBkProgressForm*>(w);
                if (!form || !form->isVisible() || form->Gauge->value() < percent)
                    continue;
                Caption = form->windowTitle();
                Clicked = true;
                timer_.stop();
                form->CancelButton->click();
                return;
            }
        });
        timer_.start();
    }
    bool Clicked = false;
    QString Caption;

private:
    QTimer timer_;
};

// Cancelled part-way in its progress window, a save over an older file of any format writes
// nothing: the older file keeps every byte, nothing else lands in the folder, and the user reads
// that the save was cancelled.
TEST_F(SaveOutcomes, ACancelledSaveKeepsTheOlderFileAndSaysSo) {
    Positions p = makePositions(400, [](int i) {
        return "Pr\xFC"
               "fpunkt " +
               std::to_string(i) +
               " S\xFC"
               "d";
    });
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        // The name typed; the file the format writes there.
        const std::pair<const char*, const char*> formats[] = {
            {"Bericht S\u00fcd.pdf", "Bericht S\u00fcd.pdf"},
            {"Bericht S\u00fcd.csv", "Bericht S\u00fcd.csv"},
            {"Bericht S\u00fcd.xls", "Bericht S\u00fcd.xls"},
            {"Bericht S\u00fcd.rtf", "Bericht S\u00fcd.rtf"},
            {"Bericht S\u00fcd.htm", "Bericht S\u00fcd.htm"},
            {"Bericht S\u00fcd.BkX", "Bericht S\u00fcd.BkX"},
            {"Bericht S\u00fcd.txt", "Bericht S\u00fcd.txt"},
            {"Bericht S\u00fcd.wmf", "Bericht S\u00fcd001.wmf"},
        };
        for (const auto& [typed, written] : formats) {
            SCOPED_TRACE(typed);
            const QString file = dir.filePath(QString::fromUtf8(written));
            const std::string older = writeFile(file, "the report of last week\r\n");
            const std::string before = names(FilesIn(dir.path()));
            CancelAt cancel(30);
            save(preview, dir.filePath(QString::fromUtf8(typed)), true);
            EXPECT_TRUE(cancel.Clicked);
            EXPECT_EQ(cancel.Caption, "Exporting Progress");
            EXPECT_TRUE(kept(file, older));
            EXPECT_EQ(names(FilesIn(dir.path())), before);
            EXPECT_EQ(said(), std::string("The save was cancelled. Nothing was written; \"") +
                                  written + "\" is as it was.");
        }
        // Without an older file there is nothing to keep, and that is said too.
        CancelAt cancel(30);
        save(preview, dir.filePath("Neu.pdf"), false);
        EXPECT_TRUE(cancel.Clicked);
        EXPECT_FALSE(QFile::exists(dir.filePath("Neu.pdf")));
        EXPECT_EQ(said(), "The save was cancelled. Nothing was written.");
        // Not cancelled, the same save writes the whole report.
        save(preview, dir.filePath("Neu.pdf"), false);
        EXPECT_TRUE(ReadAll(dir.filePath("Neu.pdf")).starts_with("%PDF"));
        EXPECT_EQ(dialogs.requests().size(), 1u) << said();
    });
    EXPECT_TRUE(ran);
}

// A disk that is full when an HTML or XML save begins, or that fills up later on: the box
// names the file and the reason, the older file keeps every byte and nothing is left beside it.
// The writers flush every 64 KB, so that each room given fails a later part of the document
// (some in the texts, some in the frames).
TEST_F(SaveOutcomes, AFullDiskDuringAnHtmlOrXmlSaveIsSaidAndKeepsTheOlderFile) {
    testing_support::FullDisk disk;
    Positions p = makePositions(300, [](int i) {
        return "Pr\xFC"
               "fpunkt " +
               std::to_string(i);
    });
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        for (const char* name : {"Bericht S\u00fcd.htm", "Bericht S\u00fcd.BkX"})
            for (const long long room : {0, 64 << 10, 128 << 10, 192 << 10}) {
                SCOPED_TRACE(std::string(name) + ", room " + std::to_string(room));
                const QString file = disk.file(QString::fromUtf8(name));
                const std::string older = writeFile(file, "the report of last week\r\n");
                const std::string before = names(disk.entries());
                disk.fill(room);
                save(preview, file, true);
                disk.free();
                EXPECT_EQ(said(), "Cannot write file \"" + file.toStdString() +
                                      "\": No space left on device.");
                EXPECT_EQ(dialogs.requests().back().caption, "Save report");
                EXPECT_TRUE(kept(file, older));
                EXPECT_EQ(names(disk.entries()), before);
            }
    });
    EXPECT_TRUE(ran);
}

// A disk that fills up part-way: an HTML save leaves none of its pictures (the older picture
// keeps its bytes), and a metafile save leaves every older page file as it was.
TEST_F(SaveOutcomes, ADiskThatFillsUpPartWayKeepsEveryOlderPictureAndPageFile) {
    testing_support::FullDisk disk;
    Positions p = makePositions(300, [](int i) {
        return "Pr\xFC"
               "fpunkt " +
               std::to_string(i);
    });
    addLogo(p);
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        {
            SCOPED_TRACE("HTML");
            const QString page = disk.file(QString::fromUtf8("Bericht S\u00fcd.htm"));
            const QString picture = disk.file(QString::fromUtf8("Bericht S\u00fcd_Logo.jpg"));
            const std::string olderPage = writeFile(page, "<html>last week</html>\r\n");
            const std::string olderPicture = writeFile(picture, "last week's logo");
            const std::string before = names(disk.entries());
            // Room for the picture, not for the page, which takes far more.
            disk.fill(32 * 1024);
            save(preview, page, true);
            disk.free();
            EXPECT_EQ(said(),
                      "Cannot write file \"" + page.toStdString() + "\": No space left on device.");
            EXPECT_TRUE(kept(page, olderPage));
            EXPECT_TRUE(kept(picture, olderPicture));
            EXPECT_EQ(names(disk.entries()), before);
        }
        {
            SCOPED_TRACE("metafiles");
            // The page files the save writes, and what they take, from a save elsewhere.
            save(preview, dir.filePath("Seiten.wmf"), false);
            const QStringList written = FilesIn(dir.path());
            ASSERT_GE(written.size(), 3) << said();
            qint64 total = 0;
            for (const QString& f : written)
                total += QFileInfo(dir.filePath(f)).size();
            std::vector<std::string> older;
            for (const QString& f : written)
                older.push_back(writeFile(disk.file(f), "last week's " + f.toStdString()));
            const std::string before = names(disk.entries());
            disk.fill(total / 2);
            save(preview, disk.file("Seiten.wmf"), true);
            disk.free();
            const std::string pages = disk.file("Seiten").toStdString();
            EXPECT_TRUE(said().starts_with("Cannot write file \"" + pages)) << said();
            EXPECT_TRUE(said().ends_with(".wmf\": No space left on device.")) << said();
            for (int i = 0; i < written.size(); ++i)
                EXPECT_TRUE(kept(disk.file(written[i]), older[size_t(i)]));
            EXPECT_EQ(names(disk.entries()), before);
        }
    });
    EXPECT_TRUE(ran);
}

// The last picture of an HTML save has a name one byte too long for the file system, the
// pictures before it names that it takes: the box names the file and why, and the page and every
// older picture keep their bytes, nothing left beside them (the pictures before the refused one
// had replaced their older files).
TEST_F(SaveOutcomes, APictureNameTheFileSystemRefusesKeepsThePageAndEveryOlderPicture) {
    Positions p = makePositions(5, [](int i) {
        return "Pr\xFC"
               "fpunkt " +
               std::to_string(i);
    });
    // "Bericht Süd_<name>.jpg": 256 bytes.
    const std::string tooLong(256 - std::string("Bericht S\u00fcd_.jpg").size(), 'X');
    addPictures(p, {"Logo", "Stempel", tooLong});
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        const QString page = dir.filePath(QString::fromUtf8("Bericht S\u00fcd.htm"));
        const QString refused = dir.filePath(QString::fromUtf8("Bericht S\u00fcd_") +
                                             QString::fromStdString(tooLong) + ".jpg");
        ASSERT_EQ(QFileInfo(refused).fileName().toUtf8().size(), 256);
        std::vector<std::pair<QString, std::string>> older;
        for (const char* name : {"Bericht S\u00fcd.htm", "Bericht S\u00fcd_Logo.jpg",
                                 "Bericht S\u00fcd_Stempel.jpg"}) {
            const QString file = dir.filePath(QString::fromUtf8(name));
            older.emplace_back(file, writeFile(file, std::string("last week's ") + name));
        }
        const std::string before = names(allIn(dir.path()));
        save(preview, page, true);
        EXPECT_EQ(said(),
                  "Cannot write file \"" + refused.toStdString() + "\": File name too long.");
        for (const auto& [file, bytes] : older)
            EXPECT_TRUE(kept(file, bytes));
        EXPECT_EQ(names(allIn(dir.path())), before);
        // A name the file system takes: the page and all three pictures.
        const QString shorter = dir.filePath("Kurz.htm");
        save(preview, shorter, false);
        EXPECT_TRUE(ReadAll(shorter).starts_with("<html>")) << said();
        EXPECT_EQ(FilesIn(dir.path()).filter("Kurz").size(), 4);
    });
    EXPECT_TRUE(ran);
}

// Texts holding control characters (form feed, vertical tab, escape, start of heading) and a
// byte the code page leaves undefined: the XML the save writes opens in an independent parser
// and in the project's viewer, as does the document the XML preview runs.
TEST_F(SaveOutcomes, ControlCharactersMakeAnXmlEveryReaderOpens) {
    const std::string texts[] = {"Seite\fzwei", "Tab\vvertikal",       "Esc\x1b[0m",
                                 "\x01Kopf",    "Byte \x81 M\xFCller", "Tab\tund Zeile"};
    Positions p = makePositions(6, [&](int i) { return texts[i - 1]; });
    const QString file = dir.filePath(QString::fromUtf8("Steuerzeichen S\u00fcd.BkX"));
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        save(preview, file, false);
        EXPECT_EQ(dialogs.requests().size(), 1u) << said();
    });
    ASSERT_TRUE(ran);
    const ToolRun lint = RunTool("xmllint", {"--valid", "--noout", file});
    ASSERT_TRUE(lint.Found) << "xmllint is not installed";
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err;

    // Each control character reads as the replacement character ("?" in the code page); the
    // undefined byte and the tab keep their bytes.
    const std::string shown[] = {"Seite?zwei", "Tab?vertikal",        "Esc?[0m",
                                 "?Kopf",      "Byte \x81 M\xFCller", "Tab\tund Zeile"};
    auto texts_of = [](TBkXDocument& doc) {
        doc.MakeTextIndex();
        std::vector<std::string> out;
        for (const TBkXTextEntry& e : doc.TextIndex())
            out.emplace_back(e.Text);
        return out;
    };
    TBkXDocument saved;
    ASSERT_TRUE(saved.LoadFromFile(file.toStdString())) << saved.LoadError();
    TBkXDocument previewed;
    ASSERT_TRUE(previewed.RunReport(p.built.rep)) << previewed.LoadError();
    for (TBkXDocument* doc : {&saved, &previewed}) {
        const std::vector<std::string> read = texts_of(*doc);
        for (const std::string& s : shown)
            EXPECT_NE(std::find(read.begin(), read.end(), s), read.end()) << s;
    }
}

// An ending that is another format's (".xlsx") is part of the name: the written format's own
// ending is added, as for any ending that names no format the preview offers.
// A letter no installed face holds goes into the PDF as the face's missing-letter box, as the
// preview shows it, and the save says so: the letter with its code point, and the package whose
// face draws it.
TEST_F(SaveOutcomes, APdfWithLettersNoFaceHoldsNamesThemAndTheirPackage) {
    constexpr char32_t ka = 0x0915; // Devanagari, which none of the faces the tests need holds
    if (classlib::TFontFile::ForCharacter(ka, u"Arial", false, false))
        GTEST_SKIP() << "a face of this desktop holds the Devanagari letters";
    platform::setActiveCodePage(platform::CP_UTF8);
    struct Back {
        ~Back() { platform::setActiveCodePage(platform::CP_WINDOWS_1252); }
    } back;
    Positions p = makePositions(3, [](int i) { return "Tor \xE0\xA4\x95 " + std::to_string(i); });
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        const auto& filters = BkExportFilterLibrary().Filters();
        const auto pdf = std::find_if(filters.begin(), filters.end(),
                                      [](const auto& e) { return e.Extension == "PDF"; });
        ASSERT_NE(pdf, filters.end());
        save(preview, dir.filePath("Liste.pdf"), false,
             3 + static_cast<int>(pdf - filters.begin()));
        ASSERT_TRUE(QFileInfo::exists(dir.filePath("Liste.pdf")));
        const QString message = QString::fromStdString(said());
        EXPECT_TRUE(message.contains("\"Liste.pdf\"")) << said();
        // Named by its code point too: the message's own face draws it as a box.
        EXPECT_TRUE(message.contains(QString::fromUcs4(&ka, 1) + " (U+0915)")) << said();
        EXPECT_TRUE(message.contains("fonts-lohit-deva")) << said();
    });
    EXPECT_TRUE(ran);
}

TEST_F(SaveOutcomes, AnXlsxNameGetsTheEndingOfTheFormatWritten) {
    Positions p = makePositions(20, [](int i) { return "Zeile " + std::to_string(i); });
    const bool ran = InPreview(p.built.rep, [&](TBkStandardPreview& preview) {
        const auto& filters = BkExportFilterLibrary().Filters();
        const auto xls = std::find_if(filters.begin(), filters.end(),
                                      [](const auto& e) { return e.Extension == "XLS"; });
        ASSERT_NE(xls, filters.end());
        save(preview, dir.filePath("Liste.xlsx"), false,
             3 + static_cast<int>(xls - filters.begin()));
        EXPECT_EQ(names(FilesIn(dir.path())), "Liste.xlsx.XLS");
        // An old-style workbook, as its ending now says.
        EXPECT_TRUE(ReadAll(dir.filePath("Liste.xlsx.XLS")).starts_with("\xD0\xCF\x11\xE0"));
    });
    EXPECT_TRUE(ran);
}

} // namespace save_outcomes_test
