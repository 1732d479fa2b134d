#pragma once
// The MDI main window of Kanterix: the frame of the one open device editor, its host (progress
// window, worker threads, status bar, terminal pane, translation) and the window of the device
// session, which holds the port and the receive road. One instance, reached through the global
// MainForm.
#include "editors/common/device_editor_host.h"
#include "link/checksum.h"
#include "link/session/device_session.h"
#include "platform/file_identity.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class BootThread;
class CfgThread;

namespace devlink {
class ESerialPort;
class THID;
} // namespace devlink

class TMainForm : public QMainWindow,
                  public editors::DeviceEditorHost,
                  private devlink::SessionClient {
    Q_OBJECT
public:
    explicit TMainForm(std::unique_ptr<devlink::SerialLink> port = nullptr);
    ~TMainForm() override;

    // ---- controls (designer names) ----
    QMdiArea* ClientArea = nullptr;
    QStatusBar* StatusBar = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *Button6 = nullptr, *Button7 = nullptr;
    QAction *ToolButton7 = nullptr, *ToolButton2 = nullptr, *ToolButton9 = nullptr,
            *ToolButton4 = nullptr, *ToolButton1 = nullptr, *ToolButton3 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* PrintReport1 = nullptr; // File menu: the report command
    QPushButton* ReportButton = nullptr;
    QTimer* Timer1 = nullptr; // the session's idle close
    // menus and their items
    QMenu *File1 = nullptr, *Devices1 = nullptr;
    QAction *FileOpenItem = nullptr, *FileCloseItem = nullptr, *FileSaveItem = nullptr,
            *FileSaveAsItem = nullptr, *ReadDevice1 = nullptr, *WriteDevice1 = nullptr,
            *FileExitItem = nullptr, *Setup1 = nullptr, *HX1v31 = nullptr, *HX31 = nullptr,
            *JQ81 = nullptr, *Update1 = nullptr, *Help1 = nullptr;
    // actions of ActionList1
    QAction *FileNew1 = nullptr, *FileOpen1 = nullptr, *FileClose1 = nullptr, *FileSave1 = nullptr,
            *FileSaveAs1 = nullptr, *FileExit1 = nullptr, *EditCut1 = nullptr, *EditCopy1 = nullptr,
            *EditPaste1 = nullptr, *WindowCascade1 = nullptr, *WindowTileHorizontal1 = nullptr,
            *WindowTileVertical1 = nullptr, *WindowMinimizeAll1 = nullptr,
            *WindowArrangeAll1 = nullptr, *HelpAbout1 = nullptr, *ReadDevice_1 = nullptr,
            *Connect = nullptr, *Disconnect = nullptr, *Read = nullptr, *Write = nullptr,
            *StartUpdate = nullptr;
    QList<QAction*> ActionList1;

    // ---- state ----
    std::string TermBuf; // terminal text kept between refreshes
    int32_t TermLen = 0;
    QString FileName = QStringLiteral("1");
    QPointer<BootThread> BootThreadRef;
    QPointer<CfgThread> CfgThreadRef;
    int32_t ThreadCount = 0;
    devlink::TLibrary Lib;
    QPointer<QWidget> EditorHX2, EditorHX3, EditorJQ8;
    QString LanguageName;
    QStringList LanguageList;
    // Settings' choice: kept for the next start, and the main window translated into it. Until
    // then the window shows the language of the settings at its start, whatever another running
    // Kanterix stores meanwhile.
    void ChooseLanguage(const QString& language);

    // ---- the device session: port, receive ring, token state, firmware file ----
    devlink::DeviceSession& Session() override { return *session_; }
    devlink::SerialLink& Port() { return session_->Port(); }
    // The USB receiver, created by the program's entry (absent in tests that need none).
    std::unique_ptr<devlink::THID> Hid;

    // ---- Devices menu, editors, file commands ----
    void HX1v31Click();
    void HX31Click();
    void JQ81Click();
    void CloseAllChildren();
    QWidget* ActiveEditor() const; // the widget of the active MDI child, or null
    void updateReportCommand();
    QString ActiveEditorClass() const;
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    bool SaveConfigFile(bool ask);
    // True when the active editor wrote the file.
    bool DispatchSaveFile(const QString& name);
    void ToolButton13Click(); // Write
    void Update1Click();
    void ToolButton14Click(); // report
    void HelpAbout1Execute();
    void FileExit1Execute();
    void Setup1Click();
    void Clear1Click();
    void RichEdit1KeyPress(char key);
    void OnDeviceChange(uintptr_t event, intptr_t data);

    // ---- translation ----
    // A text of the window's own messages, in the chosen language ("PortBusyText"...).
    QString MessageText(const char* name) const;
    // What a port that did not open tells the user: the port, the reason and what to do.
    QString PortFailureText(const devlink::ESerialPort& error) const;
    void LoadFormLanguage(QWidget* form, const QString& languageFile);
    void LoadChildLanguage(QWidget* form, const QString& languageFile);

    // ---- settings ----
    QString RegReadString(const QString& key, const QString& name);
    void RegWriteString(const QString& key, const QString& name, const QString& text);
    void LoadLastFileName();

    // ---- receive path ----
    void SerialPort1RxChar(int count) { session_->SerialPort1RxChar(count); }
    void HidPacketReceived(void* user, const uint8_t* data, int8_t length);
    void HidLogLine(void* user, const QString& text);
    void DispatchReceivedBytes() { session_->DispatchReceivedBytes(); }
    // Appends a line to the terminal pane; any thread.
    void Log(const QString& line) override;
    // The pane's text as the program sees it: lines ending in CR LF.
    const std::string& TerminalText() const { return paneText_; }

    // ---- port handling and sending ----
    void ToolButton10Click(); // Connect
    void ToolButton11Click(); // Disconnect
    void SendByte(uint8_t byte) { session_->SendByte(byte); }
    void SendBuffer(const uint8_t* data, uint32_t count) { session_->SendBuffer(data, count); }
    void WaitMs(uint32_t ms) { session_->WaitMs(ms); }
    void ReadDevice1Click();

    // ---- status bar ----
    void SetStatusText(int panel, const QString& text) override; // any thread
    QString StatusText(int panel) const;

    // ---- the editors' host ----
    QString PanelVersion() const override { return StatusText(3); }
    void SetPanelVersion(const QString& text) override { SetStatusText(3, text); }
    void ShowProgress(int maximum) override;
    void CloseProgress() override;
    void SetDeviceCommandsEnabled(bool enabled) override;
    void StartConfigWrite() override { StartCfgThread(); }
    void ShowWorkerMessage(const QString& text) override;
    void EndConfigWrite() override;
    void StartFirmwarePump() override { StartBootThread(); }
    void StopFirmwarePump() override;
    void WaitForEndingPump() override;
    // The file Save writes ("1": none yet); the editor's title names it.
    void SetFileName(const QString& name) override;
    void ResetDeviceMenu() override;
    void TranslateForm(QWidget* form, const QString& languageFile) override {
        LoadChildLanguage(form, languageFile);
    }
    QAction* UpdateCommand() override { return StartUpdate; }

    // ---- worker threads ----
    void StartBootThread();
    void BootThreadDone();
    void DispatchBootTick();
    void StartCfgThread();
    void CfgThreadDone();
    void DispatchCfgTick(); // on the configuration-write thread

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // What the session asks of the window.
    void BytesSent(int count) override;
    void PortSwitched(bool on) override;
    bool DeliverByte(uint8_t byte) override;
    void BeforeDelivery() override { pendingKept_ = keptText(); }
    void EchoReceived(const uint8_t* data, int count) override;

    void registerComponents();
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTerminal();
    void giveFocusBackFromMenu();
    void openEditor(const QString& className, QAction* item, QPointer<QWidget>& slot,
                    const QString& languageFile);
    std::string escapeEcho(const uint8_t* data, int count) const;
    std::string keptText();
    void refreshPane(const std::string& text);
    void renderPane();
    void stepProgress(int n);
    void stopWorkers();
    // Whether a save over `name` may go on: it is not the file this window holds, or nobody
    // wrote that file since this window read or wrote it, or the user says to overwrite it.
    bool changedFileOverwriteAsked(const QString& name);
    bool changedSinceHeld(const QString& name) const;

    std::unique_ptr<devlink::DeviceSession> session_;
    QString language_;
    // The file FileName names as this window last read or wrote it.
    platform::TFileIdentity fileOnDisk_;
    QList<QAction*> menuItemCaptions_; // stand-ins of the menu items bound to actions
    QPointer<QWidget> focusBeforeMenu_;
    std::string pendingKept_; // the pane's text while received bytes are handed out
    std::string paneText_;
    bool paneDirty_ = false;
    bool paneFaceSet_ = false; // the terminal face is set at the pane's first show
    QList<QLabel*> panels_;
    std::function<void(std::exception_ptr)> previousExceptionHandler_; // restored when it goes
};

extern TMainForm* MainForm;
