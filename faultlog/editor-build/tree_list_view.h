#pragma once
// A flat tree in a list: header rows carry a caption and an expand sign and hide or show the
// rows below them up to the next separator; every row is drawn by the list itself in a light,
// flat style (the detail pages' call stack, modules and processes). The model keeps every row;
// collapsing removes the rows from the view and expanding puts them back in their order.
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <vector>

namespace faultlog {

class TMishapListView;

struct TListViewItemRec {
    QStringList Cells;
    int ImageIndex = -1; // -1 none, else 0 to 3
    int Indent = 0;      // indent steps
    int HeaderKind = 0;  // header rows: 0 grey and one step right, 1 navy, 3 dark red, else grey
    bool IsHeader = false;
    bool Expanded = true;
    bool IsSeparator = false;
    bool Shown = true;
    QString Caption;
    TListViewItemRec* Parent = nullptr; // the row before it, none after a separator
};

class TListViewItems {
public:
    explicit TListViewItems(TMishapListView* view);
    TListViewItems(const TListViewItems&) = delete;
    TListViewItems& operator=(const TListViewItems&) = delete;

    void Add(const QStringList& cells, const QString& caption, bool isHeader, int headerKind,
             int imageIndex);
    // Toggles the header row of the list item `itemIndex`; `point` in the view's coordinates.
    // With the hit test the point must lie on the row's expand sign. True when it changed.
    bool Toggle(int itemIndex, const QPoint& point, bool hitTest);
    void Clear();

    int Count() const { return static_cast<int>(rows_.size()); }
    const TListViewItemRec& Row(int index) const { return *rows_.at(static_cast<size_t>(index)); }
    // The row a list item shows.
    TListViewItemRec* ItemRow(int itemIndex) const;
    int Step() const { return step_; }
    const QString& IndentSpaces() const { return indentSpaces_; }

    // Draws the list item of that row in its rectangle (the whole row across the columns).
    void DrawItem(QPainter& painter, const QRect& rect, const TListViewItemRec& row, bool selected,
                  bool focused, bool listFocused) const;

private:
    void prepare();
    QTreeWidgetItem* makeItem(TListViewItemRec* row) const;

    TMishapListView* view_;
    std::vector<std::unique_ptr<TListViewItemRec>> rows_;
    TListViewItemRec* lastHeader_ = nullptr;
    QFont bold_;
    QString indentSpaces_;
    int level_ = 0;
    int step_ = 0;
    bool prepared_ = false;
    QImage images_[4];
    QImage plus_, minus_;
};

// The list view the rows are drawn in: report style, full-row selection, one selection.
class TMishapListView : public QTreeWidget {
public:
    explicit TMishapListView(QWidget* parent);
    ~TMishapListView() override;

    TListViewItems& Items() { return *items_; }
    // A column with its caption, width and alignment (Qt::AlignLeft or Qt::AlignRight).
    void AddColumn(const QString& caption, int width, Qt::Alignment alignment);
    std::vector<int> ColumnWidths() const;
    Qt::Alignment ColumnAlignment(int column) const;
    int ItemIndex(const QTreeWidgetItem* item) const {
        return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    }
    QRect ItemRect(int itemIndex) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TListViewItems> items_;
    std::vector<Qt::Alignment> alignments_;
};

} // namespace faultlog
