/*
 * Builds a calculator keypad and turns clicks on its keys into calls on the edit it belongs to.
 * The position of a kind in TCalcButtonKind serves as index into the caption table, as place in
 * the layout and as index into buttons_, so these orders have to agree. A click runs from the
 * button's OnClick to DoButtonClick, which looks the edit up again through CalcEdit and picks the
 * operation. The memory square is painted from the edit's state, so keys that change the memory
 * mark it for repainting after the call.
 */
#include "grid/controls/popup/calc_popup.h"

#include "classlib/controls/classic_draw.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/calc_edit.h"

#include <QPointer>

namespace grid {

using namespace classlib;

namespace {

struct KeyFace {
    const char16_t* caption;
    bool red;
};

// Indexed by the numeric value of TCalcButtonKind, so an entry must stand at its enumerator's
// position: ckDiv is 7, and entry 7 is the red "/". DoButtonClick also reads the digit captions as
// numbers, so they must begin with the digit itself.
constexpr KeyFace kKeys[CalcButtonKindCount] = {
    {u"Back", true}, {u"CE", true}, {u"C", true},     {u"MC", true}, {u"7", false}, {u"8", false},
    {u"9", false},   {u"/", true},  {u"sqrt", false}, {u"MR", true}, {u"4", false}, {u"5", false},
    {u"6", false},   {u"*", true},  {u"%", false},    {u"MS", true}, {u"1", false}, {u"2", false},
    {u"3", false},   {u"-", true},  {u"1/x", false},  {u"M+", true}, {u"0", false}, {u"+/-", false},
    {u".", false},   {u"+", true},  {u"=", true},
};

} // namespace

TVlCalcButton::TVlCalcButton(TCalcButtonKind kind, TComponent* owner, QWidget* parent)
    : TVlMiniButton(owner, parent), kind_(kind) {
    SetCaption(TVlCalcPopup::GetButtonCaption(kind));
    Font().SetColor(TVlCalcPopup::GetButtonFontColor(kind));
}

// ---- TVlCalcPopup ------------------------------------------------------------------------------

TVlCalcPopup::TVlCalcPopup(TVlPopupEdit* edit) : TVlPopupControl(edit) {
    setUp();
}

TVlCalcPopup::TVlCalcPopup(TComponent* owner) : TVlPopupControl(owner) {
    setUp();
}

// Deleting a key here also takes it off the Qt parent's child list, so the base destructor does
// not meet it a second time.
TVlCalcPopup::~TVlCalcPopup() {
    for (TVlCalcButton* b : buttons_)
        delete b;
    buttons_.clear();
}

// Both constructors end here. CreateButtons is virtual, but during construction the call reaches
// this class's version, so an override in a derived class does not take part.
void TVlCalcPopup::setUp() {
    SetBounds(Left(), Top(), 199, 139);
    VertScrollBar()->SetVisible(false);
    CreateButtons();
}

void TVlCalcPopup::CreateWnd() {
    TVlPopupControl::CreateWnd();
    VertScrollBar()->SetVisible(false);
}

// The kind is used as an index without a range check and must be one of the enumerators.
std::u16string TVlCalcPopup::GetButtonCaption(TCalcButtonKind kind) {
    return kKeys[static_cast<size_t>(kind)].caption;
}

TColor TVlCalcPopup::GetButtonFontColor(TCalcButtonKind kind) {
    return kKeys[static_cast<size_t>(kind)].red ? clRed : clBlue;
}

void TVlCalcPopup::CreateButtons() {
    for (int k = 0; k < CalcButtonKindCount; ++k) {
        const auto kind = static_cast<TCalcButtonKind>(k);
        auto* b = new TVlCalcButton(kind, this, this);
        // The three wide keys start at x 36, 89 and 142, which leaves the top left corner to the
        // memory square, whose right edge is at 28.
        if (k < 3) {
            b->SetBounds(36 + 53 * k, 4, 51, 24);
        } else {
            // The other 24 keys fill four rows of six. The last one, k = 26, gives i = 23, column
            // 5 and row 3, so it sits at (164, 110) and ends at (194, 134), within the 199 by 139
            // popup.
            const int i = k - 3;
            b->SetBounds(4 + 32 * (i % 6), 32 + 26 * (i / 6), 30, 24);
        }
        b->OnClick = [this](QObject* sender) { DoButtonClick(sender); };
        // Appending in loop order is what lets Button(kind) index the vector directly.
        buttons_.push_back(b);
    }
}

// Gives null when the popup has no edit or one of another class; DoButtonClick and Paint both test
// for that.
TVlCalcEdit* TVlCalcPopup::CalcEdit() const {
    return dynamic_cast<TVlCalcEdit*>(Edit());
}

void TVlCalcPopup::RefreshMemoryRect() {
    const TRect r = GetMemoryRect();
    InvalidateRect(&r);
}

void TVlCalcPopup::AcquireValue(int, int) {}

void TVlCalcPopup::DoButtonClick(QObject* sender) {
    auto* button = qobject_cast<TVlCalcButton*>(sender);
    TVlCalcEdit* edit = CalcEdit();
    if (!button || !edit)
        return;
    // The edit's operations may run handlers that destroy this popup. The guarded pointer turns
    // null in that case, and the branches that touch the popup after the call check it first.
    QPointer<TVlCalcPopup> alive(this);
    switch (button->Kind()) {
    case TCalcButtonKind::ckBackspace:
        edit->Backspace();
        break;
    case TCalcButtonKind::ckCe:
        edit->Erase();
        break;
    case TCalcButtonKind::ckC:
        edit->ClearValue();
        break;
    case TCalcButtonKind::ckMC:
        edit->ClearMemory();
        if (alive)
            RefreshMemoryRect();
        break;
    case TCalcButtonKind::ck0:
    case TCalcButtonKind::ck1:
    case TCalcButtonKind::ck2:
    case TCalcButtonKind::ck3:
    case TCalcButtonKind::ck4:
    case TCalcButtonKind::ck5:
    case TCalcButtonKind::ck6:
    case TCalcButtonKind::ck7:
    case TCalcButtonKind::ck8:
    case TCalcButtonKind::ck9:
        // The digit comes from the caption because the kinds follow the keypad, not the numbers:
        // ck7 has the value 4, while its caption "7" minus '0' gives 7.
        edit->AddNumber(GetButtonCaption(button->Kind())[0] - u'0');
        break;
    case TCalcButtonKind::ckDiv:
        edit->Divide();
        break;
    case TCalcButtonKind::ckSqrt:
        edit->Sqrt();
        break;
    case TCalcButtonKind::ckMR:
        edit->RestoreMemory();
        break;
    case TCalcButtonKind::ckMultiply:
        edit->Multiply();
        break;
    case TCalcButtonKind::ckPercent:
        edit->Percent();
        break;
    case TCalcButtonKind::ckMS:
    case TCalcButtonKind::ckM:
        edit->Memory();
        if (alive)
            RefreshMemoryRect();
        break;
    case TCalcButtonKind::ckMinus:
        edit->Minus();
        break;
    case TCalcButtonKind::ckRatio:
        edit->Ratio();
        break;
    case TCalcButtonKind::ckSign:
        edit->Sign();
        break;
    case TCalcButtonKind::ckDot:
        edit->AddDot();
        break;
    case TCalcButtonKind::ckPlus:
        edit->Plus();
        break;
    case TCalcButtonKind::ckEqual:
        edit->Equal();
        break;
    }
}

void TVlCalcPopup::Paint() {
    TVlPopupControl::Paint();
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    // The same rectangle that RefreshMemoryRect invalidates, so a memory change repaints exactly
    // the square drawn here.
    const TRect memory = GetMemoryRect();
    if (IsThemed()) {
        ThemeRect(this, canvas, client, u"tab", TABP_PANE, 1);
        ThemeRect(this, canvas, memory, u"edit", EP_EDITTEXT, 1);
    } else {
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(client);
        // A working copy for DrawEdge, reused for the memory square; client and memory stay
        // unchanged for the code below.
        TRect r = client;
        DrawEdge(canvas, r, EDGE_RAISED, BF_RECT);
        r = memory;
        DrawEdge(canvas, r, EDGE_SUNKEN, BF_RECT);
    }
    const TVlCalcEdit* edit = CalcEdit();
    // The letter is drawn last, over the square's background, and only while the edit holds
    // something in memory.
    if (edit && !edit->IsMemoryEmpty()) {
        canvas.SetFont(Font());
        TGraphicsProvider::DrawTextRect(canvas, memory, TAlignment::taCenter, u"M",
                                        TBiDiMode::bdLeftToRight);
    }
}

} // namespace grid
