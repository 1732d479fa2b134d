/*
 * Lets the program ask for a form's result or a font, preferring an installed handler and falling
 * back to Qt when the slot is empty. The two handlers sit in function-local statics behind one
 * mutex. A question copies its handler under the lock and calls the copy after releasing it.
 * Installing a handler swaps it in and returns the previous one, so a caller can put that back
 * later.
 */
#include "serialui/dialog_hooks.h"

#include "classlib/canvas/font_engine.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QFontDialog>
#include <mutex>
#include <utility>

namespace serialui {

namespace {

std::mutex hookMutex;

ModalFormHandler& modalHandler() {
    static ModalFormHandler handler;
    return handler;
}

FontDialogHandler& fontHandler() {
    static FontDialogHandler handler;
    return handler;
}

// Returning a copy lets the handler run unlocked: it may install another handler or open a further
// dialog, which would deadlock on this non-recursive mutex if the lock were still held.
template <class T> T current(T& slot) {
    std::lock_guard lock(hookMutex);
    return slot;
}

} // namespace

ModalFormHandler setModalFormHandler(ModalFormHandler handler) {
    std::lock_guard lock(hookMutex);
    return std::exchange(modalHandler(), std::move(handler));
}

TModalResult ShowModal(QDialog& form) {
    if (ModalFormHandler handler = current(modalHandler()))
        return handler(form);
    const int result = form.exec();
    // QDialog::reject (Escape, the frame's close box) answers 0, which is mrNone here.
    return result == QDialog::Rejected ? platform::mrCancel : result;
}

FontDialogHandler setFontDialogHandler(FontDialogHandler handler) {
    std::lock_guard lock(hookMutex);
    return std::exchange(fontHandler(), std::move(handler));
}

std::optional<FontChoice> FontDialog(const FontRequest& request) {
    if (FontDialogHandler handler = current(fontHandler()))
        return handler(request);
    QFont initial(classlib::resolveFontFamily(request.name.toStdU16String()));
    // QFont accepts only point sizes above zero, so a request that leaves size at its default of 0
    // starts at 9 points.
    initial.setPointSize(request.size > 0 ? request.size : 9);
    initial.setBold(request.style & classlib::fsBold);
    initial.setItalic(request.style & classlib::fsItalic);
    initial.setUnderline(request.style & classlib::fsUnderline);
    initial.setStrikeOut(request.style & classlib::fsStrikeOut);
    QFontDialog::FontDialogOptions options;
    if (request.fixedPitchOnly)
        options |= QFontDialog::MonospacedFonts;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, nullptr, QString(), options);
    if (!ok)
        return std::nullopt;
    FontChoice choice;
    choice.name = chosen.family();
    // A font sized in pixels reports -1 points; the requested size is then passed back unchanged,
    // even if it is 0.
    choice.size = chosen.pointSize() > 0 ? chosen.pointSize() : request.size;
    // The Qt dialog picks no colour, so the caller's own comes back with the choice.
    choice.color = request.color;
    choice.style = static_cast<classlib::TFontStyles>(
        (chosen.bold() ? classlib::fsBold : 0) | (chosen.italic() ? classlib::fsItalic : 0) |
        (chosen.underline() ? classlib::fsUnderline : 0) |
        (chosen.strikeOut() ? classlib::fsStrikeOut : 0));
    return choice;
}

} // namespace serialui
