#pragma once
// The window that shows an XML report document: the page drawn by the document at the chosen
// zoom, thumbnails, text search, navigation, copy and loading; and the interface classes through
// which a report opens it.
#include "report/core/report_services.h"
#include "report/output/xml_document.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QAction;
class QTimer;

namespace report {

// Asks for a search text and whether case matters.
class TBkXSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit TBkXSearchDlg(QWidget* parent = nullptr);
    std::string GetText() const;
    bool GetCase() const;
    bool Cancelled() const { return cancelled_; }
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
    QCheckBox* matchCase_;
    bool cancelled_ = true;
};

class TBkXThumbModel;
class TBkXResultModel;
class TBkXPageImage;

// Reads the document on a thread of its own while the window stays alive; when that takes a
// moment a progress window with Cancel shows. False when it is no document (why in its
// LoadError) or the user cancelled (its Cancelled).
bool BkXLoadShowingProgress(TBkXDocument& into, const std::string& fileName, QWidget* parent,
                            TBkXLoadProgress* progress = nullptr);

class TBkXStandardViewer : public QWidget {
    Q_OBJECT
public:
    explicit TBkXStandardViewer(QWidget* parent = nullptr);
    ~TBkXStandardViewer() override;

    void SetDocument(std::shared_ptr<TBkXDocument> document, const TBkXViewerOptions& options);
    TBkXDocument* Document() const { return document_.get(); }

    void SelectPage(int n);
    int CurrentPage() const { return page_; }
    void FirstPageClick() { SelectPage(1); }
    void PreviousPageClick() { SelectPage(std::max(1, page_ - 1)); }
    void NextPageClick();
    void LastPageClick();
    void ZoomFitClick();
    void ZoomToWidthClick();
    void Zoom100Click();
    // Searches and lists the hits; the first hit's page is shown.
    void Find(const std::string& text, bool matchCase);
    void FindClick();
    void GotoPage(const std::string& value);
    void CopyClick();
    // False, with the reason in `why`, when the file is no document that can be shown; false
    // with `why` empty when the user cancelled the open.
    bool LoadFile(const std::string& fileName, std::string* why = nullptr);
    // The Open button: a file chosen and shown, or a message saying why it cannot be.
    void OpenClick();
    // Left to the viewed report: the document fires the button's event.
    void PrintClick();
    void PrintSetupClick();
    void SaveClick();
    QLabel* GetImage() const;

    QString StatusText(int panel) const;
    // The hits of the last search, each a line around it, its page attached (Qt::UserRole).
    QListView* SearchResults() const { return results_; }
    QListView* Thumbnails() const { return thumbs_; }
    // How many thumbnails were drawn or are being drawn: only those that came into view.
    int ThumbnailsDrawn() const;
    // Whether the page shown is drawn whole: a page of many items is drawn a part at a time,
    // the window answering between the parts.
    bool PageDrawn() const;
    bool LeftPanelVisible() const;
    void ShowModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page shown drawn from its start, unless it is drawn or being drawn as it would be now.
    void render();
    // One part more of what is being drawn, the page shown first.
    void drawOn();
    // Draws a part (see drawOn); whether anything is left to draw.
    bool drawPart();
    void fillThumbnails();
    void updateStatus();
    void applyZoom();

    std::shared_ptr<TBkXDocument> document_;
    TBkXViewerOptions options_;
    int page_ = 1;
    int zoomMode_ = 0;
    bool closed_ = false;
    bool guard_ = false;
    QToolBar* toolBar_;
    QAction* find_;
    QAction* print_;
    QAction* printSetup_;
    QAction* save_;
    QAction* load_;
    QTabWidget* tabs_;
    QListView* thumbs_;
    TBkXThumbModel* thumbModel_;
    QListView* results_;
    TBkXResultModel* resultModel_;
    // While a document is read: a close waits for the read to stop.
    TBkXLoadProgress* loading_ = nullptr;
    bool closeWhenLoaded_ = false;
    QLabel* searchLabel_;
    QScrollArea* scroll_;
    TBkXPageImage* image_;
    std::unique_ptr<TBkXPageDrawing> drawing_;
    QTimer* drawTimer_;
    QElapsedTimer shown_; // since the page being drawn was last shown
    QLabel* status_[4];
};

// Opens a viewer for a document; the base opens none.
class TBkXMLPreviewInterface {
public:
    virtual ~TBkXMLPreviewInterface();
    virtual void Show() {}
    virtual void ShowModal() {}
    virtual void SetDocument(std::shared_ptr<TBkXDocument>, const TBkXViewerOptions&) {}
};

class TBkXMLStandardPreviewInterface : public TBkXMLPreviewInterface {
public:
    TBkXMLStandardPreviewInterface();
    ~TBkXMLStandardPreviewInterface() override;
    void Show() override;
    void ShowModal() override;
    void SetDocument(std::shared_ptr<TBkXDocument> document,
                     const TBkXViewerOptions& options) override;
    TBkXStandardViewer* Viewer() const { return viewer_; }

private:
    // The window deletes itself when closed.
    QPointer<TBkXStandardViewer> viewer_;
};

// The class the documents make their viewer interface from.
using TBkXMLPreviewInterfaceFactory = std::function<std::unique_ptr<TBkXMLPreviewInterface>()>;
TBkXMLPreviewInterfaceFactory& GlobalXMLPreviewInterface();

// A report viewed through an XML export of its own.
class TBkXReportDocument : public TBkXDocumentBase {
public:
    // Shown modal.
    void ViewReport(TCustomBriskRep* report) override;
    // The composite's reports as one document under its title, shown without waiting.
    void ViewCompositeReport(TBkCompositeReport* composite);
    // A loaded document shown; false when it is not loaded or no viewer opened.
    bool ViewDocument(std::shared_ptr<TBkXDocument> document, bool modal);
    bool LoadAndViewXML(const std::string& fileName, bool modal);
    std::shared_ptr<TBkXDocument> Document() const { return document_; }

private:
    std::shared_ptr<TBkXDocument> document_;
    bool show(bool modal);

    std::unique_ptr<TBkXMLPreviewInterface> viewer_;
};

} // namespace report
