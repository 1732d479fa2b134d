/*
 * Puts the component base classes through their contract: ownership, naming, free notification,
 * property access by name, class registration and the designing flag. The tests work on one
 * instrumented component that publishes properties of several kinds and appends its destruction,
 * notifications and loading to a static log. Since all its instances share that log, the fixture
 * empties it before each test, and the ownership test empties it again right before each deletion
 * whose exact sequence it compares. The property tests find a PropInfo by name, go through the
 * typed accessors and then check the result with the plain getters.
 */
#include "classlib/component/class_registry.h"
#include "classlib/component/component.h"
#include "classlib/component/typinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace classlib;

namespace {

// The fixed 32-bit base type makes a negative value such as -16777201 valid here. It is not
// registered with Q_ENUM, and the kinds test expects tkInteger for it, not tkEnumeration.
enum TRawColor : int32_t {}; // an integer type of its own, without names

// The "default:" class infos give stream defaults as text: a number, an enumerator's name or a
// bracketed set. They must agree with the member initialisers below. Count and Visible carry no
// such entry, and the tests expect them to have no default at all.
class TTestThing : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TShape Shape READ Shape WRITE SetShape)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(long double Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TTestThing* Link READ Link WRITE SetLink)
    Q_PROPERTY(TRawColor Raw READ Raw WRITE SetRaw)
    Q_CLASSINFO("default:Zoom", "100")
    Q_CLASSINFO("default:Shape", "stCircle")
    Q_CLASSINFO("default:Options", "[FirstPageHeader, LastPageFooter]")
public:
    // The ordinals are implicit, so reordering the names breaks the tests that use 1 for stCircle
    // and 2 for stLine.
    enum TShape : unsigned char { stRectangle, stCircle, stLine };
    Q_ENUM(TShape)
    enum TOption { FirstPageHeader = 1, LastPageFooter = 2, Compression = 4 };
    // Each option is one bit, so the declared default of header and footer is 1 | 2 = 3, the
    // number the kinds test expects.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    explicit TTestThing(TComponent* owner = nullptr) : ComponentObject(owner) {}
    // Runs before the base destructor, so this entry precedes whatever the base sends out, and
    // Name() can still be read.
    ~TTestThing() override { log.push_back("~" + Name()); }

    int Count() const { return count_; }
    void SetCount(int v) { count_ = v; }
    int Zoom() const { return zoom_; }
    void SetZoom(int v) { zoom_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    TShape Shape() const { return shape_; }
    void SetShape(TShape v) { shape_ = v; }
    TOptions Options() const { return options_; }
    void SetOptions(TOptions v) { options_ = v; }
    long double Margin() const { return margin_; }
    void SetMargin(long double v) { margin_ = v; }
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    TTestThing* Link() const { return link_; }
    void SetLink(TTestThing* v) { link_ = v; }
    TRawColor Raw() const { return raw_; }
    void SetRaw(TRawColor v) { raw_ = v; }

    // Logs receiver, sign and subject, as in "Form1 -A", before the base acts on it. link_ is not
    // touched here, so the clearing of references that a test expects has to come from the base
    // class.
    void Notification(TComponent* c, TOperation op) override {
        log.push_back(Name() + (op == TOperation::opInsert ? " +" : " -") + c->Name());
        ComponentObject::Notification(c, op);
    }
    void Loaded() override {
        log.push_back("Loaded " + Name());
        ComponentObject::Loaded();
    }

    // Static, so entries of several objects keep their common order and can be read after those
    // objects are gone.
    static inline std::vector<std::string> log;

private:
    int count_ = 0;
    int zoom_ = 100;
    bool visible_ = true;
    TShape shape_ = stCircle;
    TOptions options_ = TOptions(FirstPageHeader) | LastPageFooter;
    long double margin_ = 0;
    std::string caption_;
    TTestThing* link_ = nullptr;
    TRawColor raw_{};
};

class ComponentModel : public ::testing::Test {
protected:
    void SetUp() override { TTestThing::log.clear(); }
};

TEST_F(ComponentModel, OwnerFreesOwnedComponentsAndTellsSiblings) {
    auto* form = new TTestThing;
    form->SetName("Form1");
    auto* a = new TTestThing(form);
    a->SetName("A");
    auto* b = new TTestThing(form);
    b->SetName("B");
    EXPECT_EQ(form->ComponentCount(), 2);
    // Indexes start at 0 in order of creation, so the second component has 1.
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(form->FindComponent("a"), a);
    EXPECT_EQ(a->Object()->objectName(), "A");

    // Drops what building the form logged, so that the comparison sees the deletion alone.
    TTestThing::log.clear();
    delete a; // the owner hears of it and forwards to what it still owns
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(TTestThing::log, (std::vector<std::string>{"~A", "Form1 -A", "B -A"}));

    TTestThing::log.clear();
    delete form;
    // The form's own destructor body comes first, then its base frees B. By then virtual calls on
    // the form no longer reach TTestThing::Notification, so no "Form1 -B" can appear.
    EXPECT_EQ(TTestThing::log, (std::vector<std::string>{"~Form1", "~B"}));
}

TEST_F(ComponentModel, NamesAreIdentifiersUniqueWithinTheOwner) {
    TTestThing form;
    auto* a = new TTestThing(&form);
    a->SetName("Label1");
    auto* b = new TTestThing(&form);
    // Refused because it differs from the sibling's "Label1" only in case; the next two fail for a
    // leading digit and for a space.
    EXPECT_THROW(b->SetName("label1"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    EXPECT_THROW(b->SetName("a b"), EComponentError);
    b->SetName("_Label2");
    a->SetName("LABEL1"); // a new case of its own name
    EXPECT_EQ(a->Name(), "LABEL1");
    EXPECT_EQ(a->GetNamePath(), "LABEL1");
}

TEST_F(ComponentModel, FreeNotificationClearsReferencesToADestroyedComponent) {
    TTestThing formA, formB;
    formA.SetName("FormA");
    formB.SetName("FormB");
    auto* holder = new TTestThing(&formA);
    holder->SetName("Holder");
    auto* sibling = new TTestThing(&formA);
    sibling->SetName("Sibling");
    auto* elsewhere = new TTestThing(&formB);
    elsewhere->SetName("Elsewhere");

    const PropInfo* link = GetPropInfo(holder, "link");
    ASSERT_NE(link, nullptr);
    // SetLink merely stores the pointer, so the notice that later clears it must be arranged by
    // SetObjectProp. Calling SetLink directly would not test this.
    ASSERT_TRUE(SetObjectProp(holder, *link, elsewhere));
    delete elsewhere; // another owner: through free notification
    EXPECT_EQ(holder->Link(), nullptr);

    ASSERT_TRUE(SetObjectProp(holder, *link, sibling));
    delete sibling; // same owner: the owner forwards the removal
    EXPECT_EQ(holder->Link(), nullptr);

    // A reference kept by a destroyed holder is dropped from the other side's list.
    auto* target = new TTestThing(&formB);
    target->SetName("Target");
    ASSERT_TRUE(SetObjectProp(holder, *link, target));
    delete holder;
    delete target; // must not notify the freed holder
}

TEST_F(ComponentModel, PublishedPropertiesHaveKindsAndStreamDefaults) {
    TTestThing t;
    std::vector<std::string> names;
    for (const PropInfo* p : GetPropInfos(&t))
        names.push_back(p->Name);
    // Tag first, then the class's own in declaration order; QObject's objectName is not ours.
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "Count", "Zoom", "Visible", "Shape",
                                               "Options", "Margin", "Caption", "Link", "Raw"}));

    // An empty def means that no default is declared, which is not the same as a default of 0, the
    // case of Tag.
    struct Case {
        const char* name;
        TTypeKind kind;
        std::optional<int64_t> def;
    } cases[] = {
        {"Tag", TTypeKind::tkInteger, 0},
        {"Count", TTypeKind::tkInteger, std::nullopt},
        {"Zoom", TTypeKind::tkInteger, 100},
        {"Visible", TTypeKind::tkEnumeration, std::nullopt},
        {"Shape", TTypeKind::tkEnumeration, 1},
        {"Options", TTypeKind::tkSet, 3},
        {"Margin", TTypeKind::tkFloat, std::nullopt},
        {"Caption", TTypeKind::tkLString, std::nullopt},
        {"Link", TTypeKind::tkClass, std::nullopt},
        {"Raw", TTypeKind::tkInteger, std::nullopt},
    };
    for (const Case& c : cases) {
        const PropInfo* p = GetPropInfo(&t, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->Kind, c.kind) << c.name;
        EXPECT_EQ(p->Default, c.def) << c.name;
    }
    EXPECT_EQ(GetPropInfo(&t, "objectName"), nullptr);
    EXPECT_EQ(GetPropInfo(&t, "Nope"), nullptr);
}

TEST_F(ComponentModel, AccessorsReadAndWriteThroughTheProperty) {
    TTestThing t;
    // Dereferences without a check, so the name must exist. It returns a copy of the PropInfo.
    auto prop = [&](const char* n) { return *GetPropInfo(&t, n); };
    SetOrdProp(&t, prop("Shape"), TTestThing::stLine);
    EXPECT_EQ(t.Shape(), TTestThing::stLine);
    EXPECT_EQ(GetEnumName(prop("Shape"), 2), "stLine");
    EXPECT_EQ(GetEnumValue(prop("Shape"), "STCIRCLE"), 1);
    // Sets travel as their bits: 4 is Compression alone and replaces the initial 3.
    SetOrdProp(&t, prop("Options"), 4);
    EXPECT_EQ(GetOrdProp(&t, prop("Options")), 4);
    EXPECT_EQ(GetSetElements(prop("Options")).size(), 3u);
    // A negative value must come back with its sign after passing through the wider ordinal type.
    SetOrdProp(&t, prop("Raw"), -16777201);
    EXPECT_EQ(t.Raw(), -16777201);
    EXPECT_EQ(GetOrdProp(&t, prop("Raw")), -16777201);
    SetOrdProp(&t, prop("Tag"), 999);
    EXPECT_EQ(t.Tag(), 999);
    SetFloatProp(&t, prop("Margin"), 2770.2L);
    EXPECT_EQ(t.Margin(), 2770.2L);
    // The narrow string holds the single byte E4, which must widen to the one character U+00E4.
    SetStrProp(&t, prop("Caption"), "Zone \xE4");
    EXPECT_EQ(GetWideStrProp(&t, prop("Caption")), u"Zone \u00E4");
    // The wrong kind leaves the property alone.
    SetFloatProp(&t, prop("Caption"), 1);
    // The text is not parsed into a number: Count stays 0.
    SetStrProp(&t, prop("Count"), "5");
    EXPECT_EQ(t.Caption(), "Zone \xE4");
    EXPECT_EQ(t.Count(), 0);
    // A reference must be of the property's class.
    ComponentObject other;
    EXPECT_FALSE(SetObjectProp(&t, prop("Link"), &other));
}

TEST_F(ComponentModel, ClassRegistryFindsClassesWithoutRegardToCase) {
    RegisterClass<TTestThing>();
    RegisterClass<TTestThing>(); // again: nothing happens
    const RegisteredClass& c = FindClass("ttestthing");
    EXPECT_EQ(c.Name, "TTestThing");
    // Created without an owner, so the pointer here has to free it.
    std::unique_ptr<TComponent> made(c.Create(nullptr));
    EXPECT_EQ(made->ClassName(), "TTestThing");
    EXPECT_TRUE(made->InheritsFrom("ComponentObject"));
    // FindClass throws for an unknown name, while GetClass returns null.
    EXPECT_THROW(FindClass("TNothing"), EClassNotFound);
    EXPECT_EQ(GetClass("TNothing"), nullptr);
    // The registry outlives the test, so the entry is taken out again.
    UnRegisterClass("TTestThing");
    EXPECT_EQ(GetClass("TTestThing"), nullptr);
}

TEST_F(ComponentModel, DesigningStateReachesOwnedComponents) {
    TTestThing form;
    auto* a = new TTestThing(&form);
    form.SetDesigning(true);
    EXPECT_TRUE(a->IsDesigning());
    // The second argument keeps the change to the form itself. The call above leaves it out and
    // reaches the owned component too.
    form.SetDesigning(false, false);
    EXPECT_FALSE(form.IsDesigning());
    EXPECT_TRUE(a->IsDesigning());
}

} // namespace

#include "component_model_test.moc"

namespace component_model_test {} // namespace component_model_test
