#pragma once
// A Kanterix main window on a test port, with stand-in editors registered under the three editor
// class names. The registry starts empty for every test.
#include "app/entry.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editors/common/device_editor.h"
#include "editors/common/device_editor_host.h"
#include "link/serial_errors.h"
#include "platform/file_writer.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The port as the main window sees it, recording what was sent.
class FakeLink : public devlink::SerialLink {
public:
    std::string PortName() const override { return name; }
    bool Connected() const override { return connected; }
    void OpenAt(const std::string& n) override {
        name = n;
        if (failOpen)
            throw std::runtime_error("Unable to open com port (Error: 2)");
        if (openError != 0)
            throw devlink::ESerialPort(devlink::CE_OpenFailed + 1, openError, n);
        connected = true;
        ++opens;
    }
    void Close() override {
        if (connected)
            ++closes;
        connected = false;
    }
    void TransmitChar(uint8_t b) override {
        ++singleSends;
        sent.push_back(b);
    }
    void Write(const uint8_t* data, int count) override {
        ++writes;
        sent.insert(sent.end(), data, data + count);
    }
    std::string ReadStr(int count) override {
        if (failRead)
            throw std::runtime_error("ReadFile function failed (Error: 5)");
        std::string out = input.substr(0, static_cast<size_t>(count));
        input.erase(0, out.size());
        return out;
    }
    void resetCounts() {
        opens = closes = singleSends = writes = 0;
        sent.clear();
    }
    // The device goes away under the open port: the port closes itself and says so.
    void hangUp() {
        connected = false;
        if (OnHangUp)
            OnHangUp();
    }
    // The far side sends: the bytes wait and the receive event fires.
    void receive(const std::string& bytes) {
        input += bytes;
        if (OnRxChar)
            OnRxChar(static_cast<int>(input.size()));
    }

    std::string name = "COM1";
    bool connected = false, failOpen = false, failRead = false;
    int openError = 0; // the system's error number of a port that does not open
    int opens = 0, closes = 0, singleSends = 0, writes = 0;
    std::vector<uint8_t> sent;
    std::string input;
};

// What the stand-in editors were asked to do.
struct EditorCalls {
    int init = 0, writeDevice = 0, firmwareStart = 0, firmwareTicks = 0, sendBlocks = 0,
        printReport = 0;
    std::vector<QString> readFiles, writeFiles;
    bool refuseFiles = false, failWrites = false; // the editor's answers
    std::optional<std::string> savedBytes;        // what a save writes, where it writes
    std::vector<uint8_t> bytes;
    std::function<void(uint8_t)> onByte;  // runs inside OnDeviceByte
    std::function<void()> onFirmwareTick; // runs inside FirmwareTick
    std::function<void()> onSendBlocks;   // runs inside SendConfigBlocks
};
inline EditorCalls& calls() {
    static EditorCalls c;
    return c;
}

class StandInEditor : public QWidget {
public:
    explicit StandInEditor(editors::DeviceEditorHost* host = nullptr)
        : Timer1(new QTimer(this)), host_(host) {
        Timer1->setInterval(1000);
    }
    QTimer* Timer1;
    // As the device editors do, the program's file is none once the editor starts.
    void InitEditor() {
        ++calls().init;
        if (host_)
            host_->SetFileName("1");
    }
    bool ReadConfigFile(const QString& f) {
        calls().readFiles.push_back(f);
        return !calls().refuseFiles;
    }
    bool WriteConfigFile(const QString& f) {
        calls().writeFiles.push_back(f);
        if (!calls().failWrites && calls().savedBytes)
            platform::writeFileAtomically(f.toStdString(), *calls().savedBytes);
        return !calls().failWrites;
    }
    void WriteDevice() { ++calls().writeDevice; }
    void StartFirmwareUpdate() { ++calls().firmwareStart; }
    void FirmwareTick() {
        ++calls().firmwareTicks;
        if (calls().onFirmwareTick)
            calls().onFirmwareTick();
    }
    void SendConfigBlocks() {
        ++calls().sendBlocks;
        if (calls().onSendBlocks)
            calls().onSendBlocks();
    }
    void PrintReport() { ++calls().printReport; }
    bool OnDeviceByte(uint8_t b) {
        calls().bytes.push_back(b);
        if (calls().onByte)
            calls().onByte(b);
        return true;
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (host_)
            host_->ResetDeviceMenu();
        e->accept();
    }

private:
    editors::DeviceEditorHost* host_;
};

// Stand-ins named as the dispatch knows the editors (it reads the class name without namespace).
namespace standins {
class THX13_cfg : public StandInEditor {
    Q_OBJECT
public:
    explicit THX13_cfg(editors::DeviceEditorHost& host) : StandInEditor(&host) {}
};
class THX3_cfg : public StandInEditor {
    Q_OBJECT
public:
    explicit THX3_cfg(editors::DeviceEditorHost& host) : StandInEditor(&host) {}
};
class TJQ8_cfg : public StandInEditor {
    Q_OBJECT
public:
    explicit TJQ8_cfg(editors::DeviceEditorHost& host) : StandInEditor(&host) {}
};
// A child of a class the dispatch does not know.
class TOtherChild : public StandInEditor {
    Q_OBJECT
};
} // namespace standins

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        calls() = EditorCalls{};
        QFile::remove(
            QString::fromStdString(platform::registryFile(platform::RootKey::HKEY_CURRENT_USER)));
        QFile::remove(
            QString::fromStdString(platform::registryFile(platform::RootKey::HKEY_LOCAL_MACHINE)));
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath("MyConfig");
        platform::setProgramFolder(folder.path().toStdString());
        editors::RegisterDeviceEditor<standins::THX13_cfg>(editors::kClassHX2);
        editors::RegisterDeviceEditor<standins::THX3_cfg>(editors::kClassHX3);
        editors::RegisterDeviceEditor<standins::TJQ8_cfg>(editors::kClassJQ8);
        app::hooks().createSerialLink = [this] {
            auto l = std::make_unique<FakeLink>();
            link = l.get();
            return l;
        };
        setUpHooks();
        app::CreateApplicationForms();
    }
    virtual void setUpHooks() {}
    void TearDown() override {
        app::DestroyApplicationForms();
        app::hooks() = app::AppHooks{};
        platform::setProgramFolder({});
        devlink::DeviceSession::SetWaitStep({});
    }

    // Serves events until pred holds or the time is up.
    static bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        return true;
    }

    std::string setting(const char* name) {
        platform::TRegistry reg;
        if (!reg.OpenKey("\\SOFTWARE\\Velmora\\Configuration\\1.0", false))
            return "<no key>";
        return reg.ValueExists(name) ? reg.ReadString(name) : "<none>";
    }

    QTemporaryDir folder;
    FakeLink* link = nullptr;
    testing_support::DialogRecorder dialogs;
};
