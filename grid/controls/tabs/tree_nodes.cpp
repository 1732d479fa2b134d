/*
 * Works out list positions, levels, counts and hidden flags for trees stored as flat lists, where
 * a branch is a node plus the run of deeper nodes right after it. Nodes pass branch work to the
 * list they point to, and the list finds them again by a linear search for the pointer. Adding
 * links a node to its list and then inserts it; deleting runs the other way, with the node's
 * destructor calling back into Remove. TVlObjectTreeNodes follows the same scheme with less
 * bookkeeping, and the localizer methods convert the shared captions.
 */
#include "grid/controls/tabs/tree_nodes.h"

#include "classlib/format/errors.h"
#include "platform/text_codec.h"

#include <QString>
#include <algorithm>

namespace grid {

using namespace classlib;

// Shared by the whole program and converted at every read, so a new caption shows at the next Get
// of any localizer.
std::string TodayCaption = "Today";
std::string NoneCaption = "None";
TStartDayOfWeek StartDay = TStartDayOfWeek::dwSunday;

namespace {

[[noreturn]] void listIndexError(int index) {
    throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// ---- TVlTreeNode -------------------------------------------------------------------------------

TVlTreeNode::TVlTreeNode() = default;

// Children go first, while this node is still listed, because ClearChildren finds them by this
// node's position. Remove then reports the deletion from inside this destructor: a handler can
// still read the fields of TVlTreeNode, but the part of a derived class is already gone.
TVlTreeNode::~TVlTreeNode() {
    if (!items_)
        return;
    if (count_ > 0)
        items_->ClearChildren(this);
    items_->Remove(this);
}

int TVlTreeNode::AbsoluteIndex() const {
    return items_ ? items_->IndexOf(this) : -1;
}

// Outside a list the answer is null, but inside one a bad index throws from GetChildNode.
TVlTreeNode* TVlTreeNode::Item(int index) const {
    return items_ ? items_->GetChildNode(this, index) : nullptr;
}

// Walks back to the nearest shallower node, which is the parent, and keeps the last node met at
// this level. Deeper nodes on the way belong to earlier siblings and are passed over. Outside a
// list the index is -1, the loop does not run and the node is its own first sibling.
TVlTreeNode* TVlTreeNode::GetFirstSibling() {
    TVlTreeNode* result = this;
    for (int i = AbsoluteIndex(); i >= 0; --i) {
        TVlTreeNode* n = items_->Item(i);
        if (n->Level() < level_)
            break;
        if (n->Level() == level_)
            result = n;
    }
    return result;
}

TVlTreeNode* TVlTreeNode::GetLastSibling() {
    TVlTreeNode* result = this;
    if (!items_)
        return result;
    for (int i = AbsoluteIndex() + 1; i < items_->Count(); ++i) {
        TVlTreeNode* n = items_->Item(i);
        if (n->Level() < level_)
            break;
        if (n->Level() == level_)
            result = n;
    }
    return result;
}

void TVlTreeNode::SetExpanded(bool value) {
    if (value == expanded_)
        return;
    expanded_ = value;
    if (items_)
        items_->Expand(this, value);
}

void TVlTreeNode::MoveTo(TVlTreeNode* destination, TNodeAttachMode mode) {
    // A missing destination, or one in another list, makes the call do nothing rather than throw.
    if (!items_ || !destination || destination->Items() != items_)
        return;
    const int at = destination->AbsoluteIndex();
    switch (mode) {
    case TNodeAttachMode::naAdd: {
        // After the last sibling and everything under it.
        TVlTreeNode* last = destination->GetLastSibling();
        // With the last sibling at 6 and two descendants at 7 and 8, the target is 6 + 2 + 1 = 9,
        // the first place past its branch. The position counts this node's own branch as still in
        // place; MoveItem corrects for that.
        items_->MoveItem(this, destination->Parent(),
                         last->AbsoluteIndex() + items_->GetChildCount(last) + 1);
        break;
    }
    case TNodeAttachMode::naAddFirst:
        items_->MoveItem(this, destination->Parent(),
                         destination->GetFirstSibling()->AbsoluteIndex());
        break;
    case TNodeAttachMode::naAddChild:
        items_->MoveItem(this, destination, at + items_->GetChildCount(destination) + 1);
        break;
    case TNodeAttachMode::naAddChildFirst:
        items_->MoveItem(this, destination, at + 1);
        break;
    case TNodeAttachMode::naInsert:
        items_->MoveItem(this, destination->Parent(), at);
        break;
    }
}

// ---- TVlTreeNodes ------------------------------------------------------------------------------

TVlTreeNodes::TVlTreeNodes(TComponent* owner) : owner_(owner) {}

// The nodes are deleted while list_ still exists, since their destructors call Remove on it. At
// this point virtual calls reach this class's own DoDeleted, not an override in a derived list.
TVlTreeNodes::~TVlTreeNodes() {
    Clear();
}

TVlTreeNode* TVlTreeNodes::NewNode() {
    return new TVlTreeNode;
}

// Runs once the node is in the list. After AddChild the text is not yet set by the caller; Insert
// sets it beforehand.
void TVlTreeNodes::DoAdded(TVlTreeNode*) {}

void TVlTreeNodes::DoDeleted(TVlTreeNode* item) {
    if (OnDeletion)
        OnDeletion(this, item);
}

// Compares pointers without reading the node, so it can be asked about any pointer. The cost grows
// with the list, and most other methods start here.
int TVlTreeNodes::IndexOf(const TVlTreeNode* node) const {
    const auto it = std::find(list_.begin(), list_.end(), node);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

TVlTreeNode* TVlTreeNodes::Item(int index) const {
    if (index < 0 || index >= Count())
        listIndexError(index);
    return list_[static_cast<size_t>(index)];
}

// Links the node and raises the count of its new parent or of the top level, but does not lower
// the old one; MoveItem does that first. The caller still has to put the node into list_.
void TVlTreeNodes::adopt(TVlTreeNode* node, TVlTreeNode* parent) {
    node->SetItems(this);
    node->SetParent(parent);
    if (parent) {
        node->SetLevel(parent->Level() + 1);
        node->SetHidden(parent->Hidden() || !parent->Expanded());
        parent->SetCount(parent->Count() + 1);
    } else {
        node->SetLevel(0);
        node->SetHidden(false);
        ++topLevelCount_;
    }
}

void TVlTreeNodes::AddItem(TVlTreeNode* parent, TVlTreeNode* node, TAddPosition position) {
    if (!node)
        return;
    int at = 0;
    // The place is worked out before the node goes in. For a parent at 4 with three descendants,
    // apFirst gives 5 and the other case 4 + 3 + 1 = 8, past the whole branch.
    if (parent) {
        const int p = IndexOf(parent);
        at = position == TAddPosition::apFirst ? p + 1 : p + GetChildCount(parent) + 1;
    } else {
        at = position == TAddPosition::apFirst ? 0 : Count();
    }
    adopt(node, parent);
    list_.insert(list_.begin() + at, node);
    DoAdded(node);
}

TVlTreeNode* TVlTreeNodes::AddChild(TVlTreeNode* parent) {
    TVlTreeNode* node = nullptr;
    try {
        node = NewNode();
        AddItem(parent, node, TAddPosition::apLast);
        return node;
    } catch (...) {
        return nullptr;
    }
}

TVlTreeNode* TVlTreeNodes::Insert(TVlTreeNode* node, const std::u16string& text) {
    if (!node)
        return nullptr;
    TVlTreeNode* made = nullptr;
    try {
        made = NewNode();
        const int at = IndexOf(node);
        adopt(made, node->Parent());
        list_.insert(list_.begin() + std::max(at, 0), made);
        made->SetText(text);
        DoAdded(made);
        return made;
    } catch (...) {
        // If DoAdded threw, the node is already listed and its destructor takes it out. If it
        // never got in, the link is cut so that the destructor leaves the list alone.
        if (made && IndexOf(made) < 0)
            made->SetItems(nullptr);
        delete made;
        return nullptr;
    }
}

void TVlTreeNodes::Clear() {
    // Working from the back avoids shifting the remaining entries. The list owns its nodes, so
    // they must come from new.
    while (!list_.empty()) {
        TVlTreeNode* last = list_.back();
        delete last; // its destructor takes it out of the list
        // A node whose link to this list was cut does not remove itself; without this step the
        // loop would delete it twice.
        if (!list_.empty() && list_.back() == last)
            list_.pop_back();
    }
    topLevelCount_ = 0;
}

void TVlTreeNodes::ClearChildren(TVlTreeNode* node) {
    if (!node || node->Count() == 0)
        return;
    // Stays valid throughout the loop, because only entries after this position are erased.
    const int at = IndexOf(node);
    if (at < 0)
        return;
    // Each child takes its own descendants with it.
    while (at + 1 < Count() && list_[static_cast<size_t>(at + 1)]->Level() > node->Level()) {
        TVlTreeNode* child = list_[static_cast<size_t>(at + 1)];
        delete child;
        if (at + 1 < Count() && list_[static_cast<size_t>(at + 1)] == child)
            list_.erase(list_.begin() + at + 1);
    }
}

void TVlTreeNodes::Delete(int index) {
    delete Item(index);
}

// Takes out this one entry; descendants stay listed, which is why the destructor clears them
// beforehand. The node itself is not freed here.
void TVlTreeNodes::Remove(TVlTreeNode* node) {
    const int at = IndexOf(node);
    if (at < 0)
        return;
    if (TVlTreeNode* parent = node->Parent())
        parent->SetCount(parent->Count() - 1);
    else
        --topLevelCount_;
    list_.erase(list_.begin() + at);
    // The link is cut before the event, so a handler sees a node with no list and an AbsoluteIndex
    // of -1.
    node->SetItems(nullptr);
    DoDeleted(node);
}

// Changes the hidden flags of the descendants but not the node's own Expanded flag, which
// SetExpanded sets before calling here.
void TVlTreeNodes::Expand(TVlTreeNode* node, bool expanded) {
    const int at = IndexOf(node);
    if (at < 0)
        return;
    const int level = node->Level();
    for (int i = at + 1; i < Count() && list_[static_cast<size_t>(i)]->Level() > level; ++i) {
        TVlTreeNode* n = list_[static_cast<size_t>(i)];
        if (!expanded) {
            n->SetHidden(true);
            continue;
        }
        // A branch inside a collapsed one stays hidden however it is opened.
        n->SetHidden(node->Hidden());
        // Skips the branch of a collapsed node, whose descendants keep their hidden flags. With n
        // at 3 and two descendants, i becomes 5 and the loop goes on at 6.
        if (!n->Expanded())
            i += GetChildCount(n);
    }
}

// The first match in list order wins, so null finds the first node without data.
TVlTreeNode* TVlTreeNodes::Find(const void* data) const {
    for (TVlTreeNode* n : list_)
        if (n->Data() == data)
            return n;
    return nullptr;
}

// Counts the run of deeper nodes: for a node of level 1 followed by levels 2, 3, 2, 1 the result
// is 3.
int TVlTreeNodes::GetChildCount(const TVlTreeNode* node) const {
    const int at = IndexOf(node);
    if (at < 0)
        return 0;
    int n = 0;
    for (int i = at + 1; i < Count() && list_[static_cast<size_t>(i)]->Level() > node->Level(); ++i)
        ++n;
    return n;
}

TVlTreeNode* TVlTreeNodes::GetChildNode(const TVlTreeNode* node, int index) const {
    if (node && index >= 0 && index < node->Count()) {
        int seen = 0;
        for (int i = IndexOf(node) + 1; i < Count(); ++i) {
            TVlTreeNode* n = list_[static_cast<size_t>(i)];
            if (n->Level() <= node->Level())
                break;
            // The parent test leaves out grandchildren, and seen rises just for direct children,
            // so it numbers them from 0.
            if (n->Parent() == node && seen++ == index)
                return n;
        }
    }
    throw Exception("Index out of bounds (" + std::to_string(index) + ") for " + ClassName() + ".");
}

int TVlTreeNodes::GetItemCount(const TVlTreeNode* node) const {
    return node ? node->Count() : topLevelCount_;
}

// The target must fit newParent; apart from the node's own branch this is not checked. Both checks
// come before any change, so a refused move leaves the tree as it was.
void TVlTreeNodes::MoveItem(TVlTreeNode* node, TVlTreeNode* newParent, int target) {
    const int from = IndexOf(node);
    if (from < 0)
        return;
    const int size = 1 + GetChildCount(node);
    if (newParent) {
        const int p = IndexOf(newParent);
        // A new parent outside this list is refused with the same message.
        if (p < 0 || (p >= from && p < from + size))
            throw Exception("A tree node cannot move into its own branch.");
    }
    target = std::clamp(target, 0, Count());
    if (target > from && target < from + size)
        throw Exception("A tree node cannot move into its own branch.");
    std::vector<TVlTreeNode*> block(list_.begin() + from, list_.begin() + from + size);
    list_.erase(list_.begin() + from, list_.begin() + from + size);
    // Erasing the block moved later entries down. For a block of 3 at 2 and target 7, the new
    // place is 4; a target of 5, right behind the block, gives 2 and leaves it where it was.
    if (target >= from + size)
        target -= size;
    if (TVlTreeNode* old = node->Parent())
        old->SetCount(old->Count() - 1);
    else
        --topLevelCount_;
    // Taken before adopt overwrites the node's level. Moving a node from level 3 under a level 0
    // parent gives 1 - 3 = -2, so its child goes from 4 to 2.
    const int shift = (newParent ? newParent->Level() + 1 : 0) - node->Level();
    adopt(node, newParent);
    // Starts at 1 because adopt has handled the node itself. Parents come before their children in
    // the block, so the parent's hidden flag is already right when it is read.
    for (size_t i = 1; i < block.size(); ++i) {
        TVlTreeNode* n = block[i];
        n->SetLevel(n->Level() + shift);
        TVlTreeNode* p = n->Parent();
        n->SetHidden(p->Hidden() || !p->Expanded());
    }
    list_.insert(list_.begin() + target, block.begin(), block.end());
}

void TVlTreeNodes::Sort() {
    auto key = [](const TVlTreeNode* n) {
        return QString::number(n->Level()) + QStringLiteral("::") +
               QString::fromStdU16String(n->Text());
    };
    // The sort is stable, so nodes with equal keys keep their order. Keys are built anew for every
    // comparison.
    std::stable_sort(list_.begin(), list_.end(),
                     [&key](const TVlTreeNode* a, const TVlTreeNode* b) {
                         return key(a).compare(key(b), Qt::CaseInsensitive) < 0;
                     });
}

// ---- TVlObjectTreeNode -------------------------------------------------------------------------

TVlObjectTreeNode::TVlObjectTreeNode(TComponent* owner) : ComponentObject(owner) {}

TVlObjectTreeNode::~TVlObjectTreeNode() {
    if (items_)
        items_->Remove(this);
}

// ---- TVlObjectTreeNodes ------------------------------------------------------------------------

TVlObjectTreeNodes::~TVlObjectTreeNodes() {
    Clear();
}

int TVlObjectTreeNodes::IndexOf(const TVlObjectTreeNode* node) const {
    const auto it = std::find(list_.begin(), list_.end(), node);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

TVlObjectTreeNode* TVlObjectTreeNodes::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        listIndexError(index);
    return list_[static_cast<size_t>(index)];
}

int TVlObjectTreeNodes::GetChildCount(const TVlObjectTreeNode* node) const {
    const int at = IndexOf(node);
    if (at < 0)
        return 0;
    int n = 0;
    for (int i = at + 1; i < GetCount() && list_[static_cast<size_t>(i)]->Level() > node->Level();
         ++i)
        ++n;
    return n;
}

// The list takes ownership: Clear deletes whatever is still in it.
void TVlObjectTreeNodes::AddItem(TVlObjectTreeNode* parent, TVlObjectTreeNode* node,
                                 TAddPosition position) {
    if (!node)
        return;
    node->SetItems(this);
    int at = 0;
    if (parent) {
        node->SetParent(parent);
        node->SetLevel(parent->Level() + 1);
        node->SetHidden(parent->Hidden() || !parent->Expanded());
        const int p = IndexOf(parent);
        at = position == TAddPosition::apFirst ? p + 1 : p + GetChildCount(parent) + 1;
        parent->SetCount(parent->Count() + 1);
    } else {
        ++topLevelCount_;
        node->SetLevel(0);
        at = position == TAddPosition::apFirst ? 0 : GetCount();
    }
    list_.insert(list_.begin() + at, node);
}

// When `after` is not in the list, the node goes to the end. Parent, level and counts are left as
// they are.
void TVlObjectTreeNodes::AddAfter(TVlObjectTreeNode* node, TVlObjectTreeNode* after) {
    if (!node)
        return;
    const int at = IndexOf(after);
    node->SetItems(this);
    list_.insert(list_.begin() + (at < 0 ? GetCount() : at), node);
}

void TVlObjectTreeNodes::Insert(TVlObjectTreeNode* node, TVlObjectTreeNode* newNode,
                                const std::u16string& text) {
    if (!node || !newNode)
        return;
    newNode->SetItems(this);
    if (TVlObjectTreeNode* parent = node->Parent()) {
        newNode->SetParent(parent);
        newNode->SetLevel(parent->Level() + 1);
        parent->SetCount(parent->Count() + 1);
    } else {
        newNode->SetParent(nullptr);
        newNode->SetLevel(0);
        ++topLevelCount_;
    }
    newNode->SetText(text);
    // A `node` that is not in this list sends newNode to the end.
    const int at = IndexOf(node);
    list_.insert(list_.begin() + (at < 0 ? GetCount() : at), newNode);
}

void TVlObjectTreeNodes::Remove(TVlObjectTreeNode* node) {
    const int at = IndexOf(node);
    if (at < 0)
        return;
    list_.erase(list_.begin() + at);
    node->SetItems(nullptr);
}

// Each destructor calls Remove, which shortens the list; the check after the delete covers a node
// that no longer points here.
void TVlObjectTreeNodes::Clear() {
    while (!list_.empty()) {
        TVlObjectTreeNode* last = list_.back();
        delete last;
        if (!list_.empty() && list_.back() == last)
            list_.pop_back();
    }
    // Remove does not touch this counter, so it has to be reset here.
    topLevelCount_ = 0;
}

// ---- TVlLocalizer ------------------------------------------------------------------------------

std::u16string TVlLocalizer::GetTodayCaption() const {
    return platform::ansiToWide(TodayCaption);
}

void TVlLocalizer::SetTodayCaption(const std::u16string& value) {
    TodayCaption = platform::wideToAnsi(value);
}

std::u16string TVlLocalizer::GetNoneCaption() const {
    return platform::ansiToWide(NoneCaption);
}

void TVlLocalizer::SetNoneCaption(const std::u16string& value) {
    NoneCaption = platform::wideToAnsi(value);
}

} // namespace grid
