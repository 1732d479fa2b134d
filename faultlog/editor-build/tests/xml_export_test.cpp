// The XML copy of a log: xmllint takes every document, and a reader finds the values of the
// report text in their elements and attributes: the General items (several lines, a colon at
// the end), the threads and calls, the tables, the listing and the 64-bit CPU block; an older
// report's request text; damaged text that still gives well-formed XML.
#include "faultlog/core/base64.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/log_file.h"
#include "faultlog/editor-build/xml_export.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace xml_export_test {

using namespace faultlog;

namespace {

// Binary mode keeps the CR LF line ends of the golden reports as they are in the file. A file that
// cannot be opened gives an empty string, so a wrong path shows up as failing checks further on.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string golden() {
    return readAll(std::string(KX_SOURCE_DIR) + "/faultlog/core/tests/golden/full_report.txt");
}

// An element as the reader gives it back.
struct TNode {
    // The attributes are kept as a list and not as a map, so that names() returns them in document
    // order and a test can compare that order too.
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<TNode> Children;

    // A missing attribute gives a text that differs from an empty value. A check against ""
    // therefore also proves that the attribute was written.
    std::string operator[](const std::string& name) const {
        for (const auto& [n, v] : Attributes)
            if (n == name)
                return v;
        return "<none>";
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [n, v] : Attributes)
            out.push_back(n);
        return out;
    }
    const TNode& child(const std::string& name, size_t index = 0) const {
        static const TNode none;
        for (const TNode& c : Children)
            if (c.Name == name && index-- == 0)
                return c;
        return none;
    }
    // Each comparison adds 0 or 1, so children of other names leave the sum alone.
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const TNode& c : Children)
            n += c.Name == name;
        return n;
    }
};

// The reader must stand on a start element. Name and attributes are taken before it moves on,
// since they belong to its current position. readNextStartElement returns false at the end of the
// current element, so each recursive call leaves the reader behind its own child and the loop goes
// on with the next sibling. Text between the elements is not kept.
TNode readNode(QXmlStreamReader& r) {
    TNode node;
    node.Name = r.name().toString().toStdString();
    for (const QXmlStreamAttribute& a : r.attributes())
        node.Attributes.emplace_back(a.name().toString().toStdString(),
                                     a.value().toString().toStdString());
    while (r.readNextStartElement())
        node.Children.push_back(readNode(r));
    return node;
}

TNode parse(const std::string& xml) {
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    TNode doc;
    if (r.readNextStartElement())
        doc = readNode(r);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After an error the caller gets the part that was read up to there.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return doc;
}

// xmllint's verdict on the text.
std::string xmllint(const std::string& xml, const QTemporaryDir& dir) {
    // The temporary stream on the next line is closed at the end of its statement, so the file is
    // complete before xmllint starts.
    const std::string path = dir.path().toStdString() + "/check.xml";
    std::ofstream(path, std::ios::binary) << xml;
    QProcess p;
    p.start("xmllint", {"--noout", QString::fromStdString(path)});
    // This is also the way out when xmllint could not be started: waiting then fails, and the text
    // returned makes the comparison with "ok" fail with a readable message.
    if (!p.waitForFinished(30000))
        return "xmllint did not finish";
    return p.exitCode() == 0 ? std::string("ok") : p.readAllStandardError().toStdString();
}

// A log holding the reports, read back from its file.
std::unique_ptr<TLogFile> logOf(const QTemporaryDir& dir, const std::vector<std::string>& reports) {
    // The path is the same for every call with the same directory. A test that calls this several
    // times has its earlier file removed first, so that the reports do not add up.
    const std::string path = dir.path().toStdString() + "/demo.mhf";
    std::remove(path.c_str());
    {
        // The writing log lives in a block of its own and is destroyed before the file is opened
        // again. What the tests see has gone through the file.
        TLogFile log(path, false);
        for (const std::string& r : reports)
            log.Add(r, -1);
        log.Save();
    }
    return std::make_unique<TLogFile>(path, true);
}

// A report of an older library version: its CPU block in the 32-bit layout, and the user's
// request as a section of its own.
const char* const kOldReport =
    "MishapLog 4.5.4\r\n\r\nApplication:\r\n------------\r\n"
    "  1.1 Start Date: Mon, 1 Jan 2007 10:00:00 +0100\r\n\r\n"
    "Call Stack Information:\r\n--------------------------------------------\r\n"
    "|Address |Module|Unit  |Class|Procedure|Line |\r\n"
    "--------------------------------------------\r\n"
    "|00401000|a.exe |u.pas |TX   |@Run     |30[2]|\r\n"
    "|00401010|a.exe |u.pas |     |Main     |41   |\r\n"
    "--------------------------------------------\r\n\r\n"
    "Modules Information:\r\n-------------------\r\n"
    "|Handle  |Name |Description|Version|Size|Path|\r\n-------------------\r\n"
    "|00400000|a.exe|           |1.0    |1024|C:\\|\r\n-------------------\r\n\r\n"
    "Registers:\r\n-----------------------------\r\n"
    "EAX: 00000001   EDI: 00000002\r\n\r\n"
    "Stack:               Memory Dump:\r\n------------------   ------\r\n"
    "0012FF00: 00000000   00401000: 8B\r\n\r\n"
    "Request:\r\n--------\r\nClick twice,\r\nthen wait.\r\n\r\n";

class XmlExport : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so each test has an empty directory, which
    // is deleted together with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(XmlExport, AFullReportGivesEveryValueInItsPlace) {
    // The same report goes in twice. The checks below read the second copy, so they also show that
    // a report after the first one is written in full.
    const auto log = logOf(dir, {golden(), golden()});
    const std::string xml = LogXML(*log);
    EXPECT_EQ(xmllint(xml, dir), "ok");
    // rfind with position 0 tries just the start of the text, which makes this a prefix test.
    EXPECT_EQ(xml.rfind("<Doc>\r\n  <Log Version=\"6.1-kx\">\r\n    <General>\r\n", 0), 0u);
    EXPECT_EQ(xml.find('\n'), xml.find("\r\n") + 1); // CR LF line ends
    // Without a declaration or byte order mark a reader takes the document as UTF-8, so high bytes
    // of a report have to be converted on the way out.
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);

    const TNode doc = parse(xml);
    ASSERT_EQ(doc.count("Log"), 2u);
    const TNode& report = doc.child("Log", 1);
    std::vector<std::string> sections;
    for (const TNode& c : report.Children)
        sections.push_back(c.Name);
    // Comparing the whole list checks the order of the sections and that there are no others.
    EXPECT_EQ(sections, (std::vector<std::string>{"General", "CallStack", "Modules", "Processes",
                                                  "Assembler", "CPU"}));

    const TNode& general = report.child("General");
    ASSERT_EQ(general.count("Group"), 7u);
    const TNode& application = general.child("Group", 0);
    EXPECT_EQ(application.names(), (std::vector<std::string>{"ID", "Label"}));
    EXPECT_EQ(application["ID"], "1");
    EXPECT_EQ(application["Label"], "Application");
    EXPECT_EQ(application.child("Line", 2).names(),
              (std::vector<std::string>{"ID", "Label", "Value"}));
    EXPECT_EQ(application.child("Line", 2)["Label"], "Version Number");
    EXPECT_EQ(application.child("Line", 2)["Value"], "1.2.3.4");
    // The quotes of the command line need escaping inside an attribute; the reader has to give
    // them back unchanged.
    EXPECT_EQ(application.child("Line", 3)["Value"], "--open \"a file.lng\"");
    const TNode& exception = general.child("Group", 1);
    EXPECT_EQ(exception.child("Line", 9)["ID"], "2.10");
    EXPECT_EQ(exception.child("Line", 9)["Value"], ""); // the line ends with its colon
    // The line breaks and the blank line between them survive. A reader turns a literal line break
    // in an attribute into a blank, so the export has to write them as character references.
    EXPECT_EQ(general.child("Group", 2).child("Line", 4)["Value"],
              "cap_kill                        - ON\r\n\r\ncap_sys_nice: scheduling - OFF");

    const TNode& stack = report.child("CallStack");
    ASSERT_EQ(stack.Children.size(), 2u);
    const TNode& raising = stack.child("ExceptionThread");
    // The thread ID, priority and class are attributes of the thread element, and its calls are
    // Line children. The thread that created it sits inside it as CallingThread.
    EXPECT_EQ(raising.names(), (std::vector<std::string>{"ID", "Priority", "Class", "MainThread"}));
    EXPECT_EQ(raising["ID"], "4243");
    EXPECT_EQ(raising["Class"], "TSaveThread (saver)");
    EXPECT_EQ(raising["MainThread"], "False");
    ASSERT_EQ(raising.count("Line"), 4u);
    const TNode& call = raising.child("Line");
    EXPECT_EQ(call.names(), (std::vector<std::string>{"Address", "Module", "Unit", "Class",
                                                      "Procedure", "Number", "Offset"}));
    EXPECT_EQ(call["Address"], "000055555555110C");
    EXPECT_EQ(call["Procedure"], "Save");
    // The report has line and offset in one cell: 23[3] becomes Number 23 and Offset 3.
    EXPECT_EQ(call["Number"], "23");
    EXPECT_EQ(call["Offset"], "3");
    // A call without a class still has the attribute, with an empty value.
    EXPECT_EQ(raising.child("Line", 3)["Class"], "");
    const TNode& creator = raising.child("CallingThread");
    EXPECT_EQ(creator["ID"], "4242");
    EXPECT_EQ(creator["Class"], "");
    EXPECT_EQ(creator["MainThread"], "True");
    EXPECT_EQ(creator.count("Line"), 2u);
    // Thread 4242 occurs twice: inside the raising thread as its creator, and here beside it with
    // its own calls.
    EXPECT_EQ(stack.child("RunningThread")["ID"], "4242");
    EXPECT_EQ(stack.child("RunningThread").child("Line")["Number"], "21");

    const TNode& modules = report.child("Modules");
    ASSERT_EQ(modules.count("Module"), 2u);
    EXPECT_EQ(modules.child("Module").names(),
              (std::vector<std::string>{"Handle", "Name", "Description", "Version", "Size",
                                        "Modified", "Path"}));
    EXPECT_EQ(modules.child("Module", 1)["Name"], "libodd?name.so.1");
    EXPECT_EQ(modules.child("Module", 1)["Modified"], "2023-12-31 23:59:59");
    const TNode& processes = report.child("Processes");
    ASSERT_EQ(processes.count("Process"), 3u);
    EXPECT_EQ(processes.child("Process", 1)["Priority"], "High");
    EXPECT_EQ(processes.child("Process", 1)["Path"], "/opt/demo");

    const TNode& assembler = report.child("Assembler");
    ASSERT_EQ(assembler.count("Line"), 22u);
    // The leading blank belongs to the value, so the comment text is not trimmed.
    EXPECT_EQ(assembler.child("Line")["Comment"], " Main.TEditor.Save (Line=20 - Offset=0)");
    EXPECT_EQ(assembler.child("Line", 2)["Address"], "0000555555551100");
    EXPECT_EQ(assembler.child("Line", 2)["Command"], "push    rbp");
    // The faulting address 000055555555110C ties the sections together: it is the address of the
    // first call, of this instruction, of RIP and of the first row of the memory dump.
    const TNode& fault = assembler.child("Line", 16);
    EXPECT_EQ(fault["Address"], "000055555555110C");
    EXPECT_EQ(fault["Command"], "mov     eax,dword ptr [rax]");
    EXPECT_EQ(fault["Comment"], " <-- EXCEPTION");

    const TNode& cpu = report.child("CPU");
    const TNode& registers = cpu.child("Registers");
    // The list pins the 64-bit layout with its 17 registers, in the order in which they are
    // written.
    EXPECT_EQ(registers.names(), (std::vector<std::string>{"RAX", "RBX", "RCX", "RDX", "RSI", "RDI",
                                                           "RBP", "RSP", "R8", "R9", "R10", "R11",
                                                           "R12", "R13", "R14", "R15", "RIP"}));
    EXPECT_EQ(registers["RBX"], "00007F1234567890");
    EXPECT_EQ(registers["RIP"], "000055555555110C");
    ASSERT_EQ(cpu.child("Stack").count("Line"), 16u);
    EXPECT_EQ(cpu.child("Stack").child("Line", 1)["Value"], "000055555555110A");
    const TNode& dump = cpu.child("MemoryDump");
    ASSERT_EQ(dump.count("Line"), 16u);
    EXPECT_EQ(dump.child("Line")["Address"], "000055555555110C");
    EXPECT_EQ(dump.child("Line")["Bytes"], "8B 00 5D C3 55 48 89 E5 68 00 30 55 55 E8 E2 FF");
    // One character stands for each of the 16 bytes, with a dot for those that cannot be printed:
    // 5D is the closing bracket, 55 is U, 48 is H, while 8B, 00 and C3 are dots. The first two
    // bytes, 8B 00, are the faulting mov listed above.
    EXPECT_EQ(dump.child("Line")["Chars"], "..].UH..h.0UU...");
    EXPECT_EQ(dump.child("Line", 15)["Chars"], "................"); // the last row whole
}

TEST_F(XmlExport, EmptyLogsSectionsAndOlderReports) {
    // A document without reports still has a start and an end tag on lines of their own, whereas
    // an empty section is written as one self-closing tag.
    EXPECT_EQ(LogXML(*logOf(dir, {})), "<Doc>\r\n</Doc>\r\n");

    const auto log = logOf(dir, {kOldReport});
    const std::string xml = ReportXML(*log, 0);
    EXPECT_EQ(xmllint(xml, dir), "ok");
    // The old report has no process or assembler part, and its CPU block is in the 32-bit layout;
    // all three still give an empty element. The sections are indented by two blanks here and by
    // four in the whole log, as ReportXML has no Doc element around the report.
    EXPECT_NE(xml.find("\r\n  <Processes/>\r\n  <Assembler/>\r\n  <CPU/>\r\n  <HoToReproduce "),
              std::string::npos)
        << xml;
    const TNode report = parse(xml);
    EXPECT_EQ(report["Version"], "4.5.4");
    // The line break inside the request stays, the blank lines after it go.
    EXPECT_EQ(report.child("HoToReproduce")["Text"], "Click twice,\r\nthen wait.");
    // Calls before any thread row belong to the exception's thread.
    const TNode& thread = report.child("CallStack").child("ExceptionThread");
    // The call table of this report has no thread rows at all, yet both calls need a parent
    // element.
    ASSERT_EQ(thread.count("Line"), 2u);
    EXPECT_EQ(thread.child("Line")["Number"], "30");
    // 30[2] is split into 30 and 2. The second row has a plain 41, which leaves its Offset empty
    // but present.
    EXPECT_EQ(thread.child("Line")["Offset"], "2");
    EXPECT_EQ(thread.child("Line")["Procedure"], "_Run");
    EXPECT_EQ(thread.child("Line", 1)["Offset"], "");
    EXPECT_EQ(report.child("Modules").child("Module")["Path"], "C:\\");

    // The nothing-shown report: every section there, without rows.
    const std::string bare =
        readAll(std::string(KX_SOURCE_DIR) + "/faultlog/core/tests/golden/nothing_shown.txt");
    const TNode plain = parse(ReportXML(*logOf(dir, {bare}), 0));
    EXPECT_TRUE(plain.child("General").Children.empty());
    // The call stack is the exception: it keeps two children even when the report shows nothing.
    EXPECT_EQ(plain.child("CallStack").Children.size(), 2u);
    EXPECT_TRUE(plain.child("Modules").Children.empty());
    EXPECT_TRUE(plain.child("Assembler").Children.empty());
    EXPECT_TRUE(plain.child("CPU").Children.empty());
}

TEST_F(XmlExport, MarkupControlCharactersAndHighBytesStayWellFormed) {
    std::string report = golden();
    const std::string from = "  4.2 Form Text    : Demo - a.lng";
    // Should the golden report no longer hold this line, find gives npos and replace throws, so
    // the test cannot pass without the damaged text in place.
    report.replace(report.find(from), from.size(),
                   "  4.2 Form Text    : <b> & \"q\" 'a' \x01\x1b\x7f caf\xe9 \x80");
    const auto log = logOf(dir, {report});
    const std::string xml = LogXML(*log);
    EXPECT_EQ(xmllint(xml, dir), "ok");
    EXPECT_NE(xml.find("&lt;b&gt; &amp; &quot;q&quot;"), std::string::npos);
    const TNode doc = parse(xml);
    // XML 1.0 forbids the characters 01 and 1B even as references, so each becomes a question
    // mark. 7F is allowed and stays. The bytes E9 and 80 are read as Windows-1252 and come back as
    // an accented e and the euro sign in UTF-8.
    EXPECT_EQ(doc.child("Log").child("General").child("Group", 3).child("Line", 1)["Value"],
              "<b> & \"q\" 'a' ??\x7f"
              " caf\u00e9 \u20ac");
}

TEST_F(XmlExport, EncipheredNamesAreShownWithTheirPassword) {
    // The text is taken by value because it is enciphered in place, with the same buffer as source
    // and target. Base64 then makes it printable, so it fits into a table cell.
    auto coded = [](std::string text) {
        SetCipherKey("pw");
        EncryptBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                      reinterpret_cast<uint8_t*>(text.data()), text.size());
        return EncodeBase64(text);
    };
    std::string report = golden();
    const std::string row = "|Main.cpp|TEditor|Save            |23[3]";
    // The two prefixes differ: the unit "?p" with Main is expected back as Main.pas, while the
    // procedure "?" carries class and method in one text. The class cell of the row is left empty,
    // so TEditor can come from nowhere but the deciphered name.
    const std::string unit = "?p" + coded("Main"), procedure = "?" + coded("TEditor.Save");
    report.replace(report.find(row), row.size(), "|" + unit + "||" + procedure + "|23[3]");
    auto log = logOf(dir, {report});
    // Every call renders the log anew with the password set at that moment. The lambda returns a
    // copy of the node, since the parsed document is gone when it returns.
    auto firstCall = [&] {
        return parse(LogXML(*log))
            .child("Log")
            .child("CallStack")
            .child("ExceptionThread")
            .child("Line");
    };
    log->Password = "pw";
    TNode call = firstCall();
    EXPECT_EQ(call["Unit"], "Main.pas");
    EXPECT_EQ(call["Class"], "TEditor");
    EXPECT_EQ(call["Procedure"], "Save");
    // A wrong password must not put garbage into the document: the cells are expected as they
    // stand in the report, prefix included.
    log->Password = "wrong";
    call = firstCall();
    EXPECT_EQ(call["Unit"], unit);
    EXPECT_EQ(call["Procedure"], procedure);
}

TEST(XmlItem, ElementsRenderWithTheirIndentation) {
    TXMLItem root("Doc");
    // AddChild returns the new element, which is what allows the chained calls below.
    TXMLItem* log = root.AddChild("Log");
    EXPECT_EQ(log->Parent, &root);
    log->AddAttribute("Version", "6.1");
    log->AddChild("General");
    log->AddChild("CPU")->AddChild("Registers")->AddAttribute("RAX", "1\r\n2");
    // Each level adds two blanks, an element without children closes itself, and CR LF in a value
    // becomes two character references.
    EXPECT_EQ(root.GetXML(), "<Doc>\r\n"
                             "  <Log Version=\"6.1\">\r\n"
                             "    <General/>\r\n"
                             "    <CPU>\r\n"
                             "      <Registers RAX=\"1&#13;&#10;2\"/>\r\n"
                             "    </CPU>\r\n"
                             "  </Log>\r\n"
                             "</Doc>\r\n");
}

} // namespace xml_export_test
