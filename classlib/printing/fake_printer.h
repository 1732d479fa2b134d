#pragma once
// A printer that prints nowhere and remembers everything it was asked: each document with its
// title, device mode and pages, each page as a metafile recorded at the printer's resolution, and
// the calls in order. For tests of whatever prints, installed with SetPrinterDevices.
#include "classlib/emf/metafile.h"
#include "classlib/printing/printer_device.h"

#include <QMarginsF>
#include <string>
#include <vector>

namespace classlib {

class TFakePrinter : public TPrinterDevice {
public:
    struct Document {
        QString Title;
        TDeviceMode Mode;
        std::vector<TMetafile> Pages;
        bool Ended = false;
        bool Aborted = false;
    };

    // A printer of the given name at `dpi` dots per inch whose unprintable margins are
    // `margins` millimetres; it supports the named papers, upper and manual bins, two-sided and
    // colour printing.
    explicit TFakePrinter(QString name = QStringLiteral("Fake printer"), int dpi = 300,
                          QMarginsF margins = QMarginsF(4, 4, 4, 4));

    QString Name() const override { return name_; }
    QString Driver() const override { return QStringLiteral("fake"); }
    QString Port() const override { return QStringLiteral("NUL:"); }
    TPrinterCapabilities Capabilities() const override { return caps_; }
    TDeviceMode DefaultDeviceMode() const override;
    TDeviceCaps PageCaps(const TDeviceMode& mode) const override;
    std::unique_ptr<TPrinterJob> StartDoc(const TDeviceMode& mode, const QString& title) override;

    // What the printer was asked, oldest first: "StartDoc Title", "NewPage", "EndDoc", "Abort".
    const std::vector<std::string>& Calls() const { return calls_; }
    const std::vector<Document>& Documents() const { return documents_; }
    // The texts of a page in recording order.
    static std::vector<std::u16string> PageTexts(const TMetafile& page);

    TPrinterCapabilities& MutableCapabilities() { return caps_; }
    // Makes the next StartDoc or EndDoc fail (EPrinter), as a printer that went away.
    bool FailStartDoc = false;
    bool FailEndDoc = false;

private:
    friend class FakeJob;
    QString name_;
    int dpi_;
    QMarginsF margins_;
    TPrinterCapabilities caps_;
    std::vector<std::string> calls_;
    std::vector<Document> documents_;
};

} // namespace classlib
