// Every report document a test writes to a file is read by an outside XML parser as well
// (Python's expat): what the export writes must open in any reader, not only in our viewer.
#include "report/output/xml_document_filter.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace independent_xml_reader {

constexpr const char* kParse = "import sys, xml.parsers.expat\n"
                               "with open(sys.argv[1], 'rb') as f:\n"
                               "    xml.parsers.expat.ParserCreate().ParseFile(f)\n";

void ReadBack(const std::string& fileName) {
    QProcess parser;
    parser.start("python3", {"-c", kParse, QString::fromStdString(fileName)});
    if (!parser.waitForFinished(60000)) {
        parser.kill();
        parser.waitForFinished(5000);
        ADD_FAILURE() << "python3's XML parser did not read " << fileName
                      << " (not installed, or it took over a minute)";
        return;
    }
    if (parser.exitStatus() != QProcess::NormalExit || parser.exitCode() != 0)
        ADD_FAILURE() << "an outside XML parser refuses the document " << fileName << ": "
                      << parser.readAllStandardError().toStdString();
}

class ReadEveryDocument : public ::testing::Environment {
public:
    void SetUp() override { report::SetBkXDocumentWrittenForTesting(&ReadBack); }
    void TearDown() override { report::SetBkXDocumentWrittenForTesting(nullptr); }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ReadEveryDocument);

} // namespace independent_xml_reader
