#include "app/main_form.h"

#include "app/form2.h"
#include "app/hooks.h"
#include "app/small_forms.h"
#include "app/worker_threads.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor.h"
#include "editors/common/form_parts.h"
#include "language/form_language.h"
#include "link/hid.h"
#include "link/serial_errors.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/thread_call.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

TMainForm* MainForm = nullptr;

namespace {

QString shortHint(const QString& hint) {
    return hint.section('|', 0, 0);
}
QString longHint(const QString& hint) {
    return hint.contains('|') ? hint.section('|', 1) : hint;
}

bool isOneOf(const QString& name, std::initializer_list<QString> names) {
    for (const QString& n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace

TMainForm::TMainForm(std::unique_ptr<devlink::SerialLink> port) {
    MainForm = this;
    if (!port && app::hooks().createSerialLink)
        port = app::hooks().createSerialLink();
    session_ = std::make_unique<devlink::DeviceSession>(std::move(port));
    session_->SetClient(this);
    session_->Port().OnRxChar = [this](int count) {
        app::RunGuarded([&] { SerialPort1RxChar(count); });
    };

    setObjectName("MainForm");
    setWindowTitle("Kanterix");
    setFixedSize(900, 590);
    setFont(QFont("Arial", 8));

    ClientArea = new QMdiArea(this);
    ClientArea->setObjectName("ClientArea");
    createActions();
    createMenus();
    createToolBar();
    connect(ClientArea, &QMdiArea::subWindowActivated, this, [this] { updateReportCommand(); });
    createTerminal();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ClientArea, 1);
    layout->addWidget(RichEdit1, 0);
    setCentralWidget(central);
    createStatusBar();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer1 = session_->Timer1;
    connect(Timer1, &QTimer::timeout, this,
            [this] { app::RunGuarded([&] { session_->Timer1Timer(); }); });
    registerComponents();

    // A port that did not open under an editor's command is told as the window's own commands
    // tell it; everything else goes where it went.
    previousExceptionHandler_ = platform::setApplicationExceptionHandler({});
    platform::setApplicationExceptionHandler(
        [previous = previousExceptionHandler_](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const devlink::ESerialPort& e) {
                if (MainForm && !MainForm->PortFailureText(e).isEmpty())
                    return app::ShowException(e);
            } catch (...) {
            }
            if (previous)
                previous(error);
            else
                platform::ShowApplicationException(error);
        });

    // Construction order of the original window. It runs before the event loop, whose handler
    // would catch what the settings and the language file raise: it is shown here, and the
    // window starts with what it has.
    SetStatusText(2, "Disconnected");
    app::RunGuarded([this] { LoadLastFileName(); });
    // The link settings this window shows and exchanges with for the run (until its own
    // Settings change them).
    app::RunGuarded([this] { session_->TakeStoredSettings(); });
    // Likewise the language of its windows.
    app::RunGuarded([this] {
        language_ = QString::fromStdString(platform::ReadSetting(platform::kLanguageValue));
    });
    FileName = "1";
    if (app::hooks().startHid)
        app::hooks().startHid(this);
    LanguageList.clear();
    app::RunGuarded([this] { LoadFormLanguage(this, "Main.lng"); });
}

TMainForm::~TMainForm() {
    // The client area outlives this part of the window: it must not call back while it goes.
    ClientArea->disconnect(this);
    Hid.reset(); // its thread hands reports to this window: stop it first
    stopWorkers();
    session_->SetClient(nullptr);
    session_->Port().OnRxChar = nullptr;
    session_.reset(); // closes the port
    platform::setApplicationExceptionHandler(previousExceptionHandler_);
    if (MainForm == this)
        MainForm = nullptr;
}

// The components as the language files know them, in the order of the form definition.
void TMainForm::registerComponents() {
    using classlib::addComponent;
    using classlib::addMenuComponent;
    classlib::setClassName(this, "TMainForm");
    addComponent(this, StatusBar, "TStatusBar");
    addComponent(this, ToolBar2, "TToolBar");
    for (QPushButton* b : {Button3, Button4, Button5, Button6, Button1, Button2, Button7})
        addComponent(this, b, "TButton");
    for (QAction* s :
         {ToolButton7, ToolButton2, ToolButton9, ToolButton4, ToolButton1, ToolButton3})
        addComponent(this, s, "TToolButton");
    addComponent(this, RichEdit1, "TRichEdit");
    addComponent(this, menuBar(), "TMainMenu");
    // The items in their menu order; an item bound to an action is known by its stand-in.
    auto caption = [this](const char* name) -> QAction* {
        for (QAction* c : menuItemCaptions_)
            if (c->objectName() == QLatin1String(name))
                return c;
        return nullptr;
    };
    addMenuComponent(this, File1, "File1");
    for (QAction* a :
         {caption("FileOpenItem"), caption("FileCloseItem"), caption("FileSaveItem"),
          caption("FileSaveAsItem"), ReadDevice1, WriteDevice1, caption("FileExitItem"), Setup1})
        addMenuComponent(this, a, a->objectName());
    addMenuComponent(this, Devices1, "Devices1");
    for (QAction* a : {HX1v31, HX31, JQ81, Update1, caption("Help1")})
        addMenuComponent(this, a, a->objectName());
    addComponent(this, PopupMenu1, "TPopupMenu");
    addMenuComponent(this, Clear1, "Clear1");
    addComponent(this, Timer1, "TTimer");
    for (QAction* a : ActionList1)
        addComponent(this, a, "TAction");
    // The report command is ours: its texts come last, and a language file made before it keeps
    // them in English.
    addMenuComponent(this, PrintReport1, "PrintReport1");
    addComponent(this, ReportButton, "TButton");
    for (QObject* added : std::initializer_list<QObject*>{PrintReport1, ReportButton})
        language::MarkAddedComponent(added);
    // The texts of the window's own messages, as hidden labels: Main.lng translates them, and a
    // language file made before them keeps them in English.
    static const std::pair<const char*, const char*> messages[] = {
        {"PortMissingText", "Unable to open com port %1: there is no such port. Check that the "
                            "panel is connected, or choose its port in Settings."},
        {"PortDeniedText",
         "Unable to open com port %1: you have no permission to use it. Ask your administrator "
         "to add you to the group \"%2\" (sudo adduser $USER %2), then log out and log in "
         "again."},
        {"PortBusyText", "Unable to open com port %1: another program holds it. Close that "
                         "program, then try again."},
        {"PortUnpluggedText", "Unable to open com port %1: its device does not answer; it may "
                              "have been unplugged. Connect it again, or choose its port in "
                              "Settings."},
        {"PortNotSerialText",
         "Unable to open com port %1: it is not a serial port. Choose the panel's port in "
         "Settings."},
        {"PortFailedText", "Unable to open com port %1: %2 (Error: %3)"},
        {"NoEditorText", "Open the HX2 or HX3 editor from the Devices menu first: "
                         "configuration files are opened into and saved from the editor of "
                         "their panel."},
        {"ReportShownText", "The report is shown already. Close its preview to make the report "
                            "again from the editor."},
        {"NoPortText", "No serial port is chosen yet. Choose the panel's port in Settings (in "
                       "the menu bar), then try again."},
        {"FileChangedText", "\"%1\" was changed on disk after this window opened or last saved "
                            "it, by another window or program. Save this window's configuration "
                            "over it? Yes overwrites those changes; No saves nothing."},
    };
    for (const auto& [name, text] : messages)
        editors::common::addMessageText(this, name, QString::fromUtf8(text));
}

QString TMainForm::MessageText(const char* name) const {
    return editors::common::messageText(this, name);
}

void TMainForm::createActions() {
    auto make = [this](const char* name, const QString& caption, const QKeySequence& shortcut,
                       const QString& hint, std::function<void()> handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(shortcut);
        a->setToolTip(shortHint(hint));
        a->setStatusTip(longHint(hint));
        if (handler)
            connect(a, &QAction::triggered, this,
                    [handler = std::move(handler)] { app::RunGuarded(handler); });
        addAction(a); // shortcuts work wherever the focus is in the window
        ActionList1 << a;
        return a;
    };
    auto editCall = [this](const char* slot) {
        return [this, slot] {
            if (QWidget* w = focusWidget())
                QMetaObject::invokeMethod(w, slot);
        };
    };
    FileNew1 = make("FileNew1", "&New", QKeySequence("Ctrl+N"), "New|Create a new file", nullptr);
    FileOpen1 = make("FileOpen1", "&Open", QKeySequence("F3"), "Open|Open a file",
                     [this] { FileOpen1Execute(); });
    FileClose1 = make("FileClose1", "&Close", {}, "Close|Close current file", [this] {
        if (QMdiSubWindow* sub = ClientArea->currentSubWindow())
            sub->close();
    });
    FileSave1 = make("FileSave1", "&Save", QKeySequence("F5"), "Save|Save current file",
                     [this] { FileSave1Execute(); });
    FileSaveAs1 =
        make("FileSaveAs1", "Save &As...", {}, "Save As|Save current file with different name",
             [this] { FileSaveAs1Execute(); });
    FileExit1 =
        make("FileExit1", "E&xit", {}, "Exit|Exit application", [this] { FileExit1Execute(); });
    EditCut1 = make("EditCut1", "Cu&t", QKeySequence("Ctrl+X"),
                    "Cut|Cuts the selection and puts it on the Clipboard", editCall("cut"));
    EditCopy1 = make("EditCopy1", "&Copy", QKeySequence("Ctrl+C"),
                     "Copy|Copies the selection and puts it on the Clipboard", editCall("copy"));
    EditPaste1 = make("EditPaste1", "&Paste", QKeySequence("Ctrl+V"),
                      "Paste|Inserts Clipboard contents", editCall("paste"));
    WindowCascade1 = make("WindowCascade1", "&Cascade", {}, "Cascade",
                          [this] { ClientArea->cascadeSubWindows(); });
    WindowTileHorizontal1 = make("WindowTileHorizontal1", "Tile &Horizontally", {},
                                 "Tile Horizontally", [this] { ClientArea->tileSubWindows(); });
    WindowTileVertical1 = make("WindowTileVertical1", "Tile &Vertically", {}, "Tile Vertically",
                               [this] { ClientArea->tileSubWindows(); });
    WindowMinimizeAll1 = make("WindowMinimizeAll1", "&Minimize All", {}, "Minimize All", [this] {
        for (QMdiSubWindow* sub : ClientArea->subWindowList())
            sub->showMinimized();
    });
    WindowArrangeAll1 = make("WindowArrangeAll1", "&Arrange All", {}, "Arrange All",
                             [this] { ClientArea->tileSubWindows(); });
    HelpAbout1 = make("HelpAbout1", "&About...", {},
                      "About|Displays program information, version number, and copyright",
                      [this] { HelpAbout1Execute(); });
    ReadDevice_1 = make("ReadDevice_1", "ReadDevice_1", {}, {}, [this] { ReadDevice1Click(); });
    Connect = make("Connect", "&Connect", QKeySequence("F2"), "Connect Device",
                   [this] { ToolButton10Click(); });
    Disconnect = make("Disconnect", "&Disconnect", QKeySequence("F8"), "Disconnecting Device",
                      [this] { ToolButton11Click(); });
    Read = make("Read", "&Read", QKeySequence("F7"), "Read Configuration",
                [this] { ReadDevice1Click(); });
    Write = make("Write", "&Write", QKeySequence("F6"), "Write configuration into device",
                 [this] { ToolButton13Click(); });
    StartUpdate = make("StartUpdate", "StartUpdate", QKeySequence("Ctrl+F9"),
                       "Click To Start FW Update", [this] { Update1Click(); });
}

void TMainForm::createMenus() {
    // A menu item bound to an action is the action itself, so that one command owns its key.
    // The item keeps its own name for the language files: a stand-in component of that name
    // carries the item's caption and hands a translated caption on to the action.
    auto item = [this](QWidget* menu, const char* name, QAction* action) {
        auto* caption = new QAction(action->text(), this);
        caption->setObjectName(name);
        connect(caption, &QAction::changed, action, [caption, action] {
            if (action->text() != caption->text())
                action->setText(caption->text());
        });
        menuItemCaptions_ << caption;
        menu->addAction(action);
        return action;
    };
    auto plain = [this](QWidget* menu, const char* name, const QString& caption,
                        std::function<void()> handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this,
                [handler = std::move(handler)] { app::RunGuarded(handler); });
        menu->addAction(a);
        return a;
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    File1 = bar->addMenu("&File");
    File1->setObjectName("File1");
    FileOpenItem = item(File1, "FileOpenItem", FileOpen1);
    FileCloseItem = item(File1, "FileCloseItem", FileClose1);
    FileSaveItem = item(File1, "FileSaveItem", FileSave1);
    FileSaveAsItem = item(File1, "FileSaveAsItem", FileSaveAs1);
    File1->addSeparator();
    ReadDevice1 = plain(File1, "ReadDevice1", "Read Device", [this] { ReadDevice1Click(); });
    WriteDevice1 = plain(File1, "WriteDevice1", "Write Device", [this] { ToolButton13Click(); });
    PrintReport1 = plain(File1, "PrintReport1", "Print Report", [this] { ToolButton14Click(); });
    PrintReport1->setEnabled(false);
    File1->addSeparator();
    FileExitItem = item(File1, "FileExitItem", FileExit1);
    Setup1 = plain(bar, "Setup1", "Settings", [this] { Setup1Click(); });
    Devices1 = bar->addMenu("Devices");
    Devices1->setObjectName("Devices1");
    HX1v31 = plain(Devices1, "HX1v31", "HX2", [this] { HX1v31Click(); });
    HX31 = plain(Devices1, "HX31", "HX3", [this] { HX31Click(); });
    JQ81 = plain(Devices1, "JQ81", "JQ8", [this] { JQ81Click(); });
    for (QAction* a : {HX1v31, HX31, JQ81})
        a->setCheckable(true);
    Update1 = plain(bar, "Update1", "Update", [this] { Update1Click(); });
    Help1 = item(bar, "Help1", HelpAbout1);

    // A menu closed with Escape leaves the menu bar holding the focus, where typed letters
    // would pick menu items (Exit among them): the focus goes back to where it was.
    for (QMenu* menu : {File1, Devices1}) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != menuBar() && !qobject_cast<QMenu*>(focus))
                focusBeforeMenu_ = focus;
        });
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, [this] { giveFocusBackFromMenu(); }); });
    }
}

void TMainForm::giveFocusBackFromMenu() {
    QMenuBar* bar = menuBar();
    const QAction* open = bar->activeAction();
    if (open && open->menu() && open->menu()->isVisible())
        return; // the user went on to another menu of the bar
    if (!open && !bar->hasFocus())
        return; // an item was chosen: the bar let go by itself
    // The bar still marks a title and takes the keys: Escape on it ends that and hands the focus
    // back to where it was.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar, &escape);
    if (bar->hasFocus() || !QApplication::focusWidget()) {
        QWidget* target = focusBeforeMenu_;
        if (!target || !target->isVisible()) {
            QWidget* editor = ActiveEditor();
            target = editor ? editor : ClientArea;
        }
        target->setFocus(Qt::OtherFocusReason);
    }
}

void TMainForm::createToolBar() {
    ToolBar2 = addToolBar("ToolBar2");
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setMovable(false);
    auto button = [this](const char* name, const QString& caption, QAction* action, bool visible) {
        auto* b = new QPushButton(caption, ToolBar2);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        if (action) {
            b->setToolTip(action->toolTip());
            b->setStatusTip(action->statusTip());
            connect(b, &QPushButton::clicked, action, &QAction::trigger);
        }
        ToolBar2->addWidget(b)->setVisible(visible);
        return b;
    };
    auto separator = [this](const char* name) {
        QAction* s = ToolBar2->addSeparator();
        s->setObjectName(name);
        return s;
    };
    Button3 = button("Button3", "Connect [F2]", Connect, false);
    Button4 = button("Button4", "Disconnect [F8]", Disconnect, false);
    ToolButton7 = separator("ToolButton7");
    Button5 = button("Button5", "Read [F7]", Read, true);
    ToolButton2 = separator("ToolButton2");
    Button6 = button("Button6", "Write [F6]", Write, true);
    ToolButton9 = separator("ToolButton9");
    Button1 = button("Button1", "Open File [F3]", FileOpen1, true);
    ToolButton4 = separator("ToolButton4");
    Button2 = button("Button2", "Save File [F5]", FileSave1, true);
    ReportButton = button("ReportButton", "Report", PrintReport1, true);
    ReportButton->setEnabled(false);
    ToolButton1 = separator("ToolButton1");
    Button7 = button("Button7", "Terminal", nullptr, false);
    ToolButton3 = separator("ToolButton3");
}

void TMainForm::createStatusBar() {
    StatusBar = statusBar();
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    const int widths[4] = {300, 40, 80, 50};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(StatusBar);
        l->setObjectName(QString("Panel%1").arg(i));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == 1 || i == 2)
            l->setAlignment(Qt::AlignCenter);
        if (i == 0 || i == 2)
            l->setFixedWidth(widths[i]);
        else
            l->setMinimumWidth(widths[i]);
        StatusBar->addWidget(l, i == 3 ? 1 : 0);
        panels_ << l;
    }
}

void TMainForm::createTerminal() {
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFixedHeight(0);
    RichEdit1->hide();
    RichEdit1->installEventFilter(this);
    PopupMenu1 = new QMenu(RichEdit1);
    PopupMenu1->setObjectName("PopupMenu1");
    Clear1 = PopupMenu1->addAction("Clear");
    Clear1->setObjectName("Clear1");
    connect(Clear1, &QAction::triggered, this, [this] { Clear1Click(); });
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(RichEdit1->mapToGlobal(p)); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == RichEdit1) {
        if (e->type() == QEvent::KeyPress) {
            QString text = static_cast<QKeyEvent*>(e)->text();
            if (!text.isEmpty()) {
                char key = text.at(0).toLatin1();
                app::RunGuarded([&] { RichEdit1KeyPress(key); });
            }
        } else if (e->type() == QEvent::Show) {
            // The pane takes its fixed face when it first shows: the program starts with it
            // hidden, and a hidden pane is polished with its window all the same, where the
            // second font family and the layout it starts would cost the start.
            if (!paneFaceSet_) {
                paneFaceSet_ = true;
                RichEdit1->setFont(QFont("Courier", 8));
            }
            if (paneDirty_)
                renderPane();
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

bool TMainForm::event(QEvent* e) {
    if (auto* m = platform::asWindowMessage(e)) {
        if (m->Msg == 0x219) { // WM_DEVICECHANGE
            app::RunGuarded([&] { OnDeviceChange(m->WParam, m->LParam); });
            return true;
        }
        if (m->Msg == 2) // WM_DESTROY
            return true;
    }
    if (e->type() == QEvent::StatusTip) {
        SetStatusText(0, static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::closeEvent(QCloseEvent* e) {
    RegWriteString(QString::fromLatin1(platform::kSettingsKey), "FFileName", FileName);
    stopWorkers();
    e->accept();
}

// ---- status bar ----

void TMainForm::SetStatusText(int panel, const QString& text) {
    if (panel < 0 || panel >= panels_.size())
        return;
    if (!platform::isMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, panel, text] { SetStatusText(panel, text); }, Qt::QueuedConnection);
        return;
    }
    QLabel* label = panels_[panel];
    label->setProperty("fullText", text);
    if (panel != 1) {
        label->setText(text);
        return;
    }
    // The port panel grows to show a device path whole; a path too long for the bar is shortened
    // in its middle, and its tooltip names it in full.
    const int frame = 2 * label->frameWidth() + 8;
    const int widest = 260;
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.horizontalAdvance(text) + frame <= widest
                              ? text
                              : metrics.elidedText(text, Qt::ElideMiddle, widest - frame);
    label->setText(shown);
    label->setToolTip(text);
    label->setFixedWidth(std::max(40, metrics.horizontalAdvance(shown) + frame));
}

QString TMainForm::StatusText(int panel) const {
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->property("fullText").toString()
                                                : QString();
}

// ---- translation ----

void TMainForm::LoadFormLanguage(QWidget* form, const QString& languageFile) {
    if (!app::hooks().translateForm)
        return;
    app::TranslationResult r = app::hooks().translateForm(form, languageFile, language_);
    LanguageList = r.languageList;
    LanguageName = r.languageName;
}

void TMainForm::LoadChildLanguage(QWidget* form, const QString& languageFile) {
    if (app::hooks().translateForm)
        app::hooks().translateForm(form, languageFile, language_);
}

void TMainForm::ChooseLanguage(const QString& language) {
    // As the settings keep it (UTF-8), as the translator compares it.
    language_ = QString::fromStdString(language.toStdString());
    platform::WriteSetting(platform::kLanguageValue, language.toStdString());
    LoadFormLanguage(this, "Main.lng");
}

// ---- settings ----

QString TMainForm::RegReadString(const QString& key, const QString& name) {
    return QString::fromStdString(platform::RegReadString(key.toStdString(), name.toStdString()));
}

void TMainForm::RegWriteString(const QString& key, const QString& name, const QString& text) {
    platform::RegWriteString(key.toStdString(), name.toStdString(), text.toStdString());
}

void TMainForm::LoadLastFileName() {
    FileName = RegReadString(QString::fromLatin1(platform::kSettingsKey), "FFileName");
}

// ---- Devices menu and editors ----

QWidget* TMainForm::ActiveEditor() const {
    QMdiSubWindow* sub = ClientArea ? ClientArea->currentSubWindow() : nullptr;
    return sub ? sub->widget() : nullptr;
}

void TMainForm::updateReportCommand() {
    // Only the HX2 editor has a report to fill.
    const bool enabled = ActiveEditorClass() == editors::kClassHX2;
    PrintReport1->setEnabled(enabled);
    ReportButton->setEnabled(enabled);
}

QString TMainForm::ActiveEditorClass() const {
    return editors::DeviceClassName(ActiveEditor());
}

void TMainForm::ResetDeviceMenu() {
    for (QAction* a : {HX1v31, HX31, JQ81}) {
        a->setChecked(false);
        a->setEnabled(true);
    }
}

void TMainForm::CloseAllChildren() {
    const QList<QMdiSubWindow*> children = ClientArea->subWindowList();
    for (int i = children.size() - 1; i >= 0; --i) {
        children[i]->close();
        ClientArea->removeSubWindow(children[i]);
    }
}

void TMainForm::openEditor(const QString& className, QAction* item, QPointer<QWidget>& slot,
                           const QString& languageFile) {
    CloseAllChildren();
    const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(className);
    if (!ops || !ops->Create)
        return; // that editor is not part of this build
    QWidget* editor = ops->Create(*this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = ClientArea->addSubWindow(editor);
    sub->showMaximized();
    ClientArea->setActiveSubWindow(sub);
    slot = editor;
    ResetDeviceMenu();
    item->setChecked(true);
    item->setEnabled(false);
    LoadChildLanguage(editor, languageFile);
    if (className != editors::kClassJQ8 && ops->InitEditor)
        ops->InitEditor(editor);
}

void TMainForm::HX1v31Click() {
    openEditor(editors::kClassHX2, HX1v31, EditorHX2, "HX2.lng");
}
void TMainForm::HX31Click() {
    openEditor(editors::kClassHX3, HX31, EditorHX3, "HX3.lng");
}
void TMainForm::JQ81Click() {
    openEditor(editors::kClassJQ8, JQ81, EditorJQ8, "JQ8.lng");
}

namespace {
// The " - <file>" the editor's title ends with.
const char* const kTitleFile = "kxTitleFile";

// The editor the class-name rule finds active, with its operations, for the given classes.
struct Target {
    QWidget* editor = nullptr;
    const editors::DeviceEditorOps* ops = nullptr;
    explicit operator bool() const { return editor && ops; }
};
} // namespace

static Target findTarget(const TMainForm& f, std::initializer_list<QString> classes) {
    QWidget* active = f.ActiveEditor();
    if (!active)
        return {};
    QString name = editors::DeviceClassName(active);
    if (!isOneOf(name, classes))
        return {};
    QWidget* held = name == editors::kClassHX2   ? f.EditorHX2.data()
                    : name == editors::kClassHX3 ? f.EditorHX3.data()
                                                 : f.EditorJQ8.data();
    if (!held)
        return {};
    return {held, editors::FindDeviceEditor(name)};
}

// The folder of the user's configurations beside the program, made when it is missing so that
// the file dialogs open inside it.
static QString myConfigFolder() {
    const QString folder = QString::fromStdString(platform::programFolder()) + "MyConfig";
    platform::makeFolders(folder.toStdString());
    return folder;
}

// Where the file dialogs open: the folder of the file shown, else the user's configurations.
static QString fileFolder(const QString& fileName) {
    if (fileName != "1") {
        const QFileInfo file(fileName);
        if (file.isAbsolute() && file.dir().exists())
            return file.absolutePath();
    }
    return myConfigFolder();
}

void TMainForm::FileOpen1Execute() {
    const Target t = findTarget(*this, {editors::kClassHX2, editors::kClassHX3});
    if (!t || !t.ops->ReadConfigFile) {
        // A file is opened into an editor: without one nothing could show it.
        platform::MessageDlg(MessageText("NoEditorText"), platform::MsgDlgType::Information,
                             platform::mbOK);
        return;
    }
    auto chosen = platform::OpenFileDialog({}, fileFolder(FileName),
                                           "Configuration files (*.tcfg)|*.tcfg", {});
    if (!chosen)
        return;
    // Taken before the editor reads it: a save coming between shows as a change, never the
    // reverse.
    const platform::TFileIdentity opened = platform::fileIdentity(chosen->toStdString());
    // Save writes the file the editor shows: the one opened, once it is shown.
    if (t.ops->ReadConfigFile(t.editor, *chosen)) {
        SetFileName(*chosen);
        fileOnDisk_ = opened;
    }
}

void TMainForm::FileSave1Execute() {
    SaveConfigFile(FileName == "1");
}
void TMainForm::FileSaveAs1Execute() {
    SaveConfigFile(true);
}

bool TMainForm::SaveConfigFile(bool ask) {
    const Target t = findTarget(*this, {editors::kClassHX2, editors::kClassHX3});
    if (!t || !t.ops->WriteConfigFile) {
        platform::MessageDlg(MessageText("NoEditorText"), platform::MsgDlgType::Information,
                             platform::mbOK);
        return false;
    }
    // Save writes the file FileName names: a name the user declined to overwrite is never kept.
    if (!ask) {
        if (changedFileOverwriteAsked(FileName) && DispatchSaveFile(FileName))
            fileOnDisk_ = platform::fileIdentity(FileName.toStdString());
        return true;
    }
    // The dialog asks nothing itself: the question about an existing file is the program's.
    // It proposes the file the editor shows.
    auto chosen = platform::SaveFileDialog(
        {}, fileFolder(FileName), "Configuration files (*.tcfg)|*.tcfg",
        FileName == "1" ? FileName : QFileInfo(FileName).fileName(), "tcfg", false);
    if (!chosen)
        return true;
    // The question names the file it asks about: the name typed may not be the one shown. The
    // file this window holds, changed by someone else meanwhile, is asked about as such.
    if (changedSinceHeld(*chosen)) {
        if (!changedFileOverwriteAsked(*chosen))
            return false;
    } else if (QFileInfo::exists(*chosen) &&
               platform::MessageDlg(
                   "Save and overwrite \"" + QDir::toNativeSeparators(*chosen) + "\"?",
                   platform::MsgDlgType::Confirmation,
                   platform::mbYes | platform::mbNo | platform::mbCancel) != platform::mrYes) {
        return false;
    }
    if (DispatchSaveFile(*chosen)) {
        SetFileName(*chosen);
        fileOnDisk_ = platform::fileIdentity(chosen->toStdString());
    }
    return true;
}

bool TMainForm::changedSinceHeld(const QString& name) const {
    if (FileName == "1" || !fileOnDisk_.known)
        return false;
    const QFileInfo target(name), held(FileName);
    const bool same = target.exists() && held.exists()
                          ? target.canonicalFilePath() == held.canonicalFilePath()
                          : QDir::cleanPath(target.absoluteFilePath()) ==
                                QDir::cleanPath(held.absoluteFilePath());
    return same && platform::changedOnDisk(fileOnDisk_, name.toStdString());
}

bool TMainForm::changedFileOverwriteAsked(const QString& name) {
    if (!changedSinceHeld(name))
        return true;
    return platform::MessageBox(MessageText("FileChangedText").arg(QDir::toNativeSeparators(name)),
                                QApplication::applicationName(),
                                platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
}

bool TMainForm::DispatchSaveFile(const QString& name) {
    if (Target t = findTarget(*this, {editors::kClassHX2, editors::kClassHX3});
        t && t.ops->WriteConfigFile)
        return t.ops->WriteConfigFile(t.editor, name);
    return false;
}

void TMainForm::SetFileName(const QString& name) {
    FileName = name;
    fileOnDisk_ = {}; // taken by the caller that read or wrote it
    // The editor's title names the file it shows, after its own caption.
    QWidget* editor = ActiveEditor();
    if (!editor)
        return;
    const QString shown = editor->property(kTitleFile).toString();
    QString caption = editor->windowTitle();
    if (!shown.isEmpty() && caption.endsWith(shown))
        caption.chop(shown.size());
    const QString file = name == "1" ? QString() : " - " + QFileInfo(name).fileName();
    editor->setProperty(kTitleFile, file);
    editor->setWindowTitle(caption + file);
}

void TMainForm::ToolButton13Click() {
    session_->PortOn();
    WaitMs(100);
    if (Target t = findTarget(*this, {editors::kClassHX2, editors::kClassHX3});
        t && t.ops->WriteDevice)
        t.ops->WriteDevice(t.editor);
}

void TMainForm::Update1Click() {
    if (Target t = findTarget(*this, {editors::kClassHX2, editors::kClassHX3, editors::kClassJQ8});
        t && t.ops->StartFirmwareUpdate)
        t.ops->StartFirmwareUpdate(t.editor);
}

void TMainForm::ToolButton14Click() {
    if (Target t = findTarget(*this, {editors::kClassHX2}); t && t.ops->PrintReport)
        t.ops->PrintReport(t.editor);
}

void TMainForm::HelpAbout1Execute() {
    AboutBox->exec();
}
void TMainForm::FileExit1Execute() {
    close();
}

void TMainForm::Setup1Click() {
    LoadFormLanguage(Form2, "Settings.lng");
    Form2->exec();
}

void TMainForm::Clear1Click() {
    paneText_.clear();
    TermLen = 0;
    renderPane();
}

void TMainForm::RichEdit1KeyPress(char key) {
    SendByte(static_cast<uint8_t>(key));
}

void TMainForm::OnDeviceChange(uintptr_t event, intptr_t) {
    if (event == 0x8003) // removal pending: let go of the port at once
        session_->Port().Close();
}
