/*
 * Keeps a map of scenes by name, which GalleryScene constructors fill, and turns a scene into a
 * picture on request. Shown and render both call the scene's make function, show the widget
 * without putting it on a screen, let pending events run and then grab it. A QApplication must
 * exist before either is used. Shown leaves its members empty on failure, while render returns an
 * error text.
 */
#include "tests/gallery/gallery.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <map>

namespace gallery {

namespace {

// A local static is built on first use, so scenes in other source files can register whatever the
// order of static initialisation.
std::map<std::string, Scene>& registry() {
    static std::map<std::string, Scene> scenes;
    return scenes;
}

} // namespace

GalleryScene::GalleryScene(std::string name, std::string description,
                           std::function<std::unique_ptr<QWidget>()> make) {
    // Copied before name is moved away. Registering a name twice keeps the later scene.
    std::string key = name;
    registry()[key] = Scene{std::move(name), std::move(description), std::move(make)};
}

std::vector<Scene> scenes() {
    std::vector<Scene> all;
    for (const auto& [name, scene] : registry())
        all.push_back(scene);
    return all;
}

const Scene* findScene(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

namespace {

void showOffscreen(QWidget& widget) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Several rounds, since handling one event can post further layout or timer events.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

Shown::Shown(const std::string& name) {
    const Scene* found = findScene(name);
    if (!found)
        return;
    scene = found->make();
    if (!scene)
        return;
    showOffscreen(*scene);
    image = scene->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::string render(const Scene& scene, const QString& path) {
    std::unique_ptr<QWidget> widget = scene.make();
    if (!widget)
        return "scene " + scene.name + " made nothing";
    showOffscreen(*widget);
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return "scene " + scene.name + " rendered no picture";
    if (!image.save(path, "PNG"))
        return "cannot write " + path.toStdString();
    return {};
}

} // namespace gallery
