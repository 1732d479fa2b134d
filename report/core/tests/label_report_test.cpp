// The label report's geometry as a view onto its page and detail band, and query parameters
// filled from an expression environment.
#include "classlib/printing/fake_printer.h"
#include "report/core/bands.h"
#include "report/core/environment.h"
#include "report/core/label_report.h"
#include "report/core/page.h"
#include "report/core/testing/standin_printables.h"

#include <gtest/gtest.h>

namespace label_report_test {

using namespace report;

class LabelReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The measurement system is a program-wide setting: it is fixed here for the test and
        // released with nullopt in TearDown.
        SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        // The form is the owner, so rep is a plain pointer that is never deleted here and must not
        // be used after form.reset().
        rep = new TBriskLabelReport(form.get());
        rep->SetName("Labels");
        rep->SetParent(form.get());
        // Lengths in the tests below are therefore millimetres.
        rep->SetUnits(TBkUnit::MM);
    }
    void TearDown() override {
        form.reset();
        SetBkMeasurementSystem(std::nullopt);
    }
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskLabelReport* rep = nullptr;
};

// The label height is the height of the detail band, and the pitch adds the child band below it as
// a gap. Height 20 with pitch 30 makes a gap of 10; raising the height to 25 shrinks it to 5, and
// a height of 40 leaves 0 and pushes the pitch to 40.
TEST_F(LabelReport, PitchAndHeightFollowTheDetailBandAndItsChild) {
    TBkLabelSetup& s = *rep->LabelSetup();
    ASSERT_TRUE(rep->Bands()->HasDetail());
    s.SetLabelHeight(20);
    EXPECT_NEAR(s.VerticalPitch(), 20, 0.01);
    s.SetVerticalPitch(30);
    EXPECT_NEAR(s.LabelHeight(), 20, 0.01);
    EXPECT_NEAR(s.VerticalPitch(), 30, 0.01);
    // A lower label keeps the pitch through the gap band.
    s.SetLabelHeight(25);
    EXPECT_NEAR(s.VerticalPitch(), 30, 0.01);
    // Above the pitch: the gap closes at nothing rather than going negative.
    s.SetLabelHeight(40);
    EXPECT_NEAR(s.LabelHeight(), 40, 0.01);
    EXPECT_NEAR(s.VerticalPitch(), 40, 0.01);
    s.SetVerticalPitch(40);
    // With pitch and height equal there is no gap to hold, so the detail band, band 4, has no
    // child.
    EXPECT_FALSE(rep->Bands()->GetBand(4)->GetHasChild());
}

TEST_F(LabelReport, WidthsAndPitchesSetTheMarginsAndTheColumnSpace) {
    TBkLabelSetup& s = *rep->LabelSetup();
    s.SetNumberAcross(1);
    rep->Page()->SetColumnSpace(5);
    s.SetHorizontalPitch(123);
    // A single column has no neighbour to keep a distance from, so the pitch of 123 clears the
    // space of 5.
    EXPECT_NEAR(rep->Page()->ColumnSpace(), 0, 0.01);
    s.SetNumberAcross(3);
    EXPECT_EQ(s.NumberAcross(), 3);
    s.SetLabelWidth(60);
    // Three labels of 60 with no space between them take 180, and the rest of the page width is
    // shared by the two sides.
    EXPECT_NEAR(s.SideMargin(), (rep->Page()->Width() - 180) / 2, 0.01);
    s.SetNumberDown(7);
    EXPECT_EQ(s.NumberDown(), 0); // the write does nothing
}

TEST_F(LabelReport, AWrittenLabelWidthReadsBackAndThePitchFollowsIt) {
    TBkLabelSetup& s = *rep->LabelSetup();
    rep->Page()->SetColumnSpace(4);
    for (auto [across, width] : {std::pair{3, 60.0L}, {2, 95.5L}, {4, 41.25L}}) {
        SCOPED_TRACE(across);
        s.SetNumberAcross(across);
        s.SetLabelWidth(width);
        EXPECT_NEAR(s.LabelWidth(), width, 1e-6);
        // The column space the pitch recomputes is the one the labels were laid out with.
        s.SetHorizontalPitch(0);
        EXPECT_NEAR(rep->Page()->ColumnSpace(), 4, 1e-6);
        // The 0 written above does not become the pitch. Three labels of 60 with a space of 4
        // still read back as 64.
        EXPECT_NEAR(s.HorizontalPitch(), width + 4, 1e-6);
        // The detail band is as wide as a label, to the pixel.
        EXPECT_NEAR(rep->Bands()->GetBand(4)->GetBandSize()->Width(), width, 0.3);
    }
}

// Logs Close and Open so that their order can be checked, and hands out parameters by reference so
// that an update writes straight into params.
class FakeQuery : public IBkParamQuery {
public:
    void Close() override { log += "close "; }
    void Open() override { log += "open"; }
    int ParamCount() const override { return static_cast<int>(params.size()); }
    TBkQueryParam& Param(int index) override { return params[static_cast<size_t>(index)]; }
    std::vector<TBkQueryParam> params;
    std::string log;
};

TEST_F(LabelReport, QueryParametersTakeEnvironmentValuesOfTheirKind) {
    using enum classlib::TFieldType;
    TBkEvEnvironment env;
    // Functions are given as expression text, so a string value carries its own quotes.
    env.AddFunction("NAME", "'Hall'");
    env.AddFunction("COUNT", "5");
    env.AddFunction("RATE", "2.5");
    env.AddFunction("DAY", "7");
    env.Prepare();
    FakeQuery q;
    // A parameter is matched by name without regard to case and then by kind. The second Count is
    // a string while the environment holds the integer 5, so it keeps its old value, as does
    // Other, which has no function.
    q.params = {
        {"Name", ftString, QVariant("old")},   {"Count", ftInteger, QVariant(1)},
        {"Rate", ftFloat, QVariant(1.0)},      {"Day", ftDate, QVariant(3.0)},
        {"Other", ftString, QVariant("kept")}, {"Count", ftString, QVariant("kind differs")}};
    PerformSQLParamsUpdate(q, env);
    EXPECT_EQ(q.log, "close open");
    EXPECT_EQ(q.params[0].Value.toString(), "Hall");
    EXPECT_EQ(q.params[1].Value.toInt(), 5);
    EXPECT_DOUBLE_EQ(q.params[2].Value.toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(q.params[3].Value.toDouble(), 3.0); // an integer is no date text
    EXPECT_EQ(q.params[4].Value.toString(), "kept");
    EXPECT_EQ(q.params[5].Value.toString(), "kind differs");

    // Text is accepted for a date parameter, but text that cannot be read as a date raises an
    // error and is not passed over.
    env.AddFunction("WHEN", "'not a date'");
    // The new function is prepared before the query asks for its value.
    env.Prepare();
    q.params = {{"When", ftDate, QVariant()}};
    EXPECT_ANY_THROW(PerformSQLParamsUpdate(q, env));
    env.Unprepare();
}

} // namespace label_report_test
