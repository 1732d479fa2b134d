/*
 * Keeps a table of records in memory and gives fields, a cursor, editing, an index and searches
 * over it. Each record is one block of null flags and fixed slots, laid out when the data set
 * opens, plus strings for the variable-size fields. Fields hold no values: they read from the
 * record readRecord picks and write through writeField into editBuffer_, which Post moves into
 * records_ and Cancel drops. Cursor moves first settle a pending edit through CheckBrowseMode.
 * Changes then adjust the window of each link (syncWindows) before DataEvent tells the data
 * sources.
 */
#include "classlib/data/dataset.h"

#include "classlib/component/class_registry.h"
#include "classlib/data/datasource.h"
#include "platform/text_codec.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace classlib {

namespace {

// Streams name these classes; reading a form makes them.
const bool classesRegistered = [] {
    RegisterClass<TClientDataSet>();
    RegisterClass<TDataSource>();
    return true;
}();

} // namespace

struct TDataSet::Record {
    std::unique_ptr<uint8_t[]> data; // one null flag per field, then the fixed slots
    // Indexed by a field's blobSlot_. Keeping these values out of the block lets the other fields
    // have fixed offsets.
    std::vector<std::string> blobs;
};

// Record is complete only in this file, so the deleter must be defined here.
void TDataSet::RecordDeleter::operator()(Record* r) const {
    delete r;
}

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Bytes a field takes in the record's block. Text has a 2-byte length before it: a string of size
// 10 takes 12 bytes, a wide string of size 10 takes 22. Variable-size types take none because
// their value is in blobs. The remaining types take 8 whatever their range, so that readInt and
// readFloat can copy a whole int64_t or double.
size_t slotSize(const TField& f) {
    switch (f.DataType()) {
    case TFieldType::ftBoolean:
        return 1;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftGuid:
        return 2 + size_t(f.Size());
    case TFieldType::ftWideString:
        return 2 + 2 * size_t(f.Size());
    case TFieldType::ftFMTBcd:
        return 2 + 40; // sign, 32 digits, point
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
        return 0;
    default:
        return 8;
    }
}

} // namespace

// ---------------------------------------------------------------- field storage

bool TField::IsNull() const {
    if (FieldKind == TFieldKind::fkLookup)
        return lookupValue().isNull();
    // With no record to read, as in a closed or empty data set, a field counts as null and the
    // readers below give 0 or an empty text.
    const auto* r = dataSet_ ? dataSet_->readRecord() : nullptr;
    return !r || r->data[size_t(index_)] != 0;
}

int64_t TField::readInt() const {
    if (FieldKind == TFieldKind::fkLookup)
        return lookupValue().toLongLong();
    const auto* r = dataSet_ ? dataSet_->readRecord() : nullptr;
    if (!r || r->data[size_t(index_)])
        return 0;
    // A boolean's slot is a single byte; copying 8 here would read into the next field.
    if (type_ == TFieldType::ftBoolean)
        return r->data[offset_];
    int64_t v;
    // Slots follow each other without alignment, so values are copied out instead of read through
    // a cast pointer.
    std::memcpy(&v, &r->data[offset_], sizeof v);
    return v;
}

double TField::readFloat() const {
    if (FieldKind == TFieldKind::fkLookup)
        return lookupValue().toDouble();
    const auto* r = dataSet_ ? dataSet_->readRecord() : nullptr;
    if (!r || r->data[size_t(index_)])
        return 0;
    double v;
    std::memcpy(&v, &r->data[offset_], sizeof v);
    return v;
}

// The view points into the record or, for a lookup field, into lookupText_. It is good only until
// that record changes or goes, or the lookup field is read again, so a caller that keeps the text
// must copy it.
std::string_view TField::readBytes() const {
    if (FieldKind == TFieldKind::fkLookup) {
        const QVariant v = lookupValue();
        // A byte array is passed on as it is; any other value is turned into text in the code
        // page.
        lookupText_ = v.typeId() == QMetaType::QByteArray ? v.toByteArray().toStdString()
                                                          : platform::toAnsi(v.toString());
        return lookupText_;
    }
    const auto* r = dataSet_ ? dataSet_->readRecord() : nullptr;
    if (!r || r->data[size_t(index_)])
        return {};
    if (blobSlot_ >= 0)
        return r->blobs[size_t(blobSlot_)];
    // The length counts bytes, for wide strings too.
    uint16_t len;
    std::memcpy(&len, &r->data[offset_], 2);
    return {reinterpret_cast<const char*>(&r->data[offset_ + 2]), len};
}

void TField::writeInt(int64_t value) {
    if (!dataSet_)
        DatabaseError("Field '" + name_ + "' has no dataset");
    // writeField checks the state, picks the record and runs the handlers; the lambda only stores
    // the value. The null flag is cleared along with it, or the field would still read as null.
    dataSet_->writeField(this, [&](TDataSet::Record& r) {
        r.data[size_t(index_)] = 0;
        if (type_ == TFieldType::ftBoolean)
            r.data[offset_] = value ? 1 : 0;
        else
            std::memcpy(&r.data[offset_], &value, sizeof value);
    });
}

void TField::writeFloat(double value) {
    if (!dataSet_)
        DatabaseError("Field '" + name_ + "' has no dataset");
    dataSet_->writeField(this, [&](TDataSet::Record& r) {
        r.data[size_t(index_)] = 0;
        std::memcpy(&r.data[offset_], &value, sizeof value);
    });
}

void TField::writeBytes(std::string_view value) {
    if (!dataSet_)
        DatabaseError("Field '" + name_ + "' has no dataset");
    dataSet_->writeField(this, [&](TDataSet::Record& r) {
        r.data[size_t(index_)] = 0;
        // Variable-size fields take the value at any length; the cut below is for fixed slots
        // only.
        if (blobSlot_ >= 0) {
            r.blobs[size_t(blobSlot_)].assign(value);
            return;
        }
        // The slot less its length prefix. A 12-byte value for a string of size 10 is stored as
        // its first 10 bytes, without an error.
        size_t capacity = slotSize(*this) - 2;
        auto len = uint16_t(std::min(value.size(), capacity));
        std::memcpy(&r.data[offset_], &len, 2);
        std::memcpy(&r.data[offset_ + 2], value.data(), len);
    });
}

void TField::Clear() {
    if (!dataSet_)
        DatabaseError("Field '" + name_ + "' has no dataset");
    // Goes the same way as a write, so OnValidate and OnChange also run when a field is made null.
    dataSet_->writeField(this, [&](TDataSet::Record& r) {
        r.data[size_t(index_)] = 1;
        if (blobSlot_ >= 0)
            r.blobs[size_t(blobSlot_)].clear();
        else
            std::memset(&r.data[offset_], 0, slotSize(*this));
    });
}

// ---------------------------------------------------------------- fields

TDataSet::TDataSet(TComponent* owner) : ComponentObject(owner) {}

TDataSet::~TDataSet() {
    // The links let go of the fields while they still exist.
    state_ = TDataSetState::dsInactive;
    disableCount_ = 0;
    // A copy, because removeSource changes sources_ and would upset the loop.
    std::vector<TDataSource*> sources = sources_;
    for (TDataSource* s : sources)
        s->SetDataSet(nullptr);
}

// Makes the field object for a type and hands it to AddField. The size matters only to the string,
// byte and BCD types; a BCD field given no positive size gets 4.
TField* TDataSet::CreateField(const std::string& name, TFieldType type, int size, bool required) {
    std::unique_ptr<TField> f;
    switch (type) {
    case TFieldType::ftString:
        f = std::make_unique<TStringField>(name, size);
        break;
    case TFieldType::ftSmallint:
        f = std::make_unique<TSmallintField>(name);
        break;
    case TFieldType::ftInteger:
        f = std::make_unique<TIntegerField>(name);
        break;
    case TFieldType::ftWord:
        f = std::make_unique<TWordField>(name);
        break;
    case TFieldType::ftLargeint:
        f = std::make_unique<TLargeintField>(name);
        break;
    case TFieldType::ftBoolean:
        f = std::make_unique<TBooleanField>(name);
        break;
    case TFieldType::ftFloat:
        f = std::make_unique<TFloatField>(name);
        break;
    case TFieldType::ftDateTime:
        f = std::make_unique<TDateTimeField>(name);
        break;
    case TFieldType::ftBlob:
        f = std::make_unique<TBlobField>(name);
        break;
    case TFieldType::ftMemo:
        f = std::make_unique<TMemoField>(name);
        break;
    case TFieldType::ftWideString:
        f = std::make_unique<TWideStringField>(name, size);
        break;
    case TFieldType::ftCurrency:
        f = std::make_unique<TCurrencyField>(name);
        break;
    case TFieldType::ftBCD:
        f = std::make_unique<TBCDField>(name, size > 0 ? size : 4);
        break;
    case TFieldType::ftFMTBcd:
        f = std::make_unique<TFMTBCDField>(name, size > 0 ? size : 4);
        break;
    case TFieldType::ftDate:
        f = std::make_unique<TDateField>(name);
        break;
    case TFieldType::ftTime:
        f = std::make_unique<TTimeField>(name);
        break;
    case TFieldType::ftTimeStamp:
        f = std::make_unique<TSQLTimeStampField>(name);
        break;
    case TFieldType::ftGraphic:
        f = std::make_unique<TGraphicField>(name);
        break;
    case TFieldType::ftFixedChar:
        f = std::make_unique<TFixedCharField>(name, size);
        break;
    case TFieldType::ftGuid:
        f = std::make_unique<TGuidField>(name);
        break;
    case TFieldType::ftAutoInc:
        f = std::make_unique<TAutoIncField>(name);
        break;
    case TFieldType::ftBytes:
        f = std::make_unique<TBytesField>(name, size);
        break;
    case TFieldType::ftVarBytes:
        f = std::make_unique<TVarBytesField>(name, size);
        break;
    case TFieldType::ftFmtMemo:
        f = std::make_unique<TMemoField>(name, TFieldType::ftFmtMemo);
        break;
    // Listed without a default so that the switch names each type it handles. DatabaseError does
    // not return, so f is set whenever the code below is reached.
    case TFieldType::ftUnknown:
        DatabaseError("Field '" + name + "' is of an unknown type");
    }
    f->Required = required;
    return AddField(std::move(f));
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
    // Offsets are worked out once, in Open. A field added to an open data set would have no place
    // in the records that exist.
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset");
    if (field->FieldName().empty())
        DatabaseError("Field name missing");
    // FindField ignores case, so "Name" and "NAME" count as duplicates.
    if (FindField(field->FieldName()))
        DatabaseError("Duplicate field name '" + field->FieldName() + "'");
    field->dataSet_ = this;
    // The index is the field's place in fieldList_ and also the number of its null flag in every
    // record; the order of the fields must not change while records exist.
    field->index_ = int(fieldList_.size());
    fieldList_.push_back(field.get());
    // ownedFields_ keeps the field alive; fieldList_ and the pointer returned only refer to it.
    ownedFields_.push_back(std::move(field));
    return fieldList_.back();
}

TField* TDataSet::FindField(std::string_view name) const {
    for (TField* f : fieldList_) {
        if (equalNoCase(f->FieldName(), name))
            return f;
    }
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name))
        return f;
    std::string owner = objectName().toStdString();
    DatabaseError((owner.empty() ? "" : owner + ": ") + "Field '" + std::string(name) +
                  "' not found");
}

// Splits a list such as "Id;Name" into fields, in the order given. Empty parts are skipped, so
// "A;;B" gives two fields and an empty text none. An unknown name raises through FieldByName.
std::vector<TField*> TDataSet::fieldList(const std::string& names) const {
    std::vector<TField*> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        if (!name.empty())
            out.push_back(FieldByName(name));
        start = end + 1;
    }
    return out;
}

void TDataSet::buildLayout() {
    // The null flags come first, one byte a field, then the slots. A string of size 10, an integer
    // and a memo give flags at 0..2, the string at 3, the integer at 15 and a record size of 23;
    // the memo adds no bytes to the block and gets blob slot 0.
    size_t offset = fieldList_.size();
    blobCount_ = 0;
    for (TField* f : fieldList_) {
        f->offset_ = offset;
        f->blobSlot_ = f->HasVariableStorage() ? blobCount_++ : -1;
        offset += slotSize(*f);
    }
    recordSize_ = offset;
}

TDataSet::RecordPtr TDataSet::newRecord() const {
    RecordPtr r(new Record);
    r->data = std::make_unique<uint8_t[]>(recordSize_);
    std::memset(r->data.get(), 0, recordSize_);
    // A new record starts with every field null and every slot zero.
    std::memset(r->data.get(), 1, fieldList_.size());
    r->blobs.resize(size_t(blobCount_));
    return r;
}

// A full copy, variable-size values included, so that changes to it leave the original alone. Both
// records must have the present layout, as recordSize_ gives the length for both.
TDataSet::RecordPtr TDataSet::copyRecord(const Record& from) const {
    RecordPtr r(new Record);
    r->data = std::make_unique<uint8_t[]>(recordSize_);
    std::memcpy(r->data.get(), from.data.get(), recordSize_);
    r->blobs = from.blobs;
    return r;
}

// ---------------------------------------------------------------- index

int TDataSet::compareKeys(const Record& a, const Record& b) const {
    // Compares field by field and stops at the first difference, giving -1, 0 or 1. The fields
    // come in index order, so later ones only break ties.
    for (const TField* f : indexFields_) {
        bool na = a.data[size_t(f->index_)] != 0, nb = b.data[size_t(f->index_)] != 0;
        if (na || nb) {
            // A null sorts below any value, and two nulls are equal, so the next field decides.
            // findInteger relies on nulls coming first.
            if (na != nb)
                return na ? -1 : 1;
            continue;
        }
        const uint8_t* pa = &a.data[f->offset_];
        const uint8_t* pb = &b.data[f->offset_];
        int c = 0;
        switch (f->DataType()) {
        case TFieldType::ftBoolean:
            c = int(*pa) - int(*pb);
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: {
            double x, y;
            std::memcpy(&x, pa, 8);
            std::memcpy(&y, pb, 8);
            c = x < y ? -1 : x > y ? 1 : 0;
            break;
        }
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid:
        case TFieldType::ftWideString: {
            uint16_t la, lb;
            std::memcpy(&la, pa, 2);
            std::memcpy(&lb, pb, 2);
            if (f->DataType() != TFieldType::ftWideString) {
                std::string_view x(reinterpret_cast<const char*>(pa + 2), la);
                std::string_view y(reinterpret_cast<const char*>(pb + 2), lb);
                // Compares bytes, so the order depends on case and knows nothing of a language's
                // sorting rules.
                c = x.compare(y);
            } else {
                // The stored length is in bytes, hence the halving. The text is copied because the
                // slot may not be aligned for 16-bit units.
                std::u16string x(la / 2, u'\0'), y(lb / 2, u'\0');
                std::memcpy(x.data(), pa + 2, la);
                std::memcpy(y.data(), pb + 2, lb);
                c = x.compare(y);
            }
            break;
        }
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
            c = a.blobs[size_t(f->blobSlot_)].compare(b.blobs[size_t(f->blobSlot_)]);
            break;
        default: {
            int64_t x, y;
            std::memcpy(&x, pa, 8);
            std::memcpy(&y, pb, 8);
            c = x < y ? -1 : x > y ? 1 : 0;
            break;
        }
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Where a record goes: after every record of an equal or lower key.
int TDataSet::insertPosition(const Record& r, int hint) const {
    int n = int(records_.size());
    // Without an index the caller's position stands, kept within the list.
    if (indexFields_.empty())
        return std::clamp(hint, 0, n);
    // Records that arrive in key order go straight to the end without a search.
    if (n == 0 || compareKeys(*records_.back(), r) <= 0)
        return n;
    // Equal keys keep the order in which they were posted: a 2 going into 1, 2, 2, 3 gets position
    // 3. The records must already be in index order.
    auto it = std::upper_bound(
        records_.begin(), records_.end(), &r,
        [this](const Record* x, const RecordPtr& y) { return compareKeys(*x, *y) < 0; });
    return int(it - records_.begin());
}

void TDataSet::sortByIndex() {
    if (indexFields_.empty() || records_.empty())
        return;
    // The cursor follows its record, not its row. Sorting moves only the pointers, so the record's
    // address still identifies it afterwards.
    const Record* current = cur_ < int(records_.size()) ? records_[size_t(cur_)].get() : nullptr;
    // Stable, so records with equal keys stay in the order they had.
    std::stable_sort(
        records_.begin(), records_.end(),
        [this](const RecordPtr& a, const RecordPtr& b) { return compareKeys(*a, *b) < 0; });
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].get() == current)
            cur_ = int(i);
    }
}

void TDataSet::SetIndexFieldNames(const std::string& names) {
    // While closed the names are only stored; Open looks the fields up and raises for an unknown
    // one.
    if (!Active()) {
        indexFieldNames_ = names;
        return;
    }
    // A pending edit is settled first, because sorting would leave editPos_ pointing at another
    // record.
    CheckBrowseMode();
    indexFields_ = fieldList(names); // raises for an unknown name before anything changes
    indexFieldNames_ = names;
    sortByIndex();
    syncWindows(Sync::Keep);
    DataEvent(TDataEvent::deDataSetChange);
}

// ---------------------------------------------------------------- opening

void TDataSet::SetActive(bool active) {
    // While a form is being read the fields may not be there yet, so the wish is kept for Loaded.
    if (IsLoading()) {
        streamedActive_ = active;
        return;
    }
    active ? Open() : Close();
}

void TDataSet::Loaded() {
    ComponentObject::Loaded();
    if (streamedActive_) {
        streamedActive_ = false;
        // Fields and records do not travel in a stream: a data set open when it was written
        // opens again only where its owner gives it fields; one made by the stream stays closed.
        if (!fieldList_.empty() || !fieldDefs_.empty())
            Open();
    }
}

// Opens with no records: the fields are settled, the layout is made and everything left from an
// earlier opening is reset.
void TDataSet::Open() {
    if (Active())
        return;
    // The data set is still closed here, so the handler may add fields or definitions.
    if (BeforeOpen)
        BeforeOpen(this);
    // The definitions are used only when there are no fields. Fields made from them stay after
    // Close, so the next Open uses those.
    if (fieldList_.empty()) {
        for (const TFieldDef& d : fieldDefs_)
            CreateField(d.Name, d.DataType, d.Size, d.Required);
    }
    if (fieldList_.empty())
        DatabaseError("Dataset has no fields");
    // An unknown index field raises here, while the data set is still closed. The layout then has
    // to exist before the first record is made.
    indexFields_ = fieldList(indexFieldNames_);
    buildLayout();
    records_.clear();
    editBuffer_.reset();
    editPos_ = -1;
    inserting_ = false;
    // Auto-increment numbers start again from 1.
    lastAutoInc_ = 0;
    cur_ = 0;
    bof_ = eof_ = true;
    // The state changes before the windows are set, since syncWindow gives an inactive data set a
    // window at 0.
    setState(TDataSetState::dsBrowse);
    syncWindows(Sync::First);
    if (AfterOpen)
        AfterOpen(this);
}

// Discards all records. A pending edit goes with them: it is not posted, and BeforeCancel and
// AfterCancel do not run. The fields stay.
void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    editBuffer_.reset();
    editPos_ = -1;
    inserting_ = false;
    records_.clear();
    cur_ = 0;
    bof_ = eof_ = true;
    setState(TDataSetState::dsInactive);
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::EmptyDataSet() {
    checkActive();
    // Cancelled, not posted, as the record would be removed at once anyway. The auto-increment
    // counter is left as it is, so numbering goes on after emptying.
    if (state_ != TDataSetState::dsBrowse)
        Cancel();
    records_.clear();
    cur_ = 0;
    bof_ = eof_ = true;
    syncWindows(Sync::First);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::checkActive() const {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::setState(TDataSetState state) {
    // No event goes out when the state stays the same.
    if (state_ == state)
        return;
    state_ = state;
    // Each new state begins unmodified, and this is done before the event so that listeners
    // already see it.
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

// ---------------------------------------------------------------- cursor

int TDataSet::viewCount() const {
    // The rows as controls see them: a record being inserted counts as a row although it is not
    // yet in records_.
    return int(records_.size()) + (inserting_ ? 1 : 0);
}

const TDataSet::Record* TDataSet::viewRecord(int pos) const {
    if (pos < 0 || pos >= viewCount())
        return nullptr;
    // The new record is shown at editPos_ and pushes the later ones down. With A and B stored and
    // an insert at 1, the rows are A, new, B, and row 2 is records_[1].
    if (inserting_) {
        if (pos == editPos_)
            return editBuffer_.get();
        if (pos > editPos_)
            --pos;
    }
    return records_[size_t(pos)].get();
}

const TDataSet::Record* TDataSet::readRecord() const {
    // The override wins over everything else, so a search, Lookup or a validation can read a given
    // record through the ordinary fields without moving the cursor.
    if (readOverride_)
        return readOverride_;
    if (!Active())
        return nullptr;
    // Only the row being edited reads from the buffer. setActiveRecord can put the cursor on
    // another row, which must show its stored values.
    if (editBuffer_ && cur_ == editPos_)
        return editBuffer_.get();
    return viewRecord(cur_);
}

bool TDataSet::IsEmpty() const {
    return viewCount() == 0;
}

int TDataSet::RecordCount() const {
    // Unlike viewCount, this leaves out a record still being inserted.
    return Active() ? int(records_.size()) : 0;
}

int TDataSet::RecNo() const {
    if (!Active())
        return 0;
    // A record being inserted has no number yet. Otherwise numbers start at 1, and 0 means closed
    // or empty.
    if (inserting_)
        return -1;
    return records_.empty() ? 0 : cur_ + 1;
}

void TDataSet::moveTo(int pos, Sync sync, TDataEvent event) {
    if (BeforeScroll)
        BeforeScroll(this);
    cur_ = pos;
    // A plain move leaves both flags false unless there are no records; First and Last set theirs
    // after it.
    bof_ = eof_ = records_.empty();
    // The windows are adjusted before the event, so links that hear of the change already have the
    // right first row.
    syncWindows(sync);
    DataEvent(event);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First() {
    checkActive();
    CheckBrowseMode();
    moveTo(0, Sync::First, TDataEvent::deDataSetChange);
    bof_ = true;
}

void TDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    // In an empty data set the cursor stays at 0, not -1.
    moveTo(std::max(0, int(records_.size()) - 1), Sync::Last, TDataEvent::deDataSetChange);
    eof_ = true;
}

// Moves by up to the given distance and returns how far it got. With 5 records and the cursor on
// index 3, MoveBy(5) aims at 8, stops at 4, sets eof_ and returns 1.
int TDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    // Once the end in that direction has been reached, another step does nothing and raises no
    // scroll events.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_))
        return 0;
    if (BeforeScroll)
        BeforeScroll(this);
    const int n = int(records_.size());
    bof_ = eof_ = false;
    // 64 bits, so that a very large distance cannot overflow before it is limited.
    int64_t target = int64_t(cur_) + distance;
    if (target >= n) {
        target = n - 1;
        eof_ = true;
    }
    // Tested after the upper limit: with no records that one gives -1, which is brought back to 0
    // here.
    if (target < 0) {
        target = 0;
        bof_ = true;
    }
    if (n == 0)
        bof_ = eof_ = true;
    int moved = int(target) - cur_;
    cur_ = int(target);
    // A step from the last record sets eof_ but moves nothing, so controls get no event, while
    // BeforeScroll and AfterScroll still run.
    if (moved != 0) {
        syncWindows(Sync::Scroll);
        DataEvent(TDataEvent::deDataSetScroll, moved);
    }
    if (AfterScroll)
        AfterScroll(this);
    return moved;
}

void TDataSet::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    // Checked after the pending edit is settled, because a post may have added a record.
    if (recNo < 1 || recNo > int(records_.size()))
        DatabaseError("Record number " + std::to_string(recNo) + " is out of range");
    if (recNo - 1 != cur_)
        moveTo(recNo - 1, Sync::Center, TDataEvent::deDataSetChange);
}

// ---------------------------------------------------------------- search

bool TDataSet::matches(const Record& r, const std::vector<TField*>& fields,
                       const QVariantList& values, unsigned options) const {
    // From here f reads its value from r instead of the current record.
    ReadGuard guard(readOverride_, &r);
    bool ok = true;
    for (size_t i = 0; ok && i < fields.size(); ++i) {
        const TField* f = fields[i];
        const QVariant& v = values[qsizetype(i)];
        bool vNull = !v.isValid() || v.isNull();
        // A null matches only a null, never an empty text or 0.
        if (f->IsNull() || vNull) {
            ok = f->IsNull() && vNull;
            continue;
        }
        switch (f->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo: {
            QString have = f->AsVariant().toString();
            // Bytes are taken as text in the code page, so that they compare with the field's
            // Unicode text.
            QString want = v.typeId() == QMetaType::QByteArray
                               ? platform::fromAnsi(v.toByteArray().toStdString())
                               : v.toString();
            Qt::CaseSensitivity cs =
                options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // With loPartialKey the key "Smi" finds "Smith"; the field must begin with the key,
            // not merely contain it.
            ok = options & loPartialKey ? have.startsWith(want, cs) : have.compare(want, cs) == 0;
            break;
        }
        case TFieldType::ftBoolean:
            ok = f->AsBoolean() == v.toBool();
            break;
        case TFieldType::ftDateTime:
            ok = v.typeId() == QMetaType::QDateTime ? f->AsVariant().toDateTime() == v.toDateTime()
                                                    : f->AsFloat() == v.toDouble();
            break;
        case TFieldType::ftBlob:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
            ok = f->AsString() == v.toByteArray().toStdString();
            break;
        default: {
            // A key that is no number, such as "abc", simply does not match; it raises no error.
            bool converts = false;
            double want = v.toDouble(&converts);
            ok = converts && f->AsFloat() == want;
            break;
        }
        }
    }
    return ok;
}

// Returns the index of the first matching record or -1, and does not move the cursor. It searches
// records_ only, so values in a pending edit are not found until they are posted.
int TDataSet::find(const std::string& keyFields, const QVariant& keyValues, unsigned options,
                   std::vector<TField*>* fieldsOut) const {
    checkActive();
    std::vector<TField*> fields = fieldList(keyFields);
    // One key field takes the value itself; several take a list with one value for each field, in
    // the same order.
    QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (fields.empty() || size_t(values.size()) != fields.size())
        DatabaseError("Key fields and key values do not match");
    if (fieldsOut)
        *fieldsOut = fields;
    // A true answer is final even when pos is -1: the key was looked for and is not there.
    if (int pos = 0; fields.size() == 1 && findInteger(*fields[0], values[0], options, pos))
        return pos;
    for (size_t i = 0; i < records_.size(); ++i) {
        if (matches(*records_[i], fields, values, options))
            return int(i);
    }
    return -1;
}

// One whole-number key in an integer field: compared in the records' own slots, and found by
// halving when the records are ordered by that field, so that a look-up in a million records
// stays cheap. Answers false when the fast way does not apply.
bool TDataSet::findInteger(const TField& f, const QVariant& value, unsigned options,
                           int& pos) const {
    switch (f.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
        break;
    default:
        return false;
    }
    // Lookup fields have no value in their slots, and the options and null keys need the rules in
    // matches.
    if (f.FieldKind != TFieldKind::fkData || options != 0 || !value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A key such as 2.5 is left to the general search. So are very large ones: a double holds
    // every whole number exactly only up to 2^53, just above this limit.
    if (!ok || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    const auto key = int64_t(d);
    const size_t nullAt = size_t(f.index_);
    const size_t slot = f.offset_;
    const auto valueOf = [&](const Record& r) {
        int64_t v;
        std::memcpy(&v, &r.data[slot], sizeof v);
        return v;
    };
    pos = -1;
    // The first index field is enough, since the records are ordered by it before the others.
    if (!indexFields_.empty() && indexFields_[0] == &f) {
        // Nulls sort first, then the values in ascending order.
        const auto it = std::lower_bound(
            records_.begin(), records_.end(), key,
            [&](const RecordPtr& r, int64_t k) { return r->data[nullAt] != 0 || valueOf(*r) < k; });
        // lower_bound stops at the first record not below the key, which may hold a larger value.
        // For null, 3, 5, 5, 9 the key 5 gives 2, while the key 4 also stops at 2 and is rejected
        // here.
        if (it != records_.end() && (*it)->data[nullAt] == 0 && valueOf(**it) == key)
            pos = int(it - records_.begin());
        return true;
    }
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& r = *records_[i];
        if (r.data[nullAt] == 0 && valueOf(r) == key) {
            pos = int(i);
            break;
        }
    }
    return true;
}

bool TDataSet::Locate(const std::string& keyFields, const QVariant& keyValues, unsigned options) {
    checkActive();
    // A pending edit is posted or cancelled before the search, so this happens even when nothing
    // is found. The cursor itself moves only on a match.
    CheckBrowseMode();
    int pos = find(keyFields, keyValues, options, nullptr);
    if (pos < 0)
        return false;
    moveTo(pos, Sync::Center, TDataEvent::deDataSetChange);
    return true;
}

// Takes the key from this data set's current record and asks LookupDataSet for the matching value.
// Nothing is stored: each read of a lookup field searches again. An inactive lookup data set or a
// missing record gives an invalid value, which reads as null.
QVariant TField::lookupValue() const {
    if (!LookupDataSet || !LookupDataSet->Active() || !dataSet_ || !dataSet_->readRecord())
        return {};
    const std::vector<TField*> keys = dataSet_->fieldList(KeyFields);
    QVariant key;
    // One key goes as a plain value and several as a list, which is the form find expects.
    if (keys.size() == 1) {
        key = keys[0]->AsVariant();
    } else {
        QVariantList values;
        for (const TField* k : keys)
            values.push_back(k->AsVariant());
        key = values;
    }
    return LookupDataSet->Lookup(LookupKeyFields, key, LookupResultField);
}

// Reads values from the first matching record without moving the cursor, settling an edit or
// raising events. One result field gives its value and several give a list; no match gives an
// invalid value.
QVariant TDataSet::Lookup(const std::string& keyFields, const QVariant& keyValues,
                          const std::string& resultFields) {
    int pos = find(keyFields, keyValues, 0, nullptr);
    std::vector<TField*> results = fieldList(resultFields);
    if (pos < 0 || results.empty())
        return {};
    // The result fields now read the record found; the cursor's own record is untouched.
    ReadGuard guard(readOverride_, records_[size_t(pos)].get());
    QVariantList out;
    for (TField* f : results)
        out.push_back(f->AsVariant());
    return results.size() == 1 ? out.front() : QVariant(out);
}

// ---------------------------------------------------------------- editing

TDataSet::Record* TDataSet::writeRecord(const TField* field) {
    // Every write to a field passes these checks. What comes back is the edit buffer, so a stored
    // record is never changed in place.
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    if (field->ReadOnly || ReadOnly)
        DatabaseError("Field '" + field->FieldName() + "' cannot be modified");
    return editBuffer_.get();
}

// Puts back one field only, so that other fields the handler wrote keep their new values.
void TDataSet::restoreField(const TField* f, Record& r, const Record& saved) {
    r.data[size_t(f->index_)] = saved.data[size_t(f->index_)];
    if (f->blobSlot_ >= 0)
        r.blobs[size_t(f->blobSlot_)] = saved.blobs[size_t(f->blobSlot_)];
    else
        std::memcpy(&r.data[f->offset_], &saved.data[f->offset_], slotSize(*f));
}

void TDataSet::writeField(TField* field, const std::function<void(Record&)>& write) {
    Record* r = writeRecord(field);
    if (field->OnValidate) {
        // The handler sees the new value; when it raises, the old one comes back.
        RecordPtr saved = copyRecord(*r);
        write(*r);
        try {
            // Makes the handler's reads come from the edit buffer even when the cursor stands on
            // another row.
            ReadGuard guard(readOverride_, r);
            field->OnValidate(field);
        } catch (...) {
            restoreField(field, *r, *saved);
            throw;
        }
    } else {
        write(*r);
    }
    // Set only once the value has been accepted. CheckBrowseMode uses it to choose between Post
    // and Cancel.
    modified_ = true;
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TDataSet::Edit() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    checkActive();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset");
    // With no record to edit, editing an empty data set starts a new one.
    if (records_.empty())
        return Insert();
    if (BeforeEdit)
        BeforeEdit(this);
    // The edit works on a copy, so Cancel needs only to drop it and searches still see the stored
    // record.
    editBuffer_ = copyRecord(*records_[size_t(cur_)]);
    editPos_ = cur_;
    setState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::beginInsert(int position) {
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    editBuffer_ = newRecord();
    editPos_ = position;
    inserting_ = true;
    cur_ = position;
    bof_ = eof_ = false;
    // A record added at the end brings the window to its last rows; elsewhere the window moves
    // only if the new row lies outside it.
    syncWindows(position >= int(records_.size()) ? Sync::Last : Sync::Keep);
    setState(TDataSetState::dsInsert);
    // The defaults are written as ordinary field writes, which writeRecord allows only once the
    // state is dsInsert.
    for (TField* f : fieldList_) {
        if (!f->DefaultExpression.empty())
            f->SetAsString(f->DefaultExpression);
    }
    // Defaults alone do not count as a change, so leaving such a record cancels it. What
    // OnNewRecord writes does count.
    modified_ = false;
    if (OnNewRecord)
        OnNewRecord(this);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Insert() {
    checkActive();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset");
    // The new record goes before the record addressed now, wherever a pending post moves it.
    const Record* anchor = inserting_ ? nullptr : viewRecord(cur_);
    if (editBuffer_ && cur_ == editPos_ && !inserting_)
        anchor = records_[size_t(editPos_)].get();
    CheckBrowseMode();
    int pos = int(records_.size());
    for (size_t i = 0; anchor && i < records_.size(); ++i) {
        if (records_[i].get() == anchor)
            pos = int(i);
    }
    // With no record to go before, as in an empty data set or after a pending insert, the cursor's
    // position is used.
    if (!anchor)
        pos = std::min(cur_, int(records_.size()));
    beginInsert(pos);
}

void TDataSet::Append() {
    checkActive();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset");
    // The pending edit is settled before the size is read, as a post may add a record. With an
    // index the position at the end is only for the time being: Post places the record by its key.
    CheckBrowseMode();
    beginInsert(int(records_.size()));
}

void TDataSet::UpdateRecord() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    // Sent before the buffer is examined, so whatever listeners write into the fields now is part
    // of the record that is posted.
    DataEvent(TDataEvent::deUpdateRecord);
}

// Until the buffer is moved into records_, an exception from a handler or a check leaves the edit
// pending with its values, so the user can correct it and post again.
void TDataSet::Post() {
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    DataEvent(TDataEvent::deCheckBrowseMode);
    UpdateRecord();
    if (BeforePost)
        BeforePost(this);
    // Numbered before the check for required fields, so that a required auto-increment field left
    // null passes it.
    numberAutoIncFields();
    for (const TField* f : fieldList_) {
        if (f->Required && editBuffer_->data[size_t(f->index_)] != 0)
            DatabaseError("Field '" + f->FieldName() + "' must have a value");
    }
    RecordPtr rec = std::move(editBuffer_);
    int pos;
    if (inserting_) {
        // The place where the insert began is used only without an index.
        pos = insertPosition(*rec, editPos_);
        records_.insert(records_.begin() + pos, std::move(rec));
    } else {
        records_[size_t(editPos_)] = std::move(rec);
        pos = editPos_;
        const Record& r = *records_[size_t(pos)];
        // Only the two neighbours need checking, as the rest was in order before. With keys 10,
        // 20, 30, changing 20 to 25 leaves the record in place, while 35 sends it to the end.
        bool inOrder =
            indexFields_.empty() ||
            ((pos == 0 || compareKeys(*records_[size_t(pos - 1)], r) <= 0) &&
             (pos + 1 == int(records_.size()) || compareKeys(r, *records_[size_t(pos + 1)]) <= 0));
        if (!inOrder) {
            // Taken out before the new place is sought, because the search needs the remaining
            // records in order.
            RecordPtr moved = std::move(records_[size_t(pos)]);
            records_.erase(records_.begin() + pos);
            pos = insertPosition(*moved, pos);
            records_.insert(records_.begin() + pos, std::move(moved));
        }
    }
    inserting_ = false;
    editPos_ = -1;
    // The cursor follows the record to where it was placed, before any listener hears of the post.
    cur_ = pos;
    bof_ = eof_ = false;
    syncWindows(Sync::Keep);
    setState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::numberAutoIncFields() {
    for (TField* f : fieldList_) {
        if (f->DataType() != TFieldType::ftAutoInc || f->FieldKind != TFieldKind::fkData)
            continue;
        // Only a new record with no value gets a number. A value given by the program raises the
        // counter instead: after a 10, the next number is 11. A number given to a record that is
        // later cancelled is not used again until the data set is reopened.
        if (inserting_ && f->IsNull())
            f->SetAsLargeInt(++lastAutoInc_);
        else
            lastAutoInc_ = std::max(lastAutoInc_, f->AsLargeInt());
    }
}

void TDataSet::Cancel() {
    checkActive();
    // Does nothing when no edit is pending, so error paths may call it freely.
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    bool wasInserting = inserting_;
    int pos = editPos_;
    editBuffer_.reset();
    inserting_ = false;
    editPos_ = -1;
    int n = int(records_.size());
    // After a cancelled insert the cursor lands on the record that was pushed down, or on the last
    // one: with 3 records, an append at 3 goes back to 2. A cancelled edit stays on its record.
    cur_ = wasInserting ? std::clamp(pos, 0, std::max(0, n - 1)) : pos;
    bof_ = eof_ = n == 0;
    syncWindows(Sync::Keep);
    setState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete() {
    checkActive();
    // A record being inserted is not stored yet, so deleting it means cancelling the insert; the
    // delete handlers do not run.
    if (inserting_)
        return Cancel();
    if (records_.empty())
        DatabaseError("Cannot perform this operation on an empty dataset");
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset");
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // The record addressed now goes, whatever edit was pending on it or on another.
    editBuffer_.reset();
    editPos_ = -1;
    records_.erase(records_.begin() + cur_);
    int n = int(records_.size());
    // The next record takes the deleted one's place. After deleting the last, the cursor steps
    // back to the new last one.
    cur_ = std::clamp(cur_, 0, std::max(0, n - 1));
    bof_ = eof_ = n == 0;
    syncWindows(Sync::Keep);
    setState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

// Ends a pending edit before the cursor or the records change: a modified record is posted, an
// untouched one dropped. Post may raise, which stops the caller before it has moved anything.
void TDataSet::CheckBrowseMode() {
    checkActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // Must come before the test, since what listeners write here can set modified_.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::setRecordValues(const QVariantList& values) {
    for (qsizetype i = 0; i < values.size() && i < qsizetype(fieldList_.size()); ++i) {
        // Values go to the fields in order. An invalid or null one leaves the field as it is, so
        // its default stays; values beyond the last field are ignored.
        if (values[i].isValid() && !values[i].isNull())
            fieldList_[size_t(i)]->SetAsVariant(values[i]);
    }
}

void TDataSet::AppendRecord(const QVariantList& values) {
    Append();
    try {
        setRecordValues(values);
        Post();
    } catch (...) {
        // Returns to browsing before the error goes on, so no half-filled record stays pending. If
        // the error came from AfterPost the record is already stored, and Cancel does nothing.
        Cancel();
        throw;
    }
}

void TDataSet::InsertRecord(const QVariantList& values) {
    Insert();
    try {
        setRecordValues(values);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void TDataSet::Resync() {
    checkActive();
    syncWindows(Sync::Keep);
    DataEvent(TDataEvent::deDataSetChange);
}

// ---------------------------------------------------------------- notifications

void TDataSet::DisableControls() {
    // Calls nest. Only the outermost one notes the state, which EnableControls compares with the
    // state at the end.
    if (disableCount_++ == 0) {
        disableState_ = state_;
        enableEvent_ = TDataEvent::deDataSetChange;
    }
}

void TDataSet::EnableControls() {
    // Only the call that matches the first DisableControls sends anything; one without a partner
    // is ignored.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    if (disableState_ != state_)
        DataEvent(TDataEvent::deUpdateState);
    // One event stands for all that were held back: after 100 records appended meanwhile, the
    // controls refresh once.
    if (disableState_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive)
        DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    if (event == TDataEvent::deFieldChange) {
        auto* field = reinterpret_cast<TField*>(info);
        // Runs even while controls are disabled, because it belongs to the program's logic and not
        // to the display.
        if (field->OnChange)
            field->OnChange(field);
    }
    if (!ControlsDisabled()) {
        // A copy, so that a source may attach or detach while the event is handled.
        std::vector<TDataSource*> sources = sources_;
        for (TDataSource* s : sources)
            s->DataEvent(event, info);
    } else if ((event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive) ||
               event == TDataEvent::deLayoutChange) {
        // A data set closed meanwhile, perhaps opened again with other fields, needs more than a
        // refresh of its records, so EnableControls will send this event instead.
        enableEvent_ = TDataEvent::deLayoutChange;
    }
}

void TDataSet::addSource(TDataSource* source) {
    // Adding a source twice has no effect, so no source gets an event two times. The pointers are
    // not owned.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void TDataSet::removeSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::syncWindows(Sync sync) {
    // Done even while controls are disabled, so the windows are right when they are enabled again.
    for (const TDataSource* s : sources_) {
        for (TDataLink* l : s->links_)
            syncWindow(l, sync);
    }
}

// Chooses the first row of a link's window so that the cursor lies inside it. With 100 rows, a
// window of 10 and the cursor at 50, Center gives 46 and Last gives 41; Keep and Scroll move the
// window only as far as needed.
void TDataSet::syncWindow(TDataLink* link, Sync sync) const {
    const int bc = link->bufferCount_;
    const int n = viewCount();
    const int old = link->first_;
    int f = old;
    if (bc <= 0 || n == 0 || !Active()) {
        f = 0;
    } else {
        switch (sync) {
        case Sync::First:
            f = cur_;
            break;
        case Sync::Last:
            f = cur_ - bc + 1;
            break;
        case Sync::Center:
            f = cur_ - (bc - 1) / 2;
            break;
        case Sync::Scroll:
        case Sync::Keep:
            break;
        }
        if (cur_ < f)
            f = cur_;
        if (cur_ >= f + bc)
            f = cur_ - bc + 1;
        // No empty rows are left below the last record while earlier ones could fill them. With
        // fewer rows than the window holds, n - bc is negative and the window starts at 0.
        f = std::max(0, std::min(f, n - bc));
    }
    link->first_ = f;
    // How far the window moved; positive means towards the end.
    link->scrollDistance_ = f - old;
}

void TDataSet::setActiveRecord(TDataLink* link, int index) {
    // Puts the cursor on a row of the link's window without events, scrolling or a change to bof_
    // and eof_, so that the fields read that row. An index outside the window or past the last row
    // leaves the cursor where it was.
    int pos = link->first_ + index;
    if (index >= 0 && index < link->bufferCount_ && pos < viewCount())
        cur_ = pos;
}

} // namespace classlib
