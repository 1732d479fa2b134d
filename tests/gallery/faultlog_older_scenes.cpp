// Scenes of the older build's dialog: the core's detailed dialog in its four-tab form with this
// build's texts and pages, compact and on each tab, on the fixed report of the dialog tests.
#include "faultlog/config-build/dialog_pages.h"
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/profile.h"
#include "faultlog/config-build/report_text.h"
#include "faultlog/config-build/smtp_dialog.h"
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "platform/process_info.h"
#include "tests/gallery/gallery.h"

namespace faultlog_older_scenes {

using dialog_fixture::TDialogFixture;

std::unique_ptr<QWidget> olderDialog(int tab, bool detailed) {
    // The dialog works on the fixture's session after this function returns, so the fixture is
    // static. A dialog from an earlier call must be gone before the next call, which destroys its
    // session.
    static std::unique_ptr<TDialogFixture> fixture;
    static faultlog_config::TMishapModuleOptions older("demo", false);
    // Without this the new fixture would be built while the old one still exists.
    fixture.reset();
    fixture = std::make_unique<TDialogFixture>();
    TDialogFixture& f = *fixture;
    // The options are static too, since the page factory below gets their address. Going back to
    // the defaults first removes what an earlier scene set.
    older.SetToDefaultOptions();
    older.EMailSendOptions = faultlog::esoSMTPClient;
    older.AttachScreenshot = true;
    older.ForegroundTab = static_cast<uint8_t>(tab);
    // Carries the settings over to the options of the session, so it follows the assignments
    // above. The 0x10 flag is added afterwards and cannot be lost in the transfer.
    faultlog_config::ApplyOldOptions(older, f.Options);
    if (detailed)
        f.Options.DialogFlags |= 0x10;
    // The modules come before BuildOldReport because the report text is made from these facts.
    for (const auto& m : platform::loadedModules())
        f.Facts.Facts->Modules.push_back({m.Base, m.Size, m.Path});
    f.Record.LogText = faultlog_config::BuildOldReport(older, f.Record, *f.Facts.Facts);
    f.Session.ExceptionCount = 4;
    f.Outcome.Send = true;
    f.Outcome.AttachScreenshot = true;
    // Both settings belong to the dialog library, not to the fixture, and outlast this scene. They
    // are made before the dialog is constructed, and the scenes of the other build set their own
    // values again.
    faultlog::SetFourTabDialog(true);
    faultlog::SetDetailPageFactory(faultlog_config::OldDetailPageFactory(&older));
    return std::make_unique<faultlog::TDetailedDialog>(f.Session);
}

const gallery::GalleryScene compact("faultlog-older-compact",
                                    "older build's exception dialog, compact",
                                    [] { return olderDialog(0, false); });
// The tab numbers follow the four-tab order: General 0, Call Stack 1, Modules 2, CPU 3.
const gallery::GalleryScene general("faultlog-older-general",
                                    "older build's exception dialog, General tab",
                                    [] { return olderDialog(0, true); });
const gallery::GalleryScene stack("faultlog-older-callstack",
                                  "older build's exception dialog, Call Stack tab",
                                  [] { return olderDialog(1, true); });
const gallery::GalleryScene modules("faultlog-older-modules",
                                    "older build's exception dialog, Modules tab",
                                    [] { return olderDialog(2, true); });
const gallery::GalleryScene cpu("faultlog-older-cpu", "older build's exception dialog, CPU tab",
                                [] { return olderDialog(3, true); });

// The SMTP progress while the first of two messages goes out.
std::unique_ptr<QWidget> olderSmtp(bool libraryLook) {
    // Separate from the fixture and options in olderDialog, so building this scene does not pull
    // the session from under a dialog made there.
    static std::unique_ptr<TDialogFixture> fixture;
    static faultlog_config::TMishapModuleOptions older("demo", false);
    fixture.reset();
    fixture = std::make_unique<TDialogFixture>();
    older.SetToDefaultOptions();
    // Set before the dialog is constructed from the session, like the other options.
    if (libraryLook)
        fixture->Options.DialogFlags |= 0x40;
    auto dialog = std::make_unique<faultlog_config::TOldSmtpDialog>(
        fixture->Session,
        QString::fromStdString(older.GetCustomizedTexts(faultlog_config::mtSMTPDialog_Caption)));
    // Nothing is sent: status and position are set by hand, which holds the dialog at one fixed
    // moment.
    dialog->SetStatus(
        faultlog_config::OldSmtpStatus(older, 1, 2, faultlog_config::mtSMTPDialog_Connecting));
    dialog->SetPosition(40);
    return dialog;
}

const gallery::GalleryScene smtp("faultlog-older-smtp", "older build's SMTP progress",
                                 [] { return olderSmtp(false); });
const gallery::GalleryScene smtpLook("faultlog-older-smtp-look",
                                     "older build's SMTP progress, library look",
                                     [] { return olderSmtp(true); });

} // namespace faultlog_older_scenes
