/*
 * Checks that component trees survive the binary and text stream forms and that malformed input
 * ends in stream errors. TStreamForm is the root class, TStreamBox nests and carries many kinds of
 * property, and TStreamFont and TStreamColumn are the objects inside a box. The fixture registers
 * the two component classes and the color names once, then MakeTree builds a filled tree whose
 * bytes are the reference for round trips, truncation and random damage. Other tests assemble
 * small streams by hand and pass them to the converters and object readers, which work on names
 * and values without creating components, so class names like TBox need no registration.
 */
#include "classlib/component/binary_stream.h"
#include "classlib/component/class_registry.h"
#include "classlib/component/collection.h"
#include "classlib/component/filer.h"
#include "classlib/component/strings.h"
#include "classlib/component/text_stream.h"
#include "classlib/component/typinfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <random>

using namespace classlib;

namespace {

// A persistent part of a box, streamed under dotted names such as Font.Name rather than as a
// component of its own. The declared default of Size and the initial size_ are both 8. They have
// to agree, because a value left out of a stream for equalling the default comes back as whatever
// the constructor sets.
class TStreamFont : public QObject, public TPersistent {
    Q_OBJECT
    Q_PROPERTY(std::string Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_CLASSINFO("default:Size", "8")
public:
    std::string Name() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    int Size() const { return size_; }
    void SetSize(int v) { size_ = v; }

private:
    std::string name_ = "Arial";
    int size_ = 8;
};

// The item type of a box's Columns. The inherited constructor lets TCollection::FactoryOf create
// items while a stream is read, so this class is not registered by name. It declares no defaults
// for its properties.
class TStreamColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(std::string Title READ Title WRITE SetTitle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    using TCollectionItem::TCollectionItem;
    std::string Title() const { return title_; }
    void SetTitle(const std::string& v) { title_ = v; }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }

private:
    std::string title_;
    int width_ = 0;
};

// A component with a parent, the way controls nest in streams.
class TStreamBox : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(long double Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(float Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(std::u16string Hint READ Hint WRITE SetHint)
    Q_PROPERTY(TStreamFont* Font READ Font)
    Q_PROPERTY(classlib::TStringList* Description READ Description)
    Q_PROPERTY(classlib::TCollection* Columns READ Columns)
    Q_PROPERTY(TStreamBox* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Color", "$FFFFFF")
    Q_CLASSINFO("default:Options", "[FirstPageHeader]")
    Q_CLASSINFO("default:Kind", "bkDetail")
public:
    // The values are separate bits so that options combine: LastPageFooter with Compression is 2 |
    // 4 = 6. A new option needs the next free bit, 8.
    enum TOption { FirstPageHeader = 1, LastPageFooter = 2, Compression = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)
    enum TKind { bkTitle, bkDetail, bkSummary };
    // Puts the names into the meta-object, as Q_FLAG does for the options, which is how text such
    // as bkTitle or [LastPageFooter] can be matched to values. A name that is not there, such as
    // bkNope, ends in an error naming the property.
    Q_ENUM(TKind)

    explicit TStreamBox(TComponent* owner = nullptr)
        : ComponentObject(owner), columns_(TCollection::FactoryOf<TStreamColumn>(), this) {}
    // Unlinks the box from both directions of the parent relation without deleting any child,
    // since boxes belong to their owner and not to their parent.
    ~TStreamBox() override {
        // Walks a copy, because SetParentComponent(nullptr) erases the child from children_ and
        // would invalidate the iterators of a loop over the member itself.
        for (TStreamBox* c : std::vector<TStreamBox*>(children_))
            c->SetParentComponent(nullptr);
        // Takes this box out of its parent's children_, which would otherwise keep a dangling
        // pointer.
        SetParentComponent(nullptr);
    }

    long double Margin() const { return margin_; }
    void SetMargin(long double v) { margin_ = v; }
    float Ratio() const { return ratio_; }
    void SetRatio(float v) { ratio_ = v; }
    qint64 Big() const { return big_; }
    void SetBig(qint64 v) { big_ = v; }
    TOptions Options() const { return options_; }
    void SetOptions(TOptions v) { options_ = v; }
    TKind Kind() const { return kind_; }
    void SetKind(TKind v) { kind_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    std::u16string Hint() const { return hint_; }
    void SetHint(const std::u16string& v) { hint_ = v; }
    // Font, Description and Columns have no setters: the pointers lead to members of the box, and
    // a reader fills those objects in place. Callers must not delete them.
    TStreamFont* Font() { return &font_; }
    TStringList* Description() { return &description_; }
    TCollection* Columns() { return &columns_; }
    TStreamBox* DataSet() const { return dataSet_; }
    // SetReference is used instead of a plain assignment so that dataSet_ becomes null when the
    // box it points to is destroyed.
    void SetDataSet(TStreamBox* v) { SetReference(dataSet_, v); }
    TMethod OnPrint() const { return onPrint_; }
    void SetOnPrint(const TMethod& v) { onPrint_ = v; }
    int Color() const { return color_; }
    void SetColor(int v) { color_ = v; }

    // Neither values nor data is a Qt property, so they reach a stream through DefineProperties
    // alone.
    std::vector<long double> values;
    std::vector<uint8_t> data;
    // Non-owning, and the mirror of parent_: a box is in its parent's children_ exactly while
    // parent_ points there. SetParentComponent changes both together; code that edits one directly
    // breaks the pairing.
    std::vector<TStreamBox*> children_;
    TStreamBox* parent_ = nullptr;
    // Lets a test check that Loaded ran once for a box after reading, not once for each level of
    // nesting.
    int loadedCalls = 0;

    // Serves reading and writing alike: the filer picks the matching callback. The last argument
    // of each definition says whether there is anything to write, so an empty values or data
    // leaves no entry in the stream.
    void DefineProperties(TFiler& filer) override {
        ComponentObject::DefineProperties(filer);
        filer.DefineProperty(
            "Values",
            [this](TReader& r) {
                // Replaces what the box held before; without this, reading into a filled box would
                // append to the old numbers.
                values.clear();
                r.ReadListBegin();
                // The list carries no count, so the loop runs until the end marker and ReadFloat
                // must consume one value on each turn. Whole numbers are accepted too: the text
                // test mixes 100.0 and 2100.
                while (!r.EndOfList())
                    values.push_back(r.ReadFloat());
                r.ReadListEnd();
            },
            [this](TWriter& w) {
                // Must mirror the read callback: begin, one float for each value, end. Without the
                // end marker a reader would take whatever follows for further elements.
                w.WriteListBegin();
                for (long double v : values)
                    w.WriteFloat(v);
                w.WriteListEnd();
            },
            !values.empty());
        // Handles the bytes as one block instead of a list. The text form shows it in hex between
        // braces.
        filer.DefineBinaryProperty(
            "Data", [this](const std::vector<uint8_t>& bytes) { data = bytes; },
            [this] { return data; }, !data.empty());
    }
    void Loaded() override {
        ++loadedCalls;
        ComponentObject::Loaded();
    }
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override { return parent_; }
    // Moves the box from its old parent to the new one. Ownership is untouched, so a box can be
    // owned by the form and still sit inside another box.
    void SetParentComponent(TComponent* parent) override {
        if (parent_)
            std::erase(parent_->children_, this);
        // A parent that is not a TStreamBox, such as the form, gives null here just as a null
        // argument does. The box then counts as having no parent, and HasParent returns false.
        parent_ = dynamic_cast<TStreamBox*>(parent);
        if (parent_)
            parent_->children_.push_back(this);
    }
    // Adds the boxes placed inside this one to those the base class reports. They come in the
    // order they were attached, and that order matters because the round trip compares whole
    // streams.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override {
        ComponentObject::GetChildren(proc, root);
        for (TStreamBox* c : children_)
            proc(c);
    }

private:
    long double margin_ = 0;
    float ratio_ = 0;
    qint64 big_ = 0;
    // The initial options_, kind_ and color_ repeat the defaults declared with Q_CLASSINFO:
    // [FirstPageHeader], bkDetail and $FFFFFF. Change a default and its initial value together.
    TOptions options_ = FirstPageHeader;
    TKind kind_ = bkDetail;
    bool enabled_ = true;
    std::string caption_;
    std::u16string hint_;
    TStreamFont font_;
    TStringList description_;
    TCollection columns_;
    TStreamBox* dataSet_ = nullptr;
    TMethod onPrint_;
    int color_ = 0xFFFFFF;
};

class TStreamForm : public ComponentObject {
    Q_OBJECT
public:
    using ComponentObject::ComponentObject;
    // Q_INVOKABLE makes the method findable by name, which is how an event value like OnPrint =
    // BoxPrint is bound to the root. An unknown name, such as Gone, is an error.
    Q_INVOKABLE void BoxPrint() {}
};

class ComponentStream : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The reader finds component classes by the name
    // in the stream, so both must be registered before anything is read.
    static void SetUpTestSuite() {
        RegisterClass<TStreamForm>();
        RegisterClass<TStreamBox>();
        // Ties the type name given in "idents:Color" to a table of names. A color in the table is
        // written by name, while one that is not, such as 0x123456, is written as the number
        // 1193046.
        RegisterIntegerConsts("TColor",
                              {{"clBlack", 0}, {"clWhite", 0xFFFFFF}, {"clBtnFace", -16777201}});
    }

    // Form1 owns Report (with Box1 inside) and Table1.
    static std::unique_ptr<TStreamForm> MakeTree() {
        // The caller owns the form through the unique_ptr, and the form owns the three boxes made
        // with new below, so they need no delete.
        auto form = std::make_unique<TStreamForm>();
        form->SetName("Form1");
        auto* report = new TStreamBox(form.get());
        report->SetName("Report");
        report->SetKind(TStreamBox::bkTitle);
        report->SetTag(999);
        auto* table = new TStreamBox(form.get());
        table->SetName("Table1");
        // Needs more than 32 bits, so a value narrowed on the way would show.
        table->SetBig(int64_t(1) << 40);
        auto* box = new TStreamBox(form.get());
        box->SetName("Box1");
        // Box1 stays owned by the form but now streams inside Report, so owner and parent differ.
        box->SetParentComponent(report);
        // 2770.2 has no exact binary form, so a detour through double would change the last bits
        // and fail the exact comparison.
        box->SetMargin(2770.2L);
        box->SetRatio(0.25f);
        box->SetOptions(TStreamBox::TOptions(TStreamBox::LastPageFooter) | TStreamBox::Compression);
        box->SetEnabled(false);
        box->SetColor(-16777201);
        report->SetColor(0x123456);
        // 83 characters holding an apostrophe, double quotes, a line break and the single
        // non-ASCII byte B0. The text form has to quote or escape these and restore them byte for
        // byte.
        box->SetCaption("It's \"HX2\"\r\n\xB0" + std::string(70, 'x'));
        box->SetHint(u"Zone \u20AC");
        box->Font()->SetName("Courier New");
        box->Font()->SetSize(10);
        box->Description()->Add("first");
        // An empty line has to survive as an entry of its own.
        box->Description()->Add("");
        auto* col = static_cast<TStreamColumn*>(box->Columns()->Add());
        col->SetTitle("Zone");
        col->SetWidth(40);
        // A second item left as constructed, so an item without any set values must still count
        // when the collection is read.
        box->Columns()->Add();
        // Report, with Box1 inside it, is made before Table1. When children stream in that order
        // the reference is met before its target exists, so it can be bound only later.
        box->SetDataSet(table);
        box->SetOnPrint(TMethod{form.get(), "BoxPrint"});
        // Whole numbers, zero and a fraction share one list. -1.5e-4000 is far below the smallest
        // double, about 4.9e-324, so it survives only in extended precision.
        box->values = {100, 2100, 100, 2970, 100, 100, 0, -1.5e-4000L};
        box->data = {0x00, 0xFF, 0x10};
        return form;
    }

    // Accepts either form. The null second argument asks for a new root of the class named in the
    // stream, which the returned unique_ptr then owns.
    static std::unique_ptr<TComponent> Read(std::span<const uint8_t> bytes) {
        return std::unique_ptr<TComponent>(ReadComponentData(bytes, nullptr));
    }
    // Views the characters as bytes without copying them, so text has to live until the read is
    // done.
    static std::unique_ptr<TComponent> ReadText(const std::string& text) {
        return Read(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
};

TEST_F(ComponentStream, TreeRoundTripsThroughBinaryAndTextExactly) {
    auto form = MakeTree();
    const std::vector<uint8_t> binary = WriteComponentBinary(form.get());
    const std::string text = WriteComponentText(form.get());

    auto back = Read(binary);
    // Comparing the rewritten bytes covers every streamed property at once; the single checks
    // further down show which one went wrong.
    EXPECT_EQ(WriteComponentBinary(back.get()), binary);
    auto backText = ReadText(text);
    EXPECT_EQ(WriteComponentText(backText.get()), text);
    // Either form converts to the other without loss.
    EXPECT_EQ(ObjectBinaryToText(binary), text);
    EXPECT_EQ(ObjectTextToBinary(text), binary);

    auto* box = dynamic_cast<TStreamBox*>(back->FindComponent("Box1"));
    auto* report = dynamic_cast<TStreamBox*>(back->FindComponent("Report"));
    // Lower case on purpose: FindComponent has to match Table1 without regard to case.
    auto* table = dynamic_cast<TStreamBox*>(back->FindComponent("table1"));
    ASSERT_TRUE(box && report && table);
    EXPECT_EQ(box->GetParentComponent(), report);
    EXPECT_EQ(report->Tag(), 999);
    EXPECT_EQ(report->Kind(), TStreamBox::bkTitle);
    EXPECT_EQ(box->Margin(), 2770.2L);
    EXPECT_EQ(box->values,
              (std::vector<long double>{100, 2100, 100, 2970, 100, 100, 0, -1.5e-4000L}));
    EXPECT_EQ(box->Options(),
              TStreamBox::TOptions(TStreamBox::LastPageFooter) | TStreamBox::Compression);
    EXPECT_FALSE(box->Enabled());
    EXPECT_EQ(box->Color(), -16777201);
    EXPECT_EQ(report->Color(), 0x123456);
    EXPECT_NE(text.find("Color = clBtnFace\n"), std::string::npos);
    EXPECT_NE(text.find("Color = 1193046\n"), std::string::npos);
    EXPECT_EQ(box->Hint(), u"Zone \u20AC");
    EXPECT_EQ(box->Font()->Name(), "Courier New");
    // Text ends each line with CR LF, so "first" and the empty line give one break after the word
    // and a second one alone.
    EXPECT_EQ(box->Description()->Text(), "first\r\n\r\n");
    ASSERT_EQ(box->Columns()->Count(), 2);
    EXPECT_EQ(static_cast<TStreamColumn*>(box->Columns()->Items(0))->Width(), 40);
    EXPECT_EQ(box->DataSet(), table);
    // The handler must belong to the newly read root, not to the form the stream was written from.
    EXPECT_EQ(box->OnPrint().Data, back->Object());
    EXPECT_EQ(box->OnPrint().Code, "BoxPrint");
    EXPECT_EQ(box->data, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(table->Big(), int64_t(1) << 40);
    EXPECT_EQ(box->loadedCalls, 1);
    EXPECT_FALSE(box->IsLoading());

    // A reference read from a stream is cleared when its component goes.
    delete table;
    EXPECT_EQ(box->DataSet(), nullptr);
}

TEST_F(ComponentStream, TextFormReadsAsWritten) {
    // Hand-written variations the reader must accept: the s suffix of a single, names in other
    // case (compression, clblack), #13#10 codes inside a string, a string continued with +, and
    // hex digits of mixed case.
    const std::string text = "object Form1: TStreamForm\n"
                             "  object Box1: TStreamBox\n"
                             "    Margin = 10.5\n"
                             "    Ratio = 2.0s\n"
                             "    Options = [LastPageFooter, compression]\n"
                             "    Enabled = false\n"
                             "    Color = clblack\n"
                             "    Caption = 'a'#13#10'b' +\n"
                             "      'c'\n"
                             "    Font.Name = 'Arial Black'\n"
                             "    Description.Strings = (\n"
                             "      'one'\n"
                             "      'two')\n"
                             "    Columns = <\n"
                             "      item\n"
                             "        Title = 'A'\n"
                             "      end>\n"
                             "    Values = (\n"
                             "      100.0\n"
                             "      2100)\n"
                             "    Data = {\n"
                             "      0aFF}\n"
                             "  end\n"
                             "end\n";
    auto form = ReadText(text);
    auto* box = dynamic_cast<TStreamBox*>(form->FindComponent("Box1"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Margin(), 10.5L);
    EXPECT_EQ(box->Ratio(), 2.0f);
    EXPECT_EQ(box->Color(), 0);
    EXPECT_EQ(box->Options(),
              TStreamBox::TOptions(TStreamBox::LastPageFooter) | TStreamBox::Compression);
    EXPECT_EQ(box->Caption(), "a\r\nbc");
    EXPECT_EQ(box->Font()->Name(), "Arial Black");
    EXPECT_EQ(box->Description()->Count(), 2);
    EXPECT_EQ(box->Columns()->Count(), 1);
    EXPECT_EQ(box->values, (std::vector<long double>{100, 2100}));
    // The digits 0aFF pair up into the bytes 0x0A and 0xFF.
    EXPECT_EQ(box->data, (std::vector<uint8_t>{0x0A, 0xFF}));
    // text -> binary -> text is stable.
    const std::string once = ObjectBinaryToText(ObjectTextToBinary(text));
    // The first pass brings the hand-written text into the writer's own layout, so the second pass
    // is compared with that result and not with the original text.
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(once)), once);
}

TEST_F(ComponentStream, BadInputRaisesStreamErrorsNamingWhatAndWhere) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"object Form1: TStreamForm\n  object X: TNoSuchClass\n  end\nend\n", "TNoSuchClass"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Nope = 1\n  end\nend\n", "B.Nope"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Margin = 'x'\n  end\nend\n",
         "B.Margin"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Kind = bkNope\n  end\nend\n",
         "B.Kind"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Values = 5\n  end\nend\n",
         "B.Values"},
        // A property defined by a nested object is named with its whole path.
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Description.Strings = 5\n"
         "  end\nend\n",
         "B.Description.Strings"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    OnPrint = Gone\n  end\nend\n",
         "Gone"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n  end\n", "end expected"},
        {"object Form1: TStreamForm\n  Tag = (1\n", "Line 3"},
        {"object Form1: TStreamForm\n  Tag = 'open\nend\n", "Line 2"},
        {"object 1: TStreamForm\nend\n", "Line 1"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    Color = clNope\n  end\nend\n",
         "B.Color"},
        // A child named like one of its parents would make it its own parent.
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    object B: TStreamBox\n"
         "    end\n  end\nend\n",
         "B cannot be placed inside itself"},
        {"object Form1: TStreamForm\n  object B: TStreamBox\n    object C: TStreamBox\n"
         "      object B: TStreamBox\n      end\n    end\n  end\nend\n",
         "B cannot be placed inside itself"},
    };
    for (const auto& c : cases) {
        try {
            ReadText(c.text);
            // Reached only when ReadText accepted the bad input. An exception that is not an
            // EStreamError leaves the loop and fails the test.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EStreamError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << e.what() << " / " << c.text;
        }
    }
}

TEST_F(ComponentStream, BinaryWithoutEndMarkersOrWithBadLengthsIsRejected) {
    auto form = MakeTree();
    const std::vector<uint8_t> good = WriteComponentBinary(form.get());
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::span<const uint8_t> part(good.data(), n);
        EXPECT_THROW(ReadBinaryObject(part), EReadError) << n;
    }
    // A property whose four length bytes, low byte first, announce 0x7FFFFFFF = 2147483647 bytes
    // while none follow. The length has to be refused with EReadError, not met with an allocation
    // of that size.
    const std::vector<uint8_t> hugeString = {'T', 'P', 'F',  '0',  5,    'T', 'F', 'o',
                                             'o', 'o', 1,    'X',  4,    'N', 'a', 'm',
                                             'e', 12,  0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_THROW(ReadBinaryObject(hugeString), EReadError);
    // Each further 1 opens another list inside the previous one. A reader that recurses without a
    // depth limit would exhaust the stack long before 100000 levels.
    std::vector<uint8_t> deep = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'V'};
    deep.insert(deep.end(), 100000, 1); // lists within lists
    EXPECT_THROW(ReadBinaryObject(deep), EReadError);
    const std::vector<uint8_t> notAStream = {'T', 'P', 'F', '1'};
    EXPECT_THROW(ReadBinaryObject(notAStream), EReadError);
}

TEST_F(ComponentStream, DamagedBinaryNeverCrashes) {
    auto form = MakeTree();
    const std::vector<uint8_t> good = WriteComponentBinary(form.get());
    // The fixed seed makes each run use the same damage, so a failure can be repeated.
    std::mt19937 rng(12);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        // Overwrites one to four bytes. Offsets start at 4 to keep the signature intact, otherwise
        // most rounds would end at the first check and never reach the body.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k)
            bad[4 + rng() % (bad.size() - 4)] = static_cast<uint8_t>(rng());
        if (round % 3 == 0)
            bad.resize(4 + rng() % (bad.size() - 4));
        // Both outcomes pass: an overwrite can hit a harmless byte or put back the same value,
        // leaving a readable stream. The test fails on a crash or on an exception that is not an
        // EStreamError.
        try {
            Read(bad);
        } catch (const EStreamError&) {
        }
    }
    for (int round = 0; round < 500; ++round) {
        // Between 4 and 67 bytes, so there is room for the signature copied over the start.
        std::vector<uint8_t> noise(4 + rng() % 64);
        std::generate(noise.begin(), noise.end(), [&] { return static_cast<uint8_t>(rng()); });
        std::copy_n("TPF0", 4, noise.begin());
        try {
            Read(noise);
        } catch (const EStreamError&) {
        }
    }
}

TEST_F(ComponentStream, BinaryNamesMustBeIdentifiers) {
    // A damaged stream whose box is named "Box" followed by a carriage return: the text form
    // would change the name, so the binary reader refuses it.
    QFile fixture(QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/component-bin-name-with-CR.bin");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray damaged = fixture.readAll();
    // Points into damaged, which must stay alive and unchanged while bytes is used.
    const std::span bytes(reinterpret_cast<const uint8_t*>(damaged.constData()),
                          size_t(damaged.size()));
    try {
        ReadBinaryObject(bytes);
        ADD_FAILURE() << "name with a control character accepted";
    } catch (const EReadError& e) {
        // The message must show the control character as #13, so that the offending name is
        // readable in a log.
        EXPECT_NE(std::string(e.what()).find("invalid object name 'Box#13'"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Read(bytes), EReadError);

    // One object with one property, names as given.
    auto stream = [](const std::string& cls, const std::string& name, const std::string& prop) {
        // Each name is preceded by its length in one byte, so the helper can hold names of up to
        // 255 characters.
        std::vector<uint8_t> b = {'T', 'P', 'F', '0'};
        for (const std::string* s : {&cls, &name, &prop}) {
            b.push_back(uint8_t(s->size()));
            b.insert(b.end(), s->begin(), s->end());
        }
        // The value is the small integer 1. The first zero then ends the property list and the
        // second ends the list of child objects.
        b.insert(b.end(), {uint8_t(TValueType::vaInt8), 1, 0, 0});
        return b;
    };
    // Class and object names must be single identifiers, though an object may be unnamed. Property
    // names may have dots, but each part between them must be an identifier. Ending passes while
    // end does not, so keywords are matched as whole words.
    const struct {
        std::string cls, name, prop;
        bool ok;
    } cases[] = {
        {"TStreamBox", "Box1", "Tag", true},
        {"TStreamBox", "", "Tag", true}, // unnamed objects stay allowed
        {"_T", "_b_2", "Font.Name", true},
        {"TStreamBox", "Box\r", "Tag", false},
        {"TStreamBox", "Box\x7F", "Tag", false},
        {"TStreamBox", "1Box", "Tag", false},
        {"TStreamBox", "Box 1", "Tag", false},
        {"TStreamBox", "B\xF6x", "Tag", false},
        {"TStreamBox", "Form1.Box", "Tag", false},
        {"T\tBox", "Box", "Tag", false},
        {"T.Box", "Box", "Tag", false},
        {"TStreamBox", "Box", "Tag\n", false},
        {"TStreamBox", "Box", ".Tag", false},
        {"TStreamBox", "Box", "Font.", false},
        {"TStreamBox", "Box", "Font..Name", false},
        {"TStreamBox", "Box", "Ending", true},
        {"TStreamBox", "Box", "end", false}, // the text form's keywords, of any case
        {"TStreamBox", "Box", "END", false},
        {"TStreamBox", "Box", "Object", false},
        {"TStreamBox", "Box", "inline", false},
        {"TStreamBox", "Box", "Inherited", false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = stream(c.cls, c.name, c.prop);
        if (c.ok) {
            const StreamObject o = ReadBinaryObject(b);
            EXPECT_EQ(o.Name, c.name);
            // Whatever the binary reader accepts comes back from the text form unchanged.
            EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(b)), b) << c.name;
        } else {
            EXPECT_THROW(ReadBinaryObject(b), EReadError)
                << c.cls << " " << c.name << " " << c.prop;
        }
    }
}

TEST_F(ComponentStream, BinaryIdentifierValuesComeBackFromTheTextForm) {
    // One object with one property whose value is an identifier or a set of the names given.
    auto stream = [](TValueType type, const std::vector<std::string>& names) {
        std::vector<uint8_t> b = {'T', 'P', 'F', '0'};
        const auto add = [&b](const std::string& s) {
            b.push_back(uint8_t(s.size()));
            b.insert(b.end(), s.begin(), s.end());
        };
        add("TBox"), add(""), add("Style");
        b.push_back(uint8_t(type));
        for (const std::string& n : names)
            add(n);
        // A set is a run of names closed by an empty one, hence the single zero length byte. A
        // lone identifier has no such end.
        if (type == TValueType::vaSet)
            b.push_back(0);
        b.insert(b.end(), {0, 0});
        return b;
    };
    // The length 17 keeps the two zero characters inside the name; without it the string would
    // stop after DE. A dotted name is allowed as a single identifier, where it is a reference, but
    // not as a member of a set.
    const struct {
        TValueType type;
        std::vector<std::string> names;
        bool ok;
    } cases[] = {
        {TValueType::vaIdent, {"clWindowText"}, true},
        {TValueType::vaIdent, {"Data1.Table9"}, true}, // a reference to another root's component
        {TValueType::vaIdent, {"true"}, true},         // read as the text form reads it
        {TValueType::vaIdent, {"NULL"}, true},
        {TValueType::vaSet, {"fsBold", "fsItalic"}, true},
        {TValueType::vaIdent, {std::string("DE\0\0FAULT_CHARSET", 17)}, false},
        {TValueType::vaIdent, {"cl Red"}, false},
        {TValueType::vaIdent, {"NAN"}, false}, // the text form reads these as numbers
        {TValueType::vaIdent, {"INF"}, false},
        {TValueType::vaIdent, {""}, false},
        {TValueType::vaSet, {"fsBold", "fs\nItalic"}, false},
        {TValueType::vaSet, {"Font.Style"}, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = stream(c.type, c.names);
        if (c.ok) {
            // Compared with the stream after one read and write, not with b, because reading may
            // turn identifiers such as true or NULL into values of their own kind.
            const std::vector<uint8_t> read = WriteBinaryObject(ReadBinaryObject(b));
            EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(b)), read) << c.names[0];
        } else {
            EXPECT_THROW(ReadBinaryObject(b), EReadError) << c.names[0];
        }
    }
}

TEST_F(ComponentStream, TextNamesTheBinaryFormCannotHoldAreRefusedWhenRead) {
    // One character more than a single length byte can express. The 255-character name in the
    // table is the longest that fits.
    const std::string longName(256, 'n');
    const struct {
        std::string property;
        bool ok;
    } cases[] = {
        {"Color = clWindowText", true},
        {"Link = Data1.Table9", true},
        {"Style = [fsBold, fsItalic]", true},
        {"Font.Name = 'x'", true},
        {"Link = " + std::string(255, 'n'), true},
        {"Color = clWi..ndowText", false},
        {"Link = Data1.", false},
        {"Link = " + longName, false},
        {"Style = [fsBold, " + longName + "]", false},
        {"Font..Name = 'x'", false},
    };
    for (const auto& c : cases) {
        // The accepted cases are compared with this text exactly, so its two-space indent and line
        // ends must be those the writer produces.
        const std::string text = "object Box: TBox\n  " + c.property + "\nend\n";
        if (c.ok)
            EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(text)), text) << c.property;
        else
            EXPECT_THROW(ReadTextObject(text), EReadError) << c.property;
    }
}

TEST_F(ComponentStream, CurrencyValuesComeBackFromTheTextFormToTheLastDigit) {
    // Values such as 8390891584266174711 have 19 digits, more than a double can carry, so the text
    // must be made from the integer. INT64_MIN is the case whose sign cannot simply be flipped, as
    // its positive counterpart does not fit.
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(12345678), int64_t(8390891584266174711),
                      int64_t(-9199999999999999999), INT64_MAX, INT64_MIN}) {
        std::vector<uint8_t> b = {'T', 'P', 'F', '0', 4, 'T', 'B', 'o', 'x', 0, 3, 'T', 'a', 'g',
                                  uint8_t(TValueType::vaCurrency)};
        // Lowest byte first: 12345678 is 0xBC614E and is stored as 4E 61 BC followed by zeros. The
        // unsigned cast gives negative values their two's complement bytes, so -1 becomes eight FF
        // bytes.
        for (int i = 0; i < 8; ++i)
            b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        b.insert(b.end(), {0, 0});
        EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(b)), b) << v;
    }
}

TEST_F(ComponentStream, ExtendedValuesComeBackFromTheTextForm) {
    // Subnormals of the extended kind are written as numbers below the normal range.
    for (long double v : {0.1L, -2770.2L, 1e4000L, 3.3299515609840357e-4935L, -1e-4940L,
                          3.6e-4951L}) {
        std::vector<uint8_t> b = {'T', 'P', 'F', '0', 4, 'T', 'B', 'o', 'x', 0, 4, 'S', 'i', 'z', 'e',
                                  uint8_t(TValueType::vaExtended)};
        const Extended80 e = LongDoubleToExtended(v);
        b.insert(b.end(), e.begin(), e.end());
        b.insert(b.end(), {0, 0});
        // Byte equality requires the text to carry enough digits to find the same 80-bit value
        // again. The conversion to double serves the failure message only.
        EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(b)), b) << double(v);
    }
    // Below the smallest subnormal a number reads as zero; above the largest it is refused.
    const std::string text = "object Box: TBox\n  Size = %1\nend\n";
    const auto with = [&text](const std::string& number) {
        return QString::fromStdString(text).arg(QString::fromStdString(number)).toStdString();
    };
    // Underflow is not an error: the number is far below the smallest subnormal, about 3.6e-4951,
    // and becomes zero.
    const StreamObject tiny = ReadTextObject(with("1e-6000"));
    ASSERT_EQ(tiny.Properties.size(), 1u);
    EXPECT_EQ(ExtendedToLongDouble(tiny.Properties[0].Value.Extended), 0.0L);
    EXPECT_THROW(ReadTextObject(with("1e6000")), EReadError);
    // The trailing x must still be refused; rounding to zero may not hide a malformed number.
    EXPECT_THROW(ReadTextObject(with("1e-6000x")), EReadError);
}

TEST_F(ComponentStream, ReferencesToAnotherRootBindWhenItExists) {
    const std::string text = "object Form2: TStreamForm\n"
                             "  object Box: TStreamBox\n"
                             "    DataSet = Data1.Table9\n"
                             "  end\n"
                             "end\n";
    auto form = ReadText(text);
    auto* box = dynamic_cast<TStreamBox*>(form->FindComponent("Box"));
    // Data1 does not exist yet. The form loads all the same, and the reference waits unbound.
    EXPECT_EQ(box->DataSet(), nullptr);
    {
        TStreamForm data;
        data.SetName("Data1");
        // Owned by data, so it is destroyed together with it at the end of this block.
        auto* table = new TStreamBox(&data);
        table->SetName("Table9");
        AddGlobalRoot(&data);
        // DataSet merely returns the stored pointer, so the binding must have happened inside
        // AddGlobalRoot. The name has to be set and the table added before that call.
        EXPECT_EQ(box->DataSet(), table);
        EXPECT_EQ(GlobalRootList(), std::vector<TComponent*>{&data});
        // The target belongs to another root, so its name is written with that root's name in
        // front.
        EXPECT_NE(WriteComponentText(form.get()).find("DataSet = Data1.Table9\n"),
                  std::string::npos);
    }
    EXPECT_EQ(box->DataSet(), nullptr);
    EXPECT_TRUE(GlobalRootList().empty()); // a root that goes leaves the list
}

TEST_F(ComponentStream, ComponentResourceFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("form.res");
    auto form = MakeTree();
    WriteComponentResFile(path, form.get());
    const std::vector<uint8_t> res = WriteComponentRes(form.get());
    // Guards the 15-byte copy below, which would otherwise run past the end of a short result.
    ASSERT_GT(res.size(), 20u);
    // Three leading bytes, the eleven letters of the class name in upper case and a closing zero
    // make up the 15.
    EXPECT_EQ(std::vector<uint8_t>(res.begin(), res.begin() + 15),
              (std::vector<uint8_t>{0xFF, 10, 0, 'T', 'S', 'T', 'R', 'E', 'A', 'M', 'F', 'O', 'R',
                                    'M', 0}));
    std::unique_ptr<TComponent> back(ReadComponentResFile(path, nullptr));
    EXPECT_EQ(WriteComponentBinary(back.get()), WriteComponentBinary(form.get()));
    // Into an existing root.
    TStreamForm existing;
    // Fills the object passed in. The returned pointer is not put into a unique_ptr here, because
    // the root lives on the stack.
    ReadComponentResFile(path, &existing);
    EXPECT_EQ(existing.Name(), "Form1");
    // Report, Table1 and Box1: the count goes by owner, so the nested Box1 is included.
    EXPECT_EQ(existing.ComponentCount(), 3);
    EXPECT_THROW(ReadComponentResFile(dir.filePath("missing.res"), nullptr), EStreamError);
}

TEST(Extended80, BytesAndValues) {
    // The eight low bytes hold the mantissa, whose leading 1 is stored and gives the 0x80. The
    // exponent follows, low byte first: 0x3FFF for 1.0. For -2.0 it is 0x4000, and the sign bit
    // makes that 0xC000.
    EXPECT_EQ(LongDoubleToExtended(1.0L), (Extended80{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EXPECT_EQ(LongDoubleToExtended(-2.0L), (Extended80{0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
    for (long double v : {0.0L, 1.0L, -2770.2L, 1e4000L, 3.6e-4951L, 0.1L}) {
        // Exact equality is meant, down to the smallest subnormal, because the conversion may not
        // round.
        EXPECT_EQ(ExtendedToLongDouble(LongDoubleToExtended(v)), v);
    }
}

} // namespace

#include "component_stream_test.moc"

namespace component_stream_test {} // namespace component_stream_test
