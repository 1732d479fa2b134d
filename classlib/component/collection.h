/*
 * Declares a list that owns its items, and items that know their list. The collection makes items
 * through its factory, and the two classes are friends so that each can keep the other's side of
 * the link current: items_ here, collection_ there.
 */
#pragma once
// Collections: owned lists of items of one class, streamed as a property of kind collection.
#include "classlib/component/component.h"

#include <functional>
#include <vector>

namespace classlib {

class TCollection;

class TCollectionItem : public QObject, public TPersistent {
    Q_OBJECT
public:
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* collection);
    // Found by searching the list; -1 for an item in no collection.
    int Index() const;
    std::string GetNamePath() const override;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
};

class TCollection : public QObject, public TPersistent {
    Q_OBJECT
public:
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;

    // An empty factory makes Add create plain TCollectionItem objects. The owner supplies the name
    // path and is not freed here.
    explicit TCollection(ItemFactory factory, TPersistent* owner = nullptr);
    template <class Item> static ItemFactory FactoryOf() {
        return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
    }
    ~TCollection() override;

    TCollectionItem* Add();
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const; // raises EComponentError out of range
    void Delete(int index);
    void Clear();
    TPersistent* Owner() const { return owner_; }
    std::string GetNamePath() const override;

protected:
    // Called after items were added, removed or cleared.
    virtual void Changed() {}

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    ItemFactory factory_;
    TPersistent* owner_;
    // Owned: the destructor deletes what is still in the list.
    std::vector<TCollectionItem*> items_;
};

} // namespace classlib
