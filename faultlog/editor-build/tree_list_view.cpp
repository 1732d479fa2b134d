/*
 * Keeps one record per row apart from the view's items and paints the rows itself. Add stores a
 * record in rows_ and creates a top-level item carrying its address; ItemRow leads back from item
 * to record for drawRow and Toggle. A left click reaches Toggle through mouseReleaseEvent, which
 * removes or recreates the items below a header while the records stay. Item indices therefore
 * count shown rows only and must not be used as indices into rows_.
 */
#include "faultlog/editor-build/tree_list_view.h"

#include "faultlog/core/dialog_look.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace faultlog {
namespace {

const QColor kSelectedBack(204, 218, 241);
const QColor kUnselectedBack(255, 255, 255);
const QColor kFocusSelected(49, 106, 197);
const QColor kFocusOther(152, 181, 226);
const QColor kHeaderLine(123, 164, 224);
const QColor kRowLine(206, 203, 194);

constexpr int kRowDataRole = Qt::UserRole + 1;

QColor headerColour(int kind) {
    switch (kind) {
    case 1:
        return QColor(0, 0, 128);
    case 3:
        return QColor(128, 0, 0);
    default:
        return QColor(96, 96, 96);
    }
}

// Text in a cell: one line, vertically centred, cut with an ellipsis.
void drawCellText(QPainter& p, const QRect& cell, const QString& text, Qt::Alignment alignment) {
    // Margins can use up a narrow column: 10 pixels wide, a column after the first leaves a cell
    // of width -2.
    if (cell.width() <= 0)
        return;
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, cell.width());
    p.drawText(cell, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

// ---- TListViewItems

TListViewItems::TListViewItems(TMishapListView* view) : view_(view) {
    const char* names[] = {"MH_DLL", "MH_BPL", "MH_VCL", "MH_PAS"};
    for (int i = 0; i < 4; ++i)
        images_[i] = DialogPicture(names[i]);
    plus_ = DialogPicture("MH_PLUS");
    minus_ = DialogPicture("MH_MINUS");
}

// Measures once, with the font the view has at the first Add; a later font change alters neither
// step_ nor bold_.
void TListViewItems::prepare() {
    if (prepared_)
        return;
    prepared_ = true;
    const QFontMetrics metrics(view_->font());
    indentSpaces_.clear();
    // Finds the fewest spaces at least 14 pixels wide, so that text indented by spaces matches
    // graphics indented by step_. A 4-pixel space gives 4, 8, 12, 16: four spaces and a step of
    // 16. The limit of 64 ends the loop if spaces have no width.
    do {
        indentSpaces_ += QLatin1Char(' ');
        step_ = metrics.horizontalAdvance(indentSpaces_);
    } while (step_ < 14 && indentSpaces_.size() < 64);
    bold_ = view_->font();
    bold_.setWeight(QFont::Bold);
}

// The caller must hand the item to the view, which then owns it. The bare address stays good while
// rows_ grows, since the records are held by unique_ptr.
QTreeWidgetItem* TListViewItems::makeItem(TListViewItemRec* row) const {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < row->Cells.size(); ++c)
        item->setText(c, row->Cells[c]);
    item->setData(0, kRowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(row)));
    const int height = std::max(17, QFontMetrics(view_->font()).height() + 4);
    item->setSizeHint(0, QSize(0, height));
    return item;
}

void TListViewItems::Add(const QStringList& cells, const QString& caption, bool isHeader,
                         int headerKind, int imageIndex) {
    prepare();
    auto row = std::make_unique<TListViewItemRec>();
    row->Cells = cells;
    row->ImageIndex = imageIndex;
    row->IsHeader = isHeader;
    // A plain row with a blank first cell ends the group, even if its other cells hold text.
    row->IsSeparator = !isHeader && (cells.isEmpty() || cells.front().trimmed().isEmpty());
    row->HeaderKind = headerKind;
    if (isHeader)
        ++level_;
    else if (row->IsSeparator)
        level_ = 0;
    // From the second header after a separator on, rows are indented until the next separator.
    // Header A and its row a1 are at level 1; header B makes level 2, so B and b1 move right. A
    // third header goes no deeper.
    if (!row->IsSeparator && level_ >= 2) {
        if (row->Cells.isEmpty())
            row->Cells.push_back(QString());
        row->Cells[0] = indentSpaces_ + row->Cells[0];
        row->Indent = 1;
    }
    row->Caption = caption;
    row->Parent = lastHeader_;
    // Despite the name, this is the last row of either sort. It is null after a separator, so the
    // next row gets no Parent and Toggle expects its sign at the left edge.
    lastHeader_ = row->IsSeparator ? nullptr : row.get();
    view_->addTopLevelItem(makeItem(row.get()));
    rows_.push_back(std::move(row));
}

TListViewItemRec* TListViewItems::ItemRow(int itemIndex) const {
    const QTreeWidgetItem* item = view_->topLevelItem(itemIndex);
    if (!item)
        return nullptr;
    return reinterpret_cast<TListViewItemRec*>(item->data(0, kRowDataRole).value<quintptr>());
}

bool TListViewItems::Toggle(int itemIndex, const QPoint& point, bool hitTest) {
    TListViewItemRec* header = ItemRow(itemIndex);
    if (!header || !header->IsHeader)
        return false;
    if (hitTest) {
        // The bounds are exclusive and count from the row's corner: with a Parent and a step of
        // 16, x must be 18 to 28 and y 2 to 12.
        const QPoint p = point - view_->ItemRect(itemIndex).topLeft();
        const int s = header->Parent ? step_ : 0;
        if (!(p.x() > s + 1 && p.x() < s + 13 && p.y() > 1 && p.y() < 13))
            return false;
    }
    header->Expanded = !header->Expanded;
    size_t at = 0;
    while (at < rows_.size() && rows_[at].get() != header)
        ++at;
    view_->setUpdatesEnabled(false);
    // When collapsing, this index stays put, since each removal moves the following item up to it;
    // when expanding, it steps past each row shown.
    int next = itemIndex + 1;
    // Take rows A, a1, B, b1 and a separator: collapsing A removes a1, B and b1 but leaves B's
    // Expanded alone. If B was collapsed already, b1 is passed over here, and expanding A later
    // stops after B.
    for (size_t k = at + 1; k < rows_.size(); ++k) {
        TListViewItemRec* row = rows_[k].get();
        if (row->IsSeparator)
            break;
        if (header->Expanded) {
            if (!row->Shown) {
                row->Shown = true;
                view_->insertTopLevelItem(next, makeItem(row));
            }
            ++next;
            // A collapsed header keeps its own rows hidden.
            if (row->IsHeader && !row->Expanded)
                break;
        } else if (row->Shown) {
            row->Shown = false;
            // Taking the item out ends the view's ownership, so it must be deleted here.
            delete view_->takeTopLevelItem(next);
        }
    }
    view_->setUpdatesEnabled(true);
    view_->viewport()->update();
    return true;
}

// The items go first because they hold addresses of the records. Without the reset of lastHeader_,
// the next row's Parent would point to a freed record.
void TListViewItems::Clear() {
    view_->clear();
    rows_.clear();
    lastHeader_ = nullptr;
    level_ = 0;
}

void TListViewItems::DrawItem(QPainter& p, const QRect& rect, const TListViewItemRec& row,
                              bool selected, bool focused, bool listFocused) const {
    p.save();
    const int indentLeft = rect.left() + row.Indent * step_ + 2;
    p.fillRect(QRect(QPoint(indentLeft, rect.top()), rect.bottomRight()),
               selected ? kSelectedBack : kUnselectedBack);
    if (row.IsHeader) {
        int left = rect.left();
        if (row.HeaderKind == 0)
            left += step_;
        p.fillRect(QRect(left + 2, rect.bottom() - 1, rect.right() - left - 1, 2), kHeaderLine);
        p.setFont(bold_);
        p.setPen(headerColour(row.HeaderKind));
        drawCellText(p, QRect(QPoint(left + 15, rect.top()), rect.bottomRight()), row.Caption,
                     Qt::AlignLeft);
        DrawTransparentPicture(p, QPoint(left + 1, rect.top() + 1), row.Expanded ? minus_ : plus_);
    } else {
        if (row.ImageIndex >= 0 && row.ImageIndex < 4)
            DrawTransparentPicture(p, QPoint(indentLeft, rect.top()), images_[row.ImageIndex]);
        if (!row.IsSeparator)
            p.fillRect(QRect(indentLeft, rect.bottom(), rect.right() - indentLeft + 1, 1),
                       kRowLine);
        p.setFont(view_->font());
        p.setPen(Qt::black);
        const QHeaderView* header = view_->header();
        // Columns are walked in display order, with x adding up the visible widths. The first
        // leaves 20 pixels for the picture: at x 0 and width 100 its cell spans 20 to 97, and a
        // second column 50 wide gets 106 to 143.
        int x = rect.left();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            const int width = header->sectionSize(column);
            const bool first = visual == 0;
            const QRect cell(QPoint(x + (first ? 20 : 6), rect.top()),
                             QPoint(x + width - (first ? 2 : 6) - 1, rect.bottom()));
            x += width;
            if (column < row.Cells.size())
                drawCellText(p, cell, row.Cells[column], view_->ColumnAlignment(column));
        }
    }
    if (focused) {
        p.setPen(selected && listFocused ? kFocusSelected : kFocusOther);
        p.setBrush(Qt::NoBrush);
        p.drawRect(
            QRect(QPoint(indentLeft, rect.top()), rect.bottomRight()).adjusted(0, 0, -1, -1));
    }
    p.restore();
}

// ---- TMishapListView

TMishapListView::TMishapListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("103"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIndentation(0);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // DrawItem uses fixed light colours, so the empty area is fixed to white as well, whatever the
    // system palette.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    items_ = std::make_unique<TListViewItems>(this);
}

TMishapListView::~TMishapListView() = default;

void TMishapListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment) {
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    header()->resizeSection(column, width);
    alignments_.push_back(alignment);
}

std::vector<int> TMishapListView::ColumnWidths() const {
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c)
        widths.push_back(header()->sectionSize(c));
    return widths;
}

Qt::Alignment TMishapListView::ColumnAlignment(int column) const {
    return column >= 0 && static_cast<size_t>(column) < alignments_.size()
               ? alignments_[static_cast<size_t>(column)]
               : Qt::AlignLeft;
}

// Covers all columns, including parts scrolled out: scrolled by 40, it starts at x -40. drawRow
// builds the same rectangle, so Toggle's hit test follows the scrolling.
QRect TMishapListView::ItemRect(int itemIndex) const {
    const QRect row = visualItemRect(topLevelItem(itemIndex));
    return QRect(-header()->offset(), row.top(), header()->length(), row.height());
}

void TMishapListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const TListViewItemRec* row = items_->ItemRow(index.row());
    if (!row || index.parent().isValid()) {
        QTreeWidget::drawRow(painter, option, index);
        return;
    }
    const QRect rect(-header()->offset(), option.rect.top(), header()->length(),
                     option.rect.height());
    const bool selected =
        selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    const bool focused = currentIndex().row() == index.row();
    items_->DrawItem(*painter, rect, *row, selected, focused, hasFocus());
}

// The base class finishes with the click before Toggle removes or inserts items.
void TMishapListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item->isSelected())
        items_->Toggle(ItemIndex(item), event->position().toPoint(), true);
}

} // namespace faultlog
