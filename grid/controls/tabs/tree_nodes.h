#pragma once
// Two small tree containers that keep a whole tree as one flat list in depth-first order: each
// node knows its level, its parent and the number of its direct children, and a node's
// descendants are the nodes that follow it with a greater level. TVlTreeNodes holds persistent
// nodes with expand and collapse bookkeeping, a deletion event, moves and sorting;
// TVlObjectTreeNodes holds lighter component nodes. TVlLocalizer sets the library-wide "Today"
// and "None" captions and the first day of the week.
#include "classlib/component/component.h"
#include "grid/controls/base/common.h"

#include <functional>
#include <string>
#include <vector>

namespace grid {

class TVlTreeNodes;

// Where MoveTo puts a node: after the destination's last sibling, before its first sibling, as
// its last or first child, or just before it.
enum class TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TVlTreeNode : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString Text READ TextQ WRITE SetTextQ)
    Q_CLASSINFO("default:Tag", "0")
public:
    TVlTreeNode();
    // A node of a list takes its descendants with it and leaves the list.
    ~TVlTreeNode() override;

    int Count() const { return count_; }
    void SetCount(int value) { count_ = value; }
    void* Data() const { return data_; }
    void SetData(void* value) { data_ = value; }
    bool Expanded() const { return expanded_; }
    // A change opens or closes the branch through the owning list.
    void SetExpanded(bool value);
    // Inside a collapsed branch.
    bool Hidden() const { return hidden_; }
    void SetHidden(bool value) { hidden_ = value; }
    TVlTreeNodes* Items() const { return items_; }
    void SetItems(TVlTreeNodes* value) { items_ = value; }
    int Level() const { return level_; }
    void SetLevel(int value) { level_ = value; }
    TVlTreeNode* Parent() const { return parent_; }
    void SetParent(TVlTreeNode* value) { parent_ = value; }
    const std::u16string& Text() const { return text_; }
    void SetText(const std::u16string& value) { text_ = value; }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

    // The position in the list; -1 outside one.
    int AbsoluteIndex() const;
    bool HasChildren() const { return count_ > 0; }
    // The index-th direct child.
    TVlTreeNode* Item(int index) const;
    TVlTreeNode* GetFirstSibling();
    TVlTreeNode* GetLastSibling();
    // Moves the node with its descendants to the place the mode names beside or under the
    // destination.
    void MoveTo(TVlTreeNode* destination, TNodeAttachMode mode);

private:
    QString TextQ() const { return QString::fromStdU16String(text_); }
    void SetTextQ(const QString& value) { text_ = value.toStdU16String(); }

    int count_ = 0;
    void* data_ = nullptr;
    bool expanded_ = false;
    bool hidden_ = false;
    TVlTreeNodes* items_ = nullptr;
    int level_ = 0;
    TVlTreeNode* parent_ = nullptr;
    std::u16string text_;
    int tag_ = 0;
};

using TVlNodeNotifyEvent = std::function<void(TVlTreeNodes* Sender, TVlTreeNode* Item)>;

class TVlTreeNodes {
public:
    explicit TVlTreeNodes(classlib::TComponent* owner = nullptr);
    virtual ~TVlTreeNodes();
    TVlTreeNodes(const TVlTreeNodes&) = delete;
    TVlTreeNodes& operator=(const TVlTreeNodes&) = delete;

    classlib::TComponent* Owner() const { return owner_; }
    // The class name errors name.
    virtual std::string ClassName() const { return "TVlTreeNodes"; }

    // A new node of the list's node class, last under `parent` (top level for none); null when
    // making it failed.
    TVlTreeNode* AddChild(TVlTreeNode* parent);
    void AddItem(TVlTreeNode* parent, TVlTreeNode* node, TAddPosition position);
    // A new node just before `node`, beside it (null for no node).
    TVlTreeNode* Insert(TVlTreeNode* node, const std::u16string& text);
    void Clear();
    void ClearChildren(TVlTreeNode* node);
    void Delete(int index);
    // Takes the node out of the list (its parent's count drops); a node not in it is ignored.
    void Remove(TVlTreeNode* node);
    // Opens (shows the branch down to collapsed nodes) or closes (hides it) a node's branch.
    void Expand(TVlTreeNode* node, bool expanded);
    TVlTreeNode* Find(const void* data) const;
    TVlTreeNode* GetNodeOf(const void* data) const { return Find(data); }
    // All descendants.
    int GetChildCount(const TVlTreeNode* node) const;
    // The index-th direct child; Exception "Index out of bounds (%d) for %s." otherwise.
    TVlTreeNode* GetChildNode(const TVlTreeNode* node, int index) const;
    int Count() const { return static_cast<int>(list_.size()); }
    bool Empty() const { return list_.empty(); }
    // List error for an index out of range.
    TVlTreeNode* Item(int index) const;
    int IndexOf(const TVlTreeNode* node) const;
    // Direct children of the node, or the top-level nodes for none.
    int GetItemCount(const TVlTreeNode* node) const;
    int TopLevelCount() const { return topLevelCount_; }
    // Moves the node and its descendants to `target` (a position in the list as it stands) under
    // `newParent` (top level for none), fixing levels, counts and hidden flags. A node cannot move
    // into its own branch (Exception).
    void MoveItem(TVlTreeNode* node, TVlTreeNode* newParent, int target);
    // By "level::text", letters compared without regard to case: grouped by level.
    void Sort();

    TVlNodeNotifyEvent OnDeletion;

protected:
    // The node class of AddChild and Insert.
    virtual TVlTreeNode* NewNode();
    virtual void DoAdded(TVlTreeNode* item);
    virtual void DoDeleted(TVlTreeNode* item);

private:
    void adopt(TVlTreeNode* node, TVlTreeNode* parent);

    classlib::TComponent* owner_;
    std::vector<TVlTreeNode*> list_;
    int topLevelCount_ = 0;
};

class TVlObjectTreeNodes;

class TVlObjectTreeNode : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString Text READ TextQ WRITE SetTextQ)
    Q_CLASSINFO("default:Tag", "0")
public:
    explicit TVlObjectTreeNode(classlib::TComponent* owner = nullptr);
    // Only leaves its list.
    ~TVlObjectTreeNode() override;

    int Count() const { return count_; }
    void SetCount(int value) { count_ = value; }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool value) { expanded_ = value; }
    bool Hidden() const { return hidden_; }
    void SetHidden(bool value) { hidden_ = value; }
    TVlObjectTreeNodes* Items() const { return items_; }
    void SetItems(TVlObjectTreeNodes* value) { items_ = value; }
    int Level() const { return level_; }
    void SetLevel(int value) { level_ = value; }
    TVlObjectTreeNode* Parent() const { return parent_; }
    void SetParent(TVlObjectTreeNode* value) { parent_ = value; }
    const std::u16string& Text() const { return text_; }
    void SetText(const std::u16string& value) { text_ = value; }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    bool TopLevel() const { return level_ == 0; }
    // The light nodes do not move.
    void MoveTo(TVlObjectTreeNode*, TNodeAttachMode) {}

private:
    QString TextQ() const { return QString::fromStdU16String(text_); }
    void SetTextQ(const QString& value) { text_ = value.toStdU16String(); }

    int count_ = 0;
    bool expanded_ = false;
    bool hidden_ = false;
    TVlObjectTreeNodes* items_ = nullptr;
    int level_ = 0;
    TVlObjectTreeNode* parent_ = nullptr;
    std::u16string text_;
    int tag_ = 0;
};

class TVlObjectTreeNodes {
public:
    TVlObjectTreeNodes() = default;
    virtual ~TVlObjectTreeNodes();
    TVlObjectTreeNodes(const TVlObjectTreeNodes&) = delete;
    TVlObjectTreeNodes& operator=(const TVlObjectTreeNodes&) = delete;

    virtual void AddItem(TVlObjectTreeNode* parent, TVlObjectTreeNode* node, TAddPosition position);
    // Puts the node just before `after`.
    void AddAfter(TVlObjectTreeNode* node, TVlObjectTreeNode* after);
    // Puts `newNode` just before `node`, beside it, with the text.
    void Insert(TVlObjectTreeNode* node, TVlObjectTreeNode* newNode, const std::u16string& text);
    // Only takes the node out of the list.
    void Remove(TVlObjectTreeNode* node);
    void Clear();
    int GetChildCount(const TVlObjectTreeNode* node) const;
    int GetCount() const { return static_cast<int>(list_.size()); }
    TVlObjectTreeNode* GetItem(int index) const;
    int IndexOf(const TVlObjectTreeNode* node) const;
    int TopLevelCount() const { return topLevelCount_; }

private:
    std::vector<TVlObjectTreeNode*> list_;
    int topLevelCount_ = 0;
};

// The library-wide captions and first day of the week, in the ANSI code page.
extern std::string TodayCaption;
extern std::string NoneCaption;
extern TStartDayOfWeek StartDay;

// Sets the globals above; every localizer reads and writes the same ones.
class TVlLocalizer : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TVlLocalizer(classlib::TComponent* owner = nullptr) : ComponentObject(owner) {}

    std::u16string GetTodayCaption() const;
    void SetTodayCaption(const std::u16string& value);
    std::u16string GetNoneCaption() const;
    void SetNoneCaption(const std::u16string& value);
    TStartDayOfWeek GetStartDay() const { return StartDay; }
    void SetStartDay(TStartDayOfWeek value) { StartDay = value; }
};

} // namespace grid
