#include "platform/widgets/qt_dialogs.h"

#include "platform/widgets/print_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>
#include <vector>

namespace platform::widgets {

namespace {

QWidget* parentWindow() {
    return QApplication::activeWindow();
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

int showMessageBox(const DialogRequest& r) {
    QMessageBox box(iconOf(r.flags), r.caption, r.text, QMessageBox::NoButton, parentWindow());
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
    box.setStandardButtons(set);
    auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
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
    QMessageBox box(icon, r.caption.isEmpty() ? title : r.caption, r.text, QMessageBox::NoButton,
                    parentWindow());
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
    box.setStandardButtons(set);
    auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (auto& b : all)
        if (b.b == clicked)
            return b.mr;
    return mrCancel;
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
        QString s =
            r.kind == DialogRequest::Kind::OpenFile
                ? QFileDialog::getOpenFileName(parentWindow(), r.caption, start, qtFilter(r.filter),
                                               &selected)
                : QFileDialog::getSaveFileName(
                      parentWindow(), r.caption, start, qtFilter(r.filter), &selected,
                      r.overwritePrompt ? QFileDialog::Options()
                                        : QFileDialog::Options(QFileDialog::DontConfirmOverwrite));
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
        QString s = QFileDialog::getExistingDirectory(parentWindow(), r.caption, start);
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
