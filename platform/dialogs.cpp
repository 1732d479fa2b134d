#include "platform/dialogs.h"

#include "platform/print_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerLock;
DialogHandler currentHandler;

QWidget* parentWindow() { return QApplication::activeWindow(); }

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int showMessageBox(const DialogRequest& r) {
    QMessageBox box(iconOf(r.flags), r.caption, r.text, QMessageBox::NoButton, parentWindow());
    struct B { QMessageBox::StandardButton b; int id; };
    std::vector<B> buttons;
    switch (r.flags & 0x0F) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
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
    case MsgDlgType::Warning: icon = QMessageBox::Warning; title = "Warning"; break;
    case MsgDlgType::Error: icon = QMessageBox::Critical; title = "Error"; break;
    case MsgDlgType::Information: icon = QMessageBox::Information; title = "Information"; break;
    case MsgDlgType::Confirmation: icon = QMessageBox::Question; title = "Confirm"; break;
    case MsgDlgType::Custom: title = QApplication::applicationName(); break;
    }
    QMessageBox box(icon, r.caption.isEmpty() ? title : r.caption, r.text, QMessageBox::NoButton, parentWindow());
    struct B { MsgDlgButton m; QMessageBox::StandardButton b; int mr; };
    const B all[] = {{mbYes, QMessageBox::Yes, mrYes},        {mbNo, QMessageBox::No, mrNo},
                     {mbOK, QMessageBox::Ok, mrOk},           {mbCancel, QMessageBox::Cancel, mrCancel},
                     {mbAbort, QMessageBox::Abort, mrAbort},  {mbRetry, QMessageBox::Retry, mrRetry},
                     {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll}};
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
    case DialogRequest::Kind::MessageBox: a.result = showMessageBox(r); break;
    case DialogRequest::Kind::MessageDlg: a.result = showMessageDlg(r); break;
    case DialogRequest::Kind::InputBox: {
        bool ok = false;
        QString s = QInputDialog::getText(parentWindow(), r.caption, r.text, QLineEdit::Normal, r.fileName, &ok);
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
        QString s = r.kind == DialogRequest::Kind::OpenFile
                        ? QFileDialog::getOpenFileName(parentWindow(), r.caption, start, qtFilter(r.filter))
                        : QFileDialog::getSaveFileName(parentWindow(), r.caption, start, qtFilter(r.filter));
        if (!s.isEmpty()) {
            if (r.kind == DialogRequest::Kind::SaveFile && !r.defaultExt.isEmpty() && s.indexOf('.', s.lastIndexOf('/') + 1) < 0)
                s += "." + r.defaultExt;
            a.text = s;
        }
        a.result = s.isEmpty() ? IDCANCEL : IDOK;
        break;
    }
    case DialogRequest::Kind::SelectFolder: {
        QString s = QFileDialog::getExistingDirectory(parentWindow(), r.caption, r.initialDir);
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
    }
    return a;
}

DialogAnswer ask(const DialogRequest& r) {
    DialogHandler h;
    {
        std::lock_guard lock(handlerLock);
        h = currentHandler;
    }
    return h ? h(r) : showQtDialog(r);
}

} // namespace

DialogHandler setDialogHandler(DialogHandler handler) {
    std::lock_guard lock(handlerLock);
    std::swap(currentHandler, handler);
    return handler;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageBox;
    r.text = text;
    r.caption = caption;
    r.flags = flags;
    return ask(r).result;
}

int MessageDlg(const QString& text, MsgDlgType type, unsigned buttons) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageDlg;
    r.text = text;
    r.dlgType = type;
    r.flags = buttons;
    return ask(r).result;
}

void ShowMessage(const QString& text) {
    MessageBox(text, QApplication::applicationName(), MB_OK);
}

std::optional<QString> InputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::InputBox;
    r.caption = caption;
    r.text = prompt;
    r.fileName = defaultText;
    return ask(r).text;
}

std::optional<QString> OpenFileDialog(const QString& title, const QString& initialDir, const QString& filter,
                                      const QString& fileName) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.caption = title;
    r.initialDir = initialDir;
    r.filter = filter;
    r.fileName = fileName;
    return ask(r).text;
}

std::optional<QString> SaveFileDialog(const QString& title, const QString& initialDir, const QString& filter,
                                      const QString& fileName, const QString& defaultExt) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::SaveFile;
    r.caption = title;
    r.initialDir = initialDir;
    r.filter = filter;
    r.fileName = fileName;
    r.defaultExt = defaultExt;
    return ask(r).text;
}

std::optional<PrintDialogData> PrintDialog(const QString& caption, const PrintDialogData& data) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::Print;
    r.caption = caption;
    r.print = data;
    const DialogAnswer a = ask(r);
    if (a.result != IDOK)
        return std::nullopt;
    return a.print.empty() ? r.print : a.print.front();
}

std::optional<PrintDialogData> PrinterSetupDialog(const QString& caption,
                                                  const PrintDialogData& data) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::PrinterSetup;
    r.caption = caption;
    r.print = data;
    const DialogAnswer a = ask(r);
    if (a.result != IDOK)
        return std::nullopt;
    return a.print.empty() ? r.print : a.print.front();
}

QString qtFilter(const QString& filter) {
    QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        out << (desc.contains('(') ? desc : desc + " (" + pattern + ")");
    }
    return out.join(";;");
}

} // namespace platform
