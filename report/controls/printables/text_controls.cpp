/*
 * Supplies the text for two kinds of label and leaves layout and drawing to TBkCustomLabel. A memo
 * uses its stored lines; a data-bound text fetches its field's value just before each print or
 * height query and puts it into the base's caption or, for blobs, its lines. Prepare must run
 * first, as it records the field's index and kind, and UnPrepare lets the field go.
 */
#include "report/controls/printables/text_controls.h"

#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "report/core/report.h"

namespace report {

// ---------------------------------------------------------------- TBkMemo

TBkMemo::TBkMemo(classlib::TComponent* owner) : TBkCustomLabel(owner) {
    captionBased_ = false;
}

void TBkMemo::Paint() {
    // A caption gives way once there are lines; a memo without lines keeps it.
    if (lines_.Count() > 0 && !caption_.empty())
        caption_.clear();
    TBkCustomLabel::Paint();
}

void TBkMemo::Print(int ofsX, int ofsY) {
    // The base prints with an empty caption, so just the memo's lines are left to print.
    // Afterwards the caption becomes the control's name, whatever it held before.
    caption_.clear();
    TBkCustomLabel::Print(ofsX, ofsY);
    caption_ = Name();
}

void TBkMemo::GetExpandedHeight(long double& height) {
    // FormatLines has to run first because formatted_ holds its result: three lines at 15 each
    // give 45.
    FormatLines();
    height = static_cast<long double>(formatted_.size()) * expandedLineHeight();
}

// ---------------------------------------------------------------- TBkDBText

TBkDBText::TBkDBText(classlib::TComponent* owner) : TBkCustomLabel(owner) {}

void TBkDBText::SetDataSet(classlib::TDataSet* value) {
    SetReference(dataSet_, value);
}

void TBkDBText::SetDataField(const std::string& value) {
    dataField_ = value;
    SetCaption(value);
}

void TBkDBText::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkCustomLabel::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        field_ = nullptr;
        // Clearing the flag makes currentField return null instead of reaching for the removed
        // data set.
        fieldFound_ = false;
    }
}

bool TBkDBText::UseRightToLeftAlignment() const {
    // The base decides first, so the field's type can only turn right-to-left alignment off, never
    // on.
    if (!TBkCustomLabel::UseRightToLeftAlignment())
        return false;
    // Numbers and dates keep their alignment in right-to-left mode.
    if (!field_)
        return true;
    using enum classlib::TFieldType;
    switch (field_->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return false;
    default:
        return true;
    }
}

void TBkDBText::Prepare() {
    TBkCustomLabel::Prepare();
    // Everything is reset before the lookup, so a missing data set or field leaves nothing over
    // from an earlier Prepare.
    field_ = nullptr;
    fieldFound_ = false;
    fieldIndex_ = -1;
    memo_ = false;
    if (!dataSet_)
        return;
    field_ = dataSet_->FindField(dataField_);
    if (!field_)
        return;
    fieldIndex_ = field_->Index();
    fieldFound_ = true;
    memo_ = field_->IsBlob();
    // A blob's text goes into lines_, so the caption is emptied to keep old text from printing
    // with it.
    if (memo_)
        printCaption_.clear();
}

classlib::TField* TBkDBText::currentField() {
    if (!fieldFound_ || !dataSet_) {
        field_ = nullptr;
        return nullptr;
    }
    const std::vector<classlib::TField*>& fields = dataSet_->Fields();
    // The field is fetched again by index rather than through the old pointer, so the order of
    // fields must not change after Prepare. With three fields an index of 3 is out of range and
    // gives null.
    field_ = fieldIndex_ >= 0 && fieldIndex_ < static_cast<int>(fields.size())
                 ? fields[static_cast<size_t>(fieldIndex_)]
                 : nullptr;
    return field_;
}

// The field must not be null. Strings, and any field without a mask, use their display text; with
// the mask "0.00" the number 3.5 becomes "3.50" where the decimal sign is a point.
void BkFieldText(classlib::TField* field, const std::string& mask, std::string& text) {
    using enum classlib::TFieldType;
    const classlib::TFieldType type = field->DataType();
    if (mask.empty() || type == ftString || type == ftWideString) {
        text = field->DisplayText();
        return;
    }
    switch (type) {
    case ftInteger:
    case ftSmallint:
    case ftWord:
        text = classlib::FormatFloat(mask, field->AsInteger());
        break;
    case ftBCD:
    case ftFMTBcd:
    case ftFloat:
    case ftCurrency:
        text = classlib::FormatFloat(mask, field->AsFloat());
        break;
    case ftDateTime:
    case ftDate:
    case ftTime:
        text = classlib::FormatDateTime(mask, field->AsDateTime());
        break;
    default:
        break; // a kind no mask applies to keeps the text
    }
}

std::string TBkDBText::fieldText() {
    // Starting from the current caption means a kind without mask support returns it unchanged. A
    // blob also returns it, while its real text goes into lines_; a missing field or a failed read
    // gives an empty string.
    std::string text = printCaption_;
    classlib::TField* field = currentField();
    if (!field)
        return {};
    try {
        if (field->IsBlob())
            lines_.SetText(field->AsString());
        else
            BkFieldText(field, mask_, text);
    } catch (const std::exception&) {
        return {};
    }
    return text;
}

void TBkDBText::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    printCaption_ = fieldText();
    // Lines formatted for the previous record would otherwise still count as current, so the base
    // is made to wrap the new text.
    linesFormatted_ = false;
    TBkCustomLabel::Print(ofsX, ofsY);
}

void TBkDBText::GetFieldString(std::string& s) {
    // A disabled control leaves the caller's string untouched instead of emptying it.
    if (!IsEnabled())
        return;
    s = fieldText();
}

void TBkDBText::GetExpandedHeight(long double& height) {
    // The current record's text has to be in place before wrapping, or the height would belong to
    // the text printed last.
    GetFieldString(printCaption_);
    FormatLines();
    height = static_cast<long double>(formatted_.size()) * expandedLineHeight();
}

void TBkDBText::UnPrepare() {
    field_ = nullptr;
    TBkCustomLabel::UnPrepare();
    // SetDataField also sets the caption, so the label shows its field name again instead of the
    // last printed value.
    SetDataField(dataField_.empty() ? std::string(Name()) : dataField_);
}

} // namespace report
