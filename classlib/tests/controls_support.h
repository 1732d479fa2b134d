/*
 * Support for control tests: a control that turns the input it gets into short text lines, and
 * helpers that format those lines, find a folder for pictures and run the event loop. Each input
 * handler appends one line to a shared log, so a test can compare a whole sequence of operations,
 * order included, with a list of strings. Window messages go into a separate list, copied before
 * the base class handles them. Two public fields let a test choose the dialog code the control
 * reports and whether it consumes the Return key.
 */
#pragma once
// A control that writes down every input operation it receives, for the control tests.
#include "classlib/controls/custom_control.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <sstream>
#include <string>
#include <vector>

namespace controls_testing {

// The order of the table, not of the bits, fixes the order of the names: ssLeft with ssShift gives
// "[Shift+Left]", and no known flag gives "[]".
inline std::string shiftText(classlib::TShiftState s) {
    using namespace classlib;
    std::string t;
    const std::pair<TShiftState, const char*> names[] = {
        {ssShift, "Shift"}, {ssAlt, "Alt"},       {ssCtrl, "Ctrl"},    {ssLeft, "Left"},
        {ssRight, "Right"}, {ssMiddle, "Middle"}, {ssDouble, "Double"}};
    for (const auto& [flag, name] : names)
        if (s & flag)
            t += t.empty() ? name : std::string("+") + name;
    return "[" + t + "]";
}

// Everything but the left and right buttons reads as "M", the middle one included.
inline const char* buttonText(classlib::TMouseButton b) {
    switch (b) {
    case classlib::TMouseButton::mbLeft:
        return "L";
    case classlib::TMouseButton::mbRight:
        return "R";
    default:
        return "M";
    }
}

class RecordingControl : public classlib::TCustomControl {
public:
    using TCustomControl::TCustomControl;

    std::vector<std::string> log;
    uint32_t dlgCode = 0;
    bool swallowReturn = false;
    // Copies taken on arrival, so Result here is the value before handling. clear() empties the
    // log and leaves this list as it is.
    std::vector<classlib::TMessage> messages;

    void clear() { log.clear(); }

protected:
    void add(std::string s) { log.push_back(std::move(s)); }
    static std::string at(int x, int y) {
        return " " + std::to_string(x) + "," + std::to_string(y);
    }

    void MouseDown(classlib::TMouseButton b, classlib::TShiftState s, int x, int y) override {
        add(std::string("down ") + buttonText(b) + at(x, y) + " " + shiftText(s));
        // Of the mouse handlers this one alone calls on to the base class; the others end with
        // their log line.
        TCustomControl::MouseDown(b, s, x, y);
    }
    void MouseMove(classlib::TShiftState s, int x, int y) override {
        add("move" + at(x, y) + " " + shiftText(s));
    }
    void MouseUp(classlib::TMouseButton b, classlib::TShiftState s, int x, int y) override {
        add(std::string("up ") + buttonText(b) + at(x, y) + " " + shiftText(s));
    }
    void Click() override { add("click"); }
    void DblClick() override { add("dblclick"); }
    void KeyDown(uint16_t& key, classlib::TShiftState s) override {
        add("keydown " + std::to_string(key) + " " + shiftText(s));
        // The key is logged first, so the line shows the Return even when the caller gets back 0
        // through the reference.
        if (swallowReturn && key == classlib::VK_RETURN)
            key = 0;
    }
    void KeyPress(char16_t& key) override { add("char " + std::to_string(int(key))); }
    void KeyUp(uint16_t& key, classlib::TShiftState s) override {
        add("keyup " + std::to_string(key) + " " + shiftText(s));
    }
    bool DoMouseWheelDown(classlib::TShiftState, const classlib::TPoint&) override {
        add("wheel down");
        return true;
    }
    bool DoMouseWheelUp(classlib::TShiftState, const classlib::TPoint&) override {
        add("wheel up");
        return true;
    }
    void MouseEnter() override { add("enter"); }
    void MouseLeave() override { add("leave"); }
    void DoEnter() override { add("focus in"); }
    void DoExit() override { add("focus out"); }
    void Resize() override {
        add("resize " + std::to_string(ClientWidth()) + "x" + std::to_string(ClientHeight()));
    }
    uint32_t GetDlgCode() override { return dlgCode; }
    void WndProc(classlib::TMessage& m) override {
        messages.push_back(m);
        TCustomControl::WndProc(m);
        // Set after the base class has run, so that its handling cannot overwrite the 42 the
        // sender gets back.
        if (m.Msg == platform::WM_USER + 7)
            m.Result = 42;
    }
};

// Where the tests leave the pictures they make, so they can be looked at.
inline QString pictureFolder() {
    const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures");
    // Creates missing parent folders too, and succeeds when the folder is already there.
    QDir().mkpath(dir);
    return dir;
}

inline void settle() {
    // Several rounds, because handling one event may post others that a single pass could leave
    // waiting.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace controls_testing
