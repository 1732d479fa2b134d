/*
 * Packs each dialog call into a DialogRequest, passes it through ask() and unpacks the
 * DialogAnswer into the caller's return type. ask() prefers the handler, then the presenter, and
 * otherwise answers without a screen. Both slots are shared by the whole process and guarded by
 * one mutex, which is released before a dialog runs. Beside this path stand helpers that mark
 * windows, translate file filters and build file names.
 */
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerLock;
DialogHandler currentHandler;

DialogHandler currentPresenter;

// No handler and no screen (tools, the simulated panel): the request is noted on stderr and
// answered as if the user had closed the dialog.
DialogAnswer answerWithoutScreen(const DialogRequest& r) {
    std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
    // Message boxes keep the default IDOK whatever buttons they offered; the other kinds get
    // IDCANCEL, and text and color stay unset, so their wrappers return null.
    DialogAnswer a;
    if (r.kind != DialogRequest::Kind::MessageBox && r.kind != DialogRequest::Kind::MessageDlg)
        a.result = IDCANCEL;
    return a;
}

DialogAnswer ask(const DialogRequest& r) {
    // The chosen function is copied and called outside the lock: a dialog can stay open for long,
    // and code running under it may ask for another dialog or swap the handler.
    DialogHandler h;
    {
        std::lock_guard lock(handlerLock);
        h = currentHandler ? currentHandler : currentPresenter;
    }
    return h ? h(r) : answerWithoutScreen(r);
}

} // namespace

DialogHandler setDialogPresenter(DialogHandler presenter) {
    std::lock_guard lock(handlerLock);
    // After the swap the parameter holds the previous presenter, which is what the caller gets
    // back.
    std::swap(currentPresenter, presenter);
    return presenter;
}

DialogHandler setDialogHandler(DialogHandler handler) {
    std::lock_guard lock(handlerLock);
    std::swap(currentHandler, handler);
    return handler;
}

namespace {
constexpr char kPassingWindow[] = "kxPassingWindow";
}

void SetPassingWindow(QObject* window) {
    if (window)
        window->setProperty(kPassingWindow, true);
}

bool IsPassingWindow(const QObject* window) {
    // A window never marked has no such property; the invalid QVariant then converts to false.
    return window && window->property(kPassingWindow).toBool();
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
    MessageBox(text, QCoreApplication::applicationName(), MB_OK);
}

std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                const QString& defaultText) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::InputBox;
    r.caption = caption;
    r.text = prompt;
    r.fileName = defaultText;
    // Only the text decides, not the result: IDOK without text counts as cancelled, while an
    // accepted empty string stays distinct from null.
    return ask(r).text;
}

std::optional<QString> OpenFileDialog(const QString& title, const QString& initialDir,
                                      const QString& filter, const QString& fileName) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.caption = title;
    r.initialDir = initialDir;
    r.filter = filter;
    r.fileName = fileName;
    return ask(r).text;
}

std::optional<QString> SaveFileDialog(const QString& title, const QString& initialDir,
                                      const QString& filter, const QString& fileName,
                                      const QString& defaultExt, bool overwritePrompt) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::SaveFile;
    r.caption = title;
    r.initialDir = initialDir;
    r.filter = filter;
    r.fileName = fileName;
    r.defaultExt = defaultExt;
    r.overwritePrompt = overwritePrompt;
    return ask(r).text;
}

std::optional<QString> SaveFileDialogFiltered(const QString& title, const QString& filter,
                                              const QString& fileName, int& filterIndex,
                                              bool overwritePrompt) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::SaveFile;
    r.caption = title;
    r.filter = filter;
    r.fileName = fileName;
    r.filterIndex = filterIndex;
    r.overwritePrompt = overwritePrompt;
    const DialogAnswer a = ask(r);
    // The caller's index changes only when a file was chosen and the dialog reported a line; 0
    // means it reported none.
    if (a.text && a.filterIndex > 0)
        filterIndex = a.filterIndex;
    return a.text;
}

std::optional<QString> SelectFolderDialog(const QString& caption, const QString& root,
                                          const QString& startFolder) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::SelectFolder;
    r.caption = caption;
    // The Windows form of the whole tree is a lone backslash.
    r.root = root == QLatin1String("\\") ? QStringLiteral("/") : root;
    // Without a start folder the dialog opens at the root: "\" with an empty start gives "/" for
    // both.
    r.initialDir = startFolder.isEmpty() ? r.root : startFolder;
    return ask(r).text;
}

std::optional<uint32_t> ColorDialog(const QString& caption, uint32_t initial) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::Color;
    r.caption = caption;
    // Only the three colour bytes travel, both ways: 0xFF0000FF goes in as 0x000000FF.
    r.color = initial & 0x00FFFFFFu;
    const DialogAnswer a = ask(r);
    // Both are needed, so a handler that merely answers IDOK does not pick a colour by accident.
    if (a.result != IDOK || !a.color)
        return std::nullopt;
    return *a.color & 0x00FFFFFFu;
}

std::optional<PrintDialogData> PrintDialog(const QString& caption, const PrintDialogData& data) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::Print;
    r.caption = caption;
    r.print = data;
    const DialogAnswer a = ask(r);
    if (a.result != IDOK)
        return std::nullopt;
    // An empty vector with IDOK means accepted unchanged, so the data that was passed in is
    // returned; of several entries only the first counts.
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
    // Same rule as in PrintDialog: OK without data returns what was asked.
    return a.print.empty() ? r.print : a.print.front();
}

QString qtFilter(const QString& filter) {
    QStringList parts = filter.split('|');
    QStringList out;
    // Descriptions and patterns come in pairs, and a last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        // "Logs|*.log;*.txt" becomes "Logs (*.log *.txt)". A description that already has a
        // parenthesis is taken as it is, and its pattern part is not used.
        out << (desc.contains('(') ? desc : desc + " (" + pattern + ")");
    }
    return out.join(";;");
}

QString ProposedFileName(const QString& title, const QString& extension, const QString& fallback) {
    QString name;
    for (const QChar c : title) {
        if (c == QLatin1Char('/'))
            name += QLatin1Char('-');
        else if (c != QLatin1Char('*') && c != QLatin1Char('?') &&
                 c.category() != QChar::Other_Control)
            name += c;
    }
    name = name.simplified();
    // Trimming after each point catches points behind blanks: ". .name" becomes ".name", then
    // "name".
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    if (name.isEmpty())
        name = fallback;
    // Cut between letters.
    while (!name.isEmpty() && name.toUtf8().size() + extension.toUtf8().size() > 255) {
        // The limit counts UTF-8 bytes, not QChars: ".PDF" leaves 251 bytes, enough for 125
        // two-byte letters. A character outside the basic plane is two QChars and goes as a pair,
        // since half of it would be invalid text. An extension that is too long by itself ends the
        // loop with an empty name.
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    return name + extension;
}

} // namespace platform
