/*
 * Binds grid columns to dataset fields. A data-aware part attaches itself to a plain column,
 * resolves a field name against the grid's dataset, copies display settings from the field and
 * writes edited text back through ApplyField. The column kinds combine that part with an ordinary
 * column and override what differs: null display, float limits, conversion on write. The lookup
 * kind also listens to a second dataset through its own data link and fills its item list from it.
 * A bound field is held by raw pointer, so a free notification must be in place for as long as the
 * pointer is.
 */
#include "grid/engine/data/db_columns.h"

#include "classlib/component/class_registry.h"
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/errors.h"
#include "grid/controls/edit/custom_edit.h"
#include "grid/engine/data/db_displays.h"
#include "grid/engine/data/db_grid.h"
#include "platform/text_codec.h"

#include <QString>

namespace grid {

namespace {

// Runs during static initialisation; the constant exists only so that the lambda is executed. A
// new column kind that is to be found through the class registry needs a line here.
const bool dbColumnClassesRegistered = [] {
    classlib::RegisterClass<TVlDBTextColumn>();
    classlib::RegisterClass<TVlDBButtonColumn>();
    classlib::RegisterClass<TVlDBMemoColumn>();
    classlib::RegisterClass<TVlDBTimeColumn>();
    classlib::RegisterClass<TVlDBDateColumn>();
    classlib::RegisterClass<TVlDBCustomNumberColumn>();
    classlib::RegisterClass<TVlDBNumberColumn>();
    classlib::RegisterClass<TVlDBCalcColumn>();
    classlib::RegisterClass<TVlDBIncrementColumn>();
    classlib::RegisterClass<TVlDBCheckBoxColumn>();
    classlib::RegisterClass<TVlDBRateColumn>();
    classlib::RegisterClass<TVlDBProgressColumn>();
    classlib::RegisterClass<TVlDBGraphicColumn>();
    classlib::RegisterClass<TVlDBImageColumn>();
    classlib::RegisterClass<TVlDBHtmlColumn>();
    classlib::RegisterClass<TVlDBListColumn>();
    classlib::RegisterClass<TVlDBComboBoxColumn>();
    classlib::RegisterClass<TVlLookupColumn>();
    return true;
}();

// The field's alignment is a set of Qt flags, so single bits are tested and vertical ones ignored:
// AlignRight | AlignVCenter gives taRightJustify. With neither the right nor the centre bit set,
// the result is left.
TAlignment alignmentOfField(const classlib::TField& field) {
    const int a = field.Alignment();
    if (a & Qt::AlignRight)
        return TAlignment::taRightJustify;
    if (a & Qt::AlignHCenter)
        return TAlignment::taCenter;
    return TAlignment::taLeftJustify;
}

// "True" / "False" in any case, or a number (not 0 is true); anything else raises.
bool dbStrToBool(const std::u16string& text) {
    // Trimming makes " TRUE " acceptable. Empty text matches neither word and is no number, so it
    // raises too.
    const QString s = QString::fromStdU16String(text).trimmed();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        throw classlib::EConvertError("'" + s.toStdString() + "' is not a valid boolean value");
    return v != 0;
}

} // namespace

// ---- the data-aware part ------------------------------------------------------------------------

TVlDBCustomColumn::TVlDBCustomColumn(TVlCustomColumn* self) : self_(self) {
    // This back pointer is what DBColumnOf reads, so a column is recognised as data-aware only
    // while its part exists.
    self_->dataAwarePart_ = this;
}

TVlDBCustomColumn::~TVlDBCustomColumn() {
    // The column part goes after this one: what is left of it is no data-aware column.
    self_->dataAwarePart_ = nullptr;
    // The notification callback captures this object; left registered, it would run on a destroyed
    // column when the field goes later.
    if (field_)
        field_->RemoveFreeNotification(this);
}

// Accepts null, and gives null for a column without a data-aware part, so callers need just one
// test.
TVlDBCustomColumn* DBColumnOf(TVlCustomColumn* column) {
    return column ? column->DataAwarePart() : nullptr;
}

// Null while the column belongs to no collection, and also when the collection's host is some
// other kind of grid.
TVelaDBGrid* TVlDBCustomColumn::DBGrid() const {
    TVlColumns* columns = self_->Columns();
    return columns ? dynamic_cast<TVelaDBGrid*>(&columns->Host()) : nullptr;
}

// Callback of the free notification registered in SetField. The field name is kept, so only the
// pointer is lost.
void TVlDBCustomColumn::unbindGone() {
    // The field is being destroyed: forget it without touching it.
    field_ = nullptr;
    self_->Refresh(TGridArea::gaNone);
}

// Every change of field_ to another live field passes through here. Setting the same field again
// does nothing, not even a new FieldUpdate. Passing null unbinds but leaves the field name stored.
void TVlDBCustomColumn::SetField(classlib::TField* value) {
    if (value == field_)
        return;
    // Without this, the later destruction of the old field would call unbindGone and drop the new
    // one.
    if (field_)
        field_->RemoveFreeNotification(this);
    field_ = value;
    if (value) {
        fieldName_ = value->FieldName();
        FieldUpdate(value);
        value->FreeNotification(this, [this](classlib::TField*) { unbindGone(); });
    }
    self_->Refresh(TGridArea::gaNone);
}

// The name is kept even when it cannot be resolved yet. Outside a collection nothing else happens;
// inside one, an empty name, a loading grid or a closed dataset all end in SetField(nullptr),
// which unbinds the present field. When a field is found, SetField replaces the stored name with
// the field's own.
void TVlDBCustomColumn::SetFieldName(const std::string& value) {
    fieldName_ = value;
    if (!self_->Columns())
        return;
    classlib::TField* f = nullptr;
    TVelaDBGrid* grid = DBGrid();
    if (grid && !value.empty() && !(grid->ComponentState() & classlib::csLoading)) {
        if (classlib::TDataSet* ds = grid->DataLink().DataSet(); ds && ds->Active())
            f = ds->FindField(value);
    }
    SetField(f);
}

void TVlDBCustomColumn::SetDataAwareOptions(TColumnDataAwareOptions value) {
    dataAwareOptions_ = value;
    // Each call with daLinkField set reads the field again, even if the flag was already on, so an
    // alignment or visibility set by hand since then is overwritten. Removing the flag restores
    // nothing.
    if (value.testFlag(TColumnDataAwareOption::daLinkField))
        FieldUpdate(field_);
}

void TVlDBCustomColumn::SetNullText(const std::u16string& value) {
    nullText_ = value;
    self_->Refresh(TGridArea::gaBody);
}

// Needs all of these: a writable field of kind fkData, attached to a dataset that itself accepts
// changes. A null field is simply not modifiable.
bool FieldCanModify(const classlib::TField* field) {
    if (!field || field->ReadOnly || field->FieldKind != classlib::TFieldKind::fkData)
        return false;
    const classlib::TDataSet* ds = field->DataSet();
    return ds && ds->CanModify();
}

// Blob fields count as not editable here even when FieldCanModify accepts them.
bool TVlDBCustomColumn::GetIsFieldEditable() const {
    return FieldCanModify(field_) && !field_->IsBlob();
}

// An unbound column counts as null, so callers that must tell the two apart have to check the
// field themselves.
bool TVlDBCustomColumn::GetIsFieldNull() const {
    return !field_ || field_->IsNull();
}

// Over a field that cannot be edited, the whole inherited state is replaced by the empty one, not
// just reduced.
TColumnState TVlDBCustomColumn::dataAwareState(TColumnState inherited) const {
    return GetIsFieldEditable() ? inherited : TColumnState();
}

void TVlDBCustomColumn::FieldUpdate(classlib::TField* field) {
    if (!field)
        return;
    // The caption is filled only while empty, with or without daLinkField. A column first bound to
    // a field labelled "Name" and then to one labelled "City" therefore keeps "Name".
    if (self_->Header().Caption().empty())
        self_->Header().SetCaption(platform::ansiToWide(field->DisplayLabel()));
    if (dataAwareOptions_.testFlag(TColumnDataAwareOption::daLinkField)) {
        self_->SetAlignment(alignmentOfField(*field));
        self_->SetVisible(field->Visible);
    }
}

// The order of the cases matters. Empty text becomes Clear for every field type, so no empty
// string is ever stored. Wide fields come next and take the text unconverted; only what is left at
// the end goes through the ANSI code page, where characters it lacks cannot survive.
void TVlDBCustomColumn::ApplyField(const std::u16string& value) {
    if (!field_)
        return;
    if (value.empty())
        field_->Clear();
    else if (field_->DataType() == classlib::TFieldType::ftWideString)
        field_->SetAsWideString(value);
    else if (field_->ReadsTypedNumbers())
        field_->SetTypedText(value); // read as typed, before any code page
    else
        field_->SetText(platform::wideToAnsi(value));
}

// Going through SetFieldName makes the target look the name up in its own grid's dataset; the
// field pointer itself is not shared. A source that is not data-aware changes nothing.
void TVlDBCustomColumn::assignDataAware(const TVlCustomColumn& source) {
    if (const auto* other = dynamic_cast<const TVlDBCustomColumn*>(&source))
        SetFieldName(other->FieldName());
}

// ---- the collection -----------------------------------------------------------------------------

TVlDBCustomColumn* TVlDBColumns::Add(TVlDBColumnClass columnClass, bool autoDelete) {
    TVlCustomColumn* column = columns_->Add(columnClass);
    TVlDBCustomColumn* db = DBColumnOf(column);
    if (!db) {
        // The column was already created by the collection, so one without a data-aware part is
        // destroyed before the exception leaves.
        delete column;
        throw classlib::Exception("Invalid class typecast");
    }
    if (autoDelete)
        db->SetDataAwareOptions(db->DataAwareOptions() | TColumnDataAwareOption::daAutoDelete);
    return db;
}

// The column must not be null. Its options are set before it enters the collection.
void TVlDBColumns::AddColumn(TVlDBCustomColumn* column, bool autoDelete) {
    if (autoDelete)
        column->SetDataAwareOptions(column->DataAwareOptions() |
                                    TColumnDataAwareOption::daAutoDelete);
    columns_->AddColumn(column->Column());
}

// Returns the first match in collection order when several columns show the same field. A null
// field matches the first data-aware column that is unbound.
TVlDBCustomColumn* TVlDBColumns::ColumnByField(const classlib::TField* field) const {
    for (int i = 0; i < columns_->Count(); ++i) {
        TVlDBCustomColumn* db = GetItem(i);
        if (db && db->Field() == field)
            return db;
    }
    return nullptr;
}

// ---- the kinds ----------------------------------------------------------------------------------

TVlDBTextColumn::TVlDBTextColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBTextColumn::Assign(const TVlCustomColumn& source) {
    TVlDBKind::Assign(source);
    // A source of another kind still passes through the inherited Assign; only this kind's own
    // setting is skipped.
    if (const auto* other = dynamic_cast<const TVlDBTextColumn*>(&source))
        autoExecute_ = other->autoExecute_;
}

TVlDBButtonColumn::TVlDBButtonColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

// A button keeps the inherited state alive over a read-only field, so that BeginEditing can still
// offer it. Without a button, such a cell has an empty state.
TColumnState TVlDBButtonColumn::GetColumnState() const {
    if (!GetIsFieldEditable() && !ShowButton())
        return {};
    return TVlButtonColumn::GetColumnState();
}

// The editor opens over a field that cannot be written only to offer its button: what is
// typed there could not be stored.
void TVlDBButtonColumn::BeginEditing() {
    // The inherited call comes first because it is what opens the editor; there may still be none
    // afterwards. The flag is set both ways, so an editor that was read-only becomes writable over
    // an editable field.
    TVlButtonColumn::BeginEditing();
    if (TVlCustomEdit* editor = Editor())
        editor->SetReadOnly(!GetIsFieldEditable());
}

TVlDBMemoColumn::TVlDBMemoColumn(classlib::TComponent* owner) : TVlDBKind(owner) {
    SetColumnType(TColumnType::ctMemo);
}

void TVlDBMemoColumn::SetMemoDisplayOptions(TMemoDisplayOptions value) {
    memoDisplayOptions_ = value;
    Refresh(TGridArea::gaBody);
}

// Since blob fields are never editable by GetIsFieldEditable, a memo column over one has an empty
// state unless it shows a button, and its editor then opens read-only.
TColumnState TVlDBMemoColumn::GetColumnState() const {
    if (!GetIsFieldEditable() && !ShowButton())
        return {};
    return TVlMemoColumn::GetColumnState();
}

void TVlDBMemoColumn::BeginEditing() {
    TVlMemoColumn::BeginEditing();
    if (TVlCustomEdit* editor = Editor())
        editor->SetReadOnly(!GetIsFieldEditable());
}

TVlDBPopupColumn::TVlDBPopupColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TVlDBTimeColumn::TVlDBTimeColumn(classlib::TComponent* owner) : TVlDBKind(owner) {
    SetSortType(TSortType::stAlphabetic);
}

TVlDBDateColumn::TVlDBDateColumn(classlib::TComponent* owner) : TVlDBKind(owner) {
    // Today's date in the form every date field reads back, whatever the locale's formats.
    SetDefaultValue(platform::ansiToWide(classlib::FormatDateTime("yyyy-mm-dd", classlib::Date())));
}

std::u16string TVlDBDateColumn::GetDrawText(TCellInfo cellInfo) {
    // GetIsFieldNull is not used because it is also true without a field; an unbound column goes
    // on to the inherited drawing. Unlike in the number kinds, the null text is framed by the
    // texts before and after.
    if (Field() && Field()->IsNull())
        return TextBefore() + NullText() + TextAfter();
    return TVlDateColumn::GetDrawText(cellInfo);
}

namespace {

// Max, Min (and the precision through the setter) of a float field, with daLinkField.
template <class C, class SetPrecision>
void followFloatField(C& column, const classlib::TField* field, SetPrecision setPrecision) {
    // Null and non-float fields both fail this cast, which leaves the column's limits and
    // precision as they were.
    const auto* f = dynamic_cast<const classlib::TFloatField*>(field);
    if (!f || !column.DataAwareOptions().testFlag(TColumnDataAwareOption::daLinkField))
        return;
    column.SetMax(f->MaxValue);
    column.SetMin(f->MinValue);
    setPrecision(f->Precision);
}

} // namespace

TVlDBCustomNumberColumn::TVlDBCustomNumberColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBCustomNumberColumn::FieldUpdate(classlib::TField* field) {
    TVlDBCustomColumn::FieldUpdate(field);
    // Writes the member directly without a refresh; SetField refreshes the column once this
    // returns.
    followFloatField(*this, field, [this](int p) { precision_ = p; });
}

std::u16string TVlDBCustomNumberColumn::GetDrawText(TCellInfo cellInfo) {
    if (Field() && Field()->IsNull())
        return NullText();
    return TVlCustomNumberColumn::GetDrawText(cellInfo);
}

void TVlDBCustomNumberColumn::Assign(const TVlCustomColumn& source) {
    TVlDBKind::Assign(source);
    if (const auto* other = dynamic_cast<const TVlDBCustomNumberColumn*>(&source))
        precision_ = other->precision_;
}

TVlDBNumberColumn::TVlDBNumberColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBNumberColumn::FieldUpdate(classlib::TField* field) {
    TVlDBCustomColumn::FieldUpdate(field);
    followFloatField(*this, field, [this](int p) { SetPrecision(p); });
}

std::u16string TVlDBNumberColumn::GetDrawText(TCellInfo cellInfo) {
    if (Field() && Field()->IsNull())
        return NullText();
    return TVlNumberColumn::GetDrawText(cellInfo);
}

TVlDBCalcColumn::TVlDBCalcColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBCalcColumn::FieldUpdate(classlib::TField* field) {
    TVlDBCustomColumn::FieldUpdate(field);
    // Takes over only Max and Min; the empty lambda discards the field's precision.
    followFloatField(*this, field, [](int) {});
}

std::u16string TVlDBCalcColumn::GetDrawText(TCellInfo cellInfo) {
    if (Field() && Field()->IsNull())
        return NullText();
    return TVlCalcColumn::GetDrawText(cellInfo);
}

TVlDBIncrementColumn::TVlDBIncrementColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBIncrementColumn::SetTextAfter(const std::u16string& value) {
    textAfter_ = value;
    Refresh(TGridArea::gaBody);
}

std::u16string TVlDBIncrementColumn::GetDrawText(TCellInfo cellInfo) {
    // Turns a zero-based cell value into a count from one: 0 with "." as the text after draws
    // "1.". The bound field is not consulted.
    return QString::number(cellInfo.AsInteger + 1).toStdU16String() + textAfter_;
}

TVlDBCheckBoxColumn::TVlDBCheckBoxColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBCheckBoxColumn::SetValueChecked(const std::u16string& value) {
    valueChecked_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlDBCheckBoxColumn::SetValueUnchecked(const std::u16string& value) {
    valueUnchecked_ = value;
    Refresh(TGridArea::gaNone);
}

TColumnDisplayClass TVlDBCheckBoxColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TVlDBCheckBoxColumnDisplay>();
}

void TVlDBCheckBoxColumn::ApplyField(const std::u16string& value) {
    classlib::TField* f = Field();
    if (!f)
        return;
    // Parsed before anything is written, so unreadable text raises and leaves the field unchanged.
    // Empty text raises as well, instead of clearing the field as the inherited version does.
    const bool b = dbStrToBool(value);
    if (f->DataType() == classlib::TFieldType::ftBoolean)
        f->SetAsBoolean(b);
    else
        f->SetText(platform::wideToAnsi(b ? valueChecked_ : valueUnchecked_));
}

void TVlDBCheckBoxColumn::FieldUpdate(classlib::TField* field) {
    TVlDBCustomColumn::FieldUpdate(field);
    if (!field || field->DataType() != classlib::TFieldType::ftBoolean)
        return;
    // With daLinkField the standard pair replaces any custom texts. Without it, one non-empty text
    // is enough to keep both: "Y" and an empty unchecked text stay as they are.
    if (DataAwareOptions().testFlag(TColumnDataAwareOption::daLinkField) ||
        (valueChecked_.empty() && valueUnchecked_.empty())) {
        valueChecked_ = u"True";
        valueUnchecked_ = u"False";
    }
}

void TVlDBCheckBoxColumn::Assign(const TVlCustomColumn& source) {
    TVlDBKind::Assign(source);
    if (const auto* other = dynamic_cast<const TVlDBCheckBoxColumn*>(&source)) {
        valueChecked_ = other->valueChecked_;
        valueUnchecked_ = other->valueUnchecked_;
    }
}

TVlDBRateColumn::TVlDBRateColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TVlDBProgressColumn::TVlDBProgressColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TColumnDisplayClass TVlDBProgressColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TVlDBProgressColumnDisplay>();
}

TVlDBGraphicColumn::TVlDBGraphicColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

void TVlDBGraphicColumn::SetBlobType(TBlobType value) {
    blobType_ = value;
    Refresh(TGridArea::gaBody);
}

TColumnDisplayClass TVlDBGraphicColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TVlDBGraphicColumnDisplay>();
}

TVlDBImageColumn::TVlDBImageColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TVlDBHtmlColumn::TVlDBHtmlColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

// ---- list kinds ---------------------------------------------------------------------------------

TVlDBStringsColumn::TVlDBStringsColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TVlDBListColumn::TVlDBListColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

TVlDBComboBoxColumn::TVlDBComboBoxColumn(classlib::TComponent* owner) : TVlDBKind(owner) {}

// Turns the shown part of an item back into the stored part, the reverse of ValueOfName. With item
// "1=Red" and text "Red", the match is at 2 and substr(0, 1) gives "1", dropping the separator. A
// match at 0 has nothing before it and is answered separately, because 0 - 1 would wrap around and
// return the whole item.
std::u16string TVlDBComboBoxColumn::NameOfValue(const std::u16string& text) const {
    if (text.empty())
        return {};
    for (int i = 0; i < Items().Count(); ++i) {
        const std::u16string item = platform::ansiToWide(Items().Strings(i));
        const size_t at = item.find(text);
        if (at != std::u16string::npos)
            return at == 0 ? std::u16string() : item.substr(0, at - 1);
    }
    return {};
}

std::u16string TVlDBComboBoxColumn::ValueOfName(const std::u16string& name) const {
    if (name.empty())
        return {};
    for (int i = 0; i < Items().Count(); ++i) {
        const std::u16string item = platform::ansiToWide(Items().Strings(i));
        const size_t at = item.find(name);
        if (at != std::u16string::npos) {
            // Skips the name and one separator character: for "1=Red" and "1", from is 0 + 1 + 1 =
            // 2, which gives "Red". An item "1" without a value has from 2 beyond its size 1,
            // where substr would throw, hence the check.
            const size_t from = at + name.size() + 1;
            return from >= item.size() ? std::u16string() : item.substr(from);
        }
    }
    return {};
}

std::u16string TVlDBComboBoxColumn::GetDrawText(TCellInfo cellInfo) {
    std::u16string text = TVlComboBoxColumn::GetDrawText(cellInfo);
    // In this mode the inherited text is dropped altogether: the cell holds the name and draws the
    // value, and a name found in no item draws nothing.
    if (DataMode() == TItemsDisplayMode::dmValueList)
        text = ValueOfName(cellInfo.AsString);
    return text;
}

void TVlDBComboBoxColumn::ApplyField(const std::u16string& value) {
    // In dmValueList a text found in no item becomes empty, which the inherited ApplyField turns
    // into Clear.
    TVlDBCustomColumn::ApplyField(DataMode() == TItemsDisplayMode::dmValueList ? NameOfValue(value)
                                                                               : value);
}

// Closing the list dataset empties the items here, since LoadItems returns early without an active
// dataset and leaves them alone.
void TLookupDataLink::ActiveChanged() {
    classlib::TDataSet* ds = DataSet();
    if (ds && ds->Active())
        FColumn->LoadItems();
    else
        FColumn->Items().Clear();
    FColumn->Refresh(TGridArea::gaNone);
}

void TLookupDataLink::DataSetChanged() {
    classlib::TDataSet* ds = DataSet();
    // LoadItems moves the dataset's current record, so it runs only in browse state and not while
    // a record is being edited or inserted.
    if (ds && ds->State() == classlib::TDataSetState::dsBrowse)
        FColumn->LoadItems();
    FColumn->Refresh(TGridArea::gaNone);
}

void TLookupDataLink::UpdateData() {
    classlib::TDataLink::UpdateData();
    FColumn->Refresh(TGridArea::gaNone);
}

TVlLookupColumn::TVlLookupColumn(classlib::TComponent* owner)
    : TVlDBComboBoxColumn(owner), lookupLink_(std::make_unique<TLookupDataLink>(this)) {
    SetColumnType(TColumnType::ctLookup);
}

TVlLookupColumn::~TVlLookupColumn() {
    // Destroys the link while the items and other members its FColumn pointer leads to still
    // exist.
    lookupLink_.reset();
}

void TVlLookupColumn::SetKeyFieldName(const std::string& value) {
    keyFieldName_ = value;
    LoadItems();
    Refresh(TGridArea::gaNone);
}

void TVlLookupColumn::SetListFieldName(const std::string& value) {
    listFieldName_ = value;
    LoadItems();
    Refresh(TGridArea::gaNone);
}

void TVlLookupColumn::SetListDataSource(classlib::TDataSource* value) {
    // Must be set before the link gets the source: the link's ActiveChanged calls LoadItems, which
    // finds its dataset through this member.
    listDataSource_ = value;
    const bool wasActive = lookupLink_->Active();
    lookupLink_->SetDataSource(value);
    // Going from one open dataset to another leaves the link active before and after, so the
    // reload is requested explicitly to replace the old items.
    if (wasActive && lookupLink_->Active())
        lookupLink_->ActiveChanged();
    Refresh(TGridArea::gaNone);
}

// Folds no source, no dataset and a closed dataset into one null result.
classlib::TDataSet* TVlLookupColumn::ListDataSet() const {
    classlib::TDataSet* ds = listDataSource_ ? listDataSource_->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

// Maps a key to its display text, the opposite direction to ApplyField. A missing dataset or field
// gives an invalid QVariant instead of an error.
QVariant TVlLookupColumn::LookupText(const QVariant& key) const {
    classlib::TDataSet* ds = ListDataSet();
    if (!ds || !ds->FindField(keyFieldName_) || !ds->FindField(listFieldName_))
        return {};
    return ds->Lookup(keyFieldName_, key, listFieldName_);
}

void TVlLookupColumn::LoadItems() {
    // Moving through the dataset can notify the link, whose DataSetChanged calls back into this
    // method; the flag stops that recursion.
    if (loading_)
        return;
    // Clears the flag on every exit, exceptions included. It lives to the end of the method, so
    // notifications sent by EnableControls still find the flag set.
    struct Loading {
        bool& flag;
        explicit Loading(bool& f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(loading_);
    classlib::TDataSet* ds = ListDataSet();
    if (!ds || listFieldName_.empty())
        return;
    // Has to be balanced by EnableControls on both paths, or controls attached to the dataset
    // would stay frozen after an exception.
    ds->DisableControls();
    try {
        ds->First();
        Items().Clear();
        // Fetched once for the whole walk, as the field object reads whichever record is current.
        classlib::TField* text = ds->FieldByName(listFieldName_);
        for (; !ds->Eof(); ds->Next())
            Items().Add(text->AsString());
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// Finds the record whose list field equals the chosen text and stores its key: picking "Red" from
// a record with key 1 writes 1. Without an active list dataset the field receives an invalid
// QVariant. The name and value handling of the combo box kind is bypassed.
void TVlLookupColumn::ApplyField(const std::u16string& value) {
    classlib::TField* f = Field();
    classlib::TDataSet* ds = ListDataSet();
    if (!f)
        return;
    const QVariant key =
        ds ? ds->Lookup(listFieldName_, QString::fromStdU16String(value), keyFieldName_)
           : QVariant();
    f->SetAsVariant(key);
}

} // namespace grid
