// Main of every test executable: a Qt application on the offscreen platform (also while CTest
// lists the tests), and registry files in a temporary folder so tests never touch the real ones.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Started again as the reporter of its own exception (a report whose dialog no GUI thread
    // took): a test program runs no tests again, and its parent goes on.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--mishap-facts") == 0 ||
            std::strcmp(argv[i], "--mishap-no-report") == 0) {
            std::fprintf(stderr, "%s was started as a reporter: no tests run\n", argv[0]);
            return 0;
        }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir registryDir;
    setenv("KX_REGISTRY_USER", (registryDir.path() + "/user.registry").toLocal8Bit().constData(), 1);
    setenv("KX_REGISTRY_MACHINE", (registryDir.path() + "/machine.registry").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
