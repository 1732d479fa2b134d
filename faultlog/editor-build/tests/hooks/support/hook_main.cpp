// Main of the hook tests: the program's own application object (so that exceptions of event
// handlers reach the library), offscreen, registry files in a temporary folder.
#include "faultlog/editor-build/tests/hooks/reporter_dialogs.h"
#include "platform/widgets/application.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// A test that asks for recorded dialogs gets them in its reporter process too.
static const bool reporterDialogsRecorded = hook_tests::RecordReporterDialogsOnRequest();

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir registryDir;
    setenv("KX_REGISTRY_USER", (registryDir.path() + "/user.registry").toLocal8Bit().constData(), 1);
    setenv("KX_REGISTRY_MACHINE",
           (registryDir.path() + "/machine.registry").toLocal8Bit().constData(), 1);
    platform::widgets::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
