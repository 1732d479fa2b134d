/*
 * Opens a real message box through the dialog hook's Qt presenter, and has a timer queued
 * beforehand press Ctrl+C in it and then Cancel, so the clipboard and the answer can be checked
 * once the modal call returns.
 */
#include "platform/widgets/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace message_box_test {

// Ctrl+C in the program's message boxes copies what they say, as the Windows boxes did; the box
// stays until it is answered.
TEST(MessageBox, CtrlCCopiesTheCaptionTextAndButtons) {
    // Text left on the clipboard from before could otherwise pass for the box's copy.
    QGuiApplication::clipboard()->clear();
    platform::DialogRequest request;
    request.kind = platform::DialogRequest::Kind::MessageBox;
    request.caption = QStringLiteral("Kanterix");
    request.text = QStringLiteral("\"Z\u00fcrich\" did not take the document: closed.");
    request.flags = platform::MB_OKCANCEL | platform::MB_ICONERROR;
    bool copied = false;
    // Queued before the call below, which blocks until the box is answered; the box's own event
    // loop runs it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        // Delivered synchronously, so the next line already sees whether the key closed the box.
        QApplication::sendEvent(box, &press);
        copied = box->isVisible();
        box->button(QMessageBox::Cancel)->click();
    });
    const platform::DialogAnswer answer = platform::widgets::ShowQtDialog(request);
    EXPECT_TRUE(copied);
    EXPECT_EQ(answer.result, platform::IDCANCEL);
    // The error icon leaves no trace in the text; MB_OKCANCEL gives the button line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "---------------------------\nKanterix\n---------------------------\n"
              "\"Z\u00fcrich\" did not take the document: closed.\n"
              "---------------------------\nOK   Cancel\n---------------------------\n");
}

} // namespace message_box_test
