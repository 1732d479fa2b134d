// Scene of a column drag on the test grid: the floating copy of the dragged header (no sort
// arrow, though the column is sorted) centred above the pointer, and the two red arrows at the
// place the column would drop. The floating windows are top-level; the scene draws what they
// show, each cut to its window region, where the screen would show them.
#include "grid/engine/tests/support/test_grid.h"
#include "tests/gallery/gallery.h"

#include <QPainter>
#include <QPixmap>
#include <memory>
#include <vector>

namespace grid_drag_scenes {

using namespace classlib;
using namespace grid;
using engine_testing::TTextColumn;
using engine_testing::TTextGrid;

namespace {

// Draws pictures of floating windows over the grid, at client points of the grid.
class FloatingLayer : public QWidget {
public:
    struct Piece {
        QPoint at;
        QPixmap picture;
        QRegion shape; // empty: the whole picture
    };
    using QWidget::QWidget;
    std::vector<Piece> pieces;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const Piece& piece : pieces) {
            p.save();
            p.translate(piece.at);
            if (!piece.shape.isEmpty())
                p.setClipRegion(piece.shape);
            p.drawPixmap(0, 0, piece.picture);
            p.restore();
        }
    }
};

std::unique_ptr<QWidget> columnDragScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(340, 170);
    scene->setAutoFillBackground(true);
    auto* g = new TTextGrid(nullptr, scene.get());
    g->SetName("columnDrag");
    g->SetBounds(8, 40, 320, 120);
    TTextColumn* item = g->AddColumn(u"Item", 90);
    TTextColumn* price = g->AddColumn(u"Price", 80);
    TTextColumn* qty = g->AddColumn(u"Qty", 60);
    g->AddColumn(u"Note", 80);
    price->SetAlignment(TAlignment::taRightJustify);
    price->SetSorted(true);
    qty->SetAlignment(TAlignment::taCenter);
    (void)item;
    g->AddTexts({u"Apples", u"12.50", u"3", u""});
    g->AddTexts({u"Pears", u"16.00", u"9", u""});
    g->AddTexts({u"Plums", u"8.00", u"5", u""});
    g->AddTexts({u"Cherries", u"21.00", u"8", u""});
    g->SetOptions(TGridOption::goHeader | TGridOption::goGrid | TGridOption::goIndicator);
    g->SetGridLinesStyle(TGridLinesStyle::lsFramed);
    g->SetGridLinesColor(static_cast<TColor>(RGB(0xC0, 0xC0, 0xC0)));
    g->SetSelectedCell(0, 1);

    // Price dragged into the right half of Qty: it would drop after Qty.
    const int dropX = qty->Left() + qty->Width();
    const QPoint pointer(qty->Left() + qty->Width() * 3 / 4, g->HeaderSize() / 2);
    TColumnDragBox* box = g->ColumnDragBox();
    box->SetBounds(0, 0, price->Width(), g->HeaderSize());
    box->Show(pointer.x(), pointer.y(), price, true);
    const QPixmap boxPicture = box->grab();
    g->CancelGestures();
    TDragArrow* upper = g->UpperArrow();
    TDragArrow* lower = g->LowerArrow();
    upper->SetArrowKind(TArrowKind::akDown);
    lower->SetArrowKind(TArrowKind::akUp);

    const QPoint client = QPoint(8, 40) + g->clientOrigin();
    auto* layer = new FloatingLayer(scene.get());
    layer->setGeometry(0, 0, scene->width(), scene->height());
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPoint boxAt(pointer.x() - box->ClientWidth() / 2, pointer.y() - box->ClientHeight() + 4);
    layer->pieces.push_back({client + boxAt, boxPicture, QRegion()});
    layer->pieces.push_back({client + QPoint(dropX - 4, -12), upper->grab(), upper->mask()});
    layer->pieces.push_back(
        {client + QPoint(dropX - 4, g->HeaderSize() - 1), lower->grab(), lower->mask()});
    layer->raise();
    return scene;
}

const gallery::GalleryScene columnDrag(
    "grid-column-drag",
    "A header dragged over the grid: the floating header without its sort arrow above the "
    "pointer, and the red arrows at the drop place",
    columnDragScene);

} // namespace

} // namespace grid_drag_scenes
