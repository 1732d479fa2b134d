#include "classlib/printing/printer.h"

#include "classlib/printing/print_server.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>

namespace classlib {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Printers", text);
}

[[noreturn]] void fail(const char* text) {
    throw EPrinter(tr(text).toStdString());
}

} // namespace

TPrinter::TPrinter() {
    list_ = KnownPrinters();
    select(list_.DefaultIndex);
}

TPrinter::~TPrinter() {
    if (job_)
        Abort();
}

QStringList TPrinter::Printers() const {
    QStringList names;
    for (const auto& d : list_.Devices)
        names << d->Name();
    return names;
}

void TPrinter::select(int index) {
    if (list_.Devices.empty()) {
        index_ = -1;
        mode_ = TDeviceMode();
        return;
    }
    index_ = index < 0 ? std::max(0, list_.DefaultIndex) : index;
    mode_ = list_.Devices[static_cast<size_t>(index_)]->DefaultDeviceMode();
    infoCanvas_.reset();
}

void TPrinter::SetPrinterIndex(int index) {
    if (job_)
        fail("Printing in progress");
    if (index < -1 || index >= static_cast<int>(list_.Devices.size()))
        fail("Printer index out of range");
    chosen_ = index >= 0;
    lost_.clear();
    if (index >= 0 && index == index_)
        return;
    select(index);
}

void TPrinter::Refresh() {
    if (job_)
        fail("Printing in progress");
    takeList(InstalledPrinters());
}

void TPrinter::TakeList(const TPrinter& other) {
    if (job_)
        fail("Printing in progress");
    takeList(other.list_);
}

void TPrinter::takeList(TPrinterList list) {
    // The printer chosen, or the one chosen that was missing and may be back.
    const QString current = chosen_ && index_ >= 0 ? Device().Name() : lost_;
    list_ = std::move(list);
    if (!current.isEmpty()) {
        for (size_t i = 0; i < list_.Devices.size(); ++i)
            if (list_.Devices[i]->Name() == current) {
                if (!chosen_)
                    select(static_cast<int>(i));
                index_ = static_cast<int>(i);
                chosen_ = true;
                lost_.clear();
                return;
            }
        lost_ = current;
        chosen_ = false;
    }
    select(list_.DefaultIndex);
}

bool TPrinter::SelectListed(const QString& name) {
    if (job_)
        fail("Printing in progress");
    for (size_t i = 0; i < list_.Devices.size(); ++i)
        if (list_.Devices[i]->Name().compare(name, Qt::CaseInsensitive) == 0) {
            if (static_cast<int>(i) != index_)
                select(static_cast<int>(i));
            chosen_ = true;
            lost_.clear();
            return true;
        }
    return false;
}

void TPrinter::ChooseByName(const QString& name) {
    if (SelectListed(name))
        return;
    chosen_ = false;
    lost_ = name;
}

void TPrinter::AskPrinterForPrint() {
    if (job_)
        fail("Printing in progress");
    QString name;
    if (chosen_ && index_ >= 0) {
        if (!Device().OnPrintServer())
            return;
        name = Device().Name();
    } else if (!lost_.isEmpty()) {
        name = lost_;
    }
    const TPrinterAnswer a = AskPrinter(name);
    if (!a.Asked)
        return;
    // The list is as the server tells now: an older one of another printer object is not
    // taken over it.
    list_.ReadAt = std::chrono::steady_clock::now();
    list_.Cancelled = a.Cancelled;
    list_.Unavailable = a.Unavailable;
    if (a.Cancelled)
        return;
    // Never elsewhere than where the user meant: a chosen printer the server does not name now
    // is missing (and leaves the list); without a choice, a default the server does not name
    // is not guessed.
    if (a.NotFound) {
        const QString shown = index_ >= 0 ? Device().Name() : QString();
        std::erase_if(list_.Devices,
                      [&](const auto& d) { return d->OnPrintServer() && d->Name() == name; });
        list_.DefaultIndex = std::min(list_.DefaultIndex, int(list_.Devices.size()) - 1);
        index_ = -1;
        for (size_t i = 0; i < list_.Devices.size(); ++i)
            if (list_.Devices[i]->Name() == shown)
                index_ = static_cast<int>(i);
        if (index_ < 0)
            select(list_.DefaultIndex);
    }
    if (!a.Unavailable.isEmpty() || a.NotFound) {
        if (!name.isEmpty()) {
            lost_ = name;
            chosen_ = false;
        }
        return;
    }
    const int pdf = static_cast<int>(list_.Devices.size()) - 1;
    if (a.NoDefault || !a.Device) {
        list_.NoSystemDefault = !a.NoPrinters;
        list_.NoSystemPrinters = a.NoPrinters;
        list_.DefaultIndex = pdf;
        select(pdf);
        return;
    }
    // The printer as the server tells of it now, in place of the one listed (or added to the
    // list, before the PDF file, when the list did not have it).
    int at = -1;
    for (size_t i = 0; i < list_.Devices.size(); ++i)
        if (list_.Devices[i]->OnPrintServer() && list_.Devices[i]->Name() == a.Device->Name())
            at = static_cast<int>(i);
    if (at < 0) {
        at = std::max(0, pdf);
        list_.Devices.insert(list_.Devices.begin() + at, a.Device);
        if (list_.DefaultIndex >= at)
            ++list_.DefaultIndex;
        if (index_ >= at)
            ++index_;
    } else {
        list_.Devices[static_cast<size_t>(at)] = a.Device;
    }
    if (name.isEmpty()) {
        list_.DefaultIndex = at;
        list_.NoSystemDefault = list_.NoSystemPrinters = false;
    }
    if (at != index_) {
        select(at);
    } else {
        mode_.dmDeviceName = a.Device->Name();
        infoCanvas_.reset();
    }
    if (!name.isEmpty()) {
        chosen_ = true;
        lost_.clear();
    }
}

void TPrinter::SelectPrinter(const QString& name) {
    Refresh();
    if (SelectListed(name))
        return;
    lost_.clear();
    throw EPrinter(missing(name).toStdString());
}

QString TPrinter::missing(const QString& name) const {
    // A server that cannot be asked is what the user needs to hear first: every printer is out
    // of reach then, not only the one chosen.
    if (!list_.Unavailable.isEmpty())
        return list_.Unavailable + ' ' +
               tr("The printer \"%1\" cannot be used until the print server answers.").arg(name);
    return tr("The printer \"%1\" is not available. Choose another one in the printer setup.")
        .arg(name);
}

TPrinterDevice& TPrinter::Device() const {
    if (index_ < 0 || index_ >= static_cast<int>(list_.Devices.size()))
        fail("There is no default printer currently selected");
    return *list_.Devices[static_cast<size_t>(index_)];
}

void TPrinter::GetPrinter(QString& device, QString& driver, QString& port,
                          TDeviceMode& mode) const {
    const TPrinterDevice& d = Device();
    device = d.Name();
    driver = d.Driver();
    port = d.Port();
    mode = mode_;
}

void TPrinter::SetPrinter(const QString& device, const QString&, const QString&,
                          const TDeviceMode* mode) {
    if (job_)
        fail("Printing in progress");
    for (size_t i = 0; i < list_.Devices.size(); ++i) {
        if (list_.Devices[i]->Name().compare(device, Qt::CaseInsensitive) != 0)
            continue;
        // Another printer is a choice; the same one takes the settings only.
        if (static_cast<int>(i) != index_) {
            select(static_cast<int>(i));
            chosen_ = true;
            lost_.clear();
        }
        if (mode) {
            mode_ = *mode;
            mode_.dmDeviceName = list_.Devices[i]->Name();
        }
        infoCanvas_.reset();
        return;
    }
    fail("Printer selected is not valid");
}

TPrinterCapabilities TPrinter::Capabilities() const {
    return Device().Capabilities();
}

void TPrinter::SetCopies(int copies) {
    mode_.dmCopies = static_cast<int16_t>(std::clamp(copies, 1, 9999));
    mode_.dmFields |= DM_COPIES;
}

TPrinterOrientation TPrinter::Orientation() const {
    return mode_.dmOrientation == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                     : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    if (job_)
        fail("Printing in progress");
    mode_.dmOrientation =
        orientation == TPrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode_.dmFields |= DM_ORIENTATION;
    infoCanvas_.reset();
}

void TPrinter::CheckPrintable() const {
    // The user stopped waiting for the printers this print was to go to: the print that does
    // not go is said (not when the program's quit stopped the wait: it says nothing more).
    if (list_.Cancelled) {
        if (PrintServerWaitEndedByQuit())
            throw EPrintCancelled(tr("Printing cancelled").toStdString());
        throw EPrinter(tr("%1 Nothing was printed.").arg(list_.Unavailable).toStdString());
    }
    // Never elsewhere than where the user meant: a chosen printer that went, or a default that
    // cannot be known, is said, not replaced by the PDF file.
    if (!lost_.isEmpty())
        throw EPrinter(missing(lost_).toStdString());
    if (!list_.Unavailable.isEmpty() && !chosen_)
        throw EPrinter(list_.Unavailable.toStdString());
    if (!list_.Unavailable.isEmpty() && Device().OnPrintServer())
        throw EPrinter(missing(Device().Name()).toStdString());
    // The PDF file is never taken in place of a printer the user did not choose: without a
    // default, or without any printer, the user is sent to the setup.
    if (!chosen_ && list_.NoSystemDefault && dynamic_cast<const TPdfFilePrinter*>(&Device()))
        throw ENoDefaultPrinter(
            tr("No default printer is set. Choose the printer in the printer setup.")
                .toStdString());
    if (!chosen_ && list_.NoSystemPrinters && dynamic_cast<const TPdfFilePrinter*>(&Device()))
        throw ENoDefaultPrinter(tr("There is no printer. To print into a PDF file, choose the PDF "
                                   "file in the printer setup.")
                                    .toStdString());
}

void TPrinter::BeginDoc() {
    if (job_)
        fail("Printing in progress");
    CheckPrintable();
    aborted_ = false;
    page_ = 0;
    job_ = Device().StartDoc(mode_, Title);
    page_ = 1;
}

void TPrinter::NewPage() {
    if (!job_)
        fail("Printer is not currently printing");
    job_->NewPage();
    ++page_;
}

void TPrinter::EndDoc() {
    if (!job_)
        fail("Printer is not currently printing");
    std::unique_ptr<TPrinterJob> job = std::move(job_);
    job->EndDoc();
}

void TPrinter::Abort() {
    if (!job_)
        return;
    std::unique_ptr<TPrinterJob> job = std::move(job_);
    job->Abort();
    aborted_ = true;
}

TDeviceCaps TPrinter::Caps() const {
    if (job_)
        return job_->Caps();
    return Device().PageCaps(mode_);
}

TCanvas& TPrinter::Canvas() {
    if (job_)
        return job_->Canvas();
    if (!infoCanvas_) {
        infoImage_ = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        infoCanvas_ = std::make_unique<TPainterCanvas>(infoImage_.get(), Caps());
    }
    return *infoCanvas_;
}

int TPrinter::PageWidth() const {
    return Caps().horzRes;
}

int TPrinter::PageHeight() const {
    return Caps().vertRes;
}

int TPrinter::GetDeviceCaps(int index) const {
    const TDeviceCaps c = Caps();
    switch (index) {
    case TECHNOLOGY:
        return c.technology;
    case HORZSIZE:
        return c.horzSizeMM;
    case VERTSIZE:
        return c.vertSizeMM;
    case HORZRES:
        return c.horzRes;
    case VERTRES:
        return c.vertRes;
    case BITSPIXEL:
        return c.bitsPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return c.numColors;
    case LOGPIXELSX:
        return c.logPixelsX;
    case LOGPIXELSY:
        return c.logPixelsY;
    case PHYSICALWIDTH:
        return c.physicalWidth;
    case PHYSICALHEIGHT:
        return c.physicalHeight;
    case PHYSICALOFFSETX:
        return c.physicalOffsetX;
    case PHYSICALOFFSETY:
        return c.physicalOffsetY;
    default:
        return 0;
    }
}

namespace {

std::mutex globalLock;
std::unique_ptr<TPrinter>& global() {
    static std::unique_ptr<TPrinter> printer;
    return printer;
}

} // namespace

TPrinter& Printer() {
    std::lock_guard lock(globalLock);
    if (!global())
        global() = std::make_unique<TPrinter>();
    return *global();
}

std::unique_ptr<TPrinter> SetGlobalPrinter(std::unique_ptr<TPrinter> printer) {
    std::lock_guard lock(globalLock);
    std::swap(global(), printer);
    return printer;
}

} // namespace classlib
