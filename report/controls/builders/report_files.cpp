#include "report/controls/builders/report_files.h"

#include "classlib/component/filer.h"
#include "classlib/component/strings.h"
#include "classlib/controls/custom_control.h"
#include "classlib/data/dataset.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/report.h"

#include <QFile>
#include <exception>
#include <span>

namespace report {

namespace {

void collectFormDataSets(classlib::TComponent* holder, classlib::TStringList& into) {
    for (int i = 0; i < holder->ComponentCount(); ++i) {
        classlib::TComponent* c = holder->Components(i);
        if (auto* data = dynamic_cast<classlib::TDataSet*>(c))
            into.AddObject(data->Name(), data->Object());
        if (dynamic_cast<classlib::TCustomControl*>(c))
            collectFormDataSets(c, into);
    }
}

} // namespace

TBkReportForm::TBkReportForm(classlib::TComponent* owner) : TBkControl(owner) {}

TBriskRep* BkLoadReport(const std::string& fileName) {
    auto form = std::make_unique<TBkReportForm>();
    try {
        QFile file(QString::fromStdString(fileName));
        if (!file.open(QIODevice::ReadOnly))
            throw classlib::EStreamError("Cannot open file " + fileName);
        const QByteArray bytes = file.readAll();
        const std::span data(reinterpret_cast<const uint8_t*>(bytes.constData()),
                             static_cast<size_t>(bytes.size()));
        // Our own definitions may be kept as a bare stream, binary or text.
        if (bytes.startsWith("TPF0") || bytes.trimmed().startsWith("object"))
            classlib::ReadComponentData(data, form.get());
        else
            classlib::ReadComponentRes(data, form.get());
    } catch (const std::exception&) {
        platform::ShowMessage(platform::fromAnsi(BkLoadStr(SBkErrorLoadingReport)));
        return nullptr;
    }
    // Streams write a form's data sets before its controls: the report is the first report.
    TBriskRep* report = nullptr;
    for (int i = 0; i < form->ComponentCount() && !report; ++i)
        report = dynamic_cast<TBriskRep*>(form->Components(i));
    if (!report) {
        // A well-formed file that holds no report is no report definition either.
        platform::ShowMessage(platform::fromAnsi(BkLoadStr(SBkErrorLoadingReport)));
        return nullptr;
    }
    form.release();
    return report;
}

void BkFreeReport(TBriskRep* report) {
    if (!report)
        return;
    if (auto* form = dynamic_cast<TBkReportForm*>(report->Owner()))
        delete form;
    else
        delete report;
}

std::unique_ptr<classlib::TStringList> AllDataSets(classlib::TComponent* form,
                                                   bool includeDataModules) {
    auto list = std::make_unique<classlib::TStringList>();
    if (form)
        collectFormDataSets(form, *list);
    // There are no data modules here: the data sets of a program live on its forms.
    (void)includeDataModules;
    return list;
}

} // namespace report
