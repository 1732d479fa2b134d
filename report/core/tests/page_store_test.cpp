// The page store and the page file: the splay coder, records linked both ways, spilling into a
// temporary file, older headers, outlines, hyperlinks, and damaged files refused whole.
#include "report/core/tests/report_support.h"

#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/byte_io.h"
#include "report/core/page_store.h"
#include "report/core/printer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <random>

namespace page_store_test {

using namespace report;
using report_support::AddBand;
using report_support::MakeReport;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A page that says its number, `extra` further lines making it larger.
classlib::TMetafile MakePage(int number, int extra = 0) {
    classlib::TMetafile page;
    page.SetWidth(794);
    page.SetHeight(1123);
    {
        // The inner block destroys the canvas, and so ends the recording, before the page is
        // returned.
        classlib::TMetafileCanvas canvas(page);
        canvas.TextOut(40, 40, "Page " + std::to_string(number));
        // Lines start again at the top after 80, the lowest at 60 + 12 * 79 = 1008, within the
        // height of 1123. Overprinted lines still add records and make the page larger.
        for (int i = 0; i < extra; ++i)
            canvas.TextOut(40, 60 + 12 * (i % 80), "Line " + std::to_string(i));
    }
    return page;
}

// Pages are numbered from 1. The bytes are copied, so the result stays valid when the list is
// reloaded or destroyed.
std::vector<Bytes> Pages(TBkPageList& list) {
    std::vector<Bytes> out;
    for (int p = 1; p <= list.Count(); ++p)
        out.push_back(list.GetPage(p)->bytes());
    return out;
}

int32_t I32At(const Bytes& b, size_t at) {
    classlib::ByteReader r(b, at);
    return r.i32();
}

// Writes the low byte first, as the file stores its numbers. The unsigned cast keeps the shift
// well defined for negative values, which the damage tests write.
void PutI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A finished page list of `count` pages, saved as bytes.
Bytes PageFile(int count, bool compression = false, int extra = 0) {
    TBkPageList list;
    // Chosen before the first page is added, because one flag in the header speaks for the pages
    // of the whole file.
    list.SetCompression(compression);
    for (int p = 1; p <= count; ++p)
        list.AddPage(MakePage(p, extra));
    list.Finish();
    return list.SaveToBytes();
}

TEST(PageStore, CoderVectorsAndRoundTrip) {
    // Fixed bytes pin the coding itself. A round trip alone would still pass if coder and decoder
    // changed together, and page files already saved would become unreadable.
    EXPECT_EQ(TBkCompress::CompressBytes(bytesOf("abc")), (Bytes{0x46, 0x3D, 0x01}));
    EXPECT_EQ(TBkCompress::CompressBytes(bytesOf("aaaa")), (Bytes{0x46, 0x45}));
    // The plain length is passed in, as the coded bytes are not asked to tell where the data ends.
    EXPECT_EQ(TBkCompress::ExpandBytes(Bytes{0x46, 0x3D, 0x01}, 3), bytesOf("abc"));

    // A fixed seed gives the same bytes on each run.
    std::mt19937 random(7);
    Bytes plain(20000);
    // About fifteen bytes in sixteen are x, y or z, which the coder can shorten well; the rest
    // take any value, so rare symbols are exercised too.
    for (auto& b : plain)
        b = static_cast<uint8_t>(random() % 16 == 0 ? random() : 'x' + random() % 3);
    const Bytes coded = TBkCompress::CompressBytes(plain);
    EXPECT_LT(coded.size(), plain.size() / 2);
    EXPECT_EQ(TBkCompress::ExpandBytes(coded, plain.size()), plain);
    // Coded data that ends before its stated length is refused, never read past.
    EXPECT_THROW(TBkCompress::ExpandBytes(std::span(coded).first(coded.size() / 2), plain.size()),
                 EBkFileError);
}

TEST(PageStore, OnePageFileLayout) {
    const classlib::TMetafile page = MakePage(1);
    const Bytes file = PageFile(1);
    const size_t emf = page.bytes().size();
    // A 128-byte header, then one record: page number, next link and back link at 4 bytes each
    // make the 12 around the metafile.
    ASSERT_EQ(file.size(), 128 + 12 + emf);
    // I32At reads four bytes, and the mask keeps the 16-bit number that starts at the offset.
    EXPECT_EQ(I32At(file, 0) & 0xFFFF, 3);
    EXPECT_EQ(I32At(file, 2) & 0xFFFF, 50);
    EXPECT_EQ(I32At(file, 8), 1); // page count
    EXPECT_EQ(file[25], 0);       // plain pages
    EXPECT_EQ(std::count(file.begin() + 26, file.begin() + 126, 'H'), 100);
    EXPECT_EQ(I32At(file, 128), 1);                                 // page number
    // The last record links to the end of the file, so a walk along the links stops when it
    // reaches the file size.
    EXPECT_EQ(I32At(file, 132), static_cast<int32_t>(file.size())); // next record
    EXPECT_EQ(Bytes(file.begin() + 136, file.begin() + 136 + static_cast<long>(emf)), page.bytes());
    // The last four bytes of a record hold its own start. A reader standing at the next record
    // finds the previous one by reading the four bytes just before it.
    EXPECT_EQ(I32At(file, file.size() - 4), 128); // back to this record
}

TEST(PageStore, PagesWalkBothWaysAndSurviveSaveAndLoad) {
    for (const bool compression : {false, true}) {
        SCOPED_TRACE(compression ? "coded" : "plain");
        TBkPageList list;
        list.SetCompression(compression);
        std::vector<Bytes> written;
        for (int p = 1; p <= 5; ++p) {
            written.push_back(MakePage(p, p * 3).bytes());
            // Pages grow with their number, so no record's place can be worked out from the size
            // of another. MakePage gives the same bytes for the same arguments, which makes the
            // separate copy in written a fair comparison.
            list.AddPage(MakePage(p, p * 3));
        }
        list.Finish();
        // Neighbours in any order, from wherever the last read left the stream.
        for (int p : {3, 2, 3, 5, 1, 4, 4, 2})
            EXPECT_EQ(list.GetPage(p)->bytes(), written[static_cast<size_t>(p - 1)]) << p;
        // A number outside 1 to Count gives null and does not throw.
        EXPECT_EQ(list.GetPage(0), nullptr);
        EXPECT_EQ(list.GetPage(6), nullptr);

        QTemporaryDir dir;
        const QString name = dir.filePath("run.bkp");
        list.SaveToFile(name);
        TBkPageList loaded;
        loaded.LoadFromFile(name);
        EXPECT_EQ(loaded.Count(), 5);
        EXPECT_EQ(loaded.Compression(), compression);
        EXPECT_EQ(Pages(loaded), written);
        // Saved again, the file is the same bytes.
        loaded.SaveToFile(dir.filePath("again.bkp"));
        QFile a(name), b(dir.filePath("again.bkp"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());

        // Another file laid out differently replaces the pages the list has already found.
        list.LoadFromStream(PageFile(6, compression, 1));
        // Six pages now stand where five were, with other sizes, so a record position remembered
        // from the earlier pages would land in the wrong place.
        for (int p : {4, 2, 6, 3})
            EXPECT_EQ(classlib::TFakePrinter::PageTexts(*list.GetPage(p)).front(),
                      u"Page " + QString::number(p).toStdU16String())
                << p;
    }
}

TEST(PageStore, StreamSpillsIntoATemporaryFileThatGoesWithIt) {
    QTemporaryDir tmp;
    // Leads the temporary file into a folder of this test, where its location can be checked.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Declared outside the block because the name is needed after the list, and the file with it,
    // is gone.
    QString spilled;
    {
        TBkPageList list;
        // The stream may hold 4000 bytes in memory, which six pages of 21 lines exceed.
        list.SetStream(std::make_unique<TBkStream>(4000));
        std::vector<Bytes> written;
        for (int p = 1; p <= 6; ++p) {
            written.push_back(MakePage(p, 20).bytes());
            list.AddPage(MakePage(p, 20));
            // Reading moves the stream away from its end, and the next AddPage must still append
            // there.
            EXPECT_EQ(list.GetPage(p)->bytes(), written.back()); // readable while recording
        }
        list.Finish();
        ASSERT_FALSE(list.Stream()->InMemory());
        spilled = list.Stream()->TempFileName();
        const QFileInfo info(spilled);
        EXPECT_TRUE(info.exists());
        // Canonical paths are compared, since the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(info.dir().canonicalPath(), QDir(tmp.path()).canonicalPath());
        EXPECT_TRUE(info.fileName().startsWith("BkP"));
        // Neither the group nor others may read or write the file, as it holds the contents of the
        // report.
        EXPECT_EQ(info.permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_EQ(Pages(list), written);
        const Bytes saved = list.SaveToBytes();
        TBkPageList reloaded;
        reloaded.LoadFromStream(saved);
        EXPECT_EQ(Pages(reloaded), written);
    }
    EXPECT_FALSE(QFile::exists(spilled));
    qunsetenv("TMPDIR");
}

TEST(PageStore, HyperlinksTravelWithPlainPagesOnly) {
    TBkPageList list;
    const THyperlinkList links = {{classlib::TRect(10, 10, 20, 20), "EXT:https://example.org"},
                                  {classlib::TRect(1, 2, 3, 4), "INT:toc"}};
    // Three cases are kept apart: a page with links, one added by AddPage that has no list at all,
    // and one added by AddPageEx with null, which reads back as an empty list.
    list.AddPageEx(MakePage(1), &links);
    list.AddPage(MakePage(2));
    list.AddPageEx(MakePage(3), nullptr);
    list.Finish();
    TBkPageList loaded;
    loaded.LoadFromStream(list.SaveToBytes());
    std::unique_ptr<classlib::TMetafile> page;
    std::optional<THyperlinkList> found;
    loaded.GetPageEx(1, page, found);
    ASSERT_TRUE(page && found);
    EXPECT_EQ(*found, links);
    loaded.GetPageEx(2, page, found);
    EXPECT_TRUE(page && !found);
    loaded.GetPageEx(3, page, found);
    ASSERT_TRUE(page && found);
    EXPECT_TRUE(found->empty());
    // Past the last page both results are cleared, although they still held those of page 3.
    loaded.GetPageEx(4, page, found);
    EXPECT_TRUE(!page && !found);
}

// A page file with the older header of `size` bytes in place of the 128-byte one.
Bytes WithOldHeader(const Bytes& file, int size, int pageCount) {
    // Links are absolute offsets, so a shorter header moves them all down by the difference. With
    // 96 bytes the shift is 32, and the first record moves from 128 to 96.
    const int shift = 128 - size;
    Bytes out(static_cast<size_t>(size), 0);
    out[0] = 3;
    out[2] = 50;
    // The 124-byte header alone gets its count here. The caller patches it in for 120 bytes, and
    // with 96 bytes the pages have to be counted from their records.
    if (size == 124) {
        PutI32(out, 5, pageCount);
        std::fill(out.begin() + 19, out.begin() + 120, 'H');
    }
    // Follows the next links of the original file until one equals its size, so the input must be
    // an intact page file.
    for (size_t at = 128; at < file.size();) {
        const int32_t number = I32At(file, at);
        const int32_t next = I32At(file, at + 4);
        Bytes record(file.begin() + static_cast<long>(at), file.begin() + next);
        // Both links of the copied record are rewritten: the next link in its second field and the
        // record's own start in its last four bytes. Leaving either as it was would make the file
        // look damaged.
        PutI32(record, 4, next - shift);
        PutI32(record, record.size() - 4, static_cast<int32_t>(at) - shift);
        (void)number;
        out.insert(out.end(), record.begin(), record.end());
        at = static_cast<size_t>(next);
    }
    return out;
}

TEST(PageStore, OlderHeadersAreRead) {
    // Eighteen pages make the odd count of the 120-byte header visible: 2 + 1 * 16 is 18, while an
    // ordinary low-byte-first number would read 2 + 1 * 256 = 258.
    const Bytes file = PageFile(18);
    {
        TBkPageList list;
        list.LoadFromStream(WithOldHeader(file, 124, 18));
        EXPECT_EQ(list.HeaderBytes(), 124);
        EXPECT_EQ(list.Count(), 18);
        EXPECT_EQ(classlib::TFakePrinter::PageTexts(*list.GetPage(17)).front(), u"Page 17");
    }
    {
        // The count of a 120-byte header is assembled as b0 + b1*16 + b2*256 + b3*65536.
        Bytes old = WithOldHeader(file, 120, 0);
        old[5] = 2;
        old[6] = 1;
        TBkPageList list;
        list.LoadFromStream(old);
        EXPECT_EQ(list.HeaderBytes(), 120);
        EXPECT_EQ(list.Count(), 18);
    }
    {
        TBkPageList list;
        list.LoadFromStream(WithOldHeader(file, 96, 0));
        EXPECT_EQ(list.HeaderBytes(), 96);
        EXPECT_EQ(list.Count(), 18); // counted from the records
        EXPECT_EQ(classlib::TFakePrinter::PageTexts(*list.GetPage(18)).front(), u"Page 18");
    }
}

TEST(PageStore, DamagedFilesAreRefusedAndThePagesKept) {
    const Bytes plain = PageFile(3);
    const Bytes coded = PageFile(3, true, 10);
    // The next link of the first record, at 128 + 4, gives the start of the second.
    const size_t second = static_cast<size_t>(I32At(plain, 132)); // record 2
    const size_t codedSecond = static_cast<size_t>(I32At(coded, 132));
    // Takes the file by value, so a case damages its own copy and the source stays intact for the
    // others.
    auto change = [](Bytes b, const std::function<void(Bytes&)>& f) {
        f(b);
        return b;
    };
    // Offsets follow the layout: 8 is the count, 128 a page number, 132 its next link and 136 the
    // metafile. Within the metafile, 48 is the total size in the EMF header and 4 the size of its
    // first record, which leads to the second record; a size of 3 there is too small even for a
    // record's type and size.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"no page file", bytesOf(std::string(400, 'x'))},
        {"header only, claiming pages", Bytes(plain.begin(), plain.begin() + 128)},
        {"cut in the second record", Bytes(plain.begin(), plain.begin() + second + 60)},
        {"cut by one byte", Bytes(plain.begin(), plain.end() - 1)},
        {"count beyond the records", change(plain, [](Bytes& b) { PutI32(b, 8, 4); })},
        {"negative count", change(plain, [](Bytes& b) { PutI32(b, 8, -1); })},
        {"next link past the end",
         change(plain, [&](Bytes& b) { PutI32(b, 132, int32_t(plain.size()) + 100); })},
        {"next link back to itself", change(plain, [](Bytes& b) { PutI32(b, 132, 128); })},
        {"wrong back link",
         change(plain, [&](Bytes& b) { PutI32(b, second - 4, int32_t(second)); })},
        {"wrong page number", change(plain, [&](Bytes& b) { PutI32(b, second, 7); })},
        {"metafile longer than its record",
         change(plain, [](Bytes& b) { PutI32(b, 136 + 48, 1 << 30); })},
        {"metafile records damaged",
         change(plain, [](Bytes& b) { PutI32(b, 136 + size_t(I32At(b, 136 + 4)) + 4, 3); })},
        {"coded length impossible",
         change(coded, [&](Bytes& b) { PutI32(b, codedSecond + 8, 1 << 30); })},
        {"coded data damaged", change(coded,
                                      [&](Bytes& b) {
                                          // XOR with a value other than zero is sure to change
                                          // each of these forty bytes, whatever the coder wrote.
                                          for (size_t i = codedSecond + 40; i < codedSecond + 80;
                                               ++i)
                                              b[i] ^= 0x5A;
                                      })},
    };
    const Bytes good = PageFile(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBkPageList list;
        // Loads a good file first, so that a refused one can be seen to leave the two pages as
        // they were.
        list.LoadFromStream(good);
        // The error has to come from the load itself and not later, when a damaged page is asked
        // for.
        EXPECT_THROW(list.LoadFromStream(c.file), EBkFileError);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(classlib::TFakePrinter::PageTexts(*list.GetPage(2)).front(), u"Page 2");
    }
}

TEST(PageStore, HyperlinkListsThatDoNotFitAreRefused) {
    TBkPageList list;
    const THyperlinkList links = {{classlib::TRect(1, 2, 3, 4), "INT:x"}};
    list.AddPageEx(MakePage(1), &links);
    list.Finish();
    const Bytes file = list.SaveToBytes();
    // The number of links follows the metafile, which starts after the header and the record's
    // first two fields: 128 + 8 = 136.
    const size_t linkCount = 136 + MakePage(1).bytes().size();
    // Besides impossible counts there is the near miss of 2: one link is stored, so a second would
    // run beyond the record.
    for (int32_t bad : {-1, 1000000, 2}) {
        Bytes damaged = file;
        PutI32(damaged, linkCount, bad);
        TBkPageList l;
        EXPECT_THROW(l.LoadFromStream(damaged), EBkFileError) << bad;
    }
    Bytes longLink = file;
    // Skips the count (4) and the rectangle of the first link (16) to reach the length of its
    // text.
    PutI32(longLink, linkCount + 4 + 16, 1 << 30);
    TBkPageList l;
    EXPECT_THROW(l.LoadFromStream(longLink), EBkFileError);
}

TEST(PageStore, MissingFileIsAFileError) {
    TBkPageList list;
    EXPECT_THROW(list.LoadFromFile("/nonexistent/folder/report.bkp"), EBkFileError);
    EXPECT_THROW(list.SaveToFile("/nonexistent/folder/report.bkp"), EBkFileError);
}

TEST(PageStore, OutlineBuildsItsTreeAndCutsTitles) {
    TBkOutline outline;
    QTreeWidget tree;
    outline.SetTreeNodes(&tree);
    // The last step jumps from level 0 to 2. The entry becomes a child of E4, since there is no
    // level 1 entry under it.
    const int levels[] = {0, 1, 1, 0, 2};
    for (int i = 0; i < 5; ++i)
        outline.AddNode("E" + std::to_string(i + 1), levels[i], classlib::TRect(i, i, 10, 10),
                        i + 1);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem* first = tree.topLevelItem(0);
    QTreeWidgetItem* fourth = tree.topLevelItem(1);
    EXPECT_EQ(first->text(0), "E1");
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), "E2");
    EXPECT_EQ(first->child(1)->text(0), "E3");
    EXPECT_EQ(fourth->text(0), "E4");
    ASSERT_EQ(fourth->childCount(), 1);
    EXPECT_EQ(fourth->child(0)->text(0), "E5");
    classlib::TRect rect;
    int page = 0;
    // The tree item leads back to the entry, here the fifth: i is 4, so the page is 5 and the
    // rectangle starts at 4, 4.
    outline.FindPosition(fourth->child(0), rect, page);
    EXPECT_EQ(page, 5);
    EXPECT_EQ(rect, classlib::TRect(4, 4, 10, 10));

    outline.AddNode(std::string(60, 'T'), 0, {}, 6);
    const Bytes saved = outline.SaveToBytes();
    // A 4-byte count and 80 bytes for each entry, 484 in all, whatever the length of the titles.
    EXPECT_EQ(saved.size(), 4 + 6 * 80u);
    TBkOutline loaded;
    loaded.LoadFromBytes(saved);
    ASSERT_EQ(loaded.Count(), 6);
    EXPECT_EQ(loaded.Entries()[5].Title, std::string(50, 'T'));
    // The level is stored as it was given, although the tree shows this entry only one step down.
    EXPECT_EQ(loaded.Entries()[4].Level, 2);
    // 100 bytes hold the count and one whole entry (84) and break off in the second. The entries
    // already loaded stay.
    EXPECT_THROW(loaded.LoadFromBytes(std::span(saved).first(100)), EBkFileError);
    EXPECT_EQ(loaded.Count(), 6);
}

// Gives the run test the report fixture under a suite name of its own.
class PageStoreRun : public report_support::ReportTest {};

TEST_F(PageStoreRun, ARunsPagesSavedAndLoadedAreTheSameBytes) {
    // The larger limit keeps the pages in memory and the smaller one forces them into the
    // temporary file; saving must give the same pages either way.
    for (const int memoryLimit : {250000, 3000}) {
        SCOPED_TRACE(memoryLimit);
        auto built = MakeReport(30);
        built.rep->PrinterSettings()->SetMemoryLimit(memoryLimit);
        AddBand(built.rep, rbDetail, 30, "Detail ", "ID");
        built.rep->Prepare();
        TBkPrinter* printer = built.rep->ReportPrinter();
        ASSERT_NE(printer, nullptr);
        ASSERT_GE(printer->PageCount(), 3);
        EXPECT_EQ(printer->Pages().Stream()->InMemory(), memoryLimit > 100000);
        // The pages are copied before saving, so the comparison does not depend on reading the
        // printer again.
        std::vector<Bytes> recorded;
        for (int p = 1; p <= printer->PageCount(); ++p)
            recorded.push_back(printer->GetPage(p)->bytes());

        QTemporaryDir dir;
        const QString name = dir.filePath("run.bkp");
        printer->Save(name);
        TBkPrinter loaded(nullptr);
        loaded.Load(name);
        // A loaded printer counts as finished without having run a report.
        EXPECT_EQ(loaded.Status(), TBkPrinterStatus::mpFinished);
        ASSERT_EQ(loaded.PageCount(), printer->PageCount());
        for (int p = 1; p <= loaded.PageCount(); ++p)
            EXPECT_EQ(loaded.GetPage(p)->bytes(), recorded[static_cast<size_t>(p - 1)]) << p;
        EXPECT_TRUE(PrintMetafileFromPreview);
        EXPECT_EQ(loaded.PaperSize(), TBkPaperSize::A4);
    }
}

} // namespace page_store_test
