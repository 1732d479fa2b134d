/*
 * These tests export reports to metafiles, one numbered file per page, and check the files' names,
 * content and handling of files already there. The output format comes from a process-wide flag
 * set through SetBkMetafileEnhanced, not from the ending of the name given to the filter. Tests
 * hand a filter to ExportToFilter, which drives the run, then inspect the folder; a few call
 * Start, Finish or FilesToWrite directly to test one step alone. Each export uses a new filter
 * object.
 */
#include "report/output/wmf_filter.h"

#include "report/output/tests/output_support.h"

namespace wmf_filter_test {

using namespace report;
using namespace output_support;
using namespace controls_support;

class WMFFilter : public ReferenceExport {
protected:
    void TearDown() override {
        // The flag outlives a test, so it goes back to the older format here; tests that expect
        // .wmf files without setting it rely on that.
        SetBkMetafileEnhanced(false);
        ReferenceExport::TearDown();
    }
};

TEST_F(WMFFilter, EachPageGoesToAFileOfItsOwnInTheChosenFormat) {
    struct Case {
        bool enhanced;
        const char* tool;
        QStringList files;
    };
    // Both cases pass "out.wmf" as the name, so the second shows the ending being replaced: with
    // the flag on, the same name gives out001.emf and out002.emf.
    const Case cases[] = {
        {false, "wmf2svg", {"out001.wmf", "out002.wmf"}},
        {true, "emf2svg-conv", {"out001.emf", "out002.emf"}},
    };
    built.Report->Prepare();
    for (const Case& c : cases) {
        QTemporaryDir out;
        SetBkMetafileEnhanced(c.enhanced);
        TBkWMFExportFilter f(out.filePath("out.wmf").toStdString());
        built.Report->ExportToFilter(&f);
        EXPECT_EQ(f.BaseName(), out.filePath("out").toStdString());
        // The folder is listed before the loop below, because the converters put their .svg files
        // into it too.
        ASSERT_EQ(FilesIn(out.path()), c.files);
        for (const QString& file : c.files) {
            const QString svg = out.filePath(file + ".svg");
            const ToolRun run = c.enhanced ? RunTool(c.tool, {"-i", out.filePath(file), "-o", svg})
                                           : RunTool(c.tool, {"-o", svg, out.filePath(file)});
            // A missing converter skips only the conversion check; the names and the header bytes
            // are still tested.
            if (!run.Found)
                continue;
            EXPECT_EQ(run.ExitCode, 0) << c.tool << " " << run.Err;
            const std::string content = ReadAll(svg);
            EXPECT_NE(content.find("<svg"), std::string::npos) << file.toStdString();
        }
        // The older format starts with the placeable header's key.
        if (!c.enhanced) {
            EXPECT_EQ(ReadAll(out.filePath("out001.wmf")).substr(0, 4), "\xD7\xCD\xC6\x9A");
        }
    }
}

// The export runs the report it saves: without a preview before it, and with the data as it is
// when it runs, not as an earlier preview recorded it.
TEST_F(WMFFilter, TheExportRunsTheReportItSaves) {
    SetBkMetafileEnhanced(true);
    Built b = MakeReport(12);
    // Bands this tall make the record count visible in the number of files: 12 records fill two
    // pages, 30 fill four.
    TBkBand* detail = AddBand(b.rep, rbDetail, 30);
    auto* id = Place<TBkDBText>(detail, "Id", 5, 2, 30, 6);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    // Reads a page file back and returns the last text drawn on it, or an empty string for a page
    // without text, so that a blank page fails the comparison.
    auto lastText = [](const QString& file) {
        classlib::TMetafile page;
        const std::string bytes = ReadAll(file);
        page.LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        const Texts texts = PageTexts(page);
        return texts.empty() ? std::string() : texts.back();
    };

    QTemporaryDir first;
    TBkWMFExportFilter unprepared(first.filePath("run.emf").toStdString());
    b.rep->ExportToFilter(&unprepared);
    ASSERT_EQ(FilesIn(first.path()), QStringList({"run001.emf", "run002.emf"}));
    EXPECT_EQ(lastText(first.filePath("run002.emf")), "12");

    // This run sees 12 records, and 18 more follow it. An export that reused it would give two
    // files ending in "12" instead of four ending in "30".
    b.rep->Prepare();
    for (int i = 13; i <= 30; ++i)
        b.table->AppendRecord({i, "A", "B", "C"});
    QTemporaryDir second;
    TBkWMFExportFilter changed(second.filePath("run.emf").toStdString());
    b.rep->ExportToFilter(&changed);
    ASSERT_EQ(FilesIn(second.path()).size(), 4);
    EXPECT_EQ(lastText(second.filePath("run004.emf")), "30");

    // Used outside an export the writer has no pages to save, and says so.
    TBkWMFExportFilter alone(second.filePath("alone.emf").toStdString());
    alone.Start(2100, 2970, nullptr);
    EXPECT_THROW(alone.Finish(), EBkError);
}

TEST_F(WMFFilter, ANameWithoutAPointIsKeptWholeInAFolderWithOne) {
    built.Report->Prepare();
    // The only point is in the folder's name. Cutting the path at its last point would leave
    // "Stand v1" and put the pages outside the folder.
    const QString folder = dir.filePath("Stand v1.2");
    ASSERT_TRUE(QDir().mkpath(folder));
    TBkWMFExportFilter f((folder + "/pages").toStdString());
    built.Report->ExportToFilter(&f);
    EXPECT_EQ(FilesIn(folder), QStringList({"pages001.wmf", "pages002.wmf"}));
}

// A save names the page files it writes; one it was not allowed to replace stops it before any
// file is written.
TEST_F(WMFFilter, TheSaveNamesItsPageFilesAndReplacesNoOtherFile) {
    built.Report->Prepare();
    const QString base = dir.filePath("Seiten");
    TBkWMFExportFilter named((base + ".wmf").toStdString());
    const std::vector<std::string> files = named.FilesToWrite(2);
    EXPECT_EQ(files, (std::vector<std::string>{(base + "001.wmf").toStdString(),
                                               (base + "002.wmf").toStdString()}));
    {
        // The block closes the file, so its bytes are written before the export looks at it.
        QFile mine(base + "002.wmf");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own");
    }
    TBkWMFExportFilter refused((base + ".wmf").toStdString());
    // Page one may be written and page two may not; the folder must still hold no Seiten001.wmf
    // afterwards.
    refused.SetReplaceable({files[0]}); // a page fewer than the run makes
    try {
        built.Report->ExportToFilter(&refused);
        ADD_FAILURE() << "a file not to be replaced was replaced";
    } catch (const EBkError& e) {
        EXPECT_NE(std::string(e.what()).find("Seiten002.wmf\" exists already"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Seiten002.wmf"}));
    EXPECT_EQ(ReadAll(base + "002.wmf"), "the user's own");

    TBkWMFExportFilter agreed((base + ".wmf").toStdString());
    agreed.SetReplaceable(files);
    built.Report->ExportToFilter(&agreed);
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Seiten001.wmf", "Seiten002.wmf"}));
    EXPECT_EQ(ReadAll(base + "002.wmf").substr(0, 4), "\xD7\xCD\xC6\x9A");
}

TEST_F(WMFFilter, APlaceThatTakesNoFileFailsAtStart) {
    // The folder "missing" is not created here, and the error has to come from Start, before any
    // page is drawn.
    TBkWMFExportFilter f(Path("missing/out.wmf"));
    EXPECT_THROW(f.Start(2100, 2970, nullptr), EFCreateError);
}

TEST_F(WMFFilter, TheComponentSetsTheSharedFormatAndRegisters) {
    SetBkMetafileEnhanced(true);
    TBkWMFFilter comp;
    EXPECT_FALSE(comp.Enhanced());
    comp.SetEnhanced(true);
    EXPECT_TRUE(BkMetafileEnhanced());
    const TBkExportFilterLibraryEntry* e = BkExportFilterLibrary().GetFilterByExtension("wmf");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FilterName, "WMF File");
}

} // namespace wmf_filter_test
