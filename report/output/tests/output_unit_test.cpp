/*
 * Streams a textual form description through its binary form into a live form, then checks that
 * the PDF, WMF and RTF filters can be looked up by file extension while that form exists and no
 * longer once it is destroyed.
 */
#include "report/output/output_unit.h"

#include "classlib/component/text_stream.h"
#include "report/core/report_services.h"
#include "report/output/pdf_filter.h"
#include "report/output/tests/output_support.h"
#include "report/output/wmf_filter.h"

namespace output_unit_test {

using namespace report;
using namespace output_support;

class OutputUnit : public controls_support::ControlsTest {};

// A form as the configuration reports carry them: the three filter components with their values.
TEST_F(OutputUnit, AFormReadsItsFilterComponentsAndTheyRegisterWhileItLives) {
    // Must come before the read, which has only the class names in the text to create the
    // components from.
    RegisterBkOutputClasses();
    // Starts from true, so that the false expected below can only come from the text's Enhanced =
    // False.
    SetBkMetafileEnhanced(true);
    const std::string text = "object Form1: TBkStandInReportForm\n"
                             "  object BkPDFFilter1: TBkPDFFilter\n"
                             "    CompressionOn = False\n"
                             "    FontHandling = fhSubstitute\n"
                             "  end\n"
                             "  object BkWMFFilter1: TBkWMFFilter\n"
                             "    Enhanced = False\n"
                             "  end\n"
                             "  object BkRTFFilter1: TBkRTFFilter\n"
                             "  end\n"
                             "end\n";
    const std::vector<uint8_t> binary = classlib::ObjectTextToBinary(text);
    {
        // The inner block bounds the form's life: its closing brace destroys the form and the
        // filters it holds before the second lookup.
        report::testing::TBkStandInReportForm form;
        classlib::ReadComponentData(binary, &form);
        auto* pdf = dynamic_cast<TBkPDFFilter*>(form.FindComponent("BkPDFFilter1"));
        // Stops the test here on a missing or differently typed component, since the next lines
        // dereference it.
        ASSERT_NE(pdf, nullptr);
        EXPECT_FALSE(pdf->CompressionOn());
        EXPECT_EQ(pdf->FontHandling(), TBkPDFFilter::fhSubstitute);
        EXPECT_FALSE(BkMetafileEnhanced());
        for (const char* ext : {"pdf", "wmf", "rtf"})
            EXPECT_NE(BkExportFilterLibrary().GetFilterByExtension(ext), nullptr) << ext;
    }
    // The same extensions as above, now expected to give null.
    for (const char* ext : {"pdf", "wmf", "rtf"})
        EXPECT_EQ(BkExportFilterLibrary().GetFilterByExtension(ext), nullptr) << ext;
    // Both factories are global settings, so they are cleared for whatever runs next in this
    // process.
    SetBkPDFDocumentFilterFactory(nullptr);
    SetBkPageImageFactory(nullptr);
}

} // namespace output_unit_test
