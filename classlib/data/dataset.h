#pragma once
// The in-memory data set: typed fields, records kept in the order of an optional index, a cursor,
// the browse / edit / insert states with their events, and the notifications that data sources
// pass on to data links and their record windows.
#include "classlib/component/component.h"
#include "classlib/data/database_error.h"
#include "classlib/data/field.h"

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace classlib {

class TDataSource;
class TDataLink;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum class TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
};

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };

struct TFieldDef {
    std::string Name;
    TFieldType DataType;
    int Size = 0;
    bool Required = false;
};

// A data set is a component: it has an owner and a name, streams (Active, IndexFieldNames,
// ReadOnly), and tells the components that refer to it when it goes (free notification), so
// that a report's or a data source's reference is cleared.
class TDataSet : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(std::string IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(bool ReadOnly MEMBER ReadOnly)
    Q_CLASSINFO("default:Active", "false")
    Q_CLASSINFO("default:ReadOnly", "false")
public:
    using DataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;

    explicit TDataSet(TComponent* owner = nullptr);
    // A data set kept by a window that is no component (the editors' tables): a Qt child of the
    // window, freed with it.
    template <class P>
    requires(std::is_base_of_v<QObject, P> &&
             !std::is_base_of_v<TComponent, P>) explicit TDataSet(P* parent)
        : TDataSet(static_cast<TComponent*>(nullptr)) {
        setParent(parent);
    }
    ~TDataSet() override;

    // --- fields ---
    // Field definitions, turned into fields on opening when no field was created.
    std::vector<TFieldDef>& FieldDefs() { return fieldDefs_; }
    // Creates a persistent field of the type's class; only while closed.
    TField* CreateField(const std::string& name, TFieldType type, int size = 0,
                        bool required = false);
    // Takes over a field made by the caller; only while closed.
    TField* AddField(std::unique_ptr<TField> field);
    const std::vector<TField*>& Fields() const { return fieldList_; }
    int FieldCount() const { return int(fieldList_.size()); }
    TField* FindField(std::string_view name) const;   // letter case ignored
    TField* FieldByName(std::string_view name) const; // raises when missing

    // Field names separated by ';' that order the records ("Zone_ID"); empty: insertion order.
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);

    // --- opening ---
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    // While loading from a stream the data set opens when loading ends (Loaded), when it has
    // fields or field definitions by then (the stream carries neither).
    void SetActive(bool active);
    void Loaded() override;
    void Open();
    void Close(); // the records go with it
    void CreateDataSet() { Open(); }
    void EmptyDataSet();
    TDataSetState State() const { return state_; }
    bool ReadOnly = false;
    bool CanModify() const { return Active() && !ReadOnly; }

    // --- cursor ---
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by up to `distance` records; answers how far it moved. Eof / Bof are set when the
    // move was cut short at the last / first record.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    int RecordCount() const;
    // 1-based number of the current record; 0 when empty, -1 for a record being inserted.
    int RecNo() const;
    void SetRecNo(int recNo);
    bool IsSequenced() const { return true; }
    bool IsUniDirectional() const { return false; }

    // Moves to the first record whose fields (names separated by ';') equal the values (one
    // value, or a QVariantList for several fields). Answers whether one was found.
    bool Locate(const std::string& keyFields, const QVariant& keyValues, unsigned options = 0);
    // The values of resultFields in the first matching record, without moving; null if none.
    QVariant Lookup(const std::string& keyFields, const QVariant& keyValues,
                    const std::string& resultFields);

    // --- editing ---
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Appends / inserts a complete record from values in field order (null leaves a field null).
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    // Posts or cancels a pending edit.
    void CheckBrowseMode();
    // Asks the linked controls to write their pending edits into the record.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    void Refresh() { Resync(); }
    void Resync();

    // --- notifications ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    DataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    DataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    DataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    DataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    DataSetNotifyEvent OnNewRecord;

    // Sends an event to the data sources (and so to their links), unless controls are disabled.
    void DataEvent(TDataEvent event, intptr_t info = 0);

private:
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;
    struct Record;
    // Points field reads at one record for a while.
    struct ReadGuard {
        const Record*& slot;
        const Record* saved;
        ReadGuard(const Record*& s, const Record* r) : slot(s), saved(s) { slot = r; }
        ~ReadGuard() { slot = saved; }
    };
    struct RecordDeleter {
        void operator()(Record* r) const;
    };
    using RecordPtr = std::unique_ptr<Record, RecordDeleter>;
    enum class Sync { Scroll, First, Last, Keep, Center };

    // Records as the cursor sees them, the one being inserted included.
    int viewCount() const;
    const Record* viewRecord(int pos) const;
    const Record* readRecord() const;
    Record* writeRecord(const TField* field);
    RecordPtr newRecord() const;
    RecordPtr copyRecord(const Record& r) const;
    void writeField(TField* field, const std::function<void(Record&)>& write);
    void restoreField(const TField* field, Record& r, const Record& saved);
    int compareKeys(const Record& a, const Record& b) const;
    int insertPosition(const Record& r, int hint) const;
    void sortByIndex();
    void buildLayout();
    void setState(TDataSetState state);
    void checkActive() const;
    void beginInsert(int position);
    bool matches(const Record& r, const std::vector<TField*>& fields, const QVariantList& values,
                 unsigned options) const;
    std::vector<TField*> fieldList(const std::string& names) const;
    int find(const std::string& keyFields, const QVariant& keyValues, unsigned options,
             std::vector<TField*>* fields) const;
    bool findInteger(const TField& field, const QVariant& value, unsigned options, int& pos) const;
    void setRecordValues(const QVariantList& values);
    void numberAutoIncFields();
    void moveTo(int pos, Sync sync, TDataEvent event);

    // Record windows of the links.
    void addSource(TDataSource* source);
    void removeSource(TDataSource* source);
    void syncWindows(Sync sync);
    void syncWindow(TDataLink* link, Sync sync) const;
    void setActiveRecord(TDataLink* link, int index);

    std::vector<TFieldDef> fieldDefs_;
    std::vector<std::unique_ptr<TField>> ownedFields_;
    std::vector<TField*> fieldList_;
    std::vector<TField*> indexFields_;
    std::string indexFieldNames_;
    size_t recordSize_ = 0;
    int blobCount_ = 0;
    int64_t lastAutoInc_ = 0;

    std::vector<RecordPtr> records_;
    TDataSetState state_ = TDataSetState::dsInactive;
    int cur_ = 0; // cursor position among the viewed records
    bool bof_ = true, eof_ = true;
    RecordPtr editBuffer_;
    int editPos_ = -1;
    bool modified_ = false;
    bool inserting_ = false;
    mutable const Record* readOverride_ = nullptr;

    std::vector<TDataSource*> sources_;
    bool streamedActive_ = false;
    int disableCount_ = 0;
    TDataSetState disableState_ = TDataSetState::dsInactive;
    TDataEvent enableEvent_ = TDataEvent::deDataSetChange;
};

// The client data set of the programs: the in-memory data set itself.
class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    using TDataSet::TDataSet;
};

} // namespace classlib
