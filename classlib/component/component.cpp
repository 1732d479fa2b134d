/*
 * Implements ownership, naming and removal notices for components, and finds class names through
 * Qt meta objects. An owner's components_ and its components' owner_ change together in Insert and
 * Remove; InsertComponent and RemoveComponent add the name check and the notices around them.
 * Notices travel down from the owner through Notification, while freeNotifies_ carries them
 * between components that do not share an owner. Streaming enters by ReadState, which hands the
 * component back to TReader, and ends with Loaded.
 */
#include "classlib/component/component.h"

#include "classlib/component/filer.h"
#include "classlib/component/typinfo.h"

#include <algorithm>

namespace classlib {

TPersistent::~TPersistent() = default;

QObject* TPersistent::Object() {
    // A null result is not kept, so a call made while the object is still under construction can
    // succeed when repeated later. Once the destructors of the derived classes have run, the cast
    // no longer finds the QObject and only a pointer kept earlier does.
    if (!object_)
        object_ = dynamic_cast<QObject*>(this);
    return object_;
}

const QObject* TPersistent::Object() const {
    return const_cast<TPersistent*>(this)->Object();
}

std::string StreamClassName(const QMetaObject* meta) {
    if (!meta)
        return {};
    std::string_view name = meta->className();
    const auto colon = name.rfind("::");
    // In "classlib::TPanel" the colons are found at 8 and ten characters go, leaving "TPanel".
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 2);
    return std::string(name);
}

std::string TPersistent::ClassName() const {
    const QObject* obj = Object();
    return obj ? StreamClassName(obj->metaObject()) : std::string();
}

// The walk starts at the object's own class and goes up through the Qt bases, so "QObject" matches
// too. Without a QObject side the answer is false.
bool TPersistent::InheritsFrom(std::string_view className) const {
    const QObject* obj = Object();
    for (const QMetaObject* m = obj ? obj->metaObject() : nullptr; m; m = m->superClass())
        if (SameText(StreamClassName(m), className))
            return true;
    return false;
}

void TPersistent::DefineProperties(TFiler&) {}

bool TPersistent::IsPropertyStored(std::string_view) const {
    return true;
}

std::string TPersistent::GetNamePath() const {
    return ClassName();
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, so bytes above 127 have to match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool IsValidIdent(std::string_view name) {
    if (name.empty())
        return false;
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* owner) {
    // The derived parts do not exist yet: the owner's Notification sees a bare TComponent without
    // a name, and the empty name passes the name check.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Flags the whole owned tree before anyone is told or anything is freed, so that
    // ClearPublishedReferences leaves the dying components alone.
    Destroying();
    RemoveFixupReferences(this);
    // Tell everyone who asked; take each off the list first so that a Notification override
    // that does not call the base cannot keep us looping.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!owner_)
        return -1;
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::SetName(std::string_view newName) {
    if (name_ == newName)
        return;
    if (!newName.empty() && !IsValidIdent(newName))
        throw EComponentError("'" + std::string(newName) + "' is not a valid component name");
    if (owner_)
        owner_->ValidateRename(this, name_, newName);
    else
        ValidateRename(nullptr, name_, newName);
    name_ = std::string(newName);
    if (QObject* obj = Object())
        obj->setObjectName(QString::fromLatin1(name_));
}

void TComponent::ValidateRename(TComponent* component, std::string_view curName,
                                std::string_view newName) {
    // Names that differ only in case skip the search, so "edit1" can become "Edit1".
    if (component && !SameText(curName, newName)) {
        TComponent* other = FindComponent(newName);
        if (other && other != component)
            throw EComponentError("A component named " + std::string(newName) + " already exists");
    }
}

void TComponent::SetDesigning(bool value, bool inclSubComponents) {
    if (value)
        state_ |= csDesigning;
    else
        state_ &= ~csDesigning;
    if (inclSubComponents)
        for (TComponent* c : components_)
            c->SetDesigning(value, true);
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
    component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this)
        return;
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    // The current name is passed as empty; passing the real one for both would look like no change
    // and skip the search for a clash.
    ValidateRename(component, {}, component->name_);
    Insert(component);
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->owner_ != this)
        return;
    // Sent while the component is still in the list, so the base Notification reaches the
    // component itself as well.
    Notification(component, TOperation::opRemove);
    Remove(component);
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        if (last->state_ & csFreeNotification)
            RemoveComponent(last);
        else
            Remove(last);
        // Already off the list, so the destructor finds no owner to report to. Only a component
        // with csFreeNotification set was announced to the others first.
        delete last;
    }
}

void TComponent::Destroying() {
    if (state_ & csDestroying)
        return;
    state_ |= csDestroying;
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    Object(); // known before either side is destroyed
    component->Object();
    if (owner_ && component->owner_ == owner_)
        return; // siblings hear of each other through their owner
    // Entered on both lists, because either side may go first and its destructor walks only its
    // own list.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
    state_ |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component)
        return;
    // csFreeNotification stays set even when the lists become empty; DestroyComponents then still
    // sends the notice.
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Loaded() {
    state_ &= ~csLoading;
}

void TComponent::ReadState(TReader& reader) {
    reader.ReadData(this);
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // A root that is no control streams the components it owns that have no parent.
    if (root != this)
        return;
    for (TComponent* c : components_)
        if (!c->HasParent())
            proc(c);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::SetChildOrder(TComponent* child, int order) {
    auto it = std::find(components_.begin(), components_.end(), child);
    if (it == components_.end())
        return;
    components_.erase(it);
    // Clamped after the erase: with three components, order 9 becomes 2, the end of the remaining
    // two.
    order = std::clamp(order, 0, ComponentCount());
    components_.insert(components_.begin() + order, child);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component) {
        RemoveFreeNotification(component);
        ClearPublishedReferences(component);
    }
    // The index loop checks the size anew at each step, since a notified override may change
    // components_.
    for (size_t i = 0; i < components_.size(); ++i)
        components_[i]->Notification(component, operation);
}

void TComponent::ClearPublishedReferences(TComponent* removed) {
    if (state_ & csDestroying)
        return;
    QObject* self = Object();
    // Takes the kept pointer and not Object(), because the removed component may already be in its
    // destructor, where the cast fails.
    const QObject* gone = removed->object_;
    if (!self || !gone)
        return;
    for (const PropInfo* p : GetPropInfos(this)) {
        if (p->Kind != TTypeKind::tkClass || !p->Writable)
            continue;
        if (GetObjectProp(this, *p) == gone)
            SetObjectProp(this, *p, nullptr);
    }
}

std::string TComponent::GetNamePath() const {
    return name_;
}

} // namespace classlib
