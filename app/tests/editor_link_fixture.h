#pragma once
// An editor in the Kanterix main window, talking over a real serial port to a simulated panel on
// a pseudo-terminal. Each model's fixture opens its own editor after StartMainWindow.
#include "app/entry.h"
#include "app/main_form.h"
#include "link/protocol/panel_clock.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"
#include "tests/sim/simulated_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

class EditorLinkTest : public ::testing::Test {
public:
    using Bytes = std::vector<uint8_t>;

    // Writes `text` into a `slot`-byte field of an image and zeros the rest of the slot: a text as
    // long as its slot has no terminator there.
    static void putSlot(Bytes& img, size_t at, size_t slot, std::string_view text) {
        std::fill_n(img.begin() + long(at), slot, 0);
        std::copy_n(text.begin(), std::min(text.size(), slot), img.begin() + long(at));
    }
    // `length` Windows-1252 characters, accented ones among them, starting with `first`.
    static std::string longText(char first, size_t length) {
        static const std::string tail = "\xfcrich-Ost T\xfcr 5\x80 \xc4rger-\xd6lberg STRASSE "
                                        "WEST.apn.example.lt 1234567890";
        std::string text = first + tail;
        text.resize(length, '#');
        return text;
    }

protected:
    explicit EditorLinkTest(sim::PanelModel model) : panel(model) {}

    // A fresh registry naming the panel's port, and the main window made and shown.
    void StartMainWindow() {
        for (auto root :
             {platform::RootKey::HKEY_CURRENT_USER, platform::RootKey::HKEY_LOCAL_MACHINE})
            QFile::remove(QString::fromStdString(platform::registryFile(root)));
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        // Stored before the start: the program takes its port when it starts.
        platform::WriteSetting("COM", panel.devicePath());
        app::CreateApplicationForms();
        MainForm->show();
    }
    void TearDown() override {
        app::DestroyApplicationForms();
        platform::setProgramFolder({});
        devlink::SetPanelClockSource({});
    }

    // Serves events until pred holds or the time is up.
    static bool waitUntil(const std::function<bool()>& pred, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    bool dialogShown(const QString& text, int ms = 8000) {
        return waitUntil(
            [&] {
                for (const QString& t : dialogs.texts())
                    if (t == text)
                        return true;
                return false;
            },
            ms);
    }
    bool portClosed() {
        return waitUntil([] { return !MainForm->Port().Connected(); });
    }
    // A .tcfg file of these bytes opened with File Open, then saved with Save As, as the user
    // does; the bytes of the saved file.
    Bytes openAndSaveAs(const Bytes& file) {
        QTemporaryDir dir;
        const QString opened = dir.filePath("stored.tcfg"), saved = dir.filePath("saved.tcfg");
        QFile f(opened);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(file.data()),
                                                     qint64(file.size())) != qint64(file.size()))
            return {};
        f.close();
        dialogs.queueFile(opened);
        MainForm->FileOpen1Execute();
        dialogs.queueFile(saved);
        MainForm->FileSaveAs1Execute();
        const std::vector<unsigned char> bytes = testing_support::readFileBytes(saved);
        return Bytes(bytes.begin(), bytes.end());
    }
    // Keys typed at the end of an edit.
    static void typeAtEnd(QLineEdit* edit, const char* keys) {
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, keys);
    }

    sim::SimulatedPanel panel;
    testing_support::DialogRecorder dialogs;
};
