#include "report/output/xml_viewer.h"

#include "classlib/graphics/bitmap.h"

#include "platform/dialogs.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "report/core/composite_report.h"
#include "report/output/tests/output_support.h"
#include "report/output/xml_document_filter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace xml_viewer_test {

using namespace report;
using namespace output_support;

// The report's extended preview event, as a form would handle it.
class XEventSink : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QObject* Sender;
        int Type;
        QString Name;
        QString Text;
        int Record;
    };
    std::vector<Seen> Events;
    Q_INVOKABLE void handler(QObject* sender, int type, QString name, QString text, int record) {
        Events.push_back({sender, type, name, text, record});
    }
};

class XViewer : public ReferenceExport {
protected:
    std::shared_ptr<TBkXDocument> referenceDocument() {
        TBkXDocumentFilter f("");
        built.Report->ExportToFilter(&f);
        auto doc = std::make_shared<TBkXDocument>();
        EXPECT_TRUE(doc->LoadFromBytes(f.Memory())) << doc->LoadError();
        doc->ReportTitle = "Sales";
        return doc;
    }
};

TEST_F(XViewer, NavigatesSearchesAndHidesThePanels) {
    TBkXStandardViewer viewer;
    TBkXViewerOptions options;
    viewer.SetDocument(referenceDocument(), options);
    EXPECT_TRUE(viewer.LeftPanelVisible());
    EXPECT_EQ(viewer.StatusText(1), "Page: 1 of 2");
    EXPECT_EQ(viewer.StatusText(2), "Sales");
    viewer.LastPageClick();
    viewer.NextPageClick();
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.FirstPageClick();
    viewer.PreviousPageClick();
    EXPECT_EQ(viewer.CurrentPage(), 1);
    viewer.GotoPage("2");
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.GotoPage("9");
    EXPECT_EQ(viewer.CurrentPage(), 1);
    viewer.GotoPage("x");
    EXPECT_EQ(viewer.CurrentPage(), 1);

    viewer.Find("stretching memo", false);
    ASSERT_GT(viewer.SearchResults()->model()->rowCount(), 1);
    EXPECT_TRUE(viewer.SearchResults()->isEnabled());
    viewer.SearchResults()->setCurrentIndex(
        viewer.SearchResults()->model()->index(viewer.SearchResults()->model()->rowCount() - 1, 0));
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.Find("nowhere at all", false);
    EXPECT_EQ(viewer.SearchResults()->model()->rowCount(), 1);
    EXPECT_EQ(viewer.SearchResults()->model()->index(0, 0).data().toString(), "No matching text");
    EXPECT_FALSE(viewer.SearchResults()->isEnabled());

    viewer.Zoom100Click();
    EXPECT_EQ(viewer.StatusText(0), "Zoom: 100 %");

    options.ShowThumbs = false;
    options.ShowSearch = false;
    viewer.SetDocument(referenceDocument(), options);
    EXPECT_FALSE(viewer.LeftPanelVisible());
}

// The Open button with a document that declares entities: a message names the file and the
// reason, and the document shown stays.
TEST_F(XViewer, OpeningADocumentThatDeclaresEntitiesSaysWhyAndKeepsTheShownOne) {
    const QString path = dir.filePath("entities.bkx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument [<!ENTITY big \"xxxxxxxxxx\">]>\n"
                "<BXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/><Page>"
                "<Item X=\"1\" Y=\"1\">&big;&big;</Item></Page></BXDocument>");
    }
    TBkXStandardViewer viewer;
    viewer.SetDocument(referenceDocument(), TBkXViewerOptions());
    std::vector<platform::DialogRequest> asked;
    platform::setDialogHandler([&](const platform::DialogRequest& r) {
        asked.push_back(r);
        platform::DialogAnswer a;
        if (r.kind == platform::DialogRequest::Kind::OpenFile)
            a.text = path;
        return a;
    });
    viewer.OpenClick();
    platform::setDialogHandler(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, platform::DialogRequest::Kind::MessageBox);
    EXPECT_EQ(asked[1].text, "entities.bkx cannot be shown: the document declares entities.");
    EXPECT_EQ(viewer.StatusText(1), "Page: 1 of 2");
}

// Files no viewer can take whole are refused before they are read, each with its reason, and the
// document shown stays: a sparse file of a gigabyte, a FIFO and a folder named like documents,
// nesting deeper than any report's, an attribute and a text beyond any the writer writes.
TEST_F(XViewer, HostileDocumentsAreRefusedWithTheirReason) {
    const std::string head =
        "<?xml version=\"1.0\"?>\n<BXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/>"
        "<Page>";
    const std::string tail = "</Page></BXDocument>";
    const auto write = [&](const QString& name, const std::string& body) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(head + body + tail));
    };
    {
        QFile big(dir.filePath("big.xml"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(1ll << 30)); // holes: no disk taken
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.xml")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xml"));
    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested += "<Item>";
    for (int i = 0; i < 100; ++i)
        nested += "</Item>";
    write("deep.xml", nested);
    write("attribute.xml",
          "<Item X=\"1\" Y=\"1\" Font=\"" + std::string(70000, 'A') + "\">a</Item>");
    // Beyond the reader library's own bound for a value (10 MB), still named an attribute.
    write("attribute11.xml",
          "<Item X=\"1\" Y=\"1\" Font=\"" + std::string(11 << 20, 'A') + "\">a</Item>");
    write("text.xml", "<Item X=\"1\" Y=\"1\">" + std::string(10'000'001, 'T') + "</Item>");
    // Whatever the load does with the FIFO, a writer comes along and the test ends.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done)
            if (const int fd = ::open(QFile::encodeName(dir.filePath("pipe.xml")).constData(),
                                      O_WRONLY | O_NONBLOCK);
                fd >= 0)
                ::close(fd);
    });
    const std::pair<const char*, const char*> cases[] = {
        {"big.xml", "the file holds 1024 MB; the viewer opens documents of up to 64 MB"},
        {"pipe.xml", "it is no regular file (a folder, a device or a pipe)"},
        {"folder.xml", "it is no regular file (a folder, a device or a pipe)"},
        {"deep.xml", "elements nested more than 64 deep"},
        {"attribute.xml", "an attribute longer than 64 KB"},
        {"attribute11.xml", "an attribute longer than 64 KB"},
        {"text.xml", "a text longer than 10 MB"},
    };
    TBkXStandardViewer viewer;
    viewer.SetDocument(referenceDocument(), TBkXViewerOptions());
    for (const auto& [caseName, why] : cases) {
        // A name of its own: clang 14 does not let lambdas capture a structured binding.
        const auto name = caseName;
        SCOPED_TRACE(name);
        std::vector<platform::DialogRequest> asked;
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            asked.push_back(r);
            platform::DialogAnswer a;
            if (r.kind == platform::DialogRequest::Kind::OpenFile)
                a.text = dir.filePath(name);
            return a;
        });
        viewer.OpenClick();
        platform::setDialogHandler(nullptr);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].text, QString("%1 cannot be shown: %2.").arg(name, why));
        EXPECT_EQ(viewer.StatusText(1), "Page: 1 of 2");
    }
    done = true;
    unblock.join();
}

// A document of `pages` pages of a few texts, and in the last one a text of `longText`.
std::string documentOf(int pages, const std::string& longText = {}) {
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<BXDocument>"
                       "<Header Pagewidth=\"210\" Pageheight=\"297\"/>";
    for (int p = 1; p <= pages; ++p) {
        text += "<Page>";
        for (int i = 0; i < 5; ++i)
            text += "<Item Type=\"Text\" X=\"10\" Y=\"" + std::to_string(10 + 10 * i) +
                    "\" Height=\"10\" Font=\"Arial\" Color=\"#000000\">Zone " +
                    std::to_string(p * 10 + i) + "</Item>";
        if (p == pages && !longText.empty())
            text += "<Item Type=\"Text\" X=\"10\" Y=\"100\" Height=\"10\">" + longText + "</Item>";
        text += "</Page>";
    }
    return text + "</BXDocument>";
}

// A hit in a text of a megabyte is listed as a line around it: the whole text in the list held
// the viewer for seconds and took hundreds of megabytes.
TEST_F(XViewer, AHitInALongTextIsListedAsALineAroundIt) {
    std::string longText;
    while (longText.size() < (1 << 20))
        longText += "Meldelinie S\xFC"
                    "d offen\r\n";
    longText += "Sabotage am Deckel";
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(documentOf(2, longText))));
    TBkXStandardViewer viewer;
    viewer.SetDocument(doc, TBkXViewerOptions());
    for (const char* wanted : {"sabotage", "S\xFC"}) {
        viewer.Find(wanted, false);
        const QAbstractItemModel* hits = viewer.SearchResults()->model();
        ASSERT_EQ(hits->rowCount(), 1) << wanted;
        const QString line = hits->index(0, 0).data().toString();
        EXPECT_LE(line.size(), 90) << wanted;
        EXPECT_TRUE(line.contains(platform::fromAnsi(wanted), Qt::CaseInsensitive)) << wanted;
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_EQ(hits->index(0, 0).data(Qt::UserRole).toInt(), 1);
        EXPECT_EQ(viewer.CurrentPage(), 2);
    }
    EXPECT_TRUE(viewer.SearchResults()->model()->index(0, 0).data().toString().endsWith("..."));
    viewer.Find("sabotage", false);
    EXPECT_TRUE(viewer.SearchResults()->model()->index(0, 0).data().toString().startsWith("..."));
}

// A document of many pages draws the thumbnails that come into view, not one for every page at
// the open (which took a minute and gigabytes for a large document).
TEST_F(XViewer, ThumbnailsAreDrawnAsTheyComeIntoView) {
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(documentOf(300))));
    TBkXStandardViewer viewer;
    viewer.setAttribute(Qt::WA_DontShowOnScreen);
    TBkXViewerOptions options;
    options.Width = 784;
    options.Height = 563;
    viewer.SetDocument(doc, options);
    viewer.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    viewer.repaint();
    EXPECT_EQ(viewer.Thumbnails()->model()->rowCount(), 300);
    const int shown = viewer.ThumbnailsDrawn();
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 10);
    viewer.LastPageClick();
    viewer.repaint();
    EXPECT_EQ(viewer.StatusText(1), "Page: 300 of 300");
    EXPECT_LE(viewer.ThumbnailsDrawn(), shown + 10);
}

// A page of more items than are drawn at once (a report page of hundreds of thousands froze the
// window seconds at every page change): the page change answers at once and the rest is drawn
// while the window takes its input, a key typed meanwhile going to the next page; a page change
// to the page shown keeps its drawing. The page drawn in parts has every region.
TEST_F(XViewer, APageOfManyItemsIsDrawnWhileTheWindowAnswers) {
    // Each item a band region, its attributes declared once.
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument [<!ATTLIST Item Type CDATA "
                       "\"Band\" LY CDATA \"1\" Width CDATA \"50\" Height CDATA \"10\" CID "
                       "CDATA \"Zeile\">]>\n<BXDocument><Header Pagewidth=\"210\" "
                       "Pageheight=\"297\"/>";
    const size_t items = 12000;
    for (int page = 0; page < 2; ++page) {
        text += "<Page>";
        for (size_t i = 0; i < items; ++i)
            text += "<Item/>";
        text += "</Page>";
    }
    text += "</BXDocument>";
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(text))) << doc->LoadError();
    TBkXStandardViewer viewer;
    viewer.setAttribute(Qt::WA_DontShowOnScreen);
    viewer.SetDocument(doc, TBkXViewerOptions());
    viewer.show();
    EXPECT_FALSE(viewer.PageDrawn());
    EXPECT_LT(doc->BandRegions().size(), items);
    QCoreApplication::postEvent(&viewer,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.CurrentPage(), 2);
    while (!viewer.PageDrawn())
        QCoreApplication::processEvents();
    EXPECT_EQ(doc->BandRegions().size(), items);
    viewer.NextPageClick();
    EXPECT_TRUE(viewer.PageDrawn());
    EXPECT_EQ(doc->BandRegions().size(), items);
}

// While a document is read the window answers, a progress window offers Cancel, and the read
// stops at Escape there, at an Escape typed the instant the window shows (which the window
// system may still give to the viewer), and at the viewer's own close (its window manager's
// close reaches it: the read's window does not block it): the document shown stays, nothing is
// said, and the closed viewer closes once the read has stopped.
TEST_F(XViewer, AnOpenThatLastsShowsItsProgressAndStopsWhenCancelled) {
    const std::string path = Path("large.bkx");
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(documentOf(2000)));
    }
    TBkXStandardViewer viewer;
    viewer.SetDocument(referenceDocument(), TBkXViewerOptions());
    viewer.show();
    // The read waits at its pieces until the test has seen the progress window (two minutes at
    // most for each open: on a busy machine the window may take many seconds to show).
    std::atomic<bool> hold{true};
    std::atomic<int> held{0};
    SetBkXReadPacingForTesting([&] {
        while (hold && held < 12000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++held;
        }
    });
    struct Pacing {
        ~Pacing() { SetBkXReadPacingForTesting(nullptr); }
    } pacing;
    // Set by a timer of the viewer's that ran while the read waited: the window's timers went
    // on (the read goes on only once it has run).
    bool timed = false;
    enum class Stop { EscapeThere, EscapeToTheViewer, ViewerClosed };
    const std::pair<Stop, const char*> stops[] = {
        {Stop::EscapeThere, "Escape on the progress window"},
        {Stop::EscapeToTheViewer, "Escape typed as the window shows, given to the viewer"},
        {Stop::ViewerClosed, "the viewer closed"},
    };
    for (const auto& [stop, what] : stops) {
        SCOPED_TRACE(what);
        hold = true;
        held = 0;
        QString said;
        bool blocked = true;
        timed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&, stop = stop] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(w);
                    progress && progress->isVisible() && said.isEmpty()) {
                    said = progress->labelText();
                    blocked = QGuiApplication::modalWindow() != nullptr;
                    if (stop == Stop::ViewerClosed) {
                        viewer.close();
                    } else if (stop == Stop::EscapeToTheViewer) {
                        // Through the window system's way in, as a key typed is handed over.
                        QTest::keyClick(viewer.windowHandle(), Qt::Key_Escape);
                    } else {
                        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QApplication::sendEvent(progress, &escape);
                    }
                    QTimer::singleShot(10, &viewer, [&] {
                        timed = true;
                        hold = false;
                    });
                }
        });
        look.start(10);
        std::vector<platform::DialogRequest> asked;
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            asked.push_back(r);
            platform::DialogAnswer a;
            a.text = QString::fromStdString(path);
            return a;
        });
        viewer.OpenClick();
        platform::setDialogHandler(nullptr);
        EXPECT_EQ(said, "Opening large.bkx...");
        EXPECT_FALSE(blocked) << "the read's window blocks the viewer: its close is not heard";
        EXPECT_TRUE(timed) << "the window's timers stood still while the document was read";
        EXPECT_EQ(asked.size(), 1u); // the file dialog, no message after it
        EXPECT_EQ(viewer.StatusText(1), "Page: 1 of 2");
        EXPECT_EQ(viewer.isVisible(), stop != Stop::ViewerClosed);
        EXPECT_LT(held, 2000) << "the read went on until the test let it";
    }
}

// A page of `items` band regions (some 430,000 items on the page that held up the viewer's
// windows), their attributes declared once, and a second page of one.
std::string largePage(size_t items) {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument [<!ATTLIST Item Type CDATA "
                       "\"Band\" LY CDATA \"1\" Width CDATA \"50\" Height CDATA \"10\" CID "
                       "CDATA \"Zeile\">]>\n<BXDocument><Header Pagewidth=\"210\" "
                       "Pageheight=\"297\"/><Page>";
    for (size_t i = 0; i < items; ++i)
        text += "<Item/>";
    return text + "</Page><Page><Item/></Page></BXDocument>";
}

// While a page of 430,000 items is drawn a part at a time, the viewer's Find and Go to open
// before it is drawn whole, and each has the window to itself while it is up: no part of the
// page is drawn meanwhile (each part drawn between the steps of its showing held it up). The
// drawing goes on once it has gone.
TEST_F(XViewer, TheViewersWindowsOpenWhileALargePageDraws) {
    const size_t items = 430000;
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(largePage(items))))
        << doc->LoadError();
    TBkXStandardViewer viewer;
    viewer.setAttribute(Qt::WA_DontShowOnScreen);
    viewer.SetDocument(doc, TBkXViewerOptions());
    viewer.show();
    const auto action = [&](const char* text) {
        for (QAction* a : viewer.findChildren<QAction*>())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    bool zoomed = false;
    for (const char* opener : {"Find", "Go to"}) {
        SCOPED_TRACE(opener);
        QAction* button = action(opener);
        ASSERT_NE(button, nullptr);
        // The page drawn anew from its start, a part or so drawn.
        (zoomed = !zoomed) ? viewer.Zoom100Click() : viewer.ZoomFitClick();
        QCoreApplication::processEvents();
        ASSERT_FALSE(viewer.PageDrawn());
        size_t regionsShown = 0, regionsClosed = 0;
        bool shown = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !dialog->windowHandle() ||
                !dialog->windowHandle()->isExposed())
                return;
            if (!shown) {
                shown = true;
                regionsShown = doc->BandRegions().size();
                return;
            }
            // A while later, the window still up: the page has waited.
            QDeadlineTimer moment(200);
            while (!moment.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            regionsClosed = doc->BandRegions().size();
            dialog->reject();
        });
        look.start(0);
        button->trigger();
        look.stop();
        EXPECT_TRUE(shown);
        EXPECT_LT(regionsShown, items) << "the window came once the page was drawn whole";
        EXPECT_EQ(regionsClosed, regionsShown) << "the page was drawn while the window was up";
        while (!viewer.PageDrawn())
            QCoreApplication::processEvents();
        EXPECT_EQ(doc->BandRegions().size(), items);
    }
}

// Items that take long to draw (1 ms each, as the framed hits of a search took on a busy
// machine): each part the page is drawn in, the first one too, lasts a moment on the clock, not
// thousands of items (a part of 10,000 held the window for seconds, and a Find or Go to clicked
// meanwhile opened only when it ended).
TEST_F(XViewer, APartOfADrawingLastsAMomentHoweverLongItsItemsTake) {
    const size_t items = 3000;
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(largePage(items))))
        << doc->LoadError();
    SetBkXDrawPacingForTesting([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    struct Pacing {
        ~Pacing() { SetBkXDrawPacingForTesting(nullptr); }
    } pacing;
    TBkXStandardViewer viewer;
    viewer.setAttribute(Qt::WA_DontShowOnScreen);
    viewer.SetDocument(doc, TBkXViewerOptions());
    viewer.show();
    // Parts of some 20 ms hold a few dozen such items; fewer on a busy machine.
    size_t before = doc->BandRegions().size();
    EXPECT_LT(before, 500u) << "the first part";
    for (int part = 0; part < 5 && !viewer.PageDrawn(); ++part) {
        QCoreApplication::processEvents();
        EXPECT_LT(doc->BandRegions().size() - before, 500u);
        before = doc->BandRegions().size();
    }
    EXPECT_FALSE(viewer.PageDrawn());
}

// A report that would make a document larger than the viewer takes is said when it is to be
// viewed, and no viewer opens on a part of it.
TEST_F(XViewer, AReportBeyondTheViewersLimitIsSaidNotShown) {
    controls_support::Built b = controls_support::MakeReport(1);
    TBkBand* title = controls_support::AddBand(b.rep, rbTitle, 10);
    controls_support::Place<TBkLabel>(title, "Huge", 1, 1, 50, 5)
        ->SetCaption(std::string(BkXTextLimit + 1, 'W'));
    int opened = 0;
    GlobalXMLPreviewInterface() = [&] {
        ++opened;
        return std::make_unique<TBkXMLStandardPreviewInterface>();
    };
    testing_support::DialogRecorder dialogs;
    TBkXReportDocument viewing;
    viewing.ViewReport(b.rep);
    GlobalXMLPreviewInterface() = [] { return std::make_unique<TBkXMLStandardPreviewInterface>(); };
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(dialogs.requests()[0].text.contains("longer than the document viewer shows"))
        << dialogs.requests()[0].text.toStdString();
}

// The page shown drawn whole: it is drawn a part at a time, the window answering between the
// parts (on a busy machine a small page takes more than one too).
void drawnWhole(TBkXStandardViewer& viewer) {
    while (!viewer.PageDrawn())
        QCoreApplication::processEvents();
}

void mouse(QWidget* target, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(XViewer, ButtonsClicksAndMouseMovesReachTheViewedReport) {
    XEventSink sink;
    built.Report->SetOnPrevXEvent({&sink, "handler"});
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->RunReport(built.Report));
    EXPECT_EQ(doc->ViewedReport(), built.Report);
    std::vector<TBkXDocument*> printClicks;
    doc->OnPrintClicked = [&](TBkXDocument* sender) { printClicks.push_back(sender); };
    TBkXStandardViewer viewer;
    TBkXViewerOptions options;
    options.ZoomState = bkZoom100;
    viewer.SetDocument(doc, options);
    drawnWhole(viewer);

    viewer.PrintClick();
    viewer.SaveClick();
    viewer.PrintSetupClick();
    EXPECT_EQ(printClicks, std::vector<TBkXDocument*>{doc.get()});
    ASSERT_EQ(sink.Events.size(), 3u);
    EXPECT_EQ(sink.Events[0].Sender, doc.get());
    EXPECT_EQ(sink.Events[0].Type, etPrintButton);
    EXPECT_EQ(sink.Events[1].Type, etSaveButton);
    EXPECT_EQ(sink.Events[2].Type, etPrintSetup);
    sink.Events.clear();

    // A text region of the page shown, and a point of a band outside every control.
    ASSERT_FALSE(doc->ControlRegions().empty());
    TBkXRegion text;
    for (const TBkXRegion& r : doc->ControlRegions())
        if (!r.ControlText.empty() && r.Width > 4 && r.Height > 4)
            text = r;
    ASSERT_FALSE(text.ControlName.empty());
    const QPoint inText(text.X + text.Width / 2, text.Y + text.Height / 2);
    doc->AddHint(text.ControlName, "Shown over the text");
    QPoint inBand(-1, -1);
    std::string bandName;
    for (const TBkXRegion& b : doc->BandRegions()) {
        for (int y = b.Y - 1; y > b.Y - b.Height && inBand.x() < 0; --y) {
            std::string name;
            int record = 0;
            doc->GetControlFromPosition(b.X + 2, y, name, record);
            if (name.empty()) {
                inBand = QPoint(b.X + 2, y);
                EXPECT_EQ(doc->GetBandFromPosition(b.X + 2, y, bandName, record), "band");
            }
        }
    }
    ASSERT_GE(inBand.x(), 0);

    QWidget* image = viewer.GetImage();
    mouse(image, QEvent::MouseMove, inText);
    EXPECT_EQ(viewer.StatusText(3), "Shown over the text");
    mouse(image, QEvent::MouseMove, inBand);
    EXPECT_EQ(viewer.StatusText(3), "");
    mouse(image, QEvent::MouseButtonPress, inText);
    mouse(image, QEvent::MouseButtonPress, inBand);
    ASSERT_EQ(sink.Events.size(), 4u);
    EXPECT_EQ(sink.Events[0].Type, etMouseOver);
    EXPECT_EQ(sink.Events[0].Name.toStdString(), text.ControlName);
    EXPECT_EQ(sink.Events[0].Text.toStdString(), text.ControlText);
    EXPECT_EQ(sink.Events[0].Record, text.RecordNumber);
    EXPECT_EQ(sink.Events[1].Type, etMouseOut);
    EXPECT_EQ(sink.Events[1].Name, "");
    EXPECT_EQ(sink.Events[2].Type, etControlClick);
    EXPECT_EQ(sink.Events[2].Record, text.RecordNumber + 1);
    EXPECT_EQ(sink.Events[3].Type, etBandClick);
    EXPECT_EQ(sink.Events[3].Name.toStdString(), bandName);
    EXPECT_EQ(sink.Events[3].Text, "band");

    // Opening a file loads it into the same document, which keeps its report and hints; a file
    // that is no document changes nothing.
    const std::string saved = Path("saved.bkx");
    ASSERT_TRUE(doc->SaveToFile(saved));
    const std::string junk = Path("junk.bkx");
    QFile(QString::fromStdString(junk)).open(QIODevice::WriteOnly);
    EXPECT_FALSE(viewer.LoadFile(junk));
    EXPECT_TRUE(doc->DocumentLoaded());
    EXPECT_TRUE(viewer.LoadFile(saved));
    EXPECT_EQ(viewer.Document(), doc.get());
    EXPECT_EQ(doc->ViewedReport(), built.Report);
    EXPECT_EQ(doc->GetHint(text.ControlName), "Shown over the text");

    // A report that is gone is told nothing.
    built.Report->SetOnPrevXEvent({});
    doc->SetViewedReport(nullptr);
    viewer.PrintClick();
    EXPECT_EQ(sink.Events.size(), 4u);
}

// A click in a band beside its data names the record of the row clicked, on every row of every
// page: the band's place is its lower edge, on the page the band was printed on.
TEST_F(XViewer, ABandClickNamesTheRecordOfTheRowClicked) {
    controls_support::Built b = controls_support::MakeReport(80);
    TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 5);
    detail->SetName("DetailBand");
    auto* id = controls_support::Place<TBkDBText>(detail, "IdText", 3, 0.5L, 30, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    XEventSink sink;
    b.rep->SetOnPrevXEvent({&sink, "handler"});
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->RunReport(b.rep));
    ASSERT_EQ(doc->GetPageCount(), 2);
    TBkXStandardViewer viewer;
    TBkXViewerOptions options;
    options.ZoomState = bkZoom100;
    viewer.SetDocument(doc, options);
    int rows = 0;
    std::vector<std::string> wrong;
    for (int page = 1; page <= doc->GetPageCount(); ++page) {
        viewer.SelectPage(page);
        drawnWhole(viewer);
        ASSERT_EQ(doc->BandRegions().size(), doc->ControlRegions().size());
        const TBkXRegion band = doc->BandRegions().front();
        for (const TBkXRegion& text : doc->ControlRegions()) {
            sink.Events.clear();
            mouse(viewer.GetImage(), QEvent::MouseButtonPress,
                  QPoint(band.X + band.Width - 3, text.Y + text.Height / 2));
            ++rows;
            if (sink.Events.size() != 1 || sink.Events[0].Type != etBandClick ||
                sink.Events[0].Name != "DetailBand" || sink.Events[0].Record != text.RecordNumber)
                wrong.push_back(text.ControlText + " (record " + std::to_string(text.RecordNumber) +
                                ") gave record " +
                                (sink.Events.empty() ? std::string("none")
                                                     : std::to_string(sink.Events[0].Record)));
        }
    }
    EXPECT_EQ(rows, 80);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// A summary band stretched by its memo covers its own rows only: the detail rows above it on the
// last page still name the detail band.
TEST_F(XViewer, AStretchedBandCoversItsOwnRowsOnly) {
    controls_support::Built b = controls_support::MakeReport(22);
    TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 5);
    detail->SetName("DetailBand");
    auto* id = controls_support::Place<TBkDBText>(detail, "IdText", 3, 0.5L, 30, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    TBkBand* summary = controls_support::AddBand(b.rep, rbSummary, 5);
    summary->SetName("SummaryBand");
    auto* memo = controls_support::Place<TBkMemo>(summary, "Notes", 3, 0.5L, 60, 4);
    for (int i = 1; i <= 12; ++i)
        memo->Lines()->Add("note " + std::to_string(i));
    memo->SetAutoStretch(true);
    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->RunReport(b.rep));
    ASSERT_EQ(doc->GetPageCount(), 1);
    ASSERT_NE(doc->RenderPage(0), nullptr);
    int rows = 0;
    std::vector<std::string> wrong;
    for (const TBkXRegion& text : doc->ControlRegions()) {
        std::string band;
        int record = 0;
        doc->GetBandFromPosition(text.X + 2, text.Y + text.Height / 2, band, record);
        const std::string wanted = text.ControlName == "IdText" ? "DetailBand" : "SummaryBand";
        rows += text.ControlName == "IdText";
        if (band != wanted)
            wrong.push_back(text.ControlText + " names " + band);
    }
    EXPECT_EQ(rows, 22);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST_F(XViewer, ACompositeIsViewedAsOneDocumentUnderItsTitle) {
    auto second = report::testing::MakeReferenceReport();
    classlib::AddGlobalRoot(second.Form.get());
    TBkCompositeReport composite(built.Form.get());
    composite.SetReportTitle("Both runs");
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) {
        c->Reports() = {built.Report, second.Report};
    };
    second.Report->SetStartNewPageInComposite(true);
    TBkXDocument doc;
    ASSERT_TRUE(doc.RunCompositeReport(&composite));
    EXPECT_EQ(doc.ViewedReport(), built.Report);
    EXPECT_EQ(doc.ReportTitle, "Both runs");
    EXPECT_EQ(doc.GetPageCount(), 4);
    doc.MakeTextIndex();
    const auto found = doc.FindText("Sales by area", true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1]->Page, 2);

    // Shown without waiting, through the program's viewer class.
    TBkXStandardViewer* shown = nullptr;
    GlobalXMLPreviewInterface() = [&] {
        auto made = std::make_unique<TBkXMLStandardPreviewInterface>();
        shown = made->Viewer();
        return made;
    };
    TBkXReportDocument viewing;
    EXPECT_FALSE(viewing.LoadAndViewXML(Path("missing.bkx"), false));
    EXPECT_EQ(shown, nullptr);
    viewing.ViewCompositeReport(&composite);
    GlobalXMLPreviewInterface() = [] { return std::make_unique<TBkXMLStandardPreviewInterface>(); };
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->StatusText(1), "Page: 1 of 4");
    EXPECT_EQ(shown->windowTitle(), "Both runs");
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    classlib::RemoveGlobalRoot(second.Form.get());
}

} // namespace xml_viewer_test

#include "xml_viewer_test.moc"
