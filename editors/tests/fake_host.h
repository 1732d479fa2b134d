/*
 * Lets a test run a device editor without the main window. Most calls store their argument or
 * raise a counter in a public field, which the test reads afterwards. EndConfigWrite,
 * StopFirmwarePump and WaitForEndingPump do nothing and leave no trace.
 */
#pragma once
// A host for editors under test: a session on an unopened port, and a record of what the editor
// asked of the program.
#include "editors/common/device_editor_host.h"
#include "link/session/device_session.h"

#include <QStringList>

namespace testing_editors {

class FakeHost : public editors::DeviceEditorHost {
public:
    devlink::DeviceSession& Session() override { return session; }
    QString PanelVersion() const override { return panelVersion; }
    void SetPanelVersion(const QString& text) override { panelVersion = text; }
    void Log(const QString& line) override { log << line; }
    // Keeps only the latest maximum, while CloseProgress counts its calls.
    void ShowProgress(int maximum) override { progressMaximum = maximum; }
    void CloseProgress() override { ++progressClosed; }
    void SetDeviceCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    void StartConfigWrite() override { ++configWrites; }
    void ShowWorkerMessage(const QString& text) override { messages << text; }
    void EndConfigWrite() override {}
    void StartFirmwarePump() override { ++pumps; }
    void StopFirmwarePump() override {}
    void WaitForEndingPump() override {}
    void SetFileName(const QString& name) override { fileName = name; }
    void ResetDeviceMenu() override { ++menuResets; }
    // Notes the language file alone; the form keeps the texts it was built with.
    void TranslateForm(QWidget*, const QString& languageFile) override {
        translated << languageFile;
    }
    // With null here, the JQ8 window uses its fixed button texts and connects no click.
    QAction* UpdateCommand() override { return nullptr; }

    devlink::DeviceSession session;
    QString panelVersion, fileName;
    QStringList log, messages, translated;
    int progressMaximum = 0, progressClosed = 0, configWrites = 0, pumps = 0, menuResets = 0;
    bool commandsEnabled = true;
};

} // namespace testing_editors
