/*
 * Checks the functions that read and write an object's properties by name through Qt's meta-object
 * system. One test class declares a property of each kind, another adds none to its base class,
 * and the tests compare what the functions do with what the typed getters answer. Names match in
 * any case. A missing property, a null object or an accessor of the wrong kind is no error:
 * reading gives a neutral value and writing does nothing. The classes with Q_OBJECT are defined in
 * this source file, so the generated moc file has to be included at its end.
 */
#include "report/core/prop_access.h"

#include <gtest/gtest.h>

namespace prop_access_test {

using namespace report;
using namespace classlib;

namespace {

// An empty QObject class, enough to give the Font property an object pointer to hold.
class TFontish : public QObject {
    Q_OBJECT
};

// Each accessor kind has a property here: string, Boolean, integer, enumeration, float, object
// pointer and event method. The setters store plainly, so a getter shows exactly what came
// through.
class TLabelish : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Autosize READ Autosize WRITE SetAutosize)
    Q_PROPERTY(int Degree READ Degree WRITE SetDegree)
    Q_PROPERTY(TAlign Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(long double Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(TFontish* Font READ Font WRITE SetFont)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
public:
    // The order matters, as the tests write these as the ordinals 0, 1 and 2.
    enum TAlign { taLeft, taRight, taCenter };
    // Makes the enumeration known to the meta-object, so that the property can be written from an
    // integer.
    Q_ENUM(TAlign)
    using ComponentObject::ComponentObject;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    bool Autosize() const { return autosize_; }
    void SetAutosize(bool v) { autosize_ = v; }
    int Degree() const { return degree_; }
    void SetDegree(int v) { degree_ = v; }
    TAlign Alignment() const { return alignment_; }
    void SetAlignment(TAlign v) { alignment_ = v; }
    long double Angle() const { return angle_; }
    void SetAngle(long double v) { angle_ = v; }
    TFontish* Font() const { return font_; }
    void SetFont(TFontish* v) { font_ = v; }
    TMethod OnPrint() const { return onPrint_; }
    void SetOnPrint(const TMethod& v) { onPrint_ = v; }

private:
    std::string caption_;
    bool autosize_ = false;
    int degree_ = 0;
    TAlign alignment_ = taLeft;
    long double angle_ = 0;
    // Only borrowed: the tests point it at a local object, and nothing here deletes it.
    TFontish* font_ = nullptr;
    TMethod onPrint_;
};

// Declares no properties, so only inherited ones can be found on it.
class TPlain : public ComponentObject {
    Q_OBJECT
public:
    using ComponentObject::ComponentObject;
};

TEST(PropAccess, NamesAreFoundWithoutRegardToCase) {
    TLabelish label;
    EXPECT_TRUE(PropertyExists(&label, "caption"));
    EXPECT_TRUE(PropertyExists(&label, "AUTOSIZE"));
    // Tag isn't declared above; it is found in the base class.
    EXPECT_TRUE(PropertyExists(&label, "tag"));
    EXPECT_FALSE(PropertyExists(&label, "Height"));
    SetStringProperty(&label, "caption", "Inputs");
    EXPECT_EQ(label.Caption(), "Inputs");
    EXPECT_EQ(GetStringProperty(&label, "CAPTION"), "Inputs");
}

TEST(PropAccess, MissingPropertiesAnswerNeutralValues) {
    TPlain plain;
    EXPECT_FALSE(PropertyExists(&plain, "Caption"));
    EXPECT_FALSE(GetBooleanProperty(&plain, "Autosize"));
    EXPECT_EQ(GetStringProperty(&plain, "Caption"), "");
    EXPECT_EQ(GetIntegerProperty(&plain, "Degree"), 0);
    EXPECT_EQ(GetFloatProperty(&plain, "Angle"), 0);
    // This function takes no property name; it looks for Font by itself.
    EXPECT_EQ(GetFontProperty(&plain), nullptr);
    EXPECT_EQ(GetPointerProperty(&plain, "Font"), nullptr);
    SetBooleanProperty(&plain, "Autosize", true); // nothing to set, nothing happens
    SetMethodProperty(&plain, "OnPrint", "Handler", &plain);
    EXPECT_FALSE(PropertyExists(nullptr, "Tag"));
    EXPECT_EQ(GetStringProperty(nullptr, "Caption"), "");
}

TEST(PropAccess, ValuesOfEachKind) {
    TLabelish label;
    TFontish font;
    SetBooleanProperty(&label, "Autosize", true);
    EXPECT_TRUE(label.Autosize());
    EXPECT_TRUE(GetBooleanProperty(&label, "Autosize"));
    SetIntegerProperty(&label, "Degree", 90);
    EXPECT_EQ(GetIntegerProperty(&label, "degree"), 90);
    // Boolean reading answers True only for the ordinal 1.
    SetIntegerProperty(&label, "Alignment", 2);
    // The integer accessor writes enumerations too: ordinal 2 is taCenter.
    EXPECT_EQ(label.Alignment(), TLabelish::taCenter);
    EXPECT_FALSE(GetBooleanProperty(&label, "Alignment"));
    SetIntegerProperty(&label, "Alignment", 1);
    EXPECT_TRUE(GetBooleanProperty(&label, "Alignment"));
    // 12.5 has an exact binary form, so comparing for equality works.
    SetFloatProperty(&label, "Angle", 12.5L);
    EXPECT_EQ(GetFloatProperty(&label, "Angle"), 12.5L);
    SetPointerProperty(&label, "Font", &font);
    EXPECT_EQ(GetFontProperty(&label), &font);
    // The method is kept as a name with an object and isn't looked up: TFontish has no such
    // method.
    SetMethodProperty(&label, "OnPrint", "BkSubDetail2BeforePrint", &font);
    EXPECT_EQ(label.OnPrint().Code, "BkSubDetail2BeforePrint");
    EXPECT_EQ(label.OnPrint().Data, &font);
    // An accessor of another kind changes nothing and reads neutral.
    SetStringProperty(&label, "Degree", "7");
    // The text "7" isn't converted to a number, so the 90 set earlier stays.
    EXPECT_EQ(label.Degree(), 90);
    EXPECT_EQ(GetStringProperty(&label, "Degree"), "");
    EXPECT_EQ(GetFloatProperty(&label, "Caption"), 0);
}

} // namespace

} // namespace prop_access_test

#include "prop_access_test.moc"
