#pragma once
// The kinds that show something other than plain text: a tree with expand buttons, markup text
// with links, an image of an image list, a picture object and a hyperlink with visited and
// invalidated link lists.
#include "classlib/component/strings.h"
#include "classlib/graphics/image_list.h"
#include "grid/engine/columns/column.h"

#include <QIODevice>
#include <QPointer>
#include <functional>
#include <memory>

namespace grid {

// Pixels of indentation per tree level, and the room of the expand button after it.
constexpr int kTreeIndent = 19;
constexpr int kTreeButtonSpace = 16;

class TVlTreeColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlTreeColumn(classlib::TComponent* owner = nullptr) : TVlCustomColumn(owner) {}

    // While set, the rows are neither expanded nor collapsed through the cells.
    bool ExpandLock() const { return expandLock_; }
    void SetExpandLock(bool value) { expandLock_ = value; }
    bool HighlightButton() const { return highlightButton_; }
    void SetHighlightButton(bool value);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool value);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool value);

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    bool IsKeyValid(char16_t key) override;
    // The editor starts right of the row's indentation and its expand button.
    void AdjustEditRect(int level, TRect& rect) override;

private:
    bool expandLock_ = false;
    bool highlightButton_ = false;
    bool showButtons_ = true;
    bool showLines_ = false;
};

using TVlHtmlClickEvent = std::function<void(QObject* Sender, const std::u16string& Href)>;

class TVlHtmlColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlHtmlColumn(classlib::TComponent* owner = nullptr);

    // Wrapped around every cell's text before it is rendered.
    const std::u16string& TagAfter() const { return tagAfter_; }
    void SetTagAfter(const std::u16string& value);
    const std::u16string& TagBefore() const { return tagBefore_; }
    void SetTagBefore(const std::u16string& value);

    // Raised with the link of a clicked anchor.
    TVlHtmlClickEvent OnClick;

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;
    // The cell text without its tags.
    std::u16string GetHintText(TCellInfo cellInfo) override;

private:
    std::u16string tagAfter_;
    std::u16string tagBefore_;
};

// The markup of a text removed: every '<' with what follows up to the next '>'.
std::u16string StripMarkup(const std::u16string& text);

class TVlImageColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlImageColumn(classlib::TComponent* owner = nullptr);

    // A reference: cleared when the image list is destroyed.
    classlib::TCustomImageList* Images() const { return images_; }
    void SetImages(classlib::TCustomImageList* value) { images_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    void Assign(const TVlCustomColumn& source) override;

private:
    QPointer<classlib::TCustomImageList> images_;
    bool transparent_ = true;
};

class TVlGraphicColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlGraphicColumn(classlib::TComponent* owner = nullptr);

    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);

    TColumnDisplayClass GetColumnDisplayClass() const override;

private:
    int borderWidth_ = 1;
    int margin_ = 4;
    bool stretch_ = false;
};

using TVlHyperlinkClickEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const std::u16string& AHyperlink)>;

// Links are kept as ANSI lines in two sorted lists that ignore case and duplicates; a link added
// to one list leaves the other.
class TVlHyperlinkColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlHyperlinkColumn(classlib::TComponent* owner = nullptr);
    ~TVlHyperlinkColumn() override;

    TColor InvalidatedLinkColor() const { return invalidatedLinkColor_; }
    void SetInvalidatedLinkColor(TColor value) { invalidatedLinkColor_ = value; }
    TColor VisitedLinkColor() const { return visitedLinkColor_; }
    void SetVisitedLinkColor(TColor value) { visitedLinkColor_ = value; }

    TVlHyperlinkClickEvent OnClick;

    virtual void AddInvalidatedHyperlink(const std::u16string& link);
    virtual void AddVisitedHyperlink(const std::u16string& link);
    virtual void ClearInvalidatedHyperlinks();
    virtual void ClearVisitedHyperlinks();
    virtual bool HyperlinkHasBeenInvalidated(const std::u16string& link) const;
    virtual bool HyperlinkHasBeenVisited(const std::u16string& link) const;
    // Loading replaces the list; a file or stream that fails raises and leaves it unchanged.
    virtual void LoadInvalidatedHyperlinksFromFile(const QString& fileName);
    virtual void LoadInvalidatedHyperlinksFromStream(QIODevice& stream);
    virtual void LoadVisitedHyperlinksFromFile(const QString& fileName);
    virtual void LoadVisitedHyperlinksFromStream(QIODevice& stream);
    virtual void RemoveInvalidatedHyperlink(const std::u16string& link);
    virtual void RemoveVisitedHyperlink(const std::u16string& link);
    virtual void SaveInvalidatedHyperlinksToFile(const QString& fileName) const;
    virtual void SaveInvalidatedHyperlinksToStream(QIODevice& stream) const;
    virtual void SaveVisitedHyperlinksToFile(const QString& fileName) const;
    virtual void SaveVisitedHyperlinksToStream(QIODevice& stream) const;

    const classlib::TStringList& InvalidatedLinks() const { return *invalidated_; }
    const classlib::TStringList& VisitedLinks() const { return *visited_; }

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;

private:
    TColor invalidatedLinkColor_ = classlib::clRed;
    TColor visitedLinkColor_ = 10027110;
    std::unique_ptr<classlib::TStringList> invalidated_;
    std::unique_ptr<classlib::TStringList> visited_;
};

} // namespace grid
