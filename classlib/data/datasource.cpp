/*
 * Passes data-set events through a source to its links and, inside a link, on to virtual
 * operations. Ordinary events enter at TDataSource::DataEvent, which serves the links first and
 * the source's own handlers after them. Changes of state take another path: updateLinksActive
 * syncs the windows, then sends deUpdateState, from which a link works out active_ and editing_.
 * Source and link point at each other through links_ and source_ without owning one another, so
 * either destructor undoes the tie. A link stores its window position, but the data set computes
 * it in syncWindow.
 */
#include "classlib/data/datasource.h"

#include <algorithm>

namespace classlib {

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent* owner) : ComponentObject(owner) {}

TDataSource::~TDataSource() {
    // The loop runs on a copy with links_ already empty. Each link loses source_ before its event,
    // so it finds no source, turns inactive and never calls back into this dying object.
    std::vector<TDataLink*> links = links_;
    links_.clear();
    for (TDataLink* l : links) {
        l->source_ = nullptr;
        l->first_ = 0;
        l->DataEvent(TDataEvent::deUpdateState, 0);
    }
    if (dataSet_)
        dataSet_->removeSource(this);
}

// A disabled source reports dsInactive even over an open data set; that answer is what turns its
// links inactive.
TDataSetState TDataSource::State() const {
    return enabled_ && dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->removeSource(this);
    // The old data set has let go of this source by now, and the new one knows it before the links
    // are told.
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addSource(this);
    updateLinksActive();
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    updateLinksActive();
}

// The state is read again after the attempt, so a data set already in dsEdit answers true even
// with AutoEdit off. dsBrowse implies that dataSet_ is set.
bool TDataSource::Edit() {
    if (AutoEdit && State() == TDataSetState::dsBrowse)
        dataSet_->Edit();
    TDataSetState s = State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

void TDataSource::updateLinksActive() {
    // Windows are synced before any link is told, so that a handler reading RecordCount or
    // ActiveRecord finds its window in place.
    if (dataSet_) {
        for (TDataLink* l : links_)
            dataSet_->syncWindow(l, TDataSet::Sync::Keep);
    }
    std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links)
        l->DataEvent(TDataEvent::deUpdateState, 0);
    if (lastState_ != State()) {
        // Stored before the handler runs: a nested round in the same state does not fire
        // OnStateChange again.
        lastState_ = State();
        if (OnStateChange)
            OnStateChange(this);
    }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    // Must come before the inactive test below, or links would never hear that the source went
    // inactive.
    if (event == TDataEvent::deUpdateState)
        return updateLinksActive();
    if (State() == TDataSetState::dsInactive)
        return;
    std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links) {
        // An earlier link's handler may have detached or destroyed this one; both take it out of
        // links_, so it is skipped.
        if (std::find(links_.begin(), links_.end(), l) != links_.end())
            l->DataEvent(event, info);
    }
    switch (event) {
    case TDataEvent::deFieldChange:
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    // The links have already run UpdateRecord, so this handler sees the fields after the controls
    // wrote to them.
    case TDataEvent::deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::TDataLink() = default;

// Sends no event: virtual calls made here would no longer reach a derived class.
TDataLink::~TDataLink() {
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source_ == source)
        return;
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    source_ = source;
    // The old position belongs to the former data set, so the window starts afresh before it is
    // synced.
    first_ = 0;
    if (source_) {
        source_->links_.push_back(this);
        if (source_->dataSet_)
            source_->dataSet_->syncWindow(this, TDataSet::Sync::Keep);
    }
    DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSet* TDataLink::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    updateEditing();
}

void TDataLink::SetBufferCount(int count) {
    bufferCount_ = std::max(0, count);
    if (TDataSet* ds = DataSet())
        ds->syncWindow(this, TDataSet::Sync::Keep);
}

int TDataLink::RecordCount() const {
    TDataSet* ds = DataSet();
    if (!active_ || !ds || !ds->Active())
        return 0;
    // With 12 records, first_ 10 and bufferCount_ 5 this gives 2; with 100 records it gives 5.
    return std::clamp(ds->viewCount() - first_, 0, bufferCount_);
}

int TDataLink::ActiveRecord() const {
    TDataSet* ds = DataSet();
    if (!active_ || !ds || !ds->Active() || ds->viewCount() == 0)
        return 0;
    // cur_ counts from the data set's start: cur_ 12 with first_ 10 is window index 2.
    return ds->cur_ - first_;
}

void TDataLink::SetActiveRecord(int index) {
    TDataSet* ds = DataSet();
    if (active_ && ds && ds->Active())
        ds->setActiveRecord(this, index);
}

int TDataLink::MoveBy(int distance) {
    TDataSet* ds = DataSet();
    return active_ && ds ? ds->MoveBy(distance) : 0;
}

// The answer is editing_, which updateEditing sets when the new state arrives as deUpdateState. A
// read-only link does not ask, and its editing_ stays false.
bool TDataLink::Edit() {
    if (!readOnly_ && source_)
        source_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    // While this is set, DataEvent drops field and record changes, so the control is not refreshed
    // in the middle of its own write. A throw must reset it too, or the link would stay deaf to
    // them.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    if (!active)
        first_ = 0;
    else if (TDataSet* ds = DataSet())
        ds->syncWindow(this, TDataSet::Sync::Keep);
    ActiveChanged();
}

void TDataLink::updateEditing() {
    TDataSetState s = source_ ? source_->State() : TDataSetState::dsInactive;
    bool editing =
        active_ && !readOnly_ && (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert);
    if (editing_ == editing)
        return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    if (event == TDataEvent::deUpdateState) {
        // Activity comes first because updateEditing depends on active_.
        setActive(source_ && source_->State() != TDataSetState::dsInactive);
        updateEditing();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        if (!updating_)
            RecordChanged(event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info)
                                                             : nullptr);
        break;
    case TDataEvent::deDataSetChange:
        DataSetChanged();
        break;
    case TDataEvent::deDataSetScroll: {
        // Taken and cleared before the call, so a nested scroll event does not report the same
        // shift twice.
        int distance = scrollDistance_;
        scrollDistance_ = 0;
        DataSetScrolled(distance);
        break;
    }
    case TDataEvent::deLayoutChange:
        LayoutChanged();
        break;
    case TDataEvent::deUpdateRecord:
        UpdateRecord();
        break;
    case TDataEvent::deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case TDataEvent::deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TFieldDataLink

void TFieldDataLink::SetFieldName(const std::string& name) {
    if (fieldName_ == name)
        return;
    fieldName_ = name;
    updateField();
}

bool TFieldDataLink::CanModify() const {
    TDataSet* ds = DataSet();
    return !ReadOnly() && field_ && !field_->ReadOnly && ds && ds->CanModify();
}

// Null passes the field test in RecordChanged, so modified_ is dropped and OnDataChange shows the
// stored value.
void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::updateField() {
    TDataSet* ds = DataSet();
    // The pointer is looked up again on each change of name, activity or layout, and is null while
    // the link is inactive. The handlers below run after it is settled.
    field_ = Active() && ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
    modified_ = false;
    if (OnActiveChange)
        OnActiveChange();
    if (OnEditingChange)
        OnEditingChange();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
    updateField();
}
void TFieldDataLink::LayoutChanged() {
    updateField();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange)
        OnEditingChange();
}

// Once a link has set the pointer to null, later links fail this test, so one control at most
// takes the focus.
void TFieldDataLink::FocusControl(TField** field) {
    if (field && *field && *field == field_)
        *field = nullptr; // claimed: the control that owns this link takes the focus
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (field && field != field_)
        return;
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData() {
    if (!modified_)
        return;
    if (OnUpdateData)
        OnUpdateData();
    // Cleared after the handler returns: if it throws, the change still counts as pending.
    modified_ = false;
}

} // namespace classlib
