#pragma once
// Scenes of the gallery: each builds a widget (a control, or a few drawn side by side) that the
// gallery renders offscreen to a PNG file. A scene file registers its scenes with GalleryScene.
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gallery {

struct Scene {
    std::string name;
    std::string description;
    std::function<std::unique_ptr<QWidget>()> make;
};

// All registered scenes, sorted by name.
std::vector<Scene> scenes();
const Scene* findScene(const std::string& name);

// A scene built, shown offscreen and laid out, with its picture in 32-bit RGB; nothing (no scene,
// a null picture) for an unknown name.
struct Shown {
    std::unique_ptr<QWidget> scene;
    QImage image;
    explicit Shown(const std::string& name);
};

// Builds the scene, lays it out offscreen and writes it as PNG. Returns an error text, or empty.
std::string render(const Scene& scene, const QString& path);

// Registers a scene at start-up: `static gallery::GalleryScene s("name", "what it shows", make);`
struct GalleryScene {
    GalleryScene(std::string name, std::string description,
                 std::function<std::unique_ptr<QWidget>()> make);
};

} // namespace gallery
