// Fonts, pens, brushes and pictures as published properties: nested names in both stream forms,
// change notification to the owner, and the published face of controls.
#include "classlib/component/binary_stream.h"
#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "classlib/component/text_stream.h"
#include "classlib/component/typinfo.h"
#include "classlib/controls/custom_control.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/graphics/picture.h"

#include <gtest/gtest.h>

using namespace classlib;

namespace {

// Owns its four graphic objects for its whole life. The getters hand out pointers to the members,
// so edits through them reach the box by OnChange. The setters copy the value with Assign, leave
// the argument with the caller and need a non-null pointer.
class TPaintBox : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_PROPERTY(classlib::TPicture* Picture READ Picture WRITE SetPicture)
public:
    explicit TPaintBox(TComponent* owner = nullptr) : ComponentObject(owner) {
        // The hooks are set after the members are built, so only later changes count. Each
        // captures this, which ties it to the box's address.
        font_.OnChange = [this] { ++changes; };
        pen_.OnChange = [this] { ++changes; };
        brush_.OnChange = [this] { ++changes; };
        picture_.OnChange = [this] { ++changes; };
    }
    TBrush* Brush() { return &brush_; }
    void SetBrush(TBrush* b) { brush_.Assign(*b); }
    TFont* Font() { return &font_; }
    void SetFont(TFont* f) { font_.Assign(*f); }
    TPen* Pen() { return &pen_; }
    void SetPen(TPen* p) { pen_.Assign(*p); }
    TPicture* Picture() { return &picture_; }
    void SetPicture(TPicture* p) { picture_.Assign(*p); }

    int changes = 0;

private:
    TBrush brush_;
    TFont font_;
    TPen pen_;
    TPicture picture_;
};

// Adds nothing but a class name of its own, under which it can be registered and streamed.
class TPanelControl : public TCustomControl {
    Q_OBJECT
public:
    explicit TPanelControl(TComponent* owner = nullptr) : TCustomControl(owner) {}
};

// A control that keeps its left edge itself: its Left replaces the control's.
class TOwnLeftControl : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(int Left READ OwnLeft WRITE SetOwnLeft)
public:
    explicit TOwnLeftControl(TComponent* owner = nullptr) : TCustomControl(owner) {}
    int OwnLeft() const { return left; }
    void SetOwnLeft(int v) { left = v; }
    // Differs from the widget's x of 0, so a test can tell which of the two accessors was used.
    int left = 7;
};

class PublishedProperties : public ::testing::Test {
protected:
    // Reading without a target has to create the component from the class name in the stream, so
    // the class must be registered first. Once for the suite is enough.
    static void SetUpTestSuite() {
        RegisterClass<TPaintBox>();
        RegisterClass<TPanelControl>();
    }
};

std::string text(TComponent* c) {
    return WriteComponentText(c);
}

// A plain substring search. Callers end the line with its newline so that "Width = 3" cannot match
// a longer number such as 30.
bool has(const std::string& haystack, const std::string& line) {
    return haystack.find(line) != std::string::npos;
}

// Takes the binary or the text form, and the caller owns the new box. Null means that the
// component read was not a TPaintBox.
std::unique_ptr<TPaintBox> readBox(std::span<const uint8_t> data) {
    return std::unique_ptr<TPaintBox>(dynamic_cast<TPaintBox*>(ReadComponentData(data, nullptr)));
}

// Draws squares of 4 by 4 pixels, four across and three down. The parity of the square's column
// plus row picks the colour: (0, 0) gives 0 and yellow, (4, 0) gives 1 and navy.
TBitmap checker() {
    TBitmap bmp(16, 12, TPixelFormat::pf24bit);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            bmp.SetPixel(x, y, (x / 4 + y / 4) % 2 ? clNavy : clYellow);
    return bmp;
}

} // namespace

TEST_F(PublishedProperties, DefaultsStreamAsTheClassLibraryWritesThem) {
    TPaintBox box;
    box.SetName("Box1");
    const std::string t = text(&box);
    // The whole text is compared, so order counts as well. An untouched font still writes these
    // five values, while the default pen and brush and the empty picture add no line.
    EXPECT_EQ(t, "object Box1: TPaintBox\n"
                 "  Font.Charset = DEFAULT_CHARSET\n"
                 "  Font.Color = clWindowText\n"
                 "  Font.Height = -11\n"
                 "  Font.Name = 'MS Sans Serif'\n"
                 "  Font.Style = []\n"
                 "end\n");
}

TEST_F(PublishedProperties, FontPenBrushAndJpegRoundTripBinaryAndTextByteExact) {
    TPaintBox box;
    box.SetName("Box1");
    box.Font()->SetName("Arial");
    // The stream holds the height instead: 12 points at 96 dots per inch are 12 * 96 / 72 = 16,
    // written as -16.
    box.Font()->SetSize(12);
    box.Font()->SetStyle(fsBold | fsItalic);
    box.Font()->SetColor(clRed);
    box.Font()->SetCharset(ANSI_CHARSET);
    box.Font()->SetPitch(TFontPitch::fpVariable);
    box.Pen()->SetColor(clMaroon);
    box.Pen()->SetWidth(3);
    box.Pen()->SetStyle(TPenStyle::psDash);
    // This colour has no name, so the text shows it as a decimal number: 0x123456 is 1193046.
    box.Brush()->SetColor(static_cast<TColor>(0x00123456));
    box.Brush()->SetStyle(TBrushStyle::bsDiagCross);
    TJPEGImage jpeg;
    jpeg.Assign(checker());
    box.Picture()->SetGraphic(&jpeg);
    // Kept for the comparison after reading. JPEG is lossy, so decoding and compressing again
    // could change these bytes.
    const std::vector<uint8_t> jpegBytes = jpeg.SaveToBytes();

    const std::vector<uint8_t> binary = WriteComponentBinary(&box);
    const std::string t = ObjectBinaryToText(binary);
    for (const char* line :
         {"  Brush.Color = 1193046\n", "  Brush.Style = bsDiagCross\n",
          "  Font.Charset = ANSI_CHARSET\n", "  Font.Color = clRed\n", "  Font.Height = -16\n",
          "  Font.Name = 'Arial'\n", "  Font.Pitch = fpVariable\n",
          "  Font.Style = [fsBold, fsItalic]\n", "  Pen.Color = clMaroon\n",
          "  Pen.Style = psDash\n", "  Pen.Width = 3\n", "  Picture.Data = {\n"})
        EXPECT_TRUE(has(t, line)) << line << t;
    EXPECT_FALSE(has(t, "Font.Size")); // derived from the height
    EXPECT_FALSE(has(t, "Pen.Mode"));  // the default
    // The data names its class: a length byte and "TJPEGImage" in hexadecimal.
    EXPECT_TRUE(has(t, "0A544A504547496D616765")) << t;
    // Both directions must be exact: text to binary gives the first bytes again, and back to text
    // gives the same lines.
    EXPECT_EQ(ObjectTextToBinary(t), binary);
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(t)), t);

    // Runs the same checks on both forms. No format is passed on, so the reader has to tell them
    // apart by the data. The second span only views t, which must outlive the loop.
    for (auto data : {std::span<const uint8_t>(binary),
                      std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size())}) {
        auto back = readBox(data);
        ASSERT_TRUE(back);
        EXPECT_GT(back->changes, 0); // the owner heard of every read value
        EXPECT_EQ(back->Font()->Name(), "Arial");
        EXPECT_EQ(back->Font()->Size(), 12);
        EXPECT_EQ(back->Font()->Style(), fsBold | fsItalic);
        EXPECT_EQ(back->Font()->Color(), clRed);
        EXPECT_EQ(back->Font()->Charset(), ANSI_CHARSET);
        EXPECT_EQ(back->Pen()->Width(), 3);
        EXPECT_EQ(back->Pen()->Style(), TPenStyle::psDash);
        EXPECT_EQ(back->Brush()->Style(), TBrushStyle::bsDiagCross);
        auto* picture = dynamic_cast<TJPEGImage*>(back->Picture()->Graphic());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->SaveToBytes(), jpegBytes); // the compressed bytes unchanged
        // Writing the box again also catches differences in properties that are not checked one by
        // one above.
        EXPECT_EQ(WriteComponentBinary(back.get()), binary);
    }
}

TEST_F(PublishedProperties, BitmapAndMetafilePicturesStreamByTheirClassNames) {
    TMetafile mf;
    mf.SetWidth(40);
    mf.SetHeight(30);
    {
        // The inner block ends the canvas before the metafile is used as a picture.
        TMetafileCanvas mc(mf);
        mc.Brush().SetColor(clLime);
        mc.Ellipse(2, 2, 38, 28);
    }
    const TBitmap bmp = checker();
    // Pointers to the base class, so one loop covers both kinds. The picture takes its own copy,
    // because each box dies with its pass while the graphics stay in use.
    const TGraphic* graphics[] = {&bmp, &mf};
    for (const TGraphic* g : graphics) {
        SCOPED_TRACE(g->GraphicClassName());
        TPaintBox box;
        box.SetName("Box1");
        box.Picture()->SetGraphic(g);
        const std::string t = text(&box);
        auto back = readBox(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
        ASSERT_TRUE(back && back->Picture()->Graphic());
        // The names are C strings, so their characters are compared, not their addresses.
        EXPECT_STREQ(back->Picture()->Graphic()->GraphicClassName(), g->GraphicClassName());
        EXPECT_EQ(back->Picture()->Graphic()->SaveToBytes(), g->SaveToBytes());
        EXPECT_EQ(text(back.get()), t);
    }
}

TEST_F(PublishedProperties, DamagedPictureDataIsAReadErrorNamingTheProperty) {
    TPaintBox box;
    box.SetName("Box1");
    TJPEGImage jpeg;
    jpeg.Assign(checker());
    box.Picture()->SetGraphic(&jpeg);
    // The layout the edits below rely on: byte 0 holds the name's length, 10; bytes 1 to 10 hold
    // "TJPEGImage"; bytes 11 to 14 hold the size of the image data, low byte first; the image data
    // starts at 15.
    std::vector<uint8_t> data = box.Picture()->WriteData();

    struct Case {
        std::vector<uint8_t> data;
        const char* why;
    };
    std::vector<uint8_t> unknown = data;
    unknown[1] = 'X'; // "XJPEGImage"
    std::vector<uint8_t> longer = data;
    // Makes the stated size 0x7FFFFFFF, far more than the bytes that follow.
    longer[11] = 0xFF, longer[12] = 0xFF, longer[13] = 0xFF, longer[14] = 0x7F;
    // Leaves the 15 header bytes and 25 of the image, while the size field still states the full
    // length.
    std::vector<uint8_t> cut(data.begin(), data.begin() + 40);
    std::vector<uint8_t> damaged = data;
    damaged.resize(data.size() - 30);
    // The size is corrected to match the shortened data, so the length check passes and the JPEG
    // decoder itself must report the error. Two bytes are enough because this tiny image stays
    // below 65536 bytes.
    damaged[11] = static_cast<uint8_t>(damaged.size() - 15);
    damaged[12] = static_cast<uint8_t>((damaged.size() - 15) >> 8);
    // Each case pairs the bytes with a part of the expected message. The last one announces a name
    // of five characters but holds only two.
    const Case cases[] = {{unknown, "Unknown picture class 'XJPEGImage'"},
                          {longer, "cut short"},
                          {cut, "cut short"},
                          {damaged, "JPEG"},
                          {{5, 'T', 'B'}, "class name"}};
    for (const Case& c : cases) {
        TPaintBox target;
        target.SetName("Box1");
        const std::string before = text(&target);
        // A sound stream with the picture's bytes replaced.
        TPaintBox writer;
        writer.SetName("Box1");
        writer.Picture()->SetGraphic(&jpeg);
        const std::string good = ObjectBinaryToText(WriteComponentBinary(&writer));
        // Working on the parsed object allows the one value to be swapped while the rest of the
        // stream stays well formed, so the error can only come from the picture.
        StreamObject o = ReadTextObject(good);
        for (StreamProperty& p : o.Properties)
            if (p.Name == "Picture.Data")
                p.Value.Bytes.assign(c.data.begin(), c.data.end());
        const std::vector<uint8_t> bad = WriteBinaryObject(o);
        try {
            // Reads into an existing box instead of creating one, so that its state after the
            // failure can be compared with the text taken before.
            ReadComponentData(bad, &target);
            ADD_FAILURE() << c.why;
        } catch (const EReadError& e) {
            EXPECT_TRUE(has(e.what(), c.why)) << e.what();
            EXPECT_TRUE(has(e.what(), "Box1")) << e.what();
        }
        EXPECT_EQ(text(&target), before); // the picture was left as it was
    }
}

TEST_F(PublishedProperties, ControlsPublishBoundsColourFontVisibilityAndParent) {
    TPanelControl parent;
    parent.SetName("Panel1");
    auto* child = new TPanelControl(&parent);
    child->SetName("Panel2");
    // Owner and parent are set separately: the constructor's argument decides who frees the child,
    // SetParent which control contains it.
    child->SetParent(&parent);
    child->SetBounds(10, 20, 120, 30);
    child->Font().SetName("Arial");

    const PropInfo* font = GetPropInfo(child, "font"); // any letter case
    ASSERT_TRUE(font);
    // The property yields the control's own font object, not a copy.
    EXPECT_EQ(GetObjectProp(child, *font), &child->Font());
    const PropInfo* left = GetPropInfo(child, "Left");
    ASSERT_TRUE(left);
    EXPECT_EQ(GetOrdProp(child, *left), 10);
    SetOrdProp(child, *left, 15);
    EXPECT_EQ(child->Left(), 15);
    EXPECT_EQ(GetOrdProp(child, *GetPropInfo(child, "Height")), 30);
    EXPECT_EQ(GetObjectProp(child, *GetPropInfo(child, "Parent")), &parent);
    // Colours and booleans go through the ordinal accessors too, with 0 and 1 for False and True.
    SetOrdProp(child, *GetPropInfo(child, "Color"), clRed);
    EXPECT_EQ(child->Color(), clRed);
    SetOrdProp(child, *GetPropInfo(child, "Enabled"), 0);
    EXPECT_FALSE(child->EnabledFlag());
    EXPECT_EQ(GetOrdProp(child, *GetPropInfo(child, "Visible")), 1);
    SetOrdProp(child, *GetPropInfo(child, "Visible"), 0);
    EXPECT_FALSE(child->VisibleFlag());

    // Another font assigned by name is copied, not shared.
    TFont other;
    other.SetName("Courier New");
    SetObjectProp(child, *font, &other);
    EXPECT_EQ(child->Font().Name(), "Courier New");
    EXPECT_NE(&child->Font(), &other);

    const std::string t = text(child);
    for (const char* line : {"  Left = 15\n", "  Top = 20\n", "  Width = 120\n", "  Height = 30\n",
                             "  Color = clRed\n", "  Font.Name = 'Courier New'\n",
                             "  Visible = False\n", "  Enabled = False\n"})
        EXPECT_TRUE(has(t, line)) << line << t;
    // Parent can be read as a property, as shown above, but is not written to the stream.
    EXPECT_FALSE(has(t, "Parent"));
}

TEST_F(PublishedProperties, PropertyDeclaredAgainKeepsItsPlaceAndTakesTheDerivedAccess) {
    TOwnLeftControl c;
    std::vector<std::string> names;
    for (const PropInfo& p : GetPropList(c.metaObject()))
        names.push_back(p.Name);
    // The base and the derived class both declare Left, yet the list must hold a single entry, or
    // the value would be streamed twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Left"), 1);
    EXPECT_EQ(names.front(), "Left"); // where the control declares it
    const PropInfo* left = GetPropInfo(&c, "Left");
    ASSERT_TRUE(left);
    // 7 comes from OwnLeft, so the entry in the base's place uses the derived getter. The write of
    // 33 below checks the setter in the same way.
    EXPECT_EQ(GetOrdProp(&c, *left), 7);
    SetOrdProp(&c, *left, 33);
    EXPECT_EQ(c.left, 33);
    EXPECT_EQ(c.x(), 0); // the widget is left alone
    // The stream writer must take the derived getter as well: the widget's own position would give
    // 0.
    EXPECT_NE(WriteComponentText(&c).find("Left = 33"), std::string::npos);
}

#include "component_published_test.moc"

namespace component_published_test {} // namespace component_published_test
