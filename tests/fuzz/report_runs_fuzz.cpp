// Report definitions run as the preview runs them: a definition loaded as the report files are
// (component resource files or their text form) is prepared into pages with the printer values
// it names, and its first pages are drawn as the preview shows them.
#include "fuzz_target.h"
#include "report_setup.h"

#include "classlib/component/filer.h"
#include "report/controls/builders/report_files.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/testing/reference_report.h"
#include "report/core/bands.h"
#include "report/core/report.h"

#include <QFile>
#include <exception>

namespace report_runs_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::StartReportEngine();
    const std::string file = kxfuzz::WriteWorkFile("run.dfm", input);
    report::TBriskRep* rep = report::BkLoadReport(file);
    if (!rep)
        return;
    kxfuzz::PagePreview preview;
    // The run stays on this thread, and the pages go to the preview's stand-in.
    rep->SetCreateInBGThread(false);
    rep->SetOnPreview({&preview, "Show"});
    try {
        rep->PreviewModal();
    } catch (const std::exception&) {
        // The program shows what a run raises and goes on.
    }
    report::BkFreeReport(rep);
}

kxfuzz::Seeds seeds() {
    const kxfuzz::ReportOutputs& o = kxfuzz::ReferenceOutputs();
    kxfuzz::Seeds out{{"list.dfm", o.definitionBinary},
                      {"list.txt", kxfuzz::ToBytes(o.definitionText)},
                      {"reference.dfm", o.referenceDefinition}};
    // The configuration reports the editors print, read as a report file.
    for (const char* name : {"hx13_rep.txt", "hx3_rep.txt"}) {
        QFile f((QString(KX_SOURCE_DIR) + "/reports/forms/") + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        out.push_back({name, kxfuzz::Bytes(bytes.begin(), bytes.end())});
    }
    // A band measured before it prints, its rich text the largest letters one to a line, twice
    // 2^23 twips down: laid out whole, that loops in Qt's document layout for good. Stretched, it
    // prints two lines a page, 250 pages: each page lays the text out again, a cost that grows
    // with the square of the lines (under the sanitizers 1300 lines took 2 s of processor time,
    // these 500 take a third of a second).
    report::TBkReportForm form;
    form.SetName("TallForm");
    auto* rep = new report::TBriskRep(&form);
    rep->SetName("TallReport");
    rep->SetParent(&form);
    report::TBkBand* band = rep->CreateBand(report::rbTitle);
    band->SetName("TitleBand");
    band->GetBandSize()->SetHeight(20);
    band->SetKeepOnOnePage(true);
    auto* rich = new report::TBkRichText(&form);
    rich->SetName("Tall");
    rich->SetParent(band);
    rich->Size()->SetValues(15, 5, 3, 60);
    rich->SetAutoStretch(true);
    std::string tall = "{\\rtf1\\fs3276 ";
    for (int i = 0; i < 500; ++i)
        tall += "a\\par ";
    classlib::TStringList lines;
    lines.SetText(tall + "}");
    rich->SetLines(&lines);
    out.push_back({"rich-text-lines-500-of-1638-points-stretched.txt",
                   kxfuzz::ToBytes(classlib::WriteComponentText(&form))});
    return out;
}

const kxfuzz::Registration registration("report_runs", run, seeds);
} // namespace
} // namespace report_runs_fuzz
