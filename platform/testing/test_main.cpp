// Main of every test executable: a Qt application on the offscreen platform (also while CTest
// lists the tests), and registry files in a temporary folder so tests never touch the real ones.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir registryDir;
    setenv("KX_REGISTRY_USER", (registryDir.path() + "/user.registry").toLocal8Bit().constData(), 1);
    setenv("KX_REGISTRY_MACHINE", (registryDir.path() + "/machine.registry").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
