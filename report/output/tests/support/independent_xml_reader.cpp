// Every report document a test writes to a file is read by an outside XML parser as well
// (Python's expat): what the export writes must open in any reader, not only in our viewer.
#include "report/output/tests/output_support.h"
#include "report/output/xml_document_filter.h"

#include <gtest/gtest.h>

namespace independent_xml_reader {

constexpr const char* kParse = "import sys, xml.parsers.expat\n"
                               "with open(sys.argv[1], 'rb') as f:\n"
                               "    xml.parsers.expat.ParserCreate().ParseFile(f)\n";

void ReadBack(const std::string& fileName) {
    const output_support::ToolRun run =
        output_support::RunTool("python3", {"-c", kParse, QString::fromStdString(fileName)}, 60000);
    if (!run.Found)
        ADD_FAILURE() << "python3 is not installed to read " << fileName;
    else if (run.ExitCode != 0)
        ADD_FAILURE() << "an outside XML parser refuses the document " << fileName
                      << " (or took over a minute): " << run.Err;
}

class ReadEveryDocument : public ::testing::Environment {
public:
    void SetUp() override { report::SetBkXDocumentWrittenForTesting(&ReadBack); }
    void TearDown() override { report::SetBkXDocumentWrittenForTesting(nullptr); }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ReadEveryDocument);

} // namespace independent_xml_reader
