// Writes the English language files Kanterix ships, each from its window's own default texts, so a
// fresh build shows real captions. Unlike the "_Default.lng" companions, texts that are empty when
// the window is made get a key too: a key missing from the file would show "NULL", while an empty
// text leaves the control as the program fills it. The files are read on every desktop, in its
// own code page (a Chinese one reads a Western curly quote as half a letter): they hold ASCII
// only, whatever desktop builds them, and a text with a letter ASCII has no form of stops the
// build.
#include "app/entry.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor.h"
#include "editors/register_all.h"
#include "i18n/lng_file.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

void write(const QWidget* form, const QString& dir, const char* file) {
    const std::string path = QDir(dir).filePath(file).toStdString();
    i18n::LngFile lng;
    lng.languages = {"English"};
    QString unheld;
    for (const classlib::TranslatableText& t : classlib::translatableTexts(form)) {
        QString missing;
        std::string key = i18n::portableLngText(t.key(), missing);
        std::string text = i18n::portableLngText(t.value, missing);
        if (!missing.isEmpty())
            unheld += "\n  " + t.key() + ": \"" + missing + "\"";
        lng.entries.push_back({std::move(key), {std::move(text)}});
    }
    if (!unheld.isEmpty())
        throw std::runtime_error(std::string(file) +
                                 ": letters every desktop would not read alike (write them in "
                                 "ASCII):" +
                                 unheld.toStdString());
    i18n::writeLngFile(path, lng);
    std::printf("%s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <language folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The windows read settings while they are made: keep the user's registry out of the build.
    QTemporaryDir registry;
    if (!registry.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    setenv("KX_REGISTRY_USER", (registry.path() + "/user.registry").toLocal8Bit().constData(), 1);
    setenv("KX_REGISTRY_MACHINE", (registry.path() + "/machine.registry").toLocal8Bit().constData(),
           1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    try {
        if (!QDir().mkpath(out))
            throw std::runtime_error("cannot make " + out.toStdString());
        // No translation hook is set: every window keeps the texts it was made with.
        editors::RegisterAll();
        app::CreateApplicationForms();
        write(MainForm, out, "Main.lng");
        write(Form2, out, "Settings.lng");
        const struct {
            const QString& className;
            const char* file;
        } editors[] = {{editors::kClassHX2, "HX2.lng"}, {editors::kClassHX3, "HX3.lng"},
                       {editors::kClassJQ8, "JQ8.lng"}};
        for (const auto& e : editors) {
            const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(e.className);
            if (!ops || !ops->Create)
                continue; // that editor is not part of this build
            QWidget* editor = ops->Create(*MainForm);
            write(editor, out, e.file);
            if (auto* zones = editor->findChild<QDialog*>("HX3_Zones"))
                write(zones, out, "HX3_Zn.lng");
            delete editor;
        }
        app::DestroyApplicationForms();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
