// The dialogs' settings file: numbers that are not numbers, places on monitors that are gone,
// what a maximised dialog writes, and column widths.
#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dialog_settings_test {

using namespace faultlog;

namespace {

// Points XDG_DATA_HOME at a temporary folder while a test runs. GoogleTest builds a new fixture
// object per test, so each one starts without a settings file and leaves the user's own file
// alone.
class DialogSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv need not survive the change. The flag tells a variable that was unset from one
        // that was set but empty.
        if (const char* home = std::getenv("XDG_DATA_HOME"))
            saved = home, had = true;
        setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        if (had)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    void write(const std::string& key, const std::string& value) {
        SettingsWrite(kDialogSettingsFile, "Coordinates", key, value);
    }
    // A file that cannot be opened reads as an empty string, so a comparison with "" also covers
    // the case in which nothing has been written yet.
    std::string file() const {
        QFile f(dir.path() + "/MishapLog/MishapLog.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    QTemporaryDir dir;
    std::string saved;
    bool had = false;
    const QRect work{0, 0, 1280, 1000};
    const QSize minimum{474, 240};
};

} // namespace

TEST(DialogSettingsValues, OnlyDecimalIntegersAreNumbers) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Surrounding blanks and one sign are accepted. Trailing letters, hexadecimal forms, fractions
    // and values beyond the range of int give no value at all, not the part that could be read.
    for (const Case c : {Case{"745", 745}, Case{" -12 ", -12}, Case{"+3", 3}, Case{"", {}},
                         Case{"12px", {}}, Case{"0x10", {}}, Case{"$1F", {}}, Case{"1.5", {}},
                         Case{"99999999999", {}}, Case{"--4", {}}})
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST_F(DialogSettings, WithoutAFileTheDetailedDialogIsCentredAtItsDefaultSize) {
    const TDetailedPlacement p = LoadDetailedPlacement(work, 34, minimum);
    // The 34 pixels are set aside below the dialog when it is centred: left is (1280 - 745) / 2 =
    // 267 and top is (1000 - 468 - 34) / 2 = 249.
    EXPECT_EQ(p.Normal, QRect((1280 - 745) / 2, (1000 - 468 - 34) / 2, 745, 468));
    EXPECT_EQ(p.ShowState, wsNormal);
}

TEST_F(DialogSettings, BadValuesGiveTheDefaultsAndPlacesOffTheWorkAreaAreCentred) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        QRect expected;
        int state;
    };
    // Each value falls back by itself: with a bad width and left, the height of 500 is still used.
    // A saved place off the work area is replaced on both axes, and there the 34 pixels are not
    // taken off, so top is (1000 - 500) / 2 = 250. A size below the minimum gives the default size
    // and not the minimum, while a width of 5000 is cut to the 1280 of the work area.
    const Case cases[] = {
        {{{"Width", "800"},
          {"Height", "500"},
          {"Left", "20"},
          {"Top", "30"},
          {"WindowsState", "3"}},
         QRect(20, 30, 800, 500),
         wsMaximized},
        // A monitor that is gone: the saved place lies off the work area.
        {{{"Width", "800"}, {"Height", "500"}, {"Left", "2500"}, {"Top", "30"}},
         QRect(240, 250, 800, 500),
         wsNormal},
        {{{"Width", "wide"}, {"Height", "500"}, {"Left", "x"}, {"WindowsState", "maximised"}},
         QRect((1280 - 745) / 2, (1000 - 500 - 34) / 2, 745, 500),
         wsNormal},
        // Too small to hold the dialog, and larger than the screen.
        {{{"Width", "10"}, {"Height", "10"}},
         QRect((1280 - 745) / 2, (1000 - 468 - 34) / 2, 745, 468),
         wsNormal},
        {{{"Width", "5000"}, {"Height", "468"}, {"WindowsState", "2"}},
         QRect(0, (1000 - 468 - 34) / 2, 1280, 468),
         wsNormal},
    };
    for (const Case& c : cases) {
        // Values left from the case before would otherwise fill in keys that this case leaves out
        // on purpose.
        QFile::remove(dir.path() + "/MishapLog/MishapLog.ini");
        for (const auto& [key, value] : c.values)
            write(key, value);
        const TDetailedPlacement p = LoadDetailedPlacement(work, 34, minimum);
        EXPECT_EQ(p.Normal, c.expected) << c.values.front().second;
        EXPECT_EQ(p.ShowState, c.state) << c.values.front().second;
    }
}

TEST_F(DialogSettings, AMaximisedDialogWritesOnlyItsShowState) {
    TGeometryRecord record;
    SaveDetailedPlacement(record, 34); // never sized in detailed mode: nothing
    EXPECT_EQ(file(), "");
    record.WidthRecorded = true;
    record.Width = 800;
    record.Height = 534;
    record.Left = 20;
    record.Top = 30;
    record.ShowState = wsMaximized;
    // The recorded size is skipped while the dialog is maximised, so the normal size and place
    // from an earlier session are not overwritten.
    SaveDetailedPlacement(record, 34);
    EXPECT_EQ(file(), "[Coordinates]\r\nWindowsState=3\r\n");
    record.ShowState = wsNormal;
    SaveDetailedPlacement(record, 34);
    // The default of 0 differs from each expected value, so a missing key cannot pass. The height
    // is stored as 534 - 34 = 500, which is the form LoadDetailedPlacement reads back.
    EXPECT_EQ(ReadDialogSetting("Coordinates", "Width", 0), 800);
    EXPECT_EQ(ReadDialogSetting("Coordinates", "Height", 0), 500); // without the bottom area
    EXPECT_EQ(ReadDialogSetting("Coordinates", "Left", 0), 20);
    EXPECT_EQ(ReadDialogSetting("Coordinates", "WindowsState", 0), 1);
}

TEST_F(DialogSettings, ColumnWidthsGoUnderTheirKeys) {
    // Each column has its key and its default width. The first key is absent and the third holds
    // no number, so both give their defaults, and the second takes the stored 150.
    const std::vector<TColumnSetting> columns = {
        {"ColPro0", 48}, {"ColPro1", 134}, {"ColPro2", 232}};
    write("ColPro1", "150");
    write("ColPro2", "broad");
    EXPECT_EQ(ReadColumnWidths(columns), (std::vector<int>{48, 150, 232}));
    WriteColumnWidths(columns, {10, 20, 30});
    EXPECT_EQ(ReadColumnWidths(columns), (std::vector<int>{10, 20, 30}));
}

TEST_F(DialogSettings, TheUsersAddressIsKeptUnderUser) {
    EXPECT_EQ(ReadUserEmailSetting(), "");
    WriteUserEmailSetting("kim@example.com");
    EXPECT_EQ(ReadUserEmailSetting(), "kim@example.com");
    // The raw text is checked as well, which fixes the section, the key and the CRLF line ends
    // that reading back through the same code would not show.
    EXPECT_NE(file().find("[User]\r\nEmail=kim@example.com\r\n"), std::string::npos) << file();
}

} // namespace dialog_settings_test
