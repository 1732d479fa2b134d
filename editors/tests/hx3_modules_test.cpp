// Bus modules: kinds by serial, the zone-input pick list and the one-zone-per-input rule.
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_modules.h"

#include <gtest/gtest.h>

namespace hx3_modules_test {

using namespace editors::hx3;

namespace {

// Row 1 a keypad, row 2 a JQ8, shown from an image as the editor would.
Model keypadAndExpansion() {
    Model m = defaultModel();
    // BuildImage throws EConvertError unless this control holds a number.
    m.controls.Edit46 = "0";
    // Eight hex digits, of which the first two decide the kind: 0x11 is 17, a keypad with one
    // input, and 0x34 in the next row is 52, a JQ8 with eight.
    m.modules[1].Module_SN = "11000001";
    m.modules[2].Module_SN = "34000002";
    ConfigImageHX3 image;
    BuildImage(m, image);
    // Showing is what fills in the hardware texts, the counts and modulePickList. The tests index
    // that list, so a model with serials alone would not do.
    ShowImage(image, m, "HX3 1.2");
    return m;
}

TEST(Hx3Modules, KindsByFirstSerialByte) {
    struct Case {
        uint8_t first;
        const char* hw;
        int zones, outputs;
    };
    const Case cases[] = {{17, "Keypad M210", 1, 0},
                          {18, "Keypad M320(H)", 1, 0},
                          {19, "Keypad M430 LED 32-Zone", 1, 0},
                          {20, "Keypad M430+  LED 32-Zone", 1, 0},
                          {28, "Keypad M540 LCD icons 32-Zone", 1, 0},
                          {31, "Keypad Vistrano LED 16-Zone", 1, 0},
                          {52, "JQ8 8-Zone Expansion", 8, 1},
                          {59, "WX90 Wireless Expansion", 32, 16},
                          {148, "ZD4", 0, 4},
                          {0, "", 0, 0},
                          {255, "", 0, 0}};
    for (const Case& c : cases) {
        const ModuleKind k = moduleKindOf(c.first);
        // Compares the characters, so the unknown kinds 0 and 255 must give an empty string and
        // not a null pointer.
        EXPECT_STREQ(k.hardware, c.hw);
        EXPECT_EQ(k.zones, c.zones);
        EXPECT_EQ(k.outputs, c.outputs);
    }
}

TEST(Hx3Modules, RowsAndPickListFromTheImage) {
    const Model m = keypadAndExpansion();
    // Row 0 is the panel itself: its hardware text is the title passed to ShowImage, not something
    // looked up by serial.
    EXPECT_EQ(m.modules[0].Module_HW, "HX3 1.2");
    EXPECT_EQ(m.modules[0].Module_Zn, "6");
    EXPECT_EQ(m.modules[0].Module_PGM, "6");
    EXPECT_EQ(m.modules[1].Module_HW, "Keypad M210");
    EXPECT_EQ(m.modules[2].Module_Zn, "8");
    EXPECT_EQ(m.modules[2].Module_PGM, "1");
    EXPECT_EQ(m.modules[3].Module_HW, "");
    // "N/A", then 6 inputs of the panel, 1 of the keypad and 8 of the JQ8. Entries 1 to 6 are the
    // panel's, 7 the keypad's and 8 to 15 the JQ8's.
    ASSERT_EQ(m.modulePickList.size(), 16);
    EXPECT_EQ(m.modulePickList[0], "N/A");
    EXPECT_EQ(m.modulePickList[1], "00000000 ,HX3 1.2 ,Zn-1");
    EXPECT_EQ(m.modulePickList[7], "11000001 ,Keypad M210 ,Zn-1");
    EXPECT_EQ(m.modulePickList[9], "34000002 ,JQ8 8-Zone Expansion ,Zn-2");
}

TEST(Hx3Modules, PickIndexAndModuleInputConvertBothWays) {
    const Model m = keypadAndExpansion();
    // Module numbers are the row plus 1, so 3 is the JQ8 in row 2. Its inputs come after 1 + 6 + 1
    // entries, which puts input 2 at index 9.
    EXPECT_EQ(PickIndexOfModuleInput(m.modules, 3, 2), 9);
    EXPECT_EQ(ModuleInputOfPickIndex(m.modules, 9), (ModuleInput{3, 2}));
    EXPECT_EQ(PickIndexOfModuleInput(m.modules, 0, 5), 0);
    EXPECT_EQ(ModuleInputOfPickIndex(m.modules, 0), (ModuleInput{0, 0}));
    // The list has 16 entries, so 16 is the first index past its end and is answered like "N/A".
    EXPECT_EQ(ModuleInputOfPickIndex(m.modules, 16), (ModuleInput{0, 0}));
    EXPECT_EQ(ModuleInputOfPickIndex(m.modules, 0xFFFF), (ModuleInput{0, 0}));
    EXPECT_EQ(PickIndexOfModuleInput(m.modules, 17, 1), 15); // no row: the total
    // Index 0 stands for no input and is checked above; every real input must survive the way
    // there and back.
    for (int p = 1; p < 16; ++p) {
        const ModuleInput ref = ModuleInputOfPickIndex(m.modules, static_cast<uint16_t>(p));
        EXPECT_EQ(PickIndexOfModuleInput(m.modules, ref.module, ref.input), p);
    }
}

TEST(Hx3Modules, WirelessAndOutputModules) {
    Model m = defaultModel();
    m.controls.Edit46 = "0";
    // 0x3B is 59, a wireless expansion with 32 inputs, and 0x94 is 148, a module with outputs but
    // no inputs, so the latter adds nothing to the pick list.
    m.modules[1].Module_SN = "3B000000";
    m.modules[2].Module_SN = "94000000";
    ConfigImageHX3 image;
    BuildImage(m, image);
    ShowImage(image, m, {});
    EXPECT_EQ(m.modules[1].Module_PGM, "16");
    EXPECT_EQ(m.modules[2].Module_HW, "ZD4");
    EXPECT_EQ(m.modulePickList.size(), 1 + 6 + 32);
}

TEST(Hx3Modules, ZoneModuleStoredAndShown) {
    Model m = keypadAndExpansion();
    // The result is a message when the input is refused and empty when it was accepted.
    ASSERT_FALSE(ZnModuleSetText(m, 4, m.modulePickList[9]));
    ASSERT_FALSE(ZnModuleSetText(m, 5, "N/A"));
    ConfigImageHX3 image;
    BuildImage(m, image);
    // The pair is split over two blocks with one byte per zone: module numbers from 416, inputs
    // from 448. Entry 9 gives 3 and 2, and "N/A" gives 0 and 0.
    EXPECT_EQ(image[416 + 4], 3);
    EXPECT_EQ(image[448 + 4], 2);
    EXPECT_EQ(image[416 + 5], 0);
    EXPECT_EQ(image[448 + 5], 0);
    Model shown = keypadAndExpansion();
    ShowImage(image, shown, "HX3 1.2");
    EXPECT_EQ(shown.zones[4].Zn_Module, "34000002 ,JQ8 8-Zone Expansion ,Zn-2");
    EXPECT_EQ(shown.zones[5].Zn_Module, "N/A");
}

TEST(Hx3Modules, AnInputServesOneZoneOnly) {
    Model m = keypadAndExpansion();
    const QString input = m.modulePickList[3];
    ASSERT_FALSE(ZnModuleSetText(m, 2, input));
    // Remembered because a refused choice must leave the zone's text as it was.
    const QString before = m.zones[4].Zn_Module;
    EXPECT_EQ(ZnModuleSetText(m, 4, input), input + " Input Already Used On Zn3");
    EXPECT_EQ(m.zones[4].Zn_Module, before);
    // Its own input again names the zone itself; the match ignores case.
    EXPECT_EQ(ZnModuleSetText(m, 2, input.toLower()),
              input.toLower() + " Input Already Used On Zn3");
    // "N/A" is never refused.
    EXPECT_FALSE(ZnModuleSetText(m, 4, "N/A"));
    // A second zone with "N/A" is accepted too, so the one-zone rule holds for real inputs only.
    EXPECT_FALSE(ZnModuleSetText(m, 6, "N/A"));
}

TEST(Hx3Modules, StoredPairsNamingNoInputShowNotAvailableAndAreKept) {
    Model m = keypadAndExpansion();
    ConfigImageHX3 image;
    BuildImage(m, image);
    image[416 + 0] = 17; // module above 16
    image[448 + 0] = 1;
    image[416 + 1] = 2; // keypad has one input only
    image[448 + 1] = 4;
    image[416 + 2] = 3; // input 0 of a module
    image[448 + 2] = 0;
    Model shown = keypadAndExpansion();
    ShowImage(image, shown, "HX3 1.2");
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(shown.zones[z].Zn_Module, "N/A") << z;
    ConfigImageHX3 again;
    // The text "N/A" alone would be stored as 0 and 0. The old pairs come back because showing
    // keeps them in the model beside the text.
    BuildImage(shown, again);
    EXPECT_EQ(again[416], 17);
    EXPECT_EQ(again[448], 1);
    EXPECT_EQ(again[417], 2);
    EXPECT_EQ(again[449], 4);
    // Once the user picks a module for the zone, the old bytes are gone.
    ASSERT_FALSE(ZnModuleSetText(shown, 0, "N/A"));
    // Entry 8 is the first input of the JQ8, stored as 3 and 1. Choosing "N/A" for zone 1 also
    // counts as a choice and clears its pair.
    ASSERT_FALSE(ZnModuleSetText(shown, 1, shown.modulePickList[8]));
    BuildImage(shown, again);
    EXPECT_EQ(again[416], 0);
    EXPECT_EQ(again[448], 0);
    EXPECT_EQ(again[417], 3);
    EXPECT_EQ(again[449], 1);
}

TEST(Hx3Modules, ModuleTextNotInTheListIsStoredAsNone) {
    Model m = keypadAndExpansion();
    // Set directly, past the check in ZnModuleSetText. "HX" is part of the panel's entries, so
    // this also shows that a partial match is not enough.
    m.zones[0].Zn_Module = "HX";
    ConfigImageHX3 image;
    BuildImage(m, image);
    EXPECT_EQ(image[416], 0);
    EXPECT_EQ(image[448], 0);
}

} // namespace

} // namespace hx3_modules_test
