// The report settings editor: the report read into its fields, written back in full only when
// every field holds a number, the measurement fields' exit check, the integer fields' text, the
// band and option rules, and the about box.
#include "report/controls/tests/controls_support.h"
#include "report/controls/tests/dialog_driver.h"

#include "report/controls/design/report_settings.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/core/page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace report_settings_test {

using namespace report;
using namespace controls_support;
using dialog_driver::Shown;

// Enters the field, types `text` over it and leaves it.
void Retype(QLineEdit* edit, const QString& text) {
    // sendEvent delivers straight away, so the field needs neither a visible window nor real
    // focus. The text changes between the two events because the exit check runs on leaving and
    // must see the new text.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &in);
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
}

void Press(QWidget* w, Qt::Key key, const QString& text = {}) {
    // A line edit inserts the event's text, not its key code. Keys such as Return are sent without
    // text, and typed characters carry theirs.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}

class ReportSettings : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        built = MakeReport(1);
        rep = built.rep;
        // The title, detail and summary bands have different heights, so a length shown in the
        // wrong field would be noticed.
        AddBand(rep, rbTitle, 12);
        AddBand(rep, rbDetail, 6.5);
        AddBand(rep, rbSummary, 9);
        rep->Page()->SetTopMargin(15);
        rep->Page()->SetLeftMargin(20.25);
        rep->Page()->SetColumns(2);
        rep->Frame()->SetDrawLeft(true);
        rep->SetOptions(TBkEnums::FirstPageHeader | TBkEnums::Compression);
        // Comes last because the editor reads the report into its fields here; settings changed
        // afterwards would not show until the next GetValues.
        editor.SetBriskRep(rep);
    }
    Built built;
    TBriskRep* rep = nullptr;
    // Declared after built, so it is destroyed first and does not outlast the report it points to.
    TBkCompEd editor;
};

TEST_F(ReportSettings, TheReportIsReadIntoTheFields) {
    EXPECT_EQ(editor.PaperSize->currentText().toStdString(), BkPaperName(TBkPaperSize::A4));
    EXPECT_EQ(editor.PaperSize->count(), 70);
    // Measurements are shown with two decimals, while integer fields such as the column count are
    // shown without any.
    EXPECT_EQ(editor.PageWidth->text(), "210.00");
    EXPECT_EQ(editor.Topmargin->text(), "15.00");
    EXPECT_EQ(editor.LeftMargin->text(), "20.25");
    EXPECT_EQ(editor.Columns->text(), "2");
    EXPECT_EQ(editor.OrientationCB->currentText(), "Portrait");
    EXPECT_EQ(editor.Units->currentText(), "MM");
    EXPECT_EQ(editor.FontSize->count(), 16);
    EXPECT_EQ(editor.FontName->currentText().toStdString(), rep->Font().Name());
    EXPECT_TRUE(editor.PageFrameLeft->isChecked());
    EXPECT_FALSE(editor.PageFrameTop->isChecked());
    // The check boxes and length fields share their positions: 0 is the title, 3 the detail band
    // and 5 the summary, the three bands SetUp adds.
    const bool bands[6] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(editor.BandChecks[i]->isChecked(), bands[i]) << i;
    EXPECT_EQ(editor.BandLengths[0]->text(), "12.00");
    EXPECT_EQ(editor.BandLengths[3]->text(), "6.50");
    EXPECT_TRUE(editor.FirstPageHeader->isChecked());
    EXPECT_FALSE(editor.LastPageFooter->isChecked());
}

TEST_F(ReportSettings, ApplyWritesEverythingAndClearsCompression) {
    editor.Topmargin->setText("10.5");
    editor.Columns->setText("3");
    editor.FontSize->setEditText("14");
    editor.PageFramePenWidth->setText("2");
    editor.PageFrameTop->setChecked(true);
    // Entry 1 is landscape; entry 0, portrait, is what the report starts with.
    editor.OrientationCB->setCurrentIndex(1);
    editor.BandChecks[5]->setChecked(false); // summary
    editor.BandChecks[4]->setChecked(true);  // page footer, no length given
    editor.BandLengths[4]->clear();
    editor.LastPageFooter->setChecked(true);
    editor.PageWidth->setText("300"); // not custom paper: not written
    editor.ApplyBtn->click();
    EXPECT_EQ(rep->Page()->TopMargin(), 10.5L);
    EXPECT_EQ(rep->Page()->Columns(), 3);
    EXPECT_EQ(rep->Page()->Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(rep->Font().Size(), 14);
    EXPECT_EQ(rep->Frame()->Width(), 2);
    EXPECT_TRUE(rep->Frame()->DrawTop());
    // Clearing a band's check box removes the band from the report.
    EXPECT_FALSE(rep->Bands()->HasSummary());
    ASSERT_TRUE(rep->Bands()->HasPageFooter());
    // With its length field empty, the new band still gets a height above zero, so an empty length
    // is not refused here as an empty margin is.
    EXPECT_GT(rep->Bands()->GetBand(6)->GetBandSize()->Height(), 0);
    // The whole set is compared: the two checked options are there, and Compression, set in SetUp,
    // is gone.
    EXPECT_EQ(rep->Options(),
              TBkReportOptions(TBkEnums::FirstPageHeader | TBkEnums::LastPageFooter));
    EXPECT_EQ(rep->Page()->GetPaperSize(), TBkPaperSize::A4);
    EXPECT_NE(rep->Page()->Width(), 300);
    // Read back after applying.
    EXPECT_EQ(editor.Topmargin->text(), "10.50");
    // A4 is 210 by 297 mm, so turning the page makes 297 the width. The 300 typed above is
    // replaced when the fields are read back.
    EXPECT_EQ(editor.PageWidth->text(), "297.00");

    // With the custom size the width and length are written.
    editor.PaperSize->setCurrentText(QString::fromStdString(BkPaperName(TBkPaperSize::Custom)));
    // The page is still landscape, yet 123 and 456 come back as width and length without being
    // swapped.
    editor.PageWidth->setText("123");
    editor.PageLength->setText("456");
    editor.ApplyBtn->click();
    EXPECT_EQ(rep->Page()->GetPaperSize(), TBkPaperSize::Custom);
    EXPECT_EQ(editor.PageWidth->text(), "123.00");
    EXPECT_EQ(editor.PageLength->text(), "456.00");
}

// An empty margin or a decimal in an integer field used to raise half-way through, leaving the
// report half changed: now the field is named and nothing is written.
TEST_F(ReportSettings, AFieldThatIsNoNumberIsNamedAndNothingIsWritten) {
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* caption;
    };
    // Each row holds a field, a text it must refuse and the caption its message must begin with.
    // An empty text, a decimal in an integer field and a number with two points are all covered.
    const Case cases[] = {
        {editor.BottomMargin, "", "Bottom: "},
        {editor.Columns, "1.5", "Number of columns: "},
        {editor.PageFramePenWidth, "", "Frame width: "},
        {editor.BandLengths[0], "1.2.3", "Title: "},
    };
    for (const Case& c : cases) {
        // Reloads the fields from the report, so the bad text and the margin of 40 from the round
        // before do not carry over and only one field is wrong at a time.
        editor.GetValues();
        dialog_driver::Messages messages;
        // Two valid changes go along with the bad one. If SetValues wrote fields as it checked
        // them, the margin of 40 or the landscape setting would reach the report.
        editor.Topmargin->setText("40");
        editor.OrientationCB->setCurrentIndex(1);
        c.edit->setText(c.text);
        EXPECT_FALSE(editor.SetValues());
        ASSERT_EQ(messages.texts.size(), 1u) << c.caption;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the caption.
        EXPECT_EQ(messages.texts[0].rfind(c.caption, 0), 0u) << messages.texts[0];
        EXPECT_EQ(rep->Page()->TopMargin(), 15);
        EXPECT_EQ(rep->Page()->Orientation(), TPrinterOrientation::poPortrait);
        // A successful apply clears Compression, so finding it still set shows that the options
        // were not written either.
        EXPECT_TRUE(rep->Options().testFlag(TBkEnums::Compression));
    }
}

TEST_F(ReportSettings, MeasurementFieldsAreCheckedOnLeavingAndIntegerFieldsStayIntegers) {
    dialog_driver::Messages messages;
    // 1000.5 is over the limit: leaving the field gives the message and brings back the earlier
    // 210.00. 999 is accepted and only formatted.
    Retype(editor.PageWidth, "1000.5");
    EXPECT_EQ(editor.PageWidth->text(), "210.00");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Value too big");
    Retype(editor.PageWidth, "999");
    EXPECT_EQ(editor.PageWidth->text(), "999.00");
    // An empty measurement may be left empty here. It is refused later, when SetValues needs a
    // number from every field.
    Retype(editor.RightMargin, "");
    EXPECT_EQ(editor.RightMargin->text(), "");
    Retype(editor.RightMargin, "5");
    EXPECT_EQ(editor.RightMargin->text(), "5.00");

    // Enter runs the check in a measurement field; in an integer field it keeps the integer.
    editor.Topmargin->setText("7");
    Press(editor.Topmargin, Qt::Key_Return);
    EXPECT_EQ(editor.Topmargin->text(), "7.00");
    editor.Columns->setText("3");
    // If Enter formatted this field like a measurement, it would read 3.00 and SetValues would
    // refuse it, as it does 1.5.
    Press(editor.Columns, Qt::Key_Return);
    EXPECT_EQ(editor.Columns->text(), "3");
    EXPECT_TRUE(editor.SetValues());
    EXPECT_EQ(rep->Page()->Columns(), 3);

    // Typing: digits and the decimal separator in measurements, digits only in integers.
    editor.LeftMargin->setFocus();
    editor.LeftMargin->clear();
    editor.Columns->clear();
    // Both fields get the same four keys. The x is dropped by both and the point only by the
    // integer field, which leaves 1.5 and 15.
    for (const char* key : {"1", "x", ".", "5"}) {
        Press(editor.LeftMargin, Qt::Key_unknown, key);
        Press(editor.Columns, Qt::Key_unknown, key);
    }
    EXPECT_EQ(editor.LeftMargin->text(), "1.5");
    EXPECT_EQ(editor.Columns->text(), "15");
}

TEST_F(ReportSettings, UpDownButtonsStopAtTheirLeastAndTheColourComesFromTheDialog) {
    editor.Columns->setText("2");
    // The first click takes 2 down to 1 and the other two change nothing, because a page has at
    // least one column. The pen width may go down to 0.
    for (int i = 0; i < 3; ++i)
        editor.ColumnsDown->click();
    EXPECT_EQ(editor.Columns->text(), "1");
    editor.ColumnsUp->click();
    EXPECT_EQ(editor.Columns->text(), "2");
    editor.PageFramePenWidth->setText("1");
    for (int i = 0; i < 3; ++i)
        editor.PenWidthDown->click();
    EXPECT_EQ(editor.PageFramePenWidth->text(), "0");

    // Starts at 1, so the 0 expected below can only come from the dialog request, which offers the
    // frame's present colour.
    uint32_t offered = 1;
    // Setting a handler returns the one before it. That one is put back right after the click,
    // because this handler uses local variables of the test.
    const platform::DialogHandler previous =
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            platform::DialogAnswer a;
            offered = r.color;
            a.color = 0x0000FF;
            return a;
        });
    editor.ChangeColorBtn->click();
    platform::setDialogHandler(previous);
    EXPECT_EQ(offered, 0u);
    // The chosen colour is held by the editor at first; the report's frame gets it only with the
    // OK click below.
    EXPECT_EQ(editor.FrameColorValue(), 0x0000FFu);
    editor.OKBtn->click();
    EXPECT_EQ(rep->Frame()->Color(), 0x0000FF);
}

TEST_F(ReportSettings, AboutBoxShowsWhileTheEditorIsHidden) {
    // The widget counts as visible for Qt without appearing on the screen, which lets isVisible be
    // tested without a real window.
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.show();
    bool editorHidden = false;
    QString product;
    // Set up before the click, because the click does not return while the about box is open. The
    // step runs during that time, notes what it sees and presses the button that closes the box.
    dialog_driver::Steps steps({[&] {
        TBkAboutBox* about = Shown<TBkAboutBox>();
        ASSERT_NE(about, nullptr);
        // Has to be read while the about box is open, since the editor is visible again once the
        // click returns.
        editorHidden = !editor.isVisible();
        product = about->ProductName->text();
        about->Button3->click();
    }});
    editor.AboutBtn->click();
    EXPECT_TRUE(steps.Done());
    EXPECT_TRUE(editorHidden);
    EXPECT_FALSE(product.isEmpty());
    EXPECT_TRUE(editor.isVisible());
    // The ampersand marks the B as the button's shortcut key and is part of the text that is read
    // back.
    EXPECT_EQ(editor.AboutBtn->text(), "About &BriskReport");
}

} // namespace report_settings_test
