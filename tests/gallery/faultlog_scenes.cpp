// Scenes of the exception library's dialogs on a fixed report: the detailed dialog compact,
// detailed on each of its tabs and in the library look, the classic dialog in full and minimal,
// the reproduce request and the send progress.
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "faultlog/editor-build/classic_dialog.h"
#include "faultlog/editor-build/detail_pages.h"
#include "platform/process_info.h"
#include "tests/gallery/gallery.h"

#include <QTabWidget>

namespace {

using dialog_fixture::TDialogFixture;

// One fixture at a time: the gallery renders one scene after another.
TDialogFixture& freshFixture() {
    // Static so that the returned reference, and the dialogs built on its session, outlive the
    // call. Both are good only until the next call, which destroys the old fixture before making
    // the new one.
    static std::unique_ptr<TDialogFixture> fixture;
    fixture.reset();
    fixture = std::make_unique<TDialogFixture>();
    // The page factory and the four-tab switch are library-wide and keep their last value. The
    // scenes of the older build change both, and scenes run in name order, so "faultlog-request"
    // comes after "faultlog-older-stack"-like names and needs them put back.
    faultlog::SetDetailPageFactory(faultlog::MakeDetailPage);
    faultlog::SetFourTabDialog(false);
    return *fixture;
}

// Sending by SMTP, a screenshot, a support page, the restart button from the 4th exception.
TDialogFixture& everythingOffered() {
    // Starts from a new fixture each time, so a flag or text that one scene adds never reaches the
    // next. Callers change the result further before they build their dialog.
    TDialogFixture& f = freshFixture();
    f.Options.EMailSendOptions = faultlog::esoSMTPServer;
    f.Options.SupportPageAddress = "https://support.example.com/";
    f.Options.LogOptions = 0x32;
    // Added with OR to keep the flags the fixture already has, whereas LogOptions above is
    // replaced as a whole.
    f.Options.DialogFlags |= 0x200;
    f.Options.ReproduceText = "Opened a.lng and saved it twice.";
    f.Session.ExceptionCount = 4;
    f.Outcome.Send = true;
    f.Outcome.AttachScreenshot = true;
    // The gallery's own modules, so that the Modules page has rows.
    for (const auto& m : platform::loadedModules())
        f.Facts.Facts->Modules.push_back({m.Base, m.Size, m.Path});
    return f;
}

// Builds the detailed dialog open on the given tab. The compact scenes use the same fixture but do
// not add the 0x10 flag.
std::unique_ptr<QWidget> detailed(int tab, bool libraryLook) {
    TDialogFixture& f = everythingOffered();
    f.Options.DialogFlags |= 0x10;
    if (libraryLook)
        f.Options.DialogFlags |= 0x40;
    // All options are in place before the dialog is constructed, because the session is all it is
    // given.
    f.Options.ForegroundTab = static_cast<uint8_t>(tab);
    return std::make_unique<faultlog::TDetailedDialog>(f.Session);
}

const gallery::GalleryScene
    compact("faultlog-detailed-compact", "exception dialog, compact, everything offered", [] {
        TDialogFixture& f = everythingOffered();
        // The lambda returns a pointer to the dialog's own type; std::function converts it to the
        // QWidget pointer a scene needs.
        return std::make_unique<faultlog::TDetailedDialog>(f.Session);
    });
const gallery::GalleryScene compactLook("faultlog-detailed-compact-look",
                                        "exception dialog, compact, the library look", [] {
                                            TDialogFixture& f = everythingOffered();
                                            f.Options.DialogFlags |= 0x40;
                                            return std::make_unique<faultlog::TDetailedDialog>(
                                                f.Session);
                                        });
const gallery::GalleryScene longMessage(
    "faultlog-detailed-long-message",
    "exception dialog, compact, a message of long lines and words", [] {
        TDialogFixture& f = everythingOffered();
        // Three wrapping cases in one text: a path without spaces, forced line breaks, and a word
        // longer than a line. Adjacent literals are joined with nothing between them, so the path
        // runs on across the seam and only \r\n starts a new line.
        f.Session.Message =
            "The configuration file /home/kim/Documents/panels/site-42/HX3_main_building_east_"
            "wing_second_floor_backup_copy_of_the_copy.tcfg could not be written because the "
            "folder it lies in was removed while it was open.\r\nThe changes are still in the "
            "editor.\r\nAveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryvery"
            "veryveryveryveryveryveryveryverylongwordwithoutanyplacetobreakit";
        return std::make_unique<faultlog::TDetailedDialog>(f.Session);
    });
// This form has six tabs, numbered in the order of the scenes below: General 0 up to CPU 5. The
// CPU page is therefore 5 here but 3 in the four-tab form.
const gallery::GalleryScene general("faultlog-detailed-general", "exception dialog, General tab",
                                    [] { return detailed(0, false); });
const gallery::GalleryScene stack("faultlog-detailed-callstack", "exception dialog, Call Stack tab",
                                  [] { return detailed(1, false); });
const gallery::GalleryScene modules("faultlog-detailed-modules", "exception dialog, Modules tab",
                                    [] { return detailed(2, false); });
const gallery::GalleryScene processes("faultlog-detailed-processes",
                                      "exception dialog, Processes tab",
                                      [] { return detailed(3, false); });
const gallery::GalleryScene assembler("faultlog-detailed-assembler",
                                      "exception dialog, Assembler tab",
                                      [] { return detailed(4, true); });
// The second argument adds the 0x40 flag, the same one the compact library-look scene sets itself.
const gallery::GalleryScene cpu("faultlog-detailed-cpu", "exception dialog, CPU tab, library look",
                                [] { return detailed(5, true); });
const gallery::GalleryScene
    classic("faultlog-classic", "classic exception dialog, everything shown", [] {
        TDialogFixture& f = everythingOffered();
        return std::make_unique<faultlog::TClassicDialog>(f.Session);
    });
const gallery::GalleryScene
    classicMinimal("faultlog-classic-minimal",
                   "classic exception dialog, header, message and buttons only", [] {
                       // Taken from freshFixture and not everythingOffered, so the support page,
                       // the reproduce text and the preset outcome are not added.
                       TDialogFixture& f = freshFixture();
                       // Clears this one bit and leaves the others. ~0x08 is an int, and the cast
                       // cuts it to 0xFFF7, the width of the flags.
                       f.Options.DialogFlags &= static_cast<uint16_t>(~0x08);
                       f.Options.TerminateBtnOperation = 0;
                       // Differs from the 0x32 of everythingOffered only in the 0x02 bit.
                       f.Options.LogOptions = 0x30;
                       return std::make_unique<faultlog::TClassicDialog>(f.Session);
                   });
const gallery::GalleryScene request("faultlog-request", "reproduce request", [] {
    // The request dialog gets the same full session as the detailed scenes, including the
    // ReproduceText set there.
    TDialogFixture& f = everythingOffered();
    return std::make_unique<faultlog::TRequestDialog>(f.Session);
});
const gallery::GalleryScene sendProgress("faultlog-send-progress", "send progress, centred", [] {
    TDialogFixture& f = everythingOffered();
    // Has to come before the constructor below, which takes the session these options belong to.
    f.Options.DialogFlags |= 0x40;
    auto dialog = std::make_unique<faultlog::TSendProgressDialog>(f.Session, true);
    // No connection is made; the text and the position are set by hand so that the picture is the
    // same on every run.
    dialog->SetStatus(QStringLiteral("Connecting to smtp.example.com..."));
    dialog->SetPosition(40);
    return dialog;
});

} // namespace
