#include "platform/widgets/qt_dialogs.h"

#include "platform/widgets/first_answer.h"
#include "platform/widgets/print_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <pwd.h>
#include <vector>

namespace platform::widgets {

namespace {

// The owner of a box or dialog: a window that outlives it. That is the active window, unless
// it or a window that owns it is one the program deletes on its own (a progress window, whose
// end would take the box with it): then the window that owns the outermost such one, or none.
QWidget* parentWindow() {
    QWidget* owner = QApplication::activeWindow();
    for (QWidget* w = owner; w;) {
        QWidget* above = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (platform::IsPassingWindow(w))
            owner = above;
        w = above;
    }
    return owner;
}

// A box's text as Qt and a screen reader take it: line ends without their carriage returns.
QString boxText(const QString& text) {
    QString lines = text;
    return lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Shows a box made on the heap; the button clicked, or none. Should its owner go all the same
// while it waits, it goes with it unanswered, not twice.
QMessageBox::StandardButton runBox(QMessageBox* made) {
    QPointer<QMessageBox> box(made);
    KeepFirstAnswer(*box);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box->exec());
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    return clicked;
}

int showMessageBox(const DialogRequest& r) {
    // A box that no window owns outlives whatever window is active now.
    QWidget* owner = r.flags & MB_SERVICE_NOTIFICATION ? nullptr : parentWindow();
    auto* box =
        new QMessageBox(iconOf(r.flags), r.caption, boxText(r.text), QMessageBox::NoButton, owner);
    struct B {
        QMessageBox::StandardButton b;
        int id;
    };
    std::vector<B> buttons;
    switch (r.flags & 0x0F) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (auto& b : buttons)
        set |= b.b;
    box->setStandardButtons(set);
    const QMessageBox::StandardButton clicked = runBox(box);
    for (auto& b : buttons)
        if (b.b == clicked)
            return b.id;
    return IDCANCEL;
}

int showMessageDlg(const DialogRequest& r) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    switch (r.dlgType) {
    case MsgDlgType::Warning:
        icon = QMessageBox::Warning;
        title = "Warning";
        break;
    case MsgDlgType::Error:
        icon = QMessageBox::Critical;
        title = "Error";
        break;
    case MsgDlgType::Information:
        icon = QMessageBox::Information;
        title = "Information";
        break;
    case MsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        title = "Confirm";
        break;
    case MsgDlgType::Custom:
        title = QApplication::applicationName();
        break;
    }
    auto* box = new QMessageBox(icon, r.caption.isEmpty() ? title : r.caption, boxText(r.text),
                                QMessageBox::NoButton, parentWindow());
    struct B {
        MsgDlgButton m;
        QMessageBox::StandardButton b;
        int mr;
    };
    const B all[] = {{mbYes, QMessageBox::Yes, mrYes},
                     {mbNo, QMessageBox::No, mrNo},
                     {mbOK, QMessageBox::Ok, mrOk},
                     {mbCancel, QMessageBox::Cancel, mrCancel},
                     {mbAbort, QMessageBox::Abort, mrAbort},
                     {mbRetry, QMessageBox::Retry, mrRetry},
                     {mbIgnore, QMessageBox::Ignore, mrIgnore},
                     {mbAll, QMessageBox::YesToAll, mrAll}};
    QMessageBox::StandardButtons set;
    for (auto& b : all)
        if (r.flags & b.m)
            set |= b.b;
    box->setStandardButtons(set);
    const QMessageBox::StandardButton clicked = runBox(box);
    for (auto& b : all)
        if (b.b == clicked)
            return b.mr;
    return mrCancel;
}

// Opens wide enough for every column of the file list: Qt sizes the Size and Date Modified
// columns for its own samples, not for the locale's texts, and the dialog too narrow for all
// four. Done once the dialog is shown, when its saved state is restored; a dialog of the
// desktop's own sizes itself.
class FileListFitter : public QObject {
public:
    explicit FileListFitter(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show && !fitted_) {
            fitted_ = true;
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        auto* list = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list || !dialog_->layout())
            return;
        QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 8;
        const QLocale locale = QLocale::system();
        // The widest texts of a size and of a date as the file list writes them.
        const QString samples[] = {
            {},
            locale.formattedDataSize(Q_INT64_C(1073731824)),
            {},
            locale.toString(QDateTime(QDate(2000, 12, 28), QTime(22, 58, 58)),
                            QLocale::ShortFormat)};
        for (int c = 0; c < header->count() && c < 4; ++c) {
            if (!samples[c].isEmpty())
                header->resizeSection(c,
                                      std::max({header->sectionSize(c), header->sectionSizeHint(c),
                                                metrics.horizontalAdvance(samples[c]) + margins}));
        }
        const QRect screen =
            (dialog_->screen() ? dialog_->screen() : QGuiApplication::primaryScreen())
                ->availableGeometry();
        for (int pass = 0; pass < 3; ++pass) {
            dialog_->layout()->activate();
            int needed = 0;
            for (int c = 0; c < header->count(); ++c)
                if (!header->isSectionHidden(c))
                    needed += c == header->count() - 1 && header->stretchLastSection()
                                  ? std::max(header->sectionSizeHint(c),
                                             metrics.horizontalAdvance(samples[3]) + margins)
                                  : header->sectionSize(c);
            // Room for the scroll bar that a long folder brings once it is read.
            if (!list->verticalScrollBar()->isVisible())
                needed += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
            const int shortBy = needed - list->viewport()->width();
            if (shortBy <= 0 || dialog_->width() >= screen.width())
                return;
            dialog_->resize(std::min(dialog_->width() + shortBy, screen.width()),
                            dialog_->height());
        }
    }

    QFileDialog* dialog_;
    bool fitted_ = false;
};

// The list of completions under the name field takes the keyboard while it shows; as it closes
// (or opens again while the path is typed on) Qt may count no window active until the X server's
// focus event for the dialog comes. Keys typed meanwhile still reach the field, but the dialog,
// finding its field without the focus, keeps every folder the typed path passes through selected
// and puts the selected file's name over what was typed: Enter then opens the first of those
// folders instead of taking the file. A key on its way to the field gives it the focus first.
class NameFieldKeepsFocus : public QObject {
public:
    explicit NameFieldKeepsFocus(QFileDialog* dialog)
        : QObject(dialog), field_(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        if (field_)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || field_->hasFocus() || !field_->isVisible())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        QWidget* dialog = field_->window();
        // Keys reach the field from the dialog, or through the list of completions while it shows.
        const QCompleter* completer = field_->completer();
        const bool toField =
            (widget->window() == dialog && dialog->focusWidget() == field_) ||
            (completer && widget->window() == completer->popup()->window());
        if (toField) {
            QApplication::setActiveWindow(dialog);
            field_->setFocus(Qt::ActiveWindowFocusReason);
        }
        return false;
    }

private:
    QLineEdit* field_;
};

// A name typed as a shell reads it: "~" and "~/..." in the user's home, "~name/..." in that
// user's; a user the system does not know leaves the name as it is.
QString expandHome(const QString& typed) {
    if (!typed.startsWith(QLatin1Char('~')))
        return typed;
    const qsizetype slash = typed.indexOf(QLatin1Char('/'));
    const QString user = typed.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwnam_r(QFile::encodeName(user).constData(), &entry, buffer.data(), buffer.size(),
                         &found) == 0 &&
            found && found->pw_dir && *found->pw_dir)
            home = QFile::decodeName(found->pw_dir);
    }
    if (home.isEmpty())
        return typed;
    return home + (slash < 0 ? QString() : typed.mid(slash));
}

// Qt's file dialog selects in its list whatever the typed text names at each key (each folder of
// a path as it is typed, the file once it is whole) and at Enter takes the list's selection over
// the text: a folder of the path that stays selected beside the file (keys typed faster than the
// list follows, or while the list of completions had the keyboard) is opened instead of the file
// taken. It also reads a name with double quotes in it as a list of names ("a" "b"), each in the
// folder it shows: `Anlage "Nord".tcfg` typed with its folder would write Nord.tcfg into another
// folder. These dialogs choose one file or folder: where the name field holds text, that text
// decides, as one name, in the folder it names (relative names in the folder shown). A folder
// named so is entered (chosen, where a folder is asked for), a file that is not there is said
// on Open, a file that is there is asked about on Save; a name ending in a slash that is no
// folder, and a name to save with a wildcard, are said and not taken. The list's selection,
// with the field empty, is Qt's to take.
class OneFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // The file or folder chosen from the name field's text; empty when Qt took the list's.
    QString typedFile;

    void accept() override {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = field ? field->text() : QString();
        if (text.isEmpty())
            return QFileDialog::accept();
        QString path = expandHome(text);
        // A name that ends in a slash names a folder, whatever the mode: one that is not there
        // is said, never taken as a file of that name.
        const bool folderNamed = path.endsWith(QLatin1Char('/'));
        path = QDir::cleanPath(directory().absoluteFilePath(path));
        QFileInfo info(path);
        if (folderNamed && !info.isDir()) {
            // Qt's own words, which its translations carry.
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                                                 "correct directory name was given.")
                                     .arg(info.fileName()));
            return;
        }
        if (fileMode() == QFileDialog::Directory) {
            // A name that is no folder here (the folder just entered, whose name the field
            // still shows) is Qt's to take.
            if (!info.isDir())
                return QFileDialog::accept();
        } else if (info.isDir()) {
            setDirectory(path);
            field->clear();
            return;
        } else if (acceptMode() == QFileDialog::AcceptOpen) {
            if (!info.exists()) {
                // Qt's own words, which its translations carry.
                QMessageBox::warning(this, windowTitle(),
                                     QFileDialog::tr("%1\nFile not found.\nPlease verify the "
                                                     "correct file name was given.")
                                         .arg(info.fileName()));
                return;
            }
        } else {
            // "*.PDF" stands for many files, as a filter would: it is no name to write.
            if (info.fileName().contains(QLatin1Char('*')) ||
                info.fileName().contains(QLatin1Char('?'))) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QCoreApplication::translate("FileDialog",
                                                "%1\nThis is no file name: * and ? stand for any "
                                                "letters. Type the name of the file to write.")
                        .arg(info.fileName()));
                return;
            }
            if (!defaultSuffix().isEmpty() && !info.fileName().contains(QLatin1Char('.')))
                info.setFile(path += QLatin1Char('.') + defaultSuffix());
            if (info.exists() && !testOption(QFileDialog::DontConfirmOverwrite) &&
                QMessageBox::warning(
                    this, windowTitle(),
                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                        .arg(info.fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        typedFile = path;
        QDialog::accept();
    }
};

// The file dialogs as Qt's static functions make them, opened wide enough.
QString runFileDialog(const DialogRequest& r, const QString& start, const QString& filter,
                      QString* selectedFilter) {
    OneFileDialog d(parentWindow(), r.caption, start, filter);
    switch (r.kind) {
    case DialogRequest::Kind::SaveFile:
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        d.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
        // The dialog adds the extension itself, so that it asks about the name that is written.
        d.setDefaultSuffix(r.defaultExt);
        break;
    case DialogRequest::Kind::SelectFolder:
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        break;
    default:
        d.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    if (selectedFilter && !selectedFilter->isEmpty())
        d.selectNameFilter(*selectedFilter);
    new FileListFitter(&d);
    new NameFieldKeepsFocus(&d);
    KeepFirstAnswer(d);
    if (d.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = d.selectedNameFilter();
    return d.typedFile.isEmpty() ? d.selectedFiles().value(0) : d.typedFile;
}

DialogAnswer showQtDialog(const DialogRequest& r) {
    DialogAnswer a;
    switch (r.kind) {
    case DialogRequest::Kind::MessageBox:
        a.result = showMessageBox(r);
        break;
    case DialogRequest::Kind::MessageDlg:
        a.result = showMessageDlg(r);
        break;
    case DialogRequest::Kind::InputBox: {
        bool ok = false;
        QString s = QInputDialog::getText(parentWindow(), r.caption, r.text, QLineEdit::Normal,
                                          r.fileName, &ok);
        if (ok)
            a.text = s;
        a.result = ok ? IDOK : IDCANCEL;
        break;
    }
    case DialogRequest::Kind::OpenFile:
    case DialogRequest::Kind::SaveFile: {
        QString start = r.initialDir;
        if (!r.fileName.isEmpty())
            start = start.isEmpty() ? r.fileName : start + "/" + r.fileName;
        const QStringList filters = qtFilter(r.filter).split(QStringLiteral(";;"));
        QString selected = filters.value(std::max(0, r.filterIndex - 1));
        QString s = runFileDialog(r, start, qtFilter(r.filter), &selected);
        a.filterIndex = static_cast<int>(filters.indexOf(selected)) + 1;
        if (!s.isEmpty()) {
            if (r.kind == DialogRequest::Kind::SaveFile && !r.defaultExt.isEmpty() &&
                s.indexOf('.', s.lastIndexOf('/') + 1) < 0)
                s += "." + r.defaultExt;
            a.text = s;
        }
        a.result = s.isEmpty() ? IDCANCEL : IDOK;
        break;
    }
    case DialogRequest::Kind::SelectFolder: {
        QString start = r.initialDir.isEmpty() ? r.root : r.initialDir;
        // Qt's chooser cannot fence a tree: a start outside the root begins at the root.
        if (!r.root.isEmpty() && !QDir::cleanPath(start).startsWith(QDir::cleanPath(r.root)))
            start = r.root;
        QString s = runFileDialog(r, start, QString(), nullptr);
        if (!s.isEmpty())
            a.text = s;
        a.result = s.isEmpty() ? IDCANCEL : IDOK;
        break;
    }
    case DialogRequest::Kind::Print:
    case DialogRequest::Kind::PrinterSetup:
        if (auto chosen = showPrintDialog(r.kind == DialogRequest::Kind::Print, r.caption, r.print,
                                          parentWindow()))
            a.print.push_back(std::move(*chosen));
        a.result = a.print.empty() ? IDCANCEL : IDOK;
        break;
    case DialogRequest::Kind::Color: {
        const QColor initial((r.color) & 0xFF, (r.color >> 8) & 0xFF, (r.color >> 16) & 0xFF);
        const QColor chosen = QColorDialog::getColor(initial, parentWindow(), r.caption);
        if (chosen.isValid())
            a.color = static_cast<uint32_t>(chosen.red()) |
                      (static_cast<uint32_t>(chosen.green()) << 8) |
                      (static_cast<uint32_t>(chosen.blue()) << 16);
        a.result = chosen.isValid() ? IDOK : IDCANCEL;
        break;
    }
    }
    return a;
}

} // namespace

DialogAnswer ShowQtDialog(const DialogRequest& request) {
    return showQtDialog(request);
}

void UseQtDialogs() {
    setDialogPresenter(ShowQtDialog);
}

} // namespace platform::widgets
