// The flat tree lists: adding under parents in depth-first order, children and siblings, freeing
// a branch, hidden flags under collapsed nodes, moving a branch, sorting; the light object nodes;
// the localizer's shared captions.
#include "grid/controls/tabs/tree_nodes.h"

#include <gtest/gtest.h>

namespace tree_nodes_test {

using namespace grid;

namespace {

// A (B (D), C), E.
struct TreeFixture : testing::Test {
    // Declared first and therefore destroyed last, after the vector that the deletion handler
    // writes to. The fixture frees no node itself once it has been added.
    TVlTreeNodes tree;
    TVlTreeNode* A = new TVlTreeNode;
    TVlTreeNode* B = new TVlTreeNode;
    TVlTreeNode* C = new TVlTreeNode;
    TVlTreeNode* D = new TVlTreeNode;
    TVlTreeNode* E = nullptr;
    std::vector<std::u16string> deleted;

    void SetUp() override {
        A->SetText(u"A");
        B->SetText(u"B");
        C->SetText(u"C");
        D->SetText(u"D");
        // A and B are open before they are added, while C and E stay collapsed. The tests of
        // hidden nodes depend on this.
        for (TVlTreeNode* n : {A, B})
            n->SetExpanded(true);
        // A parent has to be in the tree before its children. D is added last but lands behind B,
        // not at the end, because the list is kept depth first.
        tree.AddItem(nullptr, A, TAddPosition::apLast);
        tree.AddItem(A, B, TAddPosition::apLast);
        tree.AddItem(A, C, TAddPosition::apLast);
        tree.AddItem(B, D, TAddPosition::apLast);
        E = tree.AddChild(nullptr);
        E->SetText(u"E");
        tree.OnDeletion = [this](TVlTreeNodes*, TVlTreeNode* n) { deleted.push_back(n->Text()); };
    }
    // Members are destroyed in reverse order, so the vector goes before the tree. Detaching the
    // handler keeps the tree from writing to it while it frees its remaining nodes.
    void TearDown() override { tree.OnDeletion = nullptr; }
    std::u16string order() const {
        // Each node is written as its text and its level as one digit, so a single string shows
        // order and depth; this works for levels 0 to 9.
        std::u16string s;
        for (int i = 0; i < tree.Count(); ++i)
            s += tree.Item(i)->Text() + std::u16string(1, u'0' + tree.Item(i)->Level());
        return s;
    }
};

} // namespace

TEST_F(TreeFixture, DepthFirstOrderLevelsAndCounts) {
    EXPECT_EQ(order(), u"A0B1D2C1E0");
    EXPECT_EQ(A->Count(), 2);
    // GetChildCount takes in the whole branch, here B, D and C, while Count above gives direct
    // children only.
    EXPECT_EQ(tree.GetChildCount(A), 3);
    // The index counts direct children, so D, which lies between B and C in the list, is passed
    // over.
    EXPECT_EQ(tree.GetChildNode(A, 1), C);
    EXPECT_EQ(A->Item(0), B);
    EXPECT_EQ(tree.TopLevelCount(), 2);
    EXPECT_EQ(tree.GetItemCount(nullptr), 2);
    EXPECT_EQ(D->Parent(), B);
    EXPECT_EQ(E->AbsoluteIndex(), 4);
    try {
        tree.GetChildNode(A, 2);
        FAIL() << "no error";
    } catch (const classlib::Exception& e) {
        EXPECT_STREQ(e.what(), "Index out of bounds (2) for TVlTreeNodes.");
    }
    EXPECT_THROW(tree.Item(5), classlib::EComponentError);
    // Siblings.
    EXPECT_EQ(C->GetFirstSibling(), B);
    EXPECT_EQ(B->GetLastSibling(), C);
    EXPECT_EQ(D->GetFirstSibling(), D);
    EXPECT_EQ(E->GetFirstSibling(), A);
    // First under a parent, and before a node.
    auto* first = new TVlTreeNode;
    first->SetText(u"F");
    tree.AddItem(A, first, TAddPosition::apFirst);
    // The new node goes in front of C as its sibling, taking C's parent and level.
    TVlTreeNode* inserted = tree.Insert(C, u"G");
    EXPECT_EQ(order(), u"A0F1B1D2G1C1E0");
    EXPECT_EQ(inserted->Parent(), A);
    EXPECT_EQ(A->Count(), 4);
    // With no node to insert before, nothing is added and there is nothing to return.
    EXPECT_EQ(tree.Insert(nullptr, u"x"), nullptr);
    int data = 0;
    inserted->SetData(&data);
    EXPECT_EQ(tree.Find(&data), inserted);
}

TEST_F(TreeFixture, FreeingANodeTakesItsBranch) {
    // A plain delete is enough: the node leaves the tree and takes D along. The deletions are
    // reported child first, then parent.
    delete B;
    EXPECT_EQ(order(), u"A0C1E0");
    EXPECT_EQ(A->Count(), 1);
    EXPECT_EQ(deleted, (std::vector<std::u16string>{u"D", u"B"}));
    tree.Delete(0);
    EXPECT_EQ(order(), u"E0");
    EXPECT_EQ(tree.TopLevelCount(), 1);
    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.TopLevelCount(), 0);
}

TEST_F(TreeFixture, CollapsedBranchesHideTheirNodes) {
    auto* under = tree.AddChild(C); // C is collapsed
    EXPECT_TRUE(under->Hidden());
    EXPECT_FALSE(B->Hidden());
    A->SetExpanded(false);
    for (TVlTreeNode* n : {B, D, C, under})
        EXPECT_TRUE(n->Hidden());
    // Closing a node that is itself hidden is remembered and shows its effect only when A opens
    // again.
    B->SetExpanded(false);
    A->SetExpanded(true);
    // Opened down to the collapsed nodes: B and C show, D under the closed B does not.
    EXPECT_FALSE(B->Hidden());
    EXPECT_FALSE(C->Hidden());
    EXPECT_TRUE(D->Hidden());
    EXPECT_TRUE(under->Hidden());
    C->SetExpanded(true);
    EXPECT_FALSE(under->Hidden());
}

TEST_F(TreeFixture, MovingABranchFixesParentsLevelsAndCounts) {
    // The branch moves as a whole: D follows B and stays one level below it.
    B->MoveTo(E, TNodeAttachMode::naAddChild);
    EXPECT_EQ(order(), u"A0C1E0B1D2");
    EXPECT_EQ(B->Parent(), E);
    EXPECT_EQ(A->Count(), 1);
    EXPECT_EQ(E->Count(), 1);
    EXPECT_TRUE(B->Hidden()); // E is collapsed
    EXPECT_TRUE(D->Hidden());
    // Inserting before a top-level node makes B top-level too, so its level and that of D both
    // drop by one.
    B->MoveTo(A, TNodeAttachMode::naInsert);
    EXPECT_EQ(order(), u"B0D1A0C1E0");
    EXPECT_EQ(tree.TopLevelCount(), 3);
    EXPECT_EQ(E->Count(), 0);
    EXPECT_FALSE(D->Hidden()); // B is expanded
    C->MoveTo(B, TNodeAttachMode::naAddChildFirst);
    EXPECT_EQ(order(), u"B0C1D1A0E0");
    // The "first" refers to C's siblings, so E goes under B in front of C, not under C.
    E->MoveTo(C, TNodeAttachMode::naAddFirst);
    EXPECT_EQ(order(), u"B0E1C1D1A0");
    B->MoveTo(A, TNodeAttachMode::naAdd);
    EXPECT_EQ(order(), u"A0B0E1C1D1");
    // C lies inside B's own branch, so the move would make B its own descendant. It is refused
    // before anything changes, as the order below shows.
    EXPECT_THROW(B->MoveTo(C, TNodeAttachMode::naAddChild), classlib::Exception);
    EXPECT_EQ(order(), u"A0B0E1C1D1");
}

TEST_F(TreeFixture, SortGroupsByLevelThenText) {
    A->SetText(u"zeta");
    C->SetText(u"alpha");
    tree.Sort();
    // The result is no longer depth first: level 0 comes first, then 1, then 2. That "alpha"
    // stands before "B" shows that case is ignored, since by character code the capital would come
    // first.
    EXPECT_EQ(order(), u"E0zeta0alpha1B1D2");
}

TEST(ObjectTreeNodes, AddInsertRemoveAndClear) {
    TVlObjectTreeNodes nodes;
    auto* a = new TVlObjectTreeNode;
    auto* b = new TVlObjectTreeNode;
    auto* c = new TVlObjectTreeNode;
    nodes.AddItem(nullptr, a, TAddPosition::apLast);
    nodes.AddItem(a, b, TAddPosition::apLast);
    // c goes in front of b and gets b's parent and level.
    nodes.Insert(b, c, u"c");
    EXPECT_EQ(nodes.GetItem(1), c);
    EXPECT_EQ(c->Parent(), a);
    EXPECT_EQ(c->Level(), 1);
    EXPECT_EQ(a->Count(), 2);
    EXPECT_TRUE(a->TopLevel());
    EXPECT_EQ(nodes.GetChildCount(a), 2);
    // The parent's count stays at 2 and the node is not freed, so the test has to delete it.
    nodes.Remove(c); // only out of the list
    EXPECT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(a->Count(), 2);
    delete c;
    delete b; // leaves its list
    EXPECT_EQ(nodes.GetCount(), 1);
    nodes.Clear();
    EXPECT_EQ(nodes.GetCount(), 0);
    EXPECT_EQ(nodes.TopLevelCount(), 0);
}

TEST(Localizer, EveryLocalizerSharesTheCaptions) {
    TVlLocalizer one, two;
    one.SetTodayCaption(u"Heute");
    one.SetStartDay(TStartDayOfWeek::dwMonday);
    EXPECT_EQ(two.GetTodayCaption(), u"Heute");
    // The setter writes the shared caption itself, so code that reads the variable without a
    // localizer sees the change too.
    EXPECT_EQ(TodayCaption, "Heute");
    EXPECT_EQ(two.GetStartDay(), TStartDayOfWeek::dwMonday);
    EXPECT_EQ(two.GetNoneCaption(), u"None");
    // The captions and the start day are shared by the whole program, so they are put back for the
    // tests that follow.
    one.SetTodayCaption(u"Today");
    one.SetStartDay(TStartDayOfWeek::dwSunday);
}

} // namespace tree_nodes_test
