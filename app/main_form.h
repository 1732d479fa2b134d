#pragma once
// The MDI main window of Kanterix: the frame of the one open device editor and the hub every
// editor uses (port, send routines, waits, receive ring and token state, terminal pane, status bar,
// codec routines, worker threads). One instance, reached through the global MainForm.
#include "app/serial_link.h"
#include "link/checksum.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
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
class THID;
}

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(std::unique_ptr<app::SerialLink> port = nullptr);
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
    QTimer* Timer1 = nullptr;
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
    static constexpr int kRingSize = 16384;
    std::array<uint8_t, kRingSize> RxRing{};
    int32_t RxHead = 0, RxTail = 0;
    QString FileName = QStringLiteral("1");
    int32_t FwRemaining = 0, FwSent = 0;
    std::atomic<uint8_t> FwLoaded{0}, FwUpdating{0}, InRxChar{0}, FwMaySend{0};
    std::vector<uint8_t> FwData;
    int32_t FwCursor = 0;
    QPointer<BootThread> BootThreadRef;
    QPointer<CfgThread> CfgThreadRef;
    int32_t ThreadCount = 0;
    devlink::TLibrary Lib;
    QPointer<QWidget> EditorHX2, EditorHX3, EditorJQ8;
    uint32_t CfgRxCount = 0;
    uint8_t CfgRxMode = 0;
    char TokenBuf[128] = {};
    int32_t TokenLen = 0;
    QString LanguageName;
    QStringList LanguageList;

    // ---- the port ----
    app::SerialLink& Port() { return *SerialPort1; }
    std::unique_ptr<app::SerialLink> SerialPort1;
    // The USB receiver, created by the program's entry (absent in tests that need none).
    std::unique_ptr<devlink::THID> Hid;

    // ---- Devices menu, editors, file commands ----
    void HX1v31Click();
    void HX31Click();
    void JQ81Click();
    void ResetDeviceMenu();
    void CloseAllChildren();
    QWidget* ActiveEditor() const; // the widget of the active MDI child, or null
    QString ActiveEditorClass() const;
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    bool SaveConfigFile(bool ask);
    void DispatchSaveFile(const QString& name);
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
    void LoadFormLanguage(QWidget* form, const QString& languageFile);
    void LoadChildLanguage(QWidget* form, const QString& languageFile);

    // ---- settings ----
    QString RegReadString(const QString& key, const QString& name);
    void RegWriteString(const QString& key, const QString& name, const QString& text);
    void LoadLastFileName();

    // ---- receive path ----
    void RxRingPut(uint8_t byte);
    uint8_t RxRingGet();
    bool RxRingHasData() const { return RxHead != RxTail; }
    int RxRingCount() const { return (RxHead - RxTail) & (kRingSize - 1); }
    void SerialPort1RxChar(int count);
    void HidPacketReceived(void* user, const uint8_t* data, int8_t length);
    void HidLogLine(void* user, const QString& text);
    void DispatchReceivedBytes();
    bool MatchIdleToken(uint8_t byte);
    // Appends a line to the terminal pane.
    void Log(const QString& line);
    // The pane's text as the program sees it: lines ending in CR LF.
    const std::string& TerminalText() const { return paneText_; }

    // ---- port handling and sending ----
    void OpenSerialPort(const QString& name);
    void ToolButton10Click(); // Connect
    void ToolButton11Click(); // Disconnect
    void Timer1Timer();
    void StartIdleTimer(); // any thread
    void SendByte(uint8_t byte);
    void SendBuffer(const uint8_t* data, uint32_t count);
    void WaitMs(uint32_t ms);
    bool TimeoutElapsed(uint32_t start, uint32_t limit) const;
    void ReadDevice1Click();
    // Tests replace the pause between clock reads of WaitMs.
    static void SetWaitStep(std::function<void()> step);

    // ---- status bar ----
    void SetStatusText(int panel, const QString& text); // any thread
    QString StatusText(int panel) const;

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
    void registerComponents();
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTerminal();
    void openEditor(const QString& className, QAction* item, QPointer<QWidget>& slot,
                    const QString& languageFile);
    std::string escapeEcho(const uint8_t* data, int count) const;
    std::string keptText();
    void refreshPane(const std::string& text);
    void renderPane();
    void stepProgress(int n);
    void stopWorkers();
    void portOffAfterWorker();

    QString saveDialogFileName_; // what the save dialog held after its last use
    std::string paneText_;
    bool paneDirty_ = false;
    bool ringFullLogged_ = false;
    QList<QLabel*> panels_;
};

extern TMainForm* MainForm;
