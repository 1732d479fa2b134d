#pragma once
// Print jobs whose pages a descendant draws directly on a printer object, and the handler that
// previews or prints a saved page file.
#include <memory>
#include <string>

namespace report {

class TBkPrinter;
class TBriskRep;
class TCustomBriskRep;

class TBkPrintJob {
public:
    TBkPrintJob() = default;
    virtual ~TBkPrintJob();
    TBkPrintJob(const TBkPrintJob&) = delete;
    TBkPrintJob& operator=(const TBkPrintJob&) = delete;

    // Shows the preview, lets CreateOutput record the pages into it and returns once the
    // preview has closed.
    void Preview();
    // Lets CreateOutput draw on the printer.
    void Print();

protected:
    // The job's pages; the base draws none.
    virtual void CreateOutput(TBkPrinter* printer);
    // The report the running job made (null outside Preview and Print).
    TBriskRep* Report() const { return report_; }

private:
    TBriskRep* report_ = nullptr;
};

class TBkPHandler {
public:
    TBkPHandler();
    ~TBkPHandler();
    TBkPHandler(const TBkPHandler&) = delete;
    TBkPHandler& operator=(const TBkPHandler&) = delete;

    const std::string& FileName() const { return fileName_; }
    // Loads the page file (EBkFileError when it cannot be read).
    void SetFilename(const std::string& name);
    TBkPrinter* Printer() const { return printer_.get(); }
    TCustomBriskRep* Report() const;

    // Both do nothing before a file is set. Preview returns once the preview has closed.
    void Preview();
    void Print();
    // The print dialog; a confirmed choice selects its printer.
    void HandlePrintSetup();

private:
    void takeOrientation();

    std::string fileName_;
    std::unique_ptr<TBriskRep> report_;
    std::unique_ptr<TBkPrinter> printer_;
};

} // namespace report
