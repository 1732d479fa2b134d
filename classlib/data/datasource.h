#pragma once
// Data sources and data links: a data source passes its data set's events to the links attached
// to it. Each link keeps a record window of BufferCount records around the data set's current
// record; ActiveRecord chooses which of them field reads address, without any scroll event.
//
// Window rules: moving the cursor within the window leaves it in place; moving past its end or
// its start shifts it just far enough (DataSetScrolled gets the shift); First puts the window at
// the first record, Last ends it at the last; any other change keeps the current record at its
// window index where it can, and a window is always as full as the records allow.
#include "classlib/data/dataset.h"

#include <QObject>
#include <functional>
#include <vector>

namespace classlib {

// A component: DataSet (a reference that streams and is cleared when the data set goes), AutoEdit
// and Enabled are published.
class TDataSource : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(bool AutoEdit MEMBER AutoEdit)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("default:AutoEdit", "true")
    Q_CLASSINFO("default:Enabled", "true")
public:
    using NotifyEvent = std::function<void(TDataSource* sender)>;
    using DataChangeEvent = std::function<void(TDataSource* sender, TField* field)>;

    explicit TDataSource(TComponent* owner = nullptr);
    // A source kept by a window that is no component: a Qt child of the window.
    template <class P>
    requires(std::is_base_of_v<QObject, P> &&
             !std::is_base_of_v<TComponent, P>) explicit TDataSource(P* parent)
        : TDataSource(static_cast<TComponent*>(nullptr)) {
        setParent(parent);
    }
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled source makes its links inactive.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool AutoEdit = true;
    TDataSetState State() const;
    // Puts the data set into edit state when AutoEdit allows; answers whether it edits now.
    bool Edit();

    NotifyEvent OnStateChange;
    DataChangeEvent OnDataChange;
    NotifyEvent OnUpdateData;

    const std::vector<TDataLink*>& Links() const { return links_; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, intptr_t info);
    void updateLinksActive();

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
    TDataSetState lastState_ = TDataSetState::dsInactive;
};

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // The record window.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    // Records held in the window: at most BufferCount.
    int RecordCount() const;
    // Window index of the record field reads address; setting it moves no cursor event.
    int ActiveRecord() const;
    void SetActiveRecord(int index);
    // Moves the data set's current record; the window follows when the record leaves it.
    int MoveBy(int distance);

    // Puts the data set into edit state through the source; answers whether it edits now.
    bool Edit();
    void UpdateRecord();

    // The dispatch of a data-set event to the operations below.
    virtual void DataEvent(TDataEvent event, intptr_t info);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void FocusControl(TField** field) { (void)field; }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSet;
    friend class TDataSource;
    void setActive(bool active);
    void updateEditing();

    TDataSource* source_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
    int first_ = 0;          // data-set position of window index 0
    int scrollDistance_ = 0; // the window's last shift, for DataSetScrolled
};

// The link of a control bound to one field of a data source.
class TFieldDataLink : public TDataLink {
public:
    using Notify = std::function<void()>;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    TField* Field() const { return field_; }
    // The field can be written through this link (when the data set edits).
    bool CanModify() const;
    // The control changed its value and will write it on UpdateData.
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    // Forgets the control's change and shows the field again.
    void Reset();

    Notify OnDataChange;    // the field's value or the record changed: show it
    Notify OnEditingChange; // editing began or ended
    Notify OnUpdateData;    // write the control's value into the field
    Notify OnActiveChange;  // the link or its field came or went

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void updateField();
    std::string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

} // namespace classlib
