/*
 * Keeps a collection's list and its items' back pointers in step. Adding, moving and deleting an
 * item end in InsertItem or RemoveItem, which change both sides and then call Changed. The item's
 * constructor and destructor go through SetCollection, so making an item with a collection joins
 * it, and deleting an item is enough to take it out.
 */
#include "classlib/component/collection.h"

#include "classlib/component/filer.h"

#include <algorithm>
#include <string>

namespace classlib {

TCollectionItem::TCollectionItem(TCollection* collection) {
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection_ == collection)
        return;
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

std::string TCollectionItem::GetNamePath() const {
    if (!collection_)
        return ClassName();
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TCollection::TCollection(ItemFactory factory, TPersistent* owner)
    : factory_(std::move(factory)), owner_(owner) {}

TCollection::~TCollection() {
    // Deleting an item shrinks items_, because its destructor ends in RemoveItem; the loop ends
    // through that.
    while (!items_.empty())
        delete items_.back();
}

TCollectionItem* TCollection::Add() {
    TCollectionItem* item = factory_ ? factory_(this) : new TCollectionItem(this);
    // A factory has usually joined the item through its constructor; this covers one that ignored
    // its argument.
    if (item->collection_ != this)
        item->SetCollection(this);
    return item;
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

void TCollection::Delete(int index) {
    delete Items(index);
}

void TCollection::Clear() {
    if (items_.empty())
        return;
    while (!items_.empty())
        delete items_.back();
}

std::string TCollection::GetNamePath() const {
    return owner_ ? owner_->GetNamePath() : ClassName();
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    // Also reached from the item's constructor, when the parts derived from TCollectionItem are
    // not built yet.
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Changed();
}

} // namespace classlib
