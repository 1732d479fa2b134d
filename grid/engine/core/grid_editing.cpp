// In-place editing of cells and of the input row: the column's editor is adopted as a child of
// the grid, placed over its cell, loaded, taken back, written and released. Whatever a handler of
// the edit events throws, the edit is ended first (editor hidden, state cleared) and the error
// goes on to the caller, so the grid never stays half-editing; only an editor that refuses its
// own text (EEditRefused) keeps the edit open with what was typed, for the user to mend.
#include "classlib/format/number_reading.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/core/custom_grid_control.h"
#include "platform/app_exception.h"

#include <QApplication>
#include <QPointer>

namespace grid {

using namespace classlib;

namespace {

bool isEditing(TGridState state) {
    return state.testFlag(TGridStateFlag::gtEdit) || state.testFlag(TGridStateFlag::gtInput);
}

} // namespace

TVlCustomEdit* TVlCustomGridControl::editorOf(TVlCustomColumn* column, TColumnStateFlag needed) {
    if (!column || readOnly_ || !column->GetColumnState().testFlag(needed))
        return nullptr;
    if (needed == TColumnStateFlag::ceEditable && !CanEdit())
        return nullptr;
    if (TVlCustomEdit* own = column->InplaceEdit())
        return own;
    return column->Editor();
}

void TVlCustomGridControl::SetInplaceEdit(TVlCustomEdit* edit) {
    inplaceEdit_ = edit;
    if (!edit)
        return;
    edit->OnChange = nullptr;
    if (edit->parentWidget() != this) {
        edit->setParent(this);
        edit->hide();
    }
    // Tab from the editor goes on to the control after the grid.
    if (focusPolicy() != Qt::NoFocus)
        QWidget::setTabOrder(this, edit);
    edit->SetTextW(std::u16string());
    edit->SetWantTabs(wantTabs_);
}

void TVlCustomGridControl::SetInplaceEditEvents() {
    TVlCustomEdit* edit = inplaceEdit_;
    if (!edit)
        return;
    // Nothing reaches the grid once its destruction began.
    QPointer<TVlCustomGridControl> self(this);
    edit->OnChange = [self](QObject* sender) {
        if (self && self->alive_)
            self->DoCellEditorChange(sender);
    };
    edit->OnEnter = [self](QObject* sender) {
        if (self && self->alive_)
            self->DoCellEditorEnter(sender);
    };
    edit->OnExit = [self](QObject* sender) {
        if (self && self->alive_)
            self->DoCellEditorExit(sender);
    };
    edit->OnKeyDown = [self](QObject* sender, uint16_t& key, TShiftState shift) {
        if (self && self->alive_)
            self->DoCellEditorKeyDown(sender, key, shift);
    };
    edit->OnKeyPress = [self](QObject* sender, char16_t& key) {
        if (self && self->alive_)
            self->DoCellEditorKeyPress(sender, key);
    };
    edit->OnKeyUp = [self](QObject* sender, uint16_t& key, TShiftState shift) {
        if (self && self->alive_)
            self->DoCellEditorKeyUp(sender, key, shift);
    };
}

void TVlCustomGridControl::prepareEditor(TVlCustomColumn* column, TVlCustomEdit* editor,
                                         bool forInput, TColor color) {
    const bool own = column->InplaceEdit() == editor;
    SetInplaceEdit(editor);
    // The editor's window is made now, before it takes a text or a typed key: made on its first
    // showing, it would reformat what was typed (a number editor turns a lone "-" or decimal
    // mark into 0).
    editor->HandleNeeded();
    if (own) {
        if (!options_.testFlag(TGridOption::goInplaceEditEvents))
            SetInplaceEditEvents();
        return;
    }
    SetInplaceEditEvents();
    column->BeginEditing();
    editor->SetEditorUpdating(false);
    editor->SetColor(color);
    if (forInput) {
        editor->SetAutoSelect(false);
        editor->Font().SetColor(column->Font().Color());
    } else {
        editor->Font().Assign(column->Font());
    }
    editor->BeginEditing();
}

void TVlCustomGridControl::clearForKey(TVlCustomEdit* editor) {
    // The typed key is the whole text: a number editor whose window was made again while it was
    // dressed shows its formatted zero, which would stand before the key ("01.000").
    const bool wasLoading = loading_;
    loading_ = true;
    editor->SetTextW({});
    loading_ = wasLoading;
}

void TVlCustomGridControl::placeCaret(TVlCustomColumn* column) {
    if (!inplaceEdit_)
        return;
    if (column->Options().testFlag(TColumnOption::coEditorAutoSelect))
        inplaceEdit_->SelectAll();
    else
        inplaceEdit_->SetSelStart(static_cast<int>(inplaceEdit_->TextW().size()));
}

void TVlCustomGridControl::EditCell(int ACol, int ARow, const std::u16string& value) {
    if (gridState_.testFlag(TGridStateFlag::gtEdit) && editingCell_ == TPoint(ACol, ARow))
        return;
    if (!CellBounds(ACol, ARow))
        return;
    TVlCustomColumn* column = (*columns_)[ACol];
    // A column not shown (hidden, or of no width) opens no editor: it would take the keys unseen.
    if (!column->Visible() || column->Width() <= 0)
        return;
    TVlCustomEdit* editor = editorOf(column, TColumnStateFlag::ceEditable);
    if (!editor)
        return;
    bool accept = true;
    DoBeforeEdit(ACol, ARow, accept);
    if (!accept)
        return;
    if (isEditing(gridState_))
        applyAndEnd();
    try {
        gridState_.setFlag(TGridStateFlag::gtEdit, true);
        editingCell_ = TPoint(ACol, ARow);
        std::u16string text = value.empty() ? GetEditText(ACol, ARow) : value;
        prepareEditor(column, editor, false, GetCellColor(ACol, ARow));
        // Loading the stored text is no edit; a given text is.
        loading_ = value.empty();
        DoApplyEditText(ACol, ARow, text);
        editor->SetTextW(text);
        PrepareEdit();
        column->UpdateEdit();
        loading_ = false;
        RefreshCellEditor();
        placeCaret(column);
    } catch (...) {
        loading_ = false;
        EndEditing();
        throw;
    }
}

void TVlCustomGridControl::StartEdit(int ACol, int ARow, char16_t key) {
    if (gridState_.testFlag(TGridStateFlag::gtEdit) && editingCell_ == TPoint(ACol, ARow))
        return;
    if (!CellBounds(ACol, ARow))
        return;
    TVlCustomColumn* column = (*columns_)[ACol];
    // A column not shown (hidden, or of no width) opens no editor: it would take the keys unseen.
    if (!column->Visible() || column->Width() <= 0)
        return;
    TVlCustomEdit* editor = editorOf(column, TColumnStateFlag::ceEditable);
    if (!editor)
        return;
    bool accept = true;
    DoBeforeEdit(ACol, ARow, accept);
    if (!accept)
        return;
    if (isEditing(gridState_))
        applyAndEnd();
    try {
        gridState_.setFlag(TGridStateFlag::gtEdit, true);
        editingCell_ = TPoint(ACol, ARow);
        prepareEditor(column, editor, false, GetCellColor(ACol, ARow));
        QPointer<TVlCustomEdit> alive(editor);
        editor->SetAutoSelect(false);
        clearForKey(editor);
        editor->PressKey(key);
        if (!alive) {
            // A handler of the typed key destroyed the editor: forget it and end the edit.
            inplaceEdit_ = nullptr;
            EndEditing();
            return;
        }
        if (inplaceEdit_ != editor)
            return;
        editor->SetAutoSelect(true);
        PrepareEdit();
        loading_ = false;
        RefreshCellEditor();
        editor->SetSelStart(static_cast<int>(editor->TextW().size()));
    } catch (...) {
        loading_ = false;
        EndEditing();
        throw;
    }
}

void TVlCustomGridControl::editorApplies(TVlCustomEdit* editor) {
    try {
        editor->ApplyEditing();
    } catch (const EEditRefused&) {
        // What was typed is mended where it stands: where the grid has the keys (a click on
        // another cell took them), its editor has them again, caret and selection as they were.
        const QWidget* focus = QApplication::focusWidget();
        const bool editorHasKeys = focus && (focus == editor || editor->isAncestorOf(focus));
        if (editor->isVisible() && Focused() && !editorHasKeys) {
            const int selStart = editor->SelStart();
            const int selLength = editor->SelLength();
            editor->SetFocus();
            editor->SetSelStart(selStart);
            editor->SetSelLength(selLength);
        }
        throw;
    }
}

namespace {

// A text refused where it was typed, said by the title of the column the user sees.
[[noreturn]] void refusedIn(const TVlCustomColumn* column, const EEditRefused& refused) {
    throw EEditRefused(
        classlib::NumberNamed(QString::fromStdU16String(column->Header().Caption()),
                              QString::fromStdString(refused.what()))
            .toStdString());
}

} // namespace

bool TVlCustomGridControl::ApplyEditing() {
    TVlCustomEdit* editor = inplaceEdit_;
    if (!editor)
        return false;
    if (gridState_.testFlag(TGridStateFlag::gtEdit)) {
        const TPoint cell = editingCell_;
        bool accept = true;
        std::u16string text;
        // Checked as typed, before the editor writes it its own way.
        CheckTypedText(cell.X, cell.Y, editor->TextW());
        try {
            editorApplies(editor);
            text = editor->TextW();
            (*columns_)[cell.X]->ApplyEditing(text);
        } catch (const EEditRefused& refused) {
            refusedIn((*columns_)[cell.X], refused);
        }
        DoEditAccept(cell.X, cell.Y, text, accept);
        if (GetRowCount() == 0 || !CellBounds(cell.X, cell.Y) || !accept)
            return false;
        DoEditText(cell.X, cell.Y, text);
        CompleteEdit(cell.X, cell.Y, text);
        DoAfterEdit(cell.X, cell.Y, text);
        return true;
    }
    if (gridState_.testFlag(TGridStateFlag::gtInput) && inputColumn_ >= 0 &&
        inputColumn_ < columns_->Count()) {
        TVlCustomColumn* column = (*columns_)[inputColumn_];
        std::u16string text;
        try {
            editorApplies(editor);
            text = editor->TextW();
            column->ApplyEditing(text);
        } catch (const EEditRefused& refused) {
            refusedIn(column, refused);
        }
        column->SetInputValue(text);
        column->SetInputEditing(false);
        return true;
    }
    return false;
}

void TVlCustomGridControl::CompleteEdit(int, int, const std::u16string& value) {
    SetCells(editingCell_.X, editingCell_.Y, value);
}

void TVlCustomGridControl::applyAndEnd() {
    try {
        ApplyEditing();
    } catch (const EEditRefused&) {
        throw;
    } catch (...) {
        EndEditing();
        throw;
    }
    EndEditing();
}

void TVlCustomGridControl::EndEditing() {
    const TGridState state = gridState_;
    const auto clear = [this] {
        gridState_.setFlag(TGridStateFlag::gtEdit, false);
        gridState_.setFlag(TGridStateFlag::gtInput, false);
        editingCell_ = TPoint(-1, -1);
        if (inputColumn_ >= 0 && inputColumn_ < columns_->Count())
            (*columns_)[inputColumn_]->SetInputEditing(false);
        inputColumn_ = -1;
        inplaceEdit_ = nullptr;
    };
    if (inplaceEdit_) {
        hideEditor();
        if (state.testFlag(TGridStateFlag::gtEdit))
            RefreshCell(editingCell_.X, editingCell_.Y);
        if (state.testFlag(TGridStateFlag::gtInput) && inputColumn_ >= 0 &&
            inputColumn_ < columns_->Count())
            RefreshColumn((*columns_)[inputColumn_], TGridArea::gaInput);
    }
    if (state.testFlag(TGridStateFlag::gtEdit)) {
        try {
            DoEditExit();
        } catch (...) {
            clear();
            throw;
        }
    }
    clear();
}

TRect TVlCustomGridControl::GetEditingRect() {
    if (gridState_.testFlag(TGridStateFlag::gtEdit) && CellBounds(editingCell_.X, editingCell_.Y))
        return GetCellRect(editingCell_.X, editingCell_.Y);
    if (gridState_.testFlag(TGridStateFlag::gtInput) && inputColumn_ >= 0 &&
        inputColumn_ < columns_->Count())
        return GetInputCellRect(inputColumn_);
    return TRect();
}

void TVlCustomGridControl::RefreshCellEditor() {
    TVlCustomEdit* editor = inplaceEdit_;
    if (!editor)
        return;
    TRect r;
    TVlCustomColumn* column = nullptr;
    if (gridState_.testFlag(TGridStateFlag::gtEdit) && CellBounds(editingCell_.X, editingCell_.Y)) {
        column = (*columns_)[editingCell_.X];
        r = GetCellRect(editingCell_.X, editingCell_.Y);
        column->AdjustEditRect(GetRowLevel(editingCell_.Y), r);
        ExcludeGrid(r);
        if (!options_.testFlag(TGridOption::goGrid))
            r.Right -= 1;
        // Scrolled out of the body: upwards, or (so it never covers the footer) downwards. The
        // top row stays edited in a body too low to show any of it: what is typed is kept.
        const TRect body = GetBodyRect();
        if (editingCell_.Y < topRow_ || r.Top < body.Top ||
            (r.Top >= body.Bottom && editingCell_.Y != topRow_)) {
            hideEditor();
            return;
        }
    } else if (gridState_.testFlag(TGridStateFlag::gtInput) && inputColumn_ >= 0 &&
               inputColumn_ < columns_->Count()) {
        column = (*columns_)[inputColumn_];
        r = GetInputCellRect(inputColumn_);
    } else {
        return;
    }
    InflateRect(r, -1, -1);
    r.Left = std::max(r.Left, 0);
    r.Left = std::max(r.Left, GetBodyRect().Left);
    const QPoint origin = clientOrigin();
    editor->setGeometry(r.Left + origin.x(), r.Top + origin.y(), std::max(0, r.Width()),
                        std::max(0, r.Height()));
    editor->show();
    editor->SetFocus();
    if (column->GetColumnStyle().testFlag(TColumnStyleFlag::csRedrawInplaceEdit))
        editor->update();
}

bool TVlCustomGridControl::EditorScrolledAway() {
    return gridState_.testFlag(TGridStateFlag::gtEdit) && inplaceEdit_ &&
           !inplaceEdit_->isVisible() && CellBounds(editingCell_.X, editingCell_.Y);
}

void TVlCustomGridControl::BringCellIntoView(int ACol, int ARow) {
    // The editor shown again takes the focus, which would select its whole text: the caret and
    // selection the user left stay, so that what is typed next goes on from there.
    QPointer<TVlCustomEdit> editor = gridState_.testFlag(TGridStateFlag::gtEdit) ? inplaceEdit_
                                                                                : nullptr;
    const int selStart = editor ? editor->SelStart() : 0;
    const int selLength = editor ? editor->SelLength() : 0;
    if (ARow >= 0 && ARow < GetRowCount())
        ScrollToRow(ARow);
    if (ACol >= 0 && ACol < columns_->Count())
        ScrollToColumn((*columns_)[ACol]);
    RefreshCellEditor();
    if (editor && editor == inplaceEdit_) {
        editor->SetSelStart(selStart);
        editor->SetSelLength(selLength);
    }
}

void TVlCustomGridControl::hideEditor() {
    if (!inplaceEdit_)
        return;
    if (inplaceEdit_->hasFocus() && isVisible())
        setFocus(Qt::OtherFocusReason);
    inplaceEdit_->hide();
}

void TVlCustomGridControl::AfterScroll(TScrollBarKind kind) {
    TVlScrollControl::AfterScroll(kind);
    if (gridState_.testFlag(TGridStateFlag::gtEdit))
        RefreshCellEditor();
}

// ---- the editor's events ------------------------------------------------------------------------

void TVlCustomGridControl::DoCellEditorChange(QObject*) {
    if (loading_ || !inplaceEdit_)
        return;
    DoEdit(editingCell_.X, editingCell_.Y, inplaceEdit_->TextW());
}

void TVlCustomGridControl::DoCellEditorEnter(QObject*) {
    if (!Focused())
        Invalidate();
}

void TVlCustomGridControl::DoCellEditorExit(QObject*) {
    if (Focused())
        return;
    // The focus left the grid and its editor: the grid's exit.
    const QWidget* now = QApplication::focusWidget();
    if (isEditing(gridState_) && !(now && isAncestorOf(now)))
        applyAndEnd();
    Invalidate();
}

void TVlCustomGridControl::DoCellEditorKeyDown(QObject*, uint16_t& key, TShiftState shift) {
    switch (key) {
    case VK_TAB:
        applyAndEnd();
        break;
    case VK_RETURN:
        if (shift & ssCtrl)
            break;
        if (gridState_.testFlag(TGridStateFlag::gtEdit)) {
            const TVlCustomColumn* column =
                CellBounds(editingCell_.X, editingCell_.Y) ? (*columns_)[editingCell_.X] : nullptr;
            if (column && column->GetColumnStyle().testFlag(TColumnStyleFlag::csWantReturns))
                break;
            applyAndEnd();
            SetFocus();
        } else if (gridState_.testFlag(TGridStateFlag::gtInput)) {
            ApplyEditing();
            AddRowFromInput();
            if (inplaceEdit_ && inputColumn_ >= 0 && inputColumn_ < columns_->Count()) {
                const bool wasLoading = loading_;
                loading_ = true;
                inplaceEdit_->SetTextW((*columns_)[inputColumn_]->GetInputValue());
                loading_ = wasLoading;
                (*columns_)[inputColumn_]->SetInputEditing(true);
            }
        }
        break;
    case VK_ESCAPE:
        if (options_.testFlag(TGridOption::goEscClearEdit)) {
            if (inplaceEdit_)
                inplaceEdit_->Clear();
        } else {
            EndEditing();
            SetFocus();
            // This Escape ended the edit and is done with: the grid's own Escape (a data-aware
            // grid cancels the whole record with it) waits for the next one.
            key = 0;
            return;
        }
        break;
    default:
        break;
    }
    TVlCustomEdit* editor = inplaceEdit_;
    KeyDown(key, shift);
    // A key that ended the edit is done with: it goes on neither to the hidden editor nor, a
    // second time, to the grid.
    if (!editor || inplaceEdit_ != editor || !editor->isVisible())
        key = 0;
}

bool TVlCustomGridControl::focusNextPrevChild(bool next) {
    // The editor's Tab where the grid takes none moves the focus on from it: the edit left open
    // behind would take no key (the focus may well come back to the grid alone).
    if (isEditing(gridState_) && inplaceEdit_) {
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == inplaceEdit_ || inplaceEdit_->isAncestorOf(focus))) {
            try {
                applyAndEnd();
            } catch (...) {
                platform::HandleApplicationException(std::current_exception());
                return true;
            }
        }
    }
    return TVlScrollControl::focusNextPrevChild(next);
}

void TVlCustomGridControl::DoCellEditorKeyPress(QObject*, char16_t& key) {
    KeyPress(key);
}

void TVlCustomGridControl::DoCellEditorKeyUp(QObject*, uint16_t& key, TShiftState shift) {
    KeyUp(key, shift);
}

// ---- input row ----------------------------------------------------------------------------------

void TVlCustomGridControl::StartInput(int ACol, char16_t key) {
    SetInputSelected(true);
    if (isEditing(gridState_))
        applyAndEnd();
    if (ACol < 0 || ACol >= columns_->Count())
        return;
    TVlCustomColumn* column = (*columns_)[ACol];
    TVlCustomEdit* editor = editorOf(column, TColumnStateFlag::ceCanInput);
    if (!editor)
        return;
    try {
        gridState_.setFlag(TGridStateFlag::gtInput, true);
        prepareEditor(column, editor, true, column->Color());
        inputColumn_ = ACol;
        column->SetInputEditing(true);
        clearForKey(editor);
        loading_ = true;
        editor->PressKey(key);
        loading_ = false;
        editingCell_ = TPoint(-1, -1);
        RefreshCellEditor();
        placeCaret(column);
    } catch (...) {
        loading_ = false;
        EndEditing();
        throw;
    }
    DoInputSelectCell(ACol);
}

void TVlCustomGridControl::InputColumn(TVlCustomColumn* column, const std::u16string& value) {
    if (!column)
        return;
    SetInputSelected(true);
    SetSelectedColumn(column->GetIndex());
    if (isEditing(gridState_))
        applyAndEnd();
    TVlCustomEdit* editor = editorOf(column, TColumnStateFlag::ceCanInput);
    if (!editor)
        return;
    try {
        gridState_.setFlag(TGridStateFlag::gtInput, true);
        prepareEditor(column, editor, true, column->Color());
        inputColumn_ = column->GetIndex();
        column->SetInputEditing(true);
        loading_ = true;
        editor->SetTextW(value.empty() ? column->InputValue() : value);
        column->UpdateEdit();
        loading_ = false;
        editingCell_ = TPoint(column->GetIndex(), -1);
        RefreshCellEditor();
        placeCaret(column);
    } catch (...) {
        loading_ = false;
        EndEditing();
        throw;
    }
    DoInputSelectCell(column->GetIndex());
}

void TVlCustomGridControl::AddRowFromInput() {
    bool accept = true;
    DoInputAccept(accept);
    if (!accept)
        return;
    AddRow(1);
    const int row = GetRowCount() - 1;
    for (int i = 0; i < columns_->Count(); ++i) {
        TVlCustomColumn* column = (*columns_)[i];
        const std::u16string value =
            column->InputValue().empty() ? column->DefaultValue() : column->InputValue();
        if (!value.empty())
            SetCells(i, row, value);
        column->SetInputValue(std::u16string());
    }
    DoInputAdded();
}

} // namespace grid
