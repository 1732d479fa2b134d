/*
 * Records report pages as metafiles and plays them to a printer, a page list or an export writer.
 * A run goes BeginDoc, NewPage for each page, EndDoc, and status_ follows it from mpReady through
 * mpBusy to mpFinished. Pages meant for the preview are kept in pages_, while those of a direct
 * print are played to the device as each one closes. Print, PrintMetafileDirect and ExportMetafile
 * work later from the finished pages through GetPage. TBkPrinterSettings reads paper and
 * resolution from the driver and writes the choices back into its device mode, which has to happen
 * before a job begins.
 */
#include "report/core/printer.h"

#include "classlib/data/dataset.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/printing/print_server.h"
#include "classlib/printing/printer.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"
#include "platform/window_message.h"
#include "report/core/engine_texts.h"
#include "report/core/export_filter.h"
#include "report/core/page.h"
#include "report/core/report.h"
#include "report/core/report_services.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <cmath>

namespace report {

int CompositePrinterIndex = -1;

namespace {

// Indexed by TBkBin and also searched by code. The codes 1 and 14 occur twice, and a search stops
// at the first of each pair.
constexpr int binCodes[14] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};
// The papers tried when a loaded page's size has to be matched. Each size in this range must have
// metrics, since the loops use them without a test.
constexpr int firstGuessedPaper = static_cast<int>(TBkPaperSize::Letter);
constexpr int lastGuessedPaper = static_cast<int>(TBkPaperSize::ESheet);

// Pixels per 0.1 mm on the screen; 96 pixels per inch give about 0.378.
long double screenFactor() {
    return classlib::ScreenPixelsPerInch / 254.0L;
}

// The reverse of BkPaperCode, by search. A code that belongs to no known size gives Default.
TBkPaperSize paperOfCode(int code) {
    for (int i = 0; i < PaperSizeCount; ++i)
        if (BkPaperCode(static_cast<TBkPaperSize>(i)) == code)
            return static_cast<TBkPaperSize>(i);
    return TBkPaperSize::Default;
}

// Does nothing off the main thread or without an application object. The events handled here can
// delete the calling object, so a caller has to check that it still exists.
void processMessages() {
    if (platform::isMainThread() && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// A whole page on a printer's canvas, drawn from the printable area's origin.
void playPage(const classlib::TMetafile& page, classlib::TCanvas& canvas,
              const classlib::TRect& r) {
    page.Draw(canvas, r);
}

} // namespace

// The enum's own values serve as the driver's paper codes; Custom is the exception and is
// translated.
int BkPaperCode(TBkPaperSize size) {
    return size == TBkPaperSize::Custom ? classlib::DMPAPER_USER : static_cast<int>(size);
}

int BkBinCode(TBkBin bin) {
    return binCodes[static_cast<int>(bin)];
}

// A4 is the answer when there is no printer or asking fails. Default means that a printer was
// found but names no paper, or one with a code unknown here.
TBkPaperSize DefaultPrinterPaperSize() {
    try {
        const classlib::TPrinterList list = classlib::KnownPrinters();
        if (list.Devices.empty())
            return TBkPaperSize::A4;
        // A default index that is negative or beyond the list falls back to the first printer.
        const size_t index =
            list.DefaultIndex >= 0 && static_cast<size_t>(list.DefaultIndex) < list.Devices.size()
                ? static_cast<size_t>(list.DefaultIndex)
                : 0;
        const classlib::TDeviceMode mode = list.Devices[index]->DefaultDeviceMode();
        if (!(mode.dmFields & classlib::DM_PAPERSIZE))
            return TBkPaperSize::Default;
        return paperOfCode(mode.dmPaperSize);
    } catch (const std::exception&) {
        return TBkPaperSize::A4;
    }
}

QStringList GetFonts() {
    return QFontDatabase::families();
}

// Positions count from 1 in bytes: "b" in "abc" gives 2. Zero means not found, and an empty
// substring counts as not found.
int AnsiPos(const std::string& substr, const std::string& s) {
    if (substr.empty())
        return 0;
    const size_t at = s.find(substr);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Both the cancelled list and the quit are required; a null printer or one without a device gives
// false.
bool BkPrintEndedByQuit(const TBkPrinter* printer) {
    const classlib::TPrinter* device = printer ? printer->VclPrinter() : nullptr;
    return device && device->List().Cancelled && classlib::PrintServerWaitEndedByQuit();
}

// True means go on. The user is asked only if the paper is missing, and PaperMissing is true only
// with a printer set, so the dereference below holds.
bool BkConfirmPrinterPaper(const TBkPrinterSettings& settings) {
    if (!settings.PaperMissing())
        return true;
    classlib::TPrinter& printer = *settings.Printer();
    // The driver's default mode is also what ApplySettings writes when the paper is missing, so
    // the question names the paper that will be asked for.
    const classlib::TDeviceMode own = printer.Device().DefaultDeviceMode();
    const QString text =
        QCoreApplication::translate(
            "TBkPrinter", "The printer \"%1\" has no paper of the report's size (%2). It "
                          "prints on its own paper (%3): what lies beyond that paper's edges is "
                          "not printed.\n\nPrint all the same?")
            .arg(printer.Device().Name(), platform::fromAnsi(BkPaperName(settings.PaperSize)),
                 platform::fromAnsi(BkPaperName(paperOfCode(own.dmPaperSize))));
    return platform::MessageBox(text, QCoreApplication::translate("TBkPrinter", "Print"),
                                platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
}

// ---------------------------------------------------------------- TBkPrinterSettings

void TBkPrinterSettings::SetPrinter(classlib::TPrinter* printer) {
    printer_ = printer;
    // A printer object with an empty list is kept, but there is nothing to read from it.
    if (printer_ && !printer_->Printers().isEmpty())
        GetPrinterSettings();
}

// Reads the settings in full only when the device name has changed. For the same printer just
// mode_ is renewed, so copies, bin and paper chosen since then survive repeated calls.
void TBkPrinterSettings::GetPrinterSettings() {
    if (!printer_)
        return;
    try {
        QString device, driver, port;
        classlib::TDeviceMode mode;
        printer_->GetPrinter(device, driver, port, mode);
        mode_ = mode;
        if (device == cachedPrinter_)
            return;
        bool handled = false;
        if (OnGetPrinterSettings) {
            OnGetPrinterSettings(handled, *mode_);
            // A handler that did the work ends the reading here. The cached name is not updated,
            // so the handler is asked again at the next call.
            if (handled)
                return;
        }
        const classlib::TDeviceMode& m = *mode_;
        Copies = (m.dmFields & classlib::DM_COPIES) ? m.dmCopies : 1;
        OutputBin = TBkBin::First;
        if (m.dmFields & classlib::DM_DEFAULTSOURCE)
            for (int i = 0; i < 14; ++i)
                if (binCodes[i] == m.dmDefaultSource) {
                    OutputBin = static_cast<TBkBin>(i);
                    // Stops at the first match, which decides between bins that share a code.
                    break;
                }
        // Without this field in the driver's mode, the two duplex values keep what they had.
        if (m.dmFields & classlib::DM_DUPLEX) {
            Duplex = m.dmDuplex != classlib::DMDUP_SIMPLEX;
            ExtendedDuplex = m.dmDuplex;
        }
        readDevice();
        const classlib::TDeviceCaps caps = printer_->Caps();
        // Guards the divisions. A width of 4960 pixels at 600 per inch becomes 4960 * 254 / 600 =
        // 2099.7, stored as 2100, that is 210 mm.
        if (caps.logPixelsX > 0 && caps.logPixelsY > 0) {
            PaperWidth = BkRound(caps.physicalWidth * 254.0L / caps.logPixelsX);
            PaperLength = BkRound(caps.physicalHeight * 254.0L / caps.logPixelsY);
        }
        PaperSize = (m.dmFields & classlib::DM_PAPERSIZE) ? paperOfCode(m.dmPaperSize)
                                                          : TBkPaperSize::Default;
        PrintQuality = m.dmPrintQuality;
        Collate = m.dmCollate;
        ColorOption = m.dmColor;
        // Recorded last: if anything above throws, the old name stays and the next attempt reads
        // everything again.
        cachedPrinter_ = device;
    } catch (const std::exception&) {
        // Letting go of the printer makes Supported false and turns ApplySettings into a no-op, so
        // the rest of the object stays usable.
        printer_ = nullptr;
    }
}

// Reads resolution, unprintable margins (in 0.1 mm) and paper list. Exceptions pass to the two
// callers, which both drop the printer then.
void TBkPrinterSettings::readDevice() {
    const classlib::TDeviceCaps caps = printer_->Caps();
    PixelsPerInchX = caps.logPixelsX;
    PixelsPerInchY = caps.logPixelsY;
    if (caps.logPixelsX > 0 && caps.logPixelsY > 0) {
        LeftOffset = BkRound(caps.physicalOffsetX * 254.0L / caps.logPixelsX);
        TopOffset = BkRound(caps.physicalOffsetY * 254.0L / caps.logPixelsY);
    }
    // One flag for each TBkPaperSize, starting as false. The loop begins at Letter, so entries
    // before it stay unsupported.
    papers_.assign(PaperSizeCount, false);
    const std::vector<int> listed = printer_->Capabilities().Papers;
    for (int i = static_cast<int>(TBkPaperSize::Letter); i < PaperSizeCount; ++i)
        papers_[static_cast<size_t>(i)] =
            std::find(listed.begin(), listed.end(), BkPaperCode(static_cast<TBkPaperSize>(i))) !=
            listed.end();
    papersRead_ = true;
}

// Renews what the driver reports and leaves the user's choices, such as copies and paper size,
// alone. GetPrinterSettings would skip this for a printer it already knows.
void TBkPrinterSettings::ReadDeviceFacts() {
    if (!printer_)
        return;
    try {
        readDevice();
    } catch (const std::exception&) {
        printer_ = nullptr;
    }
}

// All the bits asked for must be present in the driver's mode; before a mode has been read the
// answer is false.
bool TBkPrinterSettings::Supported(uint32_t fields) const {
    return printer_ && mode_ && (mode_->dmFields & fields) == fields;
}

bool TBkPrinterSettings::PaperSupported(TBkPaperSize size) const {
    return papersRead_ && papers_[static_cast<size_t>(size)];
}

// Default, Custom and an explicit paper code name no standard paper to look for. The last
// condition leaves out a driver that lists none of the known papers: an empty list says nothing
// about one size.
bool TBkPrinterSettings::PaperMissing() const {
    return printer_ && papersRead_ && !UseCustomPaperCode && PaperSize != TBkPaperSize::Default &&
           PaperSize != TBkPaperSize::Custom && !PaperSupported(PaperSize) &&
           std::find(papers_.begin(), papers_.end(), true) != papers_.end();
}

// Like the other setters here, it drops the value without notice if the driver's mode lacks the
// field or no printer is set.
void TBkPrinterSettings::SetCopies(int v) {
    if (Supported(classlib::DM_COPIES))
        Copies = v;
}

void TBkPrinterSettings::SetOrientation(TPrinterOrientation v) {
    if (Supported(classlib::DM_ORIENTATION))
        Orientation = v;
}

void TBkPrinterSettings::SetDuplex(bool v) {
    if (Supported(classlib::DM_DUPLEX))
        Duplex = v;
}

void TBkPrinterSettings::SetOutputBin(TBkBin v) {
    if (Supported(classlib::DM_DEFAULTSOURCE))
        OutputBin = v;
}

void TBkPrinterSettings::SetPaperSize(TBkPaperSize v) {
    // Default needs no support from the driver and is accepted even before a paper list was read.
    if (v == TBkPaperSize::Default || PaperSupported(v))
        PaperSize = v;
}

// Writes the choices into the printer's device mode and then hands the mode to the printer. It has
// to run before the job begins, as BeginDoc and Print do.
void TBkPrinterSettings::ApplySettings() {
    if (!printer_)
        return;
    classlib::TDeviceMode& mode = printer_->DeviceMode();
    mode.dmFields |= classlib::DM_PAPERLENGTH | classlib::DM_PAPERWIDTH;
    if (PaperMissing()) {
        // A paper the printer does not have is never asked of it: it prints on its own (the
        // user agreed to that before the print began).
        const classlib::TDeviceMode own = printer_->Device().DefaultDeviceMode();
        mode.dmPaperSize = own.dmPaperSize;
        mode.dmPaperLength = own.dmPaperLength;
        mode.dmPaperWidth = own.dmPaperWidth;
        mode.dmFields |= classlib::DM_PAPERSIZE;
    } else {
        // The device mode counts in 0.1 mm, as these values do: A4 gives a length of 2970 and a
        // width of 2100.
        mode.dmPaperLength = static_cast<int16_t>(PaperLengthValue());
        mode.dmPaperWidth = static_cast<int16_t>(PaperWidthValue());
    }
    // The paper code is a separate matter from the lengths above: with Default, or a driver
    // without the field, only length and width are written.
    if (Supported(classlib::DM_PAPERSIZE) && PaperSize != TBkPaperSize::Default &&
        !PaperMissing()) {
        mode.dmFields |= classlib::DM_PAPERSIZE;
        mode.dmPaperSize =
            static_cast<int16_t>(UseCustomPaperCode ? CustomPaperCode : BkPaperCode(PaperSize));
    }
    mode.dmFields |= classlib::DM_COPIES;
    mode.dmCopies = static_cast<int16_t>(Copies);
    if (Supported(classlib::DM_DUPLEX)) {
        mode.dmFields |= classlib::DM_DUPLEX;
        // A mode read from the driver, or set explicitly, wins over the plain flag. With
        // ExtendedDuplex 0 the flag decides between horizontal and simplex.
        mode.dmDuplex = static_cast<int16_t>(ExtendedDuplex != 0 ? ExtendedDuplex
                                             : Duplex            ? classlib::DMDUP_HORIZONTAL
                                                                 : classlib::DMDUP_SIMPLEX);
    }
    mode.dmFields |= classlib::DM_DEFAULTSOURCE;
    mode.dmDefaultSource =
        static_cast<int16_t>(UseCustomBinCode ? CustomBinCode : BkBinCode(OutputBin));
    mode.dmFields |= classlib::DM_ORIENTATION;
    mode.dmOrientation = Orientation == TPrinterOrientation::poLandscape
                             ? classlib::DMORIENT_LANDSCAPE
                             : classlib::DMORIENT_PORTRAIT;
    if (Supported(classlib::DM_COLLATE))
        mode.dmCollate = static_cast<int16_t>(Collate);
    if (Supported(classlib::DM_COLOR))
        mode.dmColor = static_cast<int16_t>(ColorOption);
    bool handled = false;
    // The handler sees the finished mode and may change it in place; saying handled also takes
    // over passing it to the printer.
    if (OnApplyPrinterSettings)
        OnApplyPrinterSettings(handled, mode);
    // The printer is not set anew while a job runs on it.
    if (!handled && !printer_->Printing()) {
        QString device, driver, port;
        classlib::TDeviceMode current;
        printer_->GetPrinter(device, driver, port, current);
        // Here mode refers to the printer's own device mode, so a copy is passed to the call that
        // sets it.
        const classlib::TDeviceMode chosen = mode;
        printer_->SetPrinter(device, driver, port, &chosen);
    }
}

// Metrics are in millimetres, so A4's 210 becomes 2100. A size without metrics uses the stored
// PaperWidth. Orientation is not considered here; TBkPrinter's method of the same name does that.
int TBkPrinterSettings::PaperWidthValue() const {
    if (const auto m = BkPaperSizeMetrics(PaperSize))
        return BkRound(m->first * 10);
    return PaperWidth;
}

int TBkPrinterSettings::PaperLengthValue() const {
    if (const auto m = BkPaperSizeMetrics(PaperSize))
        return BkRound(m->second * 10);
    return PaperLength;
}

// ---------------------------------------------------------------- TBkPrinter

TBkPrinter::TBkPrinter(QObject* parent) : pages_(std::make_unique<TBkPageList>()) {
    // A parent that is no report is not kept, and ParentReport then gives null.
    if (dynamic_cast<TCustomBriskRep*>(parent))
        parent_ = parent;
    // Taken over before a printer is chosen, because UseStandardPrinter decides which one that is.
    if (auto* report = ParentReport()) {
        settings_.UseStandardPrinter = report->PrinterSettings()->UseStandardprinter();
        settings_.MemoryLimit = report->PrinterSettings()->MemoryLimit();
    }
    try {
        // The standard printer is shared with the whole program; otherwise this object owns one,
        // and choosing on it leaves the program's printer alone.
        if (settings_.UseStandardPrinter) {
            vclPrinter_ = &classlib::Printer();
        } else {
            ownPrinter_ = std::make_unique<classlib::TPrinter>();
            vclPrinter_ = ownPrinter_.get();
        }
        printersExist_ = !vclPrinter_->Printers().isEmpty();
        if (printersExist_) {
            // The program's printer as chosen, by its name: its list may be older than this one.
            const classlib::TPrinter& global = classlib::Printer();
            if (ownPrinter_ && global.Chosen())
                vclPrinter_->SelectListed(global.Device().Name());
            settings_.SetPrinter(vclPrinter_);
        }
    } catch (const std::exception&) {
        // The failure is stored, not thrown, so pages can still be made and previewed without a
        // printer. Print rethrows it, and choose reports its text.
        vclPrinter_ = nullptr;
        printersExist_ = false;
        printerError_ = std::current_exception();
    }
    topWaste_ = settings_.TopOffset;
    leftWaste_ = settings_.LeftOffset;
}

TBkPrinter::~TBkPrinter() {
    // A destructor must not let an exception out, hence the catch around everything.
    try {
        cleanup();
        // Gone while printing its pages: the document is dropped, not left open on a printer
        // object that outlives this one.
        if (printing_ && vclPrinter_ && vclPrinter_->Printing())
            vclPrinter_->Abort();
    } catch (...) {
    }
}

void TBkPrinter::cleanup() {
    // A run in progress is aborted first, because AbortDoc still closes the open page and may add
    // it to pages_.
    if (status_ == TBkPrinterStatus::mpBusy) {
        cancelled_ = true;
        AbortDoc();
    }
    pages_->SetStream(nullptr);
    pages_->Clear();
    pageCount_ = 0;
    // The state BeginDoc demands; EndDoc and AbortDoc leave mpFinished instead.
    status_ = TBkPrinterStatus::mpReady;
}

TCustomBriskRep* TBkPrinter::ParentReport() const {
    return dynamic_cast<TCustomBriskRep*>(parent_);
}

// Turns a position on the paper in 0.1 mm into pixels. With no waste and 96 pixels per inch, 2100
// gives 793.7 and so 794.
int TBkPrinter::XPos(long double x) const {
    return BkRound((x - leftWaste_) * xFactor_);
}
int TBkPrinter::YPos(long double y) const {
    return BkRound((y - topWaste_) * yFactor_);
}
// A length, unlike a position, has no origin, so the waste is not subtracted.
int TBkPrinter::XSize(long double x) const {
    return BkRound(x * xFactor_);
}
int TBkPrinter::YSize(long double y) const {
    return BkRound(y * yFactor_);
}

// Reports the device's margin for a print and 0 for a preview. It does not read leftWaste_, which
// BeginDoc sets to 0 for both.
int TBkPrinter::GetLeftWaste() const {
    return destination_ == TBkPrinterDestination::bkdPrinter ? settings_.LeftOffset : 0;
}

int TBkPrinter::GetTopWaste() const {
    return destination_ == TBkPrinterDestination::bkdPrinter ? settings_.TopOffset : 0;
}

// Landscape swaps the sides, so A4 is 2970 wide here and 2100 long. The settings keep the upright
// measures.
int TBkPrinter::PaperWidthValue() const {
    return settings_.Orientation == TPrinterOrientation::poLandscape ? settings_.PaperLengthValue()
                                                                     : settings_.PaperWidthValue();
}

int TBkPrinter::PaperLengthValue() const {
    return settings_.Orientation == TPrinterOrientation::poLandscape ? settings_.PaperWidthValue()
                                                                     : settings_.PaperLengthValue();
}

QStringList TBkPrinter::Printers() const {
    return vclPrinter_ ? vclPrinter_->Printers() : QStringList();
}

int TBkPrinter::PrinterIndex() const {
    return vclPrinter_ ? vclPrinter_->PrinterIndex() : -1;
}

void TBkPrinter::SetPrinterIndex(int index) {
    if (!vclPrinter_)
        return;
    try {
        // The list is read again before another printer is taken from it, unless it was read
        // within the minute: a print asks the server once.
        if (index == -1 || index == PrinterIndex())
            return;
        if (!vclPrinter_->Printing() && listAge() >= listFreshness)
            vclPrinter_->Refresh();
        // The index is compared again because the refresh may have changed the list and with it
        // the current position.
        if (vclPrinter_->Printers().isEmpty() || settings_.UseStandardPrinter ||
            index == PrinterIndex())
            return;
        vclPrinter_->SetPrinterIndex(index);
    } catch (const classlib::EPrinter&) {
        return; // an index the list does not have, or a job running: the printer stays
    }
    settings_.GetPrinterSettings();
}

// Needs vclPrinter_; the caller has tested it.
std::chrono::steady_clock::duration TBkPrinter::listAge() const {
    return std::chrono::steady_clock::now() - vclPrinter_->ListedAt();
}

void TBkPrinter::SetPrinterName(const std::string& name) {
    choose(name);
}

void TBkPrinter::AskPrinterForPrint() {
    // A running job keeps the printer it started with.
    if (!vclPrinter_ || vclPrinter_->Printing())
        return;
    vclPrinter_->AskPrinterForPrint();
    // Another printer (a default the server names now): its settings; the same one: what its
    // driver tells now, the settings chosen kept.
    settings_.GetPrinterSettings();
    settings_.ReadDeviceFacts();
}

// Throws if there is no printer object, with the message of the failure kept by the constructor.
// SetPrinterIndex just returns in that case.
void TBkPrinter::choose(const std::string& name) {
    if (!vclPrinter_)
        throw classlib::EPrinter(printerError_ ? platform::exceptionMessage(printerError_)
                                               : std::string());
    // With the program's printer in use, a report's own choice of name has no effect.
    if (settings_.UseStandardPrinter)
        return;
    // The freshest list at hand: this object's own (read as it was made, for a run) or the
    // program's (read as the printer setup opened); the server is not asked.
    const classlib::TPrinter& global = classlib::Printer();
    if (vclPrinter_ != &global && !vclPrinter_->Printing() &&
        global.ListedAt() > vclPrinter_->ListedAt())
        vclPrinter_->TakeList(global);
    // A printer that is gone is kept as chosen: the report is shown on the default one and a
    // print says that the chosen one is missing.
    vclPrinter_->ChooseByName(QString::fromStdString(name));
    settings_.GetPrinterSettings();
}

// A name wins over an index, since positions shift when the printer list changes.
void TBkPrinter::ChoosePrinter(const std::string& name, int index) {
    if (name.empty())
        SetPrinterIndex(index);
    else
        SetPrinterName(name);
}

void TBkPrinter::TakeSetupChoice(const std::string& name, int index) {
    // The printer is one of the list the setup showed, however long it stood open: the server
    // is not asked again (a wait here would swallow the user's next click).
    if (name.empty()) {
        // Unlike SetPrinterIndex this does not refresh the list: the index counts in the list the
        // user saw. A newer list of the program is taken over first, so that both mean the same
        // printer.
        if (vclPrinter_ && !vclPrinter_->Printing() && index >= 0 && index != PrinterIndex() &&
            !settings_.UseStandardPrinter) {
            const classlib::TPrinter& global = classlib::Printer();
            if (vclPrinter_ != &global && global.ListedAt() > vclPrinter_->ListedAt())
                vclPrinter_->TakeList(global);
            try {
                vclPrinter_->SetPrinterIndex(index);
            } catch (const classlib::EPrinter&) {
                return;
            }
            settings_.GetPrinterSettings();
        }
        return;
    }
    choose(name);
}

void TBkPrinter::SetPageNumber(int number) {
    // Numbers outside 1 to pageCount_ are ignored and the old page stays.
    if (number >= 1 && number <= pageCount_)
        pageNumber_ = number;
}

void TBkPrinter::SetAvailablePages(int count) {
    availablePages_ = count;
    // Posted, so the run does not wait for the window; the count is stored before, and a reader
    // woken by the message finds it.
    if (progressWindow_)
        platform::PostMessage(progressWindow_, TCM_BkPageAvailable, static_cast<uintptr_t>(count));
}

void TBkPrinter::SetProgress(int percent) {
    progress_ = percent;
    if (progressWindow_)
        platform::PostMessage(progressWindow_, TCM_BkProgressUpdate,
                              static_cast<uintptr_t>(percent));
}

// A limit below 1 is open: with FirstPage 3 and LastPage 0, pages from 3 to the end are in range.
bool TBkPrinter::inRange(int page) const {
    return (FirstPage < 1 || page >= FirstPage) && (LastPage < 1 || page <= LastPage);
}

// Starts a recording but no printer job: openPage begins that at the first page in range. The
// object must be in mpReady, which cleanup restores.
void TBkPrinter::BeginDoc() {
    pageMetafile_.reset();
    availablePages_ = 0;
    cancelled_ = false;
    // The device mode has to hold the choices before openPage starts the job.
    if (destination_ == TBkPrinterDestination::bkdPrinter)
        settings_.ApplySettings();
    if (status_ != TBkPrinterStatus::mpReady)
        throw EBkError(BkLoadStr(SBkPrinterNotReady));
    pageNumber_ = 0;
    pageCount_ = 0;
    status_ = TBkPrinterStatus::mpBusy;
    if (destination_ == TBkPrinterDestination::bkdMetafile) {
        // The list gets a new store, limited by MemoryLimit, and starts without pages or outline
        // entries.
        pages_->SetStream(std::make_unique<TBkStream>(settings_.MemoryLimit));
        pages_->Clear();
        pages_->Outline().Clear();
    }
    // A print is made as the preview is, page by page on the whole paper at the screen's
    // resolution; each printed page is played onto the printer's printable area.
    topWaste_ = leftWaste_ = 0;
    xFactor_ = yFactor_ = screenFactor();
}

// Gives the rectangle, in printer pixels, where the whole recorded page is to lie. With 600 pixels
// per inch, an offset of 42 (4.2 mm) and a width of 2100, left is -99 and right is 4861, so the
// unprintable strip falls outside and the drawing keeps its true place on the paper.
classlib::TRect TBkPrinter::printTarget() const {
    // The recorded page is the whole paper; the printer draws from its printable area's corner.
    TCustomBriskRep* report = ParentReport();
    const long double px = settings_.PixelsPerInchX / 254.0L;
    const long double py = settings_.PixelsPerInchY / 254.0L;
    // The report's own page size counts where there is one, as it may differ from the paper set
    // for the printer.
    const long double pageWidth = report ? report->Page()->Native(TBkPage::ixWidth)
                                         : static_cast<long double>(PaperWidthValue());
    const long double pageLength = report ? report->Page()->Native(TBkPage::ixLength)
                                          : static_cast<long double>(PaperLengthValue());
    return classlib::TRect(-BkRound(settings_.LeftOffset * px), -BkRound(settings_.TopOffset * py),
                           BkRound((pageWidth - settings_.LeftOffset) * px),
                           BkRound((pageLength - settings_.TopOffset) * py));
}

// Ends the page being drawn. With keep it goes into the page list; with print, and if it was
// opened for the printer, it is played onto the running job. With neither it is discarded.
void TBkPrinter::closePage(bool keep, bool print) {
    if (metafileCanvas_) {
        // The canvas writes into pageMetafile_, so it is closed before the page is used and
        // destroyed before the metafile is.
        metafileCanvas_->Close();
        metafileCanvas_.reset();
        // A page printed as it is made goes to the printer as the preview draws it.
        if (printedPage_ && print && pageMetafile_ && vclPrinter_ && vclPrinter_->Printing())
            playPage(*pageMetafile_, vclPrinter_->Canvas(), printTarget());
        if (keep && pageMetafile_ && !printedPage_) {
            // Links go with their page; a page without links keeps the plain record.
            if (pageLinks_ && !pageLinks_->empty())
                pages_->AddPageEx(*pageMetafile_, pageLinks_.get());
            else
                pages_->AddPage(*pageMetafile_);
        }
        pageMetafile_.reset();
    }
    // Cleared even if no page was open. canvas_ only points at the metafile canvas and must not
    // outlive it.
    pageLinks_.reset();
    canvas_ = nullptr;
    printedPage_ = false;
}

void TBkPrinter::openPage() {
    const bool toPrinter = destination_ == TBkPrinterDestination::bkdPrinter;
    // pageCount_ already counts the page being opened. A page out of range is still recorded, so
    // the layout runs on, but it does not reach the printer.
    printedPage_ = toPrinter && inRange(pageCount_) && vclPrinter_;
    if (printedPage_) {
        // The job starts with the first page in range: with FirstPage 3, pages 1 and 2 start
        // nothing and page 3 calls BeginDoc.
        if (vclPrinter_->Printing()) {
            vclPrinter_->NewPage();
        } else {
            vclPrinter_->Title = platform::fromAnsi(Title);
            vclPrinter_->BeginDoc();
        }
    }
    // Every page is drawn as the preview draws it, on a page of the screen's resolution: one
    // printed as it is made is played onto the printer's when it is complete, so that what is
    // measured in the screen's pixels (pens, rounded corners) is as wide on paper as there.
    xFactor_ = yFactor_ = screenFactor();
    pageMetafile_ = std::make_unique<classlib::TMetafile>();
    // The whole paper, margins included: A4 at 96 pixels per inch is 794 by 1123.
    pageMetafile_->SetWidth(XSize(PaperWidthValue()));
    pageMetafile_->SetHeight(YSize(PaperLengthValue()));
    metafileCanvas_ = std::make_unique<classlib::TMetafileCanvas>(*pageMetafile_);
    // Texts take the room on the page they take on paper.
    metafileCanvas_->SetTextAtPointSizes(true);
    // A page that will be played onto the printer keeps its records whatever drawingKept_ says.
    metafileCanvas_->SetKeepRecords(drawingKept_ || printedPage_);
    canvas_ = metafileCanvas_.get();
    pageLinks_ = std::make_unique<THyperlinkList>();
}

void TBkPrinter::NewPage() {
    if (status_ != TBkPrinterStatus::mpBusy)
        throw EBkError(BkLoadStr(SBkIllegalNewPage));
    // Above 0 means that an earlier page is still open. It is closed before the counters move,
    // because inRange has to judge the old page's number.
    if (pageNumber_ > 0) {
        const bool printed =
            destination_ == TBkPrinterDestination::bkdPrinter && inRange(pageCount_) && vclPrinter_;
        // A printed page ends when the next one begins on the printer.
        closePage(!printed && destination_ == TBkPrinterDestination::bkdMetafile);
        // Announced only after the page is closed, when it can be read from the list.
        SetAvailablePages(availablePages_ + 1);
    }
    ++pageCount_;
    ++pageNumber_;
    openPage();
}

size_t TBkPrinter::PageRecordCount() const {
    return metafileCanvas_ ? metafileCanvas_->RecordCount() : 0;
}

// Throws away what is drawn on the current page and opens it again. The counters stay, so the page
// keeps its number.
void TBkPrinter::RestartPage() {
    if (status_ != TBkPrinterStatus::mpBusy || !metafileCanvas_)
        return;
    closePage(false);
    openPage();
}

void TBkPrinter::EndDoc() {
    if (status_ != TBkPrinterStatus::mpBusy)
        return;
    if (destination_ == TBkPrinterDestination::bkdPrinter) {
        // The last page is played while its sheet is open, and only then does the device's job
        // end.
        closePage(false);
        if (vclPrinter_ && vclPrinter_->Printing())
            vclPrinter_->EndDoc();
    } else if (pageCount_ > 0) {
        closePage(true);
    }
    status_ = TBkPrinterStatus::mpFinished;
    // NewPage counts a page when the next one starts, so the last page is added here, once the
    // status says finished.
    SetAvailablePages(availablePages_ + 1);
    // A recording is completed in the page list, while a direct print tells its listener; the two
    // exclude each other.
    if (destination_ == TBkPrinterDestination::bkdMetafile)
        pages_->Finish();
    else if (AfterPrint)
        AfterPrint(this);
}

void TBkPrinter::AbortDoc() {
    if (destination_ == TBkPrinterDestination::bkdPrinter) {
        // The second argument keeps a half-drawn page from being played onto the job that is about
        // to be dropped.
        closePage(false, false);
        if (vclPrinter_ && vclPrinter_->Printing())
            vclPrinter_->Abort();
    } else {
        TCustomBriskRep* report = ParentReport();
        // The page in progress is kept as the last one unless the report is exporting.
        closePage(!(report && report->Exporting()));
        // The pages kept so far are what a saved file holds: its header counts them.
        if (pages_->Count() > 0)
            pages_->Finish();
    }
    // Finished, not ready: the pages recorded before the abort can still be shown and printed.
    status_ = TBkPrinterStatus::mpFinished;
}

// Null stands for nothing recorded, a number out of range or a page that cannot be read, so
// callers test the result. Numbers start at 1.
std::unique_ptr<classlib::TMetafile> TBkPrinter::GetPage(int number) const {
    if (status_ == TBkPrinterStatus::mpReady)
        return nullptr;
    if (number < 1 || number > pageCount_)
        return nullptr;
    try {
        return pages_->GetPage(number);
    } catch (const EBkError&) {
        return nullptr;
    }
}

// Both results are emptied first and again on failure, so a caller does not see a page of one call
// with links of another.
void TBkPrinter::GetPageEx(int number, std::unique_ptr<classlib::TMetafile>& page,
                           std::optional<THyperlinkList>& hyperlinks) const {
    page.reset();
    hyperlinks.reset();
    if (status_ == TBkPrinterStatus::mpReady || number < 1 || number > pageCount_)
        return;
    try {
        pages_->GetPageEx(number, page, hyperlinks);
    } catch (const EBkError&) {
        page.reset();
        hyperlinks.reset();
    }
}

void TBkPrinter::AddHyperlink(const classlib::TRect& area, const std::string& link) {
    // Links belong to the open page and are stored when it closes; without an open page they are
    // dropped.
    if (pageLinks_)
        pageLinks_->push_back(THyperlink{area, link});
}

void TBkPrinter::AddOutline(int level, const std::string& title, const classlib::TRect& rect) {
    // Entries are taken only during a run, because they carry the number of the page being made.
    if (status_ == TBkPrinterStatus::mpBusy)
        pages_->AddOutline(level, title, pageNumber_, rect);
}

void TBkPrinter::SetOutlineTree(QTreeWidget* tree) {
    pages_->Outline().SetTreeNodes(tree);
}

QTreeWidget* TBkPrinter::OutlineTree() const {
    return pages_->Outline().TreeNodes();
}

void TBkPrinter::SetShowingPreview(bool value) {
    if (showingPreview_ && !value) {
        // Closing the preview stops a run still in progress. With a report the request goes
        // through it, so that it stops producing pages.
        if (status_ == TBkPrinterStatus::mpBusy) {
            if (TCustomBriskRep* report = ParentReport())
                report->Cancel();
            else
                Cancel();
        }
        // Lowered before the handler runs, so a second close from inside it does not call the
        // handler again.
        showingPreview_ = false;
        if (AfterPreview)
            AfterPreview(this);
    }
    showingPreview_ = value;
}

void TBkPrinter::Preview() {
    // A handler replaces the built-in preview entirely.
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    auto preview = BkCreatePreviewInterface();
    previewWindow_ = preview->Show(this);
}

void TBkPrinter::PreviewModal() {
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    BkCreatePreviewInterface()->ShowModal(this);
}

void TBkPrinter::ClosePreview(QObject*) {
    SetShowingPreview(false);
    if (reportWindow_) {
        auto* component = dynamic_cast<classlib::TComponent*>(reportWindow_.data());
        // Sent, not posted: the message carries this object's address, which must still be valid
        // when it is handled. A window being destroyed is left out.
        if (!component || !component->IsDestroying())
            platform::SendMessage(reportWindow_, TCM_BkPreviewClose, 0,
                                  reinterpret_cast<intptr_t>(this));
    }
}

// Prints the recorded pages on the chosen printer. Events are handled on the way, so this object
// may be deleted in the middle, and each wait is followed by a check before members are touched.
void TBkPrinter::Print() {
    const bool finished = status_ == TBkPrinterStatus::mpFinished;
    // If the pages are not the complete report, the print is left to the report's window, which
    // gets a message; nothing is printed here.
    if (reportWindow_ && !pagesComplete_ && !settings_.PrintMetafile && finished) {
        platform::PostMessage(reportWindow_, TCM_BkPrint);
        return;
    }
    if (!finished)
        return;
    // The failure kept by the constructor surfaces here, where a printer is really needed.
    if (printerError_)
        std::rethrow_exception(printerError_);
    if (!printersExist_ || !vclPrinter_ || printing_)
        return;
    // The server is asked about the printer now (this object may go during the wait: its
    // preview closed).
    QPointer<TBkPrinter> asking(this);
    AskPrinterForPrint();
    if (!asking || !vclPrinter_ || printing_ || BkPrintEndedByQuit(this))
        return;
    vclPrinter_->CheckPrintable();
    if (!BkConfirmPrinterPaper(settings_))
        return;
    TCustomBriskRep* report = ParentReport();
    const bool withProgress = report && report->ShowProgress();
    vclPrinter_->Title = platform::fromAnsi(Title);
    // A job still open on this printer is dropped so that a new one can begin.
    if (vclPrinter_->Printing())
        vclPrinter_->Abort();
    // Comes after the paper question and before BeginDoc, since the job starts with the device
    // mode as it stands.
    settings_.ApplySettings();
    try {
        vclPrinter_->BeginDoc();
    } catch (const classlib::EPrintCancelled&) {
        return; // the user chose no file
    }
    cancelled_ = false;
    printing_ = true;
    // Lets Done and the loop notice that the object has gone; writing printing_ after that would
    // touch freed memory.
    QPointer<TBkPrinter> self(this);
    struct Done {
        QPointer<TBkPrinter>& self;
        ~Done() {
            if (self)
                self->printing_ = false;
        }
    } done{self};
    // With 10 pages, FirstPage 0 and LastPage 0 give 1 to 10, and LastPage 99 is cut to 10.
    const int first = std::max(1, FirstPage);
    const int last = LastPage < 1 ? pageCount_.load() : std::min<int>(LastPage, pageCount_);
    std::unique_ptr<TBkProgressFormBase> progress;
    // The progress messages go to this print's own window and are given back to the former one at
    // the end.
    QPointer<QObject> previousWindow = progressWindow_;
    if (withProgress)
        if ((progress = BkCreateProgressForm(this))) {
            progress->Show();
            progressWindow_ = progress->Window();
        }
    const classlib::TRect target = printTarget();
    for (int i = first; i <= last; ++i) {
        // The progress window's Cancel is heard here. Whatever else the user does meanwhile,
        // this object may be gone afterwards (its document with it).
        processMessages();
        // The destructor has already aborted the job, so there is nothing left to end here.
        if (!self)
            return;
        if (cancelled_) {
            vclPrinter_->Abort();
            break;
        }
        if (withProgress)
            SetProgress(
                BkRound(static_cast<long double>(i - first + 1) / (last - first + 1) * 100));
        SetPageNumber(i);
        // BeginDoc has opened the first sheet already. A page that cannot be read leaves its sheet
        // empty, and the later pages keep their places.
        if (i > first)
            vclPrinter_->NewPage();
        if (std::unique_ptr<classlib::TMetafile> page = GetPage(i))
            playPage(*page, vclPrinter_->Canvas(), target);
    }
    if (progress)
        progress->Hide();
    if (AfterPrint)
        AfterPrint(this);
    // The form is destroyed before progressWindow_ is pointed elsewhere.
    if (progress) {
        progress.reset();
        progressWindow_ = previousWindow;
    }
    // A cancelled job was aborted in the loop, so only one that is still open is ended.
    if (vclPrinter_->Printing())
        vclPrinter_->EndDoc();
}

void TBkPrinter::Save(const QString& fileName) {
    // Asks for a finished run; in another state nothing is written.
    if (status_ == TBkPrinterStatus::mpFinished)
        pages_->SaveToFile(fileName);
}

// Replaces the pages with a loaded set and puts the object in the state a completed run would
// leave.
void TBkPrinter::takeLoaded(std::unique_ptr<TBkPageList> pages) {
    // The tree hangs on the old page list, so it is remembered before that goes and attached to
    // the new one.
    QTreeWidget* tree = OutlineTree();
    cleanup();
    pages_ = std::move(pages);
    if (tree)
        pages_->Outline().SetTreeNodes(tree);
    pageCount_ = pages_->Count();
    pageNumber_ = pageCount_ > 0 ? 1 : 0;
    availablePages_ = pageCount_.load();
    xFactor_ = yFactor_ = screenFactor();
    status_ = TBkPrinterStatus::mpFinished;
    // Without OnExport, ExportToFilter falls to its own way of saving recorded pages.
    OnPrintSetup = nullptr;
    OnExport = nullptr;
    // Tells Print to play these pages itself instead of posting the request to a report window.
    pagesComplete_ = true;
    PrintMetafileFromPreview = true;
}

void TBkPrinter::Load(const QString& fileName) {
    if (status_ == TBkPrinterStatus::mpBusy)
        throw EBkError(BkLoadStr(SBkPrinterNotReady));
    // Read into a list of its own first: if the file fails to load, the exception leaves the
    // present pages as they were.
    auto pages = std::make_unique<TBkPageList>();
    pages->LoadFromFile(fileName);
    takeLoaded(std::move(pages));
    if (pageCount_ < 1)
        return;
    const std::unique_ptr<classlib::TMetafile> first = GetPage(1);
    if (!first)
        return;
    // The page's size in whole millimetres, then the closest of the common sizes.
    long double width = std::trunc(first->Width() / xFactor_ / 10);
    long double length = std::trunc(first->Height() / yFactor_ / 10);
    if (length < width) {
        settings_.Orientation = TPrinterOrientation::poLandscape;
        // The table holds upright sizes, so a landscape page is turned before comparing.
        std::swap(width, length);
    } else {
        settings_.Orientation = TPrinterOrientation::poPortrait;
    }
    long double best = 32000;
    for (int i = firstGuessedPaper; i <= lastGuessedPaper; ++i) {
        const auto size = static_cast<TBkPaperSize>(i);
        const auto metrics = BkPaperSizeMetrics(size);
        const long double distance = std::fabs(std::trunc(metrics->first) - width) +
                                     std::fabs(std::trunc(metrics->second) - length);
        // Being strictly smaller, the first of several equally close sizes stays. Some size is
        // chosen even for an unusual page, unlike in LoadFromStream.
        if (distance < best) {
            best = distance;
            settings_.PaperSize = size;
        }
    }
}

void TBkPrinter::LoadFromStream(std::span<const uint8_t> bytes) {
    if (status_ == TBkPrinterStatus::mpBusy)
        throw EBkError(BkLoadStr(SBkPrinterNotReady));
    // As in Load, the present pages are replaced only after the bytes have been read.
    auto pages = std::make_unique<TBkPageList>();
    pages->LoadFromStream(bytes);
    takeLoaded(std::move(pages));
    if (pageCount_ < 1)
        return;
    const std::unique_ptr<classlib::TMetafile> first = GetPage(1);
    if (!first)
        return;
    // In steps of 4 mm, which absorbs the rounding of the recording. Sizes of the same
    // dimensions (Letter, LetterSmall, Note) give the first of them.
    const long double width = std::trunc(first->Width() / xFactor_ / 40);
    const long double length = std::trunc(first->Height() / yFactor_ / 40);
    bool matched = false;
    for (int i = firstGuessedPaper; i <= lastGuessedPaper; ++i) {
        const auto size = static_cast<TBkPaperSize>(i);
        const auto metrics = BkPaperSizeMetrics(size);
        const long double w = std::trunc(metrics->first / 4);
        const long double l = std::trunc(metrics->second / 4);
        if (matched)
            break;
        if (w == width && l == length) {
            settings_.PaperSize = size;
            settings_.Orientation = TPrinterOrientation::poPortrait;
            matched = true;
        } else if (w == length && l == width) {
            settings_.PaperSize = size;
            settings_.Orientation = TPrinterOrientation::poLandscape;
            matched = true;
        }
    }
    // The paper size stays as it was; only the orientation is taken from the page's shape.
    if (!matched)
        settings_.Orientation =
            length < width ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
}

std::pair<long double, long double> TBkPrinter::directPageSize(classlib::TPrinter& printer) {
    const long double px = printer.GetDeviceCaps(classlib::LOGPIXELSX) / 254.0L;
    const long double py = printer.GetDeviceCaps(classlib::LOGPIXELSY) / 254.0L;
    if (xFactor_ < 0.1L)
        xFactor_ = 0.37795L;
    if (yFactor_ < 0.1L)
        yFactor_ = 0.37795L;
    // A custom paper is computed from its measures; any other uses the page size the device
    // reports.
    if (settings_.PaperSize == TBkPaperSize::Custom)
        return {PaperWidthValue() * px, PaperLengthValue() * py};
    return {static_cast<long double>(printer.PageWidth()),
            static_cast<long double>(printer.PageHeight())};
}

// Prints on the program's printer, not on the one chosen for this object, and ignores the first
// argument.
void TBkPrinter::PrintMetafileDirect(const std::string&, int fromPage, int toPage) {
    if (status_ != TBkPrinterStatus::mpFinished)
        return;
    classlib::TPrinter& printer = classlib::Printer();
    printer.AskPrinterForPrint();
    if (printer.List().Cancelled && classlib::PrintServerWaitEndedByQuit())
        return;
    printer.CheckPrintable();
    const auto [width, height] = directPageSize(printer);
    const int first = std::max(1, fromPage);
    // Unlike LastPage, toPage has no open end: 0 gives an empty range.
    const int last = std::min<int>(toPage, pageCount_);
    try {
        printer.BeginDoc();
    } catch (const classlib::EPrintCancelled&) {
        return;
    }
    // The page is fitted to the device's page from its origin; the margins are not compensated as
    // in printTarget.
    const classlib::TRect target(0, 0, BkRound(width), BkRound(height));
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.NewPage();
        if (std::unique_ptr<classlib::TMetafile> page = GetPage(i))
            playPage(*page, printer.Canvas(), target);
    }
    printer.EndDoc();
}

// Writes finished pages to a PDF as images, one for each page. The page size comes from the
// program's printer, in its pixels.
void TBkPrinter::ExportMetafile(const std::string& fileName, int fromPage, int toPage) {
    if (status_ != TBkPrinterStatus::mpFinished)
        return;
    const auto [width, height] = directPageSize(classlib::Printer());
    std::unique_ptr<TBkExportFilter> writer = BkCreatePDFDocumentFilter(fileName);
    // Without a writer nothing is exported and no error is raised.
    if (!writer)
        return;
    writer->SetOwner(dynamic_cast<classlib::TComponent*>(parent_));
    writer->SetPrinter(this);
    writer->Start(static_cast<int>(std::trunc(width)), static_cast<int>(std::trunc(height)),
                  nullptr);
    const int first = std::max(1, fromPage);
    const int last = std::min<int>(toPage, pageCount_);
    for (int i = first; i <= last; ++i) {
        const std::unique_ptr<classlib::TMetafile> page = GetPage(i);
        if (!page)
            continue;
        // The image lives until the end of this turn, past NewPage, so the writer may use it while
        // it completes the page.
        std::unique_ptr<classlib::TCustomControl> image = BkCreatePageImage(*page);
        if (!image)
            break;
        writer->AcceptGraphic(0, 0, image.get());
        writer->NewPage();
    }
    // Reached even after the loop broke off, so that the pages accepted so far are completed.
    writer->Finish();
}

void TBkPrinter::PrintSetup() {
    if (OnPrintSetup)
        OnPrintSetup();
}

// Null, closed and already listed data sets are skipped. The list holds guarded pointers, which
// turn null if a data set is destroyed.
void TBkPrinter::AddSourceDataSets(const std::vector<classlib::TDataSet*>& dataSets) {
    for (classlib::TDataSet* d : dataSets)
        if (d && d->Active() &&
            std::find(sourceDataSets_.begin(), sourceDataSets_.end(), d) == sourceDataSets_.end())
            sourceDataSets_.emplace_back(d);
}

// One data set closed or destroyed is enough for true; with none listed the answer is false.
bool TBkPrinter::SourceDataGone() const {
    return std::any_of(sourceDataSets_.begin(), sourceDataSets_.end(),
                       [](const QPointer<classlib::TDataSet>& d) { return !d || !d->Active(); });
}

// A handler takes the export over completely. Otherwise only a filter that saves recorded pages is
// served, and only after a finished run.
void TBkPrinter::ExportToFilter(TBkExportFilter* filter) {
    if (OnExport) {
        OnExport(filter);
        return;
    }
    // Pages of no report (a loaded page file): a writer of recorded pages saves these.
    if (filter && filter->SavesRecordedPages() && status_ == TBkPrinterStatus::mpFinished) {
        filter->SetPrinter(this);
        filter->Start(PaperWidthValue(), PaperLengthValue(), nullptr);
        filter->Finish();
    }
}

// ---------------------------------------------------------------- BkPrinter

namespace {

struct GlobalPrinter {
    TBriskRep* report = nullptr;
    TBkPrinter* printer = nullptr;
};

// The static is set up on the first call, which avoids any dependence on the start-up order of
// other globals.
GlobalPrinter& globalPrinter() {
    static GlobalPrinter g;
    return g;
}

void freeGlobalPrinter() {
    GlobalPrinter& g = globalPrinter();
    // The printer goes first: its destructor may still ask for the report it belongs to. The
    // pointers are then reset, so the next call of BkPrinter makes a new pair.
    delete g.printer;
    delete g.report;
    g = GlobalPrinter();
}

} // namespace

// Made on the first call and kept by this unit; callers must not delete it.
TBkPrinter* BkPrinter() {
    GlobalPrinter& g = globalPrinter();
    if (!g.printer) {
        g.report = new TBriskRep(nullptr);
        g.printer = new TBkPrinter(g.report);
        // Qt runs this while the application object is being destroyed, which is earlier than the
        // destructors of statics.
        qAddPostRoutine(freeGlobalPrinter);
    }
    return g.printer;
}

} // namespace report
