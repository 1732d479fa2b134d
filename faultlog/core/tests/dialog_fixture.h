#pragma once
// A dialog session on a fixed report: the facts of the report tests (a module "demo", three
// threads, captured code and stack), the call stack and report text made from them, options
// at their defaults, the dialog fonts pinned to the Liberation faces and the settings file in
// a folder of the fixture's own.
#include "faultlog/core/call_stack.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/options.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/tests/dialog_fonts.h"
#include "faultlog/core/tests/report_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

namespace dialog_fixture {

inline faultlog::TGeneralFacts fixedGeneralFacts() {
    faultlog::TGeneralFacts g;
    g.StartTime = faultlog::EncodeDateTime(2024, 3, 5, 14, 3, 7);
    g.ExceptionTime = faultlog::EncodeDateTime(2024, 3, 5, 15, 5, 10);
    g.MainModuleFile = "/opt/demo/demo";
    g.MainModuleDescription = "Demo editor";
    g.MainModuleVersion = "1.2.3.4";
    g.Parameters = "--open \"a file.lng\"";
    g.ExceptionAddress = report_fixture::code(0x10C);
    g.ExceptionModuleFile = "/opt/demo/demo";
    g.ExceptionType = "platform::EAccessViolation";
    g.ExceptionMessage = "Access violation at address 000055555555110C in module 'demo'. Read of "
                         "address 0000000000000000.";
    g.BugId = "4F2A";
    g.UserId = "kim";
    g.UserName = "Kim Example";
    g.ComputerName = "bench-7";
    g.TotalMemory = "15872 Mb";
    g.FreeMemory = "9011 Mb";
    g.Processor = "Example CPU @ 3.00GHz";
    g.DisplayMode = "1920 x 1080, 24 bit";
    g.SystemType = "Debian GNU/Linux 12 (bookworm) (64 bit)";
    return g;
}

struct TDialogFixture {
    report_fixture::TFixture Facts;
    faultlog::TMishapModuleOptionsEx Options{""};
    faultlog::TMishapExceptionRecord Record;
    faultlog::TDialogChoices Outcome;
    faultlog::TDialogSession Session;
    QTemporaryDir Settings;
    std::string SavedDataHome;
    bool HadDataHome = false;

    TDialogFixture() {
        dialog_fonts::PinDialogFonts();
        if (const char* home = std::getenv("XDG_DATA_HOME")) {
            SavedDataHome = home;
            HadDataHome = true;
        }
        setenv("XDG_DATA_HOME", Settings.path().toLocal8Bit().constData(), 1);
        Options.SetToDefaultOptions();
        Record.ModuleOptions = &Options;
        Record.Facts = Facts.Facts;
        Rebuild();
        Outcome.DialogKind = 3;
        Outcome.Send = false;
        Session.Options = &Options;
        Session.Record = &Record;
        Session.Outcome = &Outcome;
        Session.ExceptionCount = 1;
        Session.Message = "Access violation at address 000055555555110C in module 'demo'. Read "
                          "of address 0000000000000000.";
        // Dialogs are placed on the offscreen screen's work area.
        Outcome.WorkArea[0] = 0;
        Outcome.WorkArea[1] = 0;
        Outcome.WorkArea[2] = 1280;
        Outcome.WorkArea[3] = 1024;
    }
    ~TDialogFixture() {
        if (HadDataHome)
            setenv("XDG_DATA_HOME", SavedDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TDialogFixture(const TDialogFixture&) = delete;
    TDialogFixture& operator=(const TDialogFixture&) = delete;

    // The call stack and report again, after the options changed.
    void Rebuild() {
        auto resolver = Facts.Resolver();
        Record.CallStack = faultlog::BuildReportCallStack(resolver, Options.CallStackFlags);
        Record.LogText = faultlog::BuildReportText(Options, fixedGeneralFacts(), *resolver,
                                                   *Record.CallStack, {}, {}, &Record.GeneralText);
    }

    std::string SettingsFile() const {
        return Settings.path().toStdString() + "/MishapLog/MishapLog.ini";
    }
};

// Runs `show` (which shows a dialog modally) and hands each dialog, once painted, to `drive`.
inline void WithDialogs(const std::function<void(QDialog*)>& drive,
                        const std::function<void()>& show) {
    const auto previous = faultlog::SetDialogWatcher(drive);
    show();
    faultlog::SetDialogWatcher(previous);
}

// The dialog as it shows, frame included when it paints its own.
inline QImage Grab(QWidget* widget) {
    return widget->grab().toImage();
}

} // namespace dialog_fixture
