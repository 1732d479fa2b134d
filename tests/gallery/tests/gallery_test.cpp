// Every scene of the gallery renders to a readable picture.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gallery_test {

// Writes each scene to its own PNG in a temporary directory and loads it back; a failed check
// names the scene and the loop goes on.
TEST(Gallery, EverySceneRendersToAPicture) {
    QTemporaryDir dir;
    const auto all = gallery::scenes();
    // With no scenes the loop would pass without checking anything.
    ASSERT_FALSE(all.empty());
    for (const auto& scene : all) {
        const QString path = dir.filePath(QString::fromStdString(scene.name) + ".png");
        EXPECT_EQ(gallery::render(scene, path), "") << scene.name;
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << scene.name;
        EXPECT_GT(image.width() * image.height(), 0) << scene.name;
    }
    // An unknown name must give null, which the picture probes test before rendering.
    EXPECT_EQ(gallery::findScene("no such scene"), nullptr);
}

} // namespace gallery_test
