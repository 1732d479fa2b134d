// The data-aware grid's cells: reading a row's record, writing through the data set's edit
// cycle, editing in place, the record operations and the data-set keys.
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "classlib/format/number_reading.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/number_edit.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/data/blob_graphic.h"
#include "grid/engine/data/db_grid.h"
#include "platform/text_codec.h"

#include <QString>

namespace grid {

using classlib::TDataSet;
using classlib::TDataSetState;
using classlib::TField;
using classlib::TFieldType;

namespace {

// Wide text is taken as it is, since a trip through ANSI could lose characters. Other types give
// their display text, with the field's formatting applied.
std::u16string fieldText(const TField& field) {
    if (field.DataType() == TFieldType::ftWideString)
        return field.AsWideString();
    return platform::ansiToWide(field.DisplayText());
}

std::string ansi(const std::u16string& text) {
    return platform::wideToAnsi(text);
}

// Sets a flag for a scope, clearing it also when the scope is left by an exception.
struct CellFlag {
    bool& flag;
    // The destructor puts back the value found at the start, not plain false, so an inner scope on
    // the same flag does not end the outer one.
    bool saved;
    explicit CellFlag(bool& f) : flag(f), saved(f) { flag = true; }
    ~CellFlag() { flag = saved; }
};

// The data set's Edit for one write, and its Cancel when the write fails, so that a failed
// conversion or post leaves no half-edited record behind. An edit that was pending before is
// left alone.
class WriteCycle {
public:
    explicit WriteCycle(TDataSet& ds) : ds_(ds) {
        // The state has to be read before Edit, which itself leaves dsBrowse. If the data set was
        // already editing or inserting, started_ stays false and a failure leaves that work to
        // whoever began it.
        started_ = ds.State() == TDataSetState::dsBrowse;
        ds.Edit();
    }
    void post() {
        ds_.Post();
        // Reached only when Post returns, so a Post that throws still leads to the Cancel in the
        // destructor.
        done_ = true;
    }
    ~WriteCycle() {
        if (!done_ && started_ && ds_.State() != TDataSetState::dsBrowse) {
            // The destructor may run while another exception is on its way, and a second one
            // escaping would end the program. The first error is the one the caller gets to see.
            try {
                ds_.Cancel();
            } catch (...) {
            }
        }
    }
    // A copy would cancel the same edit a second time.
    WriteCycle(const WriteCycle&) = delete;
    WriteCycle& operator=(const WriteCycle&) = delete;

private:
    TDataSet& ds_;
    bool started_ = false;
    bool done_ = false;
};

} // namespace

// ---- reading ------------------------------------------------------------------------------------

TCellInfo TVelaDBGrid::GetCellInfo(int ACol, int ARow) {
    return cellInfo(ACol, ARow, true);
}

// Collects a cell's text and typed values. ARow does not choose the record: the field is read at
// whatever record is current, which is why DrawCell and columnText hold a RowReader for the row
// around this call. An inactive link or a column out of range gives an empty info.
TCellInfo TVelaDBGrid::cellInfo(int ACol, int ARow, bool withVariant) {
    TCellInfo info;
    if (!dataLink_->Active() || ACol < 0 || ACol >= Columns()->Count())
        return info;
    TVlCustomColumn* column = (*Columns())[ACol];
    TVlDBCustomColumn* db = DBColumnOf(column);
    TField* field = db ? db->Field() : nullptr;
    // Starts true, so a column that is not data-bound gets no typed date or number. A data-bound
    // column without a field counts as not null, and its values come from the text.
    bool isNull = true;
    if (field) {
        isNull = field->IsNull();
        info.AsString = isNull ? db->NullText() : fieldText(*field);
        if (withVariant)
            info.AsVariant = field->AsVariant();
    } else if (db) {
        isNull = false;
    }
    // The handler gets the display text and may replace it. From then on numbers and dates are
    // read from that text and no longer from the field, so that what is painted agrees with what
    // the handler returned.
    const bool applied = bool(OnApplyCell);
    if (applied) {
        DoApplyCell(ACol, ARow, info.AsString);
        info.AsVariant = QString::fromStdU16String(info.AsString);
    }
    const bool fromText = applied || !field;
    // A value that cannot be read as the column's type paints as 0, as an empty text does: a
    // painter gets a number, not an error for every cell of a formatted text field.
    const auto number = [&](auto fromString, auto fromField) {
        // Text "12" in an integer column gives 12, an empty text gives 0 without being parsed, and
        // "abc" throws inside and also gives 0. The type of the field's getter decides the type of
        // the result.
        try {
            if (!fromText)
                return fromField();
            return info.AsString.empty() ? decltype(fromField())(0)
                                         : fromString(ansi(info.AsString));
        } catch (const std::exception&) {
            return decltype(fromField())(0);
        }
    };
    switch (column->ColumnType()) {
    case TColumnType::ctAutoInc:
        // The value is the row index itself and needs no field.
        info.AsInteger = ARow;
        break;
    case TColumnType::ctBoolean:
        if (!isNull && !applied) {
            // The box is checked when the field's text equals the column's ValueChecked; any other
            // text counts as unchecked.
            const auto* box = dynamic_cast<TVlDBCheckBoxColumn*>(column);
            info.AsBoolean = box && box->ValueChecked() == info.AsString;
        }
        break;
    case TColumnType::ctDate:
        if (!isNull)
            info.AsDateTime =
                number([](const std::string& t) { return classlib::StrToDateTime(t); },
                       [&] { return field->AsDateTime(); });
        break;
    case TColumnType::ctFloat:
        if (!isNull)
            info.AsFloat = number([](const std::string& t) { return classlib::StrToFloat(t); },
                                  [&] { return field->AsFloat(); });
        break;
    case TColumnType::ctInteger:
        if (!isNull)
            info.AsInteger = number([](const std::string& t) { return classlib::StrToInt(t); },
                                    [&] { return field->AsInteger(); });
        break;
    case TColumnType::ctGraphic:
        // cellPicture_ owns the picture and the info merely borrows the pointer. Reading the next
        // graphic cell frees it, so ObjectReference must be used before that.
        cellPicture_.reset();
        if (auto* graphic = dynamic_cast<TVlDBGraphicColumn*>(column); graphic && field) {
            // A blob that cannot be read as a picture leaves the cell empty.
            try {
                // A headered picture is decoded at an eighth of its size: 800 by 600 becomes 100
                // by 75. A blob without a marker throws and ends in the handler below.
                if (graphic->BlobType() == TBlobType::btHeaderedImage)
                    cellPicture_ = GetHeaderedBlobGraphic(*field, classlib::TJPEGScale::jsEighth,
                                                          classlib::TJPEGPerformance::jpBestSpeed);
                else if (!field->IsNull())
                    cellPicture_ = GetBlobGraphic(*field);
            } catch (const std::exception&) {
                cellPicture_.reset();
            }
            info.ObjectReference = cellPicture_.get();
        }
        break;
    case TColumnType::ctVirtual:
        // The column's own text handler runs after OnApplyCell and gets its result, so it has the
        // last word on a virtual cell.
        if (auto* v = dynamic_cast<TVlVirtualColumn*>(column))
            v->DoGetText(ACol, ARow, info.AsString);
        break;
    case TColumnType::ctLookup: {
        // The list's text for the key; empty for a null key or without an open list.
        const auto* lookup = dynamic_cast<TVlLookupColumn*>(column);
        // The key is looked up from the field, so the list's text replaces whatever AsString held,
        // including a text from OnApplyCell.
        const QVariant text =
            !isNull && lookup && field ? lookup->LookupText(field->AsVariant()) : QVariant();
        info.AsString = text.isNull() ? std::u16string() : text.toString().toStdU16String();
        break;
    }
    case TColumnType::ctMemo:
        // A wide memo shows its content whatever the display option says. An ANSI memo does so
        // only with mdContent and otherwise keeps the display text set above.
        if (!isNull && field && field->DataType() == TFieldType::ftWideString)
            info.AsString = field->AsWideString();
        else if (!isNull && field && field->DataType() == TFieldType::ftMemo) {
            const auto* memo = dynamic_cast<TVlDBMemoColumn*>(column);
            if (memo && memo->MemoDisplayOptions() == TMemoDisplayOptions::mdContent)
                info.AsString = platform::ansiToWide(field->AsString());
        }
        break;
    default:
        break;
    }
    return info;
}

// Returns the cell's text without going through OnApplyCell, so it can differ from what is
// painted. An inactive link, a bad column or a row without a record gives an empty text.
std::u16string TVelaDBGrid::GetCells(int ACol, int ARow) {
    if (!dataLink_->Active() || ACol < 0 || ACol >= Columns()->Count())
        return {};
    TVlCustomColumn* column = (*Columns())[ACol];
    TVlDBCustomColumn* db = DBColumnOf(column);
    TField* field = db ? db->Field() : nullptr;
    // Columns without a field are answered before any record is looked up, since their text
    // depends on the column and row index alone.
    if (!field) {
        if (column->ColumnType() == TColumnType::ctAutoInc)
            return QString::number(ARow).toStdU16String();
        std::u16string text;
        if (auto* v = dynamic_cast<TVlVirtualColumn*>(column))
            v->DoGetText(ACol, ARow, text);
        return text;
    }
    RowReader reader(*this, ARow);
    if (!reader.valid)
        return {};
    // A memo field in a string column gives its content rather than its display text.
    if (column->ColumnType() == TColumnType::ctString && field->DataType() == TFieldType::ftMemo)
        return platform::ansiToWide(field->AsString());
    if (const auto* lookup = dynamic_cast<TVlLookupColumn*>(column))
        return lookup->LookupText(field->AsVariant()).toString().toStdU16String();
    return fieldText(*field);
}

namespace {

// A cell editor whose text is a number as typed: the number and calculator edits, and the plain
// edit of a text column.
bool editsTypedNumber(const TVlCustomEdit* editor) {
    // The null test must come first, because typeid on a null pointer's target throws. The casts
    // also accept derived editors, while the typeid test takes exactly TVlEdit and leaves out
    // editors derived from it.
    return editor &&
           (dynamic_cast<const TVlCustomNumberEdit*>(editor) ||
            dynamic_cast<const TVlCalcEdit*>(editor) || typeid(*editor) == typeid(TVlEdit));
}

// The editor a column's cells are edited in.
TVlCustomEdit* editorOfColumn(TVlCustomColumn* column) {
    // An in-place editor of the column's own goes before its general one. The result may be null,
    // which editsTypedNumber accepts.
    if (TVlCustomEdit* own = column->InplaceEdit())
        return own;
    return column->Editor();
}

} // namespace

std::u16string TVelaDBGrid::GetEditText(int ACol, int ARow) {
    // A column out of range gives a null db and so a null field. The condition below then stops at
    // its first test and never indexes Columns() with the bad number.
    TVlDBCustomColumn* db =
        ACol >= 0 && ACol < Columns()->Count() ? DBColumnOf((*Columns())[ACol]) : nullptr;
    TField* field = db ? db->Field() : nullptr;
    // A number is edited in its editing text, which the number rule reads back (its display text
    // may hold an exponent or a unit).
    if (!field || !field->ReadsTypedNumbers() ||
        !editsTypedNumber(editorOfColumn((*Columns())[ACol])) || !dataLink_->Active())
        return GetCells(ACol, ARow);
    RowReader reader(*this, ARow);
    if (!reader.valid)
        return {};
    return platform::ansiToWide(field->Text());
}

// Tests the typed text against the field's number rule without storing it. It looks at the editor
// now open, whereas GetEditText asks which editor the column would use. Returning without an
// exception means the text is accepted or the rule does not apply.
void TVelaDBGrid::CheckTypedText(int ACol, int, const std::u16string& typed) {
    TVlDBCustomColumn* db =
        ACol >= 0 && ACol < Columns()->Count() ? DBColumnOf((*Columns())[ACol]) : nullptr;
    TField* field = db ? db->Field() : nullptr;
    if (!field || !field->ReadsTypedNumbers() || !editsTypedNumber(InplaceEdit()) ||
        !FieldCanModify(field))
        return;
    try {
        field->CheckTypedText(typed);
    } catch (const classlib::ENumberRefused& refused) {
        // The field's refusal is reworded with the column's title and thrown as EEditRefused, the
        // same type CompleteEdit uses. Other exceptions pass through unchanged.
        throw EEditRefused(
            refused.said(QString::fromStdU16String((*Columns())[ACol]->Header().Caption()))
                .toStdString());
    }
}

// The counterpart of GetCells for variants. A null QVariant stands for no value: a bad column, a
// row without a record, a null field or a virtual column with empty text.
QVariant TVelaDBGrid::GetCellValue(int ACol, int ARow) {
    if (!dataLink_->Active() || ACol < 0 || ACol >= Columns()->Count())
        return {};
    TVlCustomColumn* column = (*Columns())[ACol];
    TVlDBCustomColumn* db = DBColumnOf(column);
    TField* field = db ? db->Field() : nullptr;
    if (!field) {
        if (column->ColumnType() == TColumnType::ctAutoInc)
            return QVariant(int32_t(ARow));
        std::u16string text;
        if (auto* v = dynamic_cast<TVlVirtualColumn*>(column))
            v->DoGetText(ACol, ARow, text);
        return text.empty() ? QVariant() : QVariant(QString::fromStdU16String(text));
    }
    RowReader reader(*this, ARow);
    if (!reader.valid)
        return {};
    if (const auto* lookup = dynamic_cast<TVlLookupColumn*>(column))
        return lookup->LookupText(field->AsVariant());
    // A u16string cannot express null, so null is tested here; otherwise a null field would come
    // back as an empty string.
    if (field->DataType() == TFieldType::ftWideString)
        return field->IsNull() ? QVariant()
                               : QVariant(QString::fromStdU16String(field->AsWideString()));
    return field->AsVariant();
}

TField* TVelaDBGrid::GetCellField(int ACol, int ARow) {
    // This really moves the data set to the row and leaves it there, unlike GetCells, which works
    // through a RowReader. The returned field then holds that row's value.
    MoveToRecord(ARow);
    TVlDBCustomColumn* db = dbColumn(ACol);
    return db ? db->Field() : nullptr;
}

// Shared by the draw and hint texts; the member pointer says which one the column is to make. The
// reader has to stay in scope until cellInfo has read the field.
std::u16string TVelaDBGrid::columnText(int ACol, int ARow, TColumnText text) {
    if (!dataLink_->Active() || ACol < 0 || ACol >= Columns()->Count())
        return {};
    RowReader reader(*this, ARow);
    if (!reader.valid)
        return {};
    TVlCustomColumn* column = (*Columns())[ACol];
    TVlDBCustomColumn* db = DBColumnOf(column);
    // A null field gives the column's NullText directly, so neither OnApplyCell nor the column's
    // own formatting runs for it.
    if (db && db->Field() && db->Field()->IsNull())
        return db->NullText();
    // A column makes its text from the values, as its painter does: no variant is made for it.
    return (column->*text)(cellInfo(ACol, ARow, false));
}

std::u16string TVelaDBGrid::GetDrawText(int ACol, int ARow) {
    return columnText(ACol, ARow, &TVlCustomColumn::GetDrawText);
}

std::u16string TVelaDBGrid::GetHintText(int ACol, int ARow) {
    return columnText(ACol, ARow, &TVlCustomColumn::GetHintText);
}

TColor TVelaDBGrid::GetCellColor(int ACol, int) {
    // The row has no influence here, and ACol is not checked, so it must be a valid column index.
    return (*Columns())[ACol]->Color();
}

// ---- painting -----------------------------------------------------------------------------------

void TVelaDBGrid::DrawCell(int ACol, int ARow) {
    // The reader spans the whole base call because cellInfo reads the current record. A row
    // without a record is drawn as an empty cell.
    RowReader reader(*this, ARow);
    if (!reader.valid) {
        DrawEmptyCell(ACol, ARow);
        return;
    }
    TVlCustomGrid::DrawCell(ACol, ARow);
}

bool TVelaDBGrid::DrawCellData(int ACol, int ARow, TCellState cellState) {
    // The base call goes first, then the cell's values are put into the column's display.
    // Formatting comes last, as its handler needs the final text and changes the canvas font.
    TVlCustomGrid::DrawCellData(ACol, ARow, cellState);
    // The painters take no variant: none is made for them.
    const TCellInfo info = cellInfo(ACol, ARow, false);
    TColumnDisplay* display = (*Columns())[ACol]->Display();
    display->AsBoolean = info.AsBoolean;
    display->AsDateTime = info.AsDateTime;
    display->AsFloat = info.AsFloat;
    display->AsInteger = info.AsInteger;
    display->AsString = info.AsString;
    display->ObjectReference = info.ObjectReference;
    ApplyCellFormating(ACol, ARow, info.AsString, cellState);
    return true;
}

void TVelaDBGrid::ApplyCellFormating(int ACol, int ARow, const std::u16string& value,
                                     TCellState cellState) {
    classlib::TCanvas& canvas = Canvas();
    // The style starts from the column's font but the colour from the canvas, so a colour already
    // chosen for this cell is what the handler sees. Bold is added before the event, which lets
    // the handler undo it. The results go back to the canvas even without a handler.
    classlib::TFontStyles style = (*Columns())[ACol]->Font().Style();
    TColor textColor = canvas.Font().Color();
    if (cellState.testFlag(TCellStateFlag::csBoldTextSelection))
        style |= classlib::fsBold;
    DoCellFormating(ACol, ARow, cellState, style, textColor, value);
    canvas.Font().SetColor(textColor);
    canvas.Font().SetStyle(style);
}

void TVelaDBGrid::DoCellFormating(int ACol, int ARow, TCellState cellState,
                                  classlib::TFontStyles& fontStyle, TColor& textColor,
                                  const std::u16string& value) {
    if (OnCellFormatting)
        OnCellFormatting(this, ACol, ARow, value, textColor, fontStyle, cellState);
}

// ---- writing ------------------------------------------------------------------------------------

void TVelaDBGrid::MoveToRecord(int ARow) {
    if (InputSelected() || !dataLink_->Active())
        return;
    // Buffered, a row is a record index; otherwise it is an offset into the visible window. With
    // TopRow() = 20, ActiveRecord() = 3 and ARow = 25, the unbuffered index is 5 and the distance
    // 2; buffered, they are 25 and 22.
    const int newIndex = BufferedMode() ? ARow : ARow - TopRow();
    const int distance = BufferedMode() ? ARow - dataLink_->ActiveRecord()
                                        : ARow - dataLink_->ActiveRecord() - TopRow();
    // A negative index means a row above the window, which is not moved to. With distance 0 the
    // cursor is already there and nothing needs repainting.
    if (distance == 0 || newIndex < 0)
        return;
    dataLink_->MoveBy(distance);
    dataLink_->SetActiveRecord(newIndex);
    // The link's own note of the current record is brought into line with where the move ended.
    dataLink_->FCurrentRecord = dataLink_->ActiveRecord();
    // The area repainted follows the style: a slide, a full row, or just the cell in the selected
    // column.
    if (GridStyle() == TGridStyle::gsSlides)
        RefreshSlide(ARow, false);
    else if (Options().testFlag(TGridOption::goSelectFullRow))
        RefreshRow(ARow, false);
    else
        RefreshCell(SelectedColumn(), ARow);
}

void TVelaDBGrid::writeCell(int ACol, int ARow, const std::u16string& virtualText,
                            const std::function<void(TVlDBCustomColumn&, TField&)>& apply) {
    // The flag is set for the whole write, the move included, and is restored also when a
    // conversion or post throws.
    CellFlag writing(cellWriting_);
    // The move must come before the edit begins, or the value would go into whichever record was
    // current.
    MoveToRecord(ARow);
    // A virtual column keeps its value outside the data set, so it takes the text directly and
    // starts no edit cycle.
    if (auto* v = dynamic_cast<TVlVirtualColumn*>(Columns()->GetItem(ACol))) {
        v->DoSetText(ACol, ARow, virtualText);
        DoChange(ACol, ARow);
        return;
    }
    TVlDBCustomColumn* db = dbColumn(ACol);
    TField* field = db ? db->Field() : nullptr;
    // A field that cannot be written is left alone, and nothing is reported as changed.
    if (!field || !FieldCanModify(field) || !IsDataSetActive())
        return;
    // If apply or the post throws, the cycle's destructor cancels an edit it began, and DoChange
    // is not reached. Changes are thus reported only after the record was posted.
    WriteCycle cycle(*dataLink_->DataSet());
    apply(*db, *field);
    cycle.post();
    DoChange(ACol, ARow);
}

void TVelaDBGrid::SetCells(int ACol, int ARow, const std::u16string& value) {
    // Text goes through the column's ApplyField, so the column decides how it is converted.
    writeCell(ACol, ARow, value, [&](TVlDBCustomColumn& db, TField&) { db.ApplyField(value); });
}

void TVelaDBGrid::SetCellValue(int ACol, int ARow, const QVariant& value) {
    // The variant goes straight to the field, past the column's ApplyField. Its text form matters
    // for virtual columns alone.
    writeCell(ACol, ARow, value.toString().toStdU16String(),
              [&](TVlDBCustomColumn&, TField& field) { field.SetAsVariant(value); });
}

void TVelaDBGrid::RecordChanged(TField* field) {
    TDataSet* ds = dataLink_->DataSet();
    // During an insert the whole body is repainted instead of single cells.
    if (ds && ds->State() == TDataSetState::dsInsert) {
        RefreshArea(TGridArea::gaBody);
        return;
    }
    int row = dataLink_->ActiveRecord();
    // Unbuffered, ActiveRecord() counts from the top of the window: record 3 with the scroll bar
    // at 20 is row 23.
    if (!BufferedMode())
        row += VertScrollBar()->Position();
    // The loop does not stop at the first match, since several columns may show the same field.
    for (int c = 0; c < Columns()->Count(); ++c) {
        TVlDBCustomColumn* db = dbColumn(c);
        if (db && db->Field() == field)
            RefreshCell(c, row);
    }
}

void TVelaDBGrid::FillDefaultValues() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds)
        return;
    // On a record AddRow has just appended, the cycle did not start the edit, so a failure leaves
    // the cancelling to AddRow.
    WriteCycle cycle(*ds);
    for (int c = 0; c < Columns()->Count(); ++c) {
        TVlDBCustomColumn* db = dbColumn(c);
        const std::u16string& value = (*Columns())[c]->DefaultValue();
        if (db && FieldCanModify(db->Field()) && !value.empty())
            db->Field()->SetAsString(ansi(value));
    }
    // Posts even when no column has a default value, which is why AddRow and InsertRow do not post
    // after calling this.
    cycle.post();
}

// ---- editing ------------------------------------------------------------------------------------

bool TVelaDBGrid::CanEdit() {
    // Without AutoEdit, editing is possible only while the link's FEditingChange is set.
    return (dataSource_ && dataSource_->AutoEdit) || dataLink_->FEditingChange;
}

void TVelaDBGrid::PrepareEdit() {
    TDataSet* ds = dataLink_->DataSet();
    if (ds && dataSource_ && ds->State() != TDataSetState::dsEdit && dataSource_->AutoEdit)
        ds->Edit();
    // A text column over a number field edits a number: a paste or drop without one changes
    // nothing.
    TVlCustomEdit* editor = InplaceEdit();
    // The exact type test leaves number and calculator editors alone, as well as editors derived
    // from TVlEdit. The column range is checked because the editing cell may not name a valid
    // column.
    const int col = EditingCell().X;
    if (editor && typeid(*editor) == typeid(TVlEdit) && col >= 0 && col < Columns()->Count()) {
        TVlDBCustomColumn* db = DBColumnOf((*Columns())[col]);
        if (db && db->Field() && db->Field()->ReadsTypedNumbers())
            editor->SetNumberTyped(true);
    }
}

void TVelaDBGrid::CompleteEdit(int ACol, int ARow, const std::u16string& value) {
    // FApplying tells the link that the change comes from the grid's own editor, and is restored
    // also when the value is refused. This method does not post; PostRow does.
    CellFlag applying(dataLink_->FApplying);
    TVlDBCustomColumn* db = dbColumn(ACol);
    if (db && FieldCanModify(db->Field())) {
        try {
            db->ApplyField(value);
        } catch (const classlib::ENumberRefused& refused) {
            // The field takes no such number (out of its range): the edit stays open with what
            // was typed, said by the column's title.
            throw EEditRefused(
                refused.said(QString::fromStdU16String((*Columns())[ACol]->Header().Caption()))
                    .toStdString());
        }
    } else if (auto* v = dynamic_cast<TVlVirtualColumn*>(Columns()->GetItem(ACol))) {
        v->DoSetText(ACol, ARow, value);
    }
}

void TVelaDBGrid::EndEditing() {
    TVlCustomGrid::EndEditing();
}

void TVelaDBGrid::PostRow() {
    // Posting outside an edit would be an error for the data set, so nothing happens unless the
    // link is editing.
    if (dataLink_->Editing())
        dataLink_->DataSet()->Post();
}

// ---- plays --------------------------------------------------------------------------------------

void TVelaDBGrid::SetColumnPlayAttributes(TColumnPlay* play) {
    TVlDBCustomColumn* db = DBColumnOf(play->Column);
    TField* field = db ? db->Field() : nullptr;
    if (!field)
        return;
    // The play takes its value from its own row, which need not be the current record, so the
    // reader must be in place before the field is read.
    RowReader reader(*this, play->Row);
    if (!reader.valid)
        return;
    switch (play->Column->ColumnType()) {
    case TColumnType::ctBoolean: {
        const auto* box = dynamic_cast<TVlDBCheckBoxColumn*>(play->Column);
        play->AsBoolean = box && fieldText(*field) == box->ValueChecked();
        break;
    }
    case TColumnType::ctInteger:
        play->AsInteger = field->AsInteger();
        break;
    case TColumnType::ctString:
        // A markup play finds its links in the cell's text.
        play->AsString = GetDrawText(play->Col, play->Row);
        break;
    default:
        break;
    }
}

void TVelaDBGrid::DoColumnPlayChange(QObject* sender) {
    auto* play = qobject_cast<TColumnPlay*>(sender);
    // qobject_cast gives null for a null sender as well as for one of another class, so both end
    // in this exception.
    if (!play)
        throw classlib::Exception("Invalid class typecast");
    // Starts true, so a change goes through unless the accept step refuses it. A refusal writes
    // nothing and skips DoAfterEdit too.
    bool accept = true;
    DoEditAccept(play->Col, play->Row, play->AsString, accept);
    if (!accept)
        return;
    switch (play->Column->ColumnType()) {
    case TColumnType::ctBoolean:
        // The literal text goes through SetCells and so through the column's ApplyField, which
        // turns it into the field's value.
        SetCells(play->Col, play->Row, play->AsBoolean ? u"True" : u"False");
        break;
    case TColumnType::ctInteger:
        SetCells(play->Col, play->Row, QString::number(play->AsInteger).toStdU16String());
        break;
    default:
        break;
    }
    DoAfterEdit(play->Col, play->Row, play->AsString);
}

// ---- records ------------------------------------------------------------------------------------

void TVelaDBGrid::AddRow(int count) {
    TDataSet* ds = dataLink_->DataSet();
    if (count <= 0 || !ds)
        return;
    // Each DisableControls needs its EnableControls, so both the normal path and the handler below
    // call it; a missed one would leave the bound controls without updates.
    ds->DisableControls();
    try {
        for (int i = 0; i < count; ++i) {
            ds->Append();
            // Each record is posted, so the next append keeps it.
            if (Options().testFlag(TGridOption::goUseDefaultValues))
                FillDefaultValues();
            else
                ds->Post();
        }
    } catch (...) {
        // Only the record being made is cancelled. If AddRow(3) fails at the third, the two
        // already posted stay.
        if (ds->State() == TDataSetState::dsInsert)
            ds->Cancel();
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    // The row count is taken again once the controls are back on, and the grid is repainted after
    // that.
    dataLink_->RecountBufferCount();
    Invalidate();
}

void TVelaDBGrid::InsertRow(int index) {
    // Without buffering, or without an active data set, the call does nothing.
    if (!BufferedMode() || !IsDataSetActive())
        return;
    CellFlag writing(cellWriting_);
    TDataSet* ds = dataLink_->DataSet();
    const TRect body = GetBodyRect();
    // The rows from index down are the ones that shift, so the repaint reaches from that row's top
    // to the bottom of the body. It is measured before the insert.
    const TRect area(body.Left, GetRowTop(index), body.Right, body.Bottom);
    // The cursor goes to the row's record first: the new record goes before it.
    dataLink_->SetActiveRecord(index);
    ds->Insert();
    // This posts the new record too, so the insert is complete before the repaint.
    FillDefaultValues();
    RefreshRect(area);
}

void TVelaDBGrid::DeleteRow(int index) {
    if (!IsDataSetActive())
        return;
    // An open cell editor is closed before the record under it goes away.
    EndEditing();
    // The cursor goes to the row's record first: deleting any other would lose data.
    dataLink_->SetActiveRecord(windowIndex(index));
    dataLink_->DataSet()->Delete();
}

void TVelaDBGrid::ClearRows() {
    // The base part runs in any case; records are deleted only with an active, buffered link.
    TVlCustomGrid::ClearRows();
    if (!dataLink_->Active() || !BufferedMode())
        return;
    CellFlag writing(cellWriting_);
    TDataSet* ds = dataLink_->DataSet();
    ds->DisableControls();
    try {
        dataLink_->SetActiveRecord(0);
        // The count taken at the start bounds the loop, so it ends even if a Delete removes
        // nothing. IsEmpty ends it early when the records run out sooner.
        for (int n = dataLink_->RecordCount(); n > 0 && !ds->IsEmpty(); --n)
            ds->Delete();
        dataLink_->SetBufferCount(0);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    RefreshArea(TGridArea::gaBody);
}

void TVelaDBGrid::AddRowFromInput() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds || !ds->Active())
        return;
    // The accept step comes before Append, so a refused input leaves the data set untouched and
    // the typed values in place.
    bool accept = true;
    DoInputAccept(accept);
    if (!accept)
        return;
    // Append stands outside the try block: if it fails itself, there is no new record to cancel.
    ds->Append();
    try {
        for (int c = 0; c < Columns()->Count(); ++c) {
            TVlCustomColumn* column = (*Columns())[c];
            TVlDBCustomColumn* db = DBColumnOf(column);
            // What was typed wins over the column's default. If both are empty, the field is not
            // written and keeps whatever Append gave it.
            std::u16string text = column->InputValue();
            if (text.empty())
                text = column->DefaultValue();
            if (db && FieldCanModify(db->Field())) {
                if (!text.empty())
                    db->ApplyField(text);
                column->SetInputValue({});
            }
        }
        ds->Post();
    } catch (...) {
        // A failed conversion or post leaves no half-made record behind.
        if (ds->State() == TDataSetState::dsInsert)
            ds->Cancel();
        throw;
    }
    // The last row is scrolled into view, and the added event follows after that.
    ScrollToRow(GetRowCount() - 1);
    DoInputAdded();
}

void TVelaDBGrid::DoDeleteRecord(bool& accept) {
    // Without a handler accept keeps the caller's value, which ProcessKeyDown sets to true.
    if (OnDeleteRecord)
        OnDeleteRecord(this, accept);
}

// ---- keys ---------------------------------------------------------------------------------------

void TVelaDBGrid::ProcessKeyDown(uint16_t& key, TShiftState shift) {
    using namespace classlib;
    if (dataAwareOptions_.testFlag(TDataAwareOption::doInsDelKeys) && IsDataSetActive() &&
        !dataLink_->ReadOnly() && !GridState().testFlag(TGridStateFlag::gtEdit)) {
        TDataSet* ds = dataLink_->DataSet();
        // None of these three clears key, so the base handler at the end still gets to see it.
        if (key == VK_ESCAPE) {
            ds->Cancel();
        } else if (key == VK_INSERT) {
            ds->Insert();
        } else if (key == VK_DELETE && !ds->IsEmpty()) {
            // The handler is asked before the deletion and can stop it by setting accept to false.
            // An empty data set never gets this far.
            bool accept = true;
            DoDeleteRecord(accept);
            if (accept)
                ds->Delete();
        }
    }
    // With a cell editor open, Home and End (with Ctrl or Shift too) move its caret: they are
    // the editor's keys, not the record window's.
    const bool editing = GridState().testFlag(TGridStateFlag::gtEdit) ||
                         GridState().testFlag(TGridStateFlag::gtInput);
    // Only Home and End are left to the editor; Page Up and Page Down go on scrolling the records
    // while a cell is edited.
    const bool caretKey = editing && (key == VK_END || key == VK_HOME);
    if (!BufferedMode() && IsDataSetActive() && !caretKey) {
        // The scroll codes begin at 0, so -1 is free to mean that the key is not a scrolling key.
        int code = -1;
        switch (key) {
        case VK_PRIOR:
            code = classlib::SB_PAGEUP;
            break;
        case VK_NEXT:
            code = classlib::SB_PAGEDOWN;
            break;
        case VK_END:
            code = classlib::SB_BOTTOM;
            break;
        case VK_HOME:
            code = classlib::SB_TOP;
            break;
        default:
            break;
        }
        if (code >= 0) {
            // The key is turned into the message a scroll bar would send, so both take the same
            // path through the records. Setting key to 0 marks it as used, and the base handler is
            // skipped.
            Perform(classlib::WM_VSCROLL, uintptr_t(code), 0);
            key = 0;
            return;
        }
    }
    // In buffered mode the paging keys come here as well, since the rows then do not depend on a
    // record window.
    TVlCustomGrid::ProcessKeyDown(key, shift);
}

} // namespace grid
