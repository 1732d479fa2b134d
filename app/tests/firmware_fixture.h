/*
 * Runs the application's windows against an in-memory port and gives the update tests their files,
 * windows and waiting. SetUp installs the link hook and stores the port name before it creates the
 * forms, and the hook keeps a plain pointer to the link that it hands over. Tests then open an
 * editor, build file contents with record and join, and read or set the link's public fields to
 * see what was sent or to play the device's part. Windows and pump threads finish through events,
 * so such results are awaited with waitUntil. TearDown destroys the forms before it clears the
 * hooks.
 */
#pragma once
// Kanterix's windows with the real HX3 editor and JQ8 window, on a port that records what was sent
// (or, with realPort, on the port object of the link module). Firmware files are made in the
// program folder's "FirmwareUpdates".
#include "editors/register_all.h"
#include "editors/common/device_editor.h"
#include "app/entry.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "link/session/serial_link.h"
#include "platform/settings.h"
#include "app/worker_threads.h"
#include "editors/common/firmware.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/jq8/jq8_cfg.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using editors::hx3::THX3_cfg;
using editors::jq8::TJQ8_cfg;


class RecordingLink : public devlink::SerialLink {
public:
    std::string PortName() const override { return name; }
    bool Connected() const override { return connected; }
    // Succeeds for whatever name it gets and keeps it, so a test can check which port was asked
    // for.
    void OpenAt(const std::string& n) override {
        name = n;
        connected = true;
    }
    void Close() override { connected = false; }
    // The device goes away under the open port: the port closes itself and says so.
    void hangUp() {
        // Cleared before the callback, so a handler that asks Connected() already sees the port
        // closed.
        connected = false;
        if (OnHangUp)
            OnHangUp();
    }
    void TransmitChar(uint8_t b) override {
        // Throws before anything is stored, so sent holds only bytes that were accepted.
        if (failSend)
            throw std::runtime_error("WriteFile function failed (Error: 5)");
        sent.push_back(b);
    }
    void Write(const uint8_t* data, int count) override {
        if (failSend)
            throw std::runtime_error("WriteFile function failed (Error: 5)");
        sent.insert(sent.end(), data, data + count);
    }
    std::string ReadStr(int count) override {
        // Gives what there is without waiting: asked for 10 with 3 stored, it returns those 3 and
        // leaves input empty.
        std::string out = input.substr(0, static_cast<size_t>(count));
        input.erase(0, out.size());
        return out;
    }
    std::string name;
    bool connected = false, failSend = false;
    std::vector<uint8_t> sent;
    std::string input;
};

class FirmwareFixture : public ::testing::Test {
protected:
    virtual bool realPort() const { return false; }

    void SetUp() override {
        // Settings stored by an earlier test would otherwise carry over into this one.
        QFile::remove(
            QString::fromStdString(platform::registryFile(platform::RootKey::HKEY_CURRENT_USER)));
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath("FirmwareUpdates");
        platform::setProgramFolder(folder.path().toStdString() + "/");
        editors::RegisterAll();
        editors::RegisterAll();
        editors::RegisterAll();
        // The window owns the link, so the pointer kept here is good only until the forms are
        // destroyed. With realPort the hook is left alone and link stays null.
        if (!realPort())
            app::hooks().createSerialLink = [this] {
                auto l = std::make_unique<RecordingLink>();
                link = l.get();
                return l;
            };
        // Stored before the start: the program takes its port when it starts.
        platform::WriteSetting("COM", "/dev/ttyFAKE");
        app::CreateApplicationForms();
    }

    void TearDown() override {
        app::DestroyApplicationForms();
        // The hook's lambda captures this fixture, so it must not outlive the test.
        app::hooks() = app::AppHooks{};
        platform::setProgramFolder({});
    }

    QWidget* openHx2() {
        MainForm->HX1v31Click();
        dialogs.clear();
        return MainForm->ActiveEditor();
    }
    THX3_cfg* openHx3() {
        MainForm->HX31Click();
        dialogs.clear(); // the default configuration is not beside the test
        // The cast is unchecked: it relies on the click having made this editor the active one.
        return static_cast<THX3_cfg*>(MainForm->ActiveEditor());
    }
    TJQ8_cfg* openJq8() {
        MainForm->JQ81Click();
        return static_cast<TJQ8_cfg*>(MainForm->ActiveEditor());
    }

    // Writing under a name already used replaces the old contents. The file is closed on return,
    // so its bytes are there for whoever opens the path next.
    QString writeFile(const QString& name, const std::vector<uint8_t>& bytes) {
        const QString path = folder.filePath("FirmwareUpdates/" + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // A record as a file stores it.
    static std::vector<uint8_t> record(size_t n, bool lowFirst, uint8_t seed) {
        // The length counts the data without its own two bytes and must fit in 16 bits:
        // record(300, false, 1) starts 0x01 0x2C, then 1, 8, 15, and is 302 bytes long.
        std::vector<uint8_t> r;
        if (lowFirst)
            r = {uint8_t(n & 0xFF), uint8_t(n >> 8)};
        else
            r = {uint8_t(n >> 8), uint8_t(n & 0xFF)};
        for (size_t i = 0; i < n; ++i)
            r.push_back(uint8_t(seed + i * 7));
        return r;
    }
    static std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // Serves events until pred holds or the time is up.
    static bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested first, so one that already holds returns without serving an
        // event.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Outside a running event loop processEvents leaves deferred deletions pending, so
            // without this call an object released by deleteLater would never go and a wait for
            // its end would time out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::yieldCurrentThread();
        }
        return true;
    }

    // Searches the whole terminal text, so a line written earlier in the same test counts as well.
    bool logged(const std::string& line) const {
        return MainForm->TerminalText().find(line) != std::string::npos;
    }

    QTemporaryDir folder;
    RecordingLink* link = nullptr;
    testing_support::DialogRecorder dialogs;
};
