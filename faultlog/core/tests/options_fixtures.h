#pragma once
// Options streams of every layout, written field by field as each version laid them out, for
// the tests of the reader. Fields get values that differ from the defaults.
#include "faultlog/core/options.h"

#include <string>
#include <vector>

namespace options_fixtures {

struct OldLayout {
    uint16_t version;
    std::vector<uint8_t> bytes;
};

// The text a fixture stores for text id `id`.
inline std::string textOf(int id) {
    return "T" + std::to_string(id);
}

// A stream of `version`'s layout. Old switches are written as "on" unless told otherwise.
inline std::vector<uint8_t> oldStream(uint16_t v, bool dialogSwitch = true,
                                      bool terminateSwitch = true,
                                      const std::string& freezeMessage = "Frozen!",
                                      int32_t freezeTimeout = 45) {
    using namespace faultlog;
    TByteWriter w;
    auto s = [&w](const std::string& text) { WriteCodedString(w, text); };
    w.U8(1);    // ActivateLog
    w.U8(0);    // ActivateHandle
    w.U8(0x03); // LogOptions
    if (v < 500)
        w.U8(static_cast<uint8_t>(v < 450 ? !dialogSwitch : dialogSwitch));
    w.U8(1); // AppendLogs
    if (v >= 450 && v < 500) {
        w.U8(1); // SendFlags 0x0004 on
        w.U8(0); // 0x0010 off
        w.U8(1); // 0x0001 on
    }
    if (v >= 401) {
        w.U8(0); // SaveLogFile
        w.U8(3); // ForegroundTab
    }
    if (v >= 403 && v < 500)
        w.U8(1); // DialogFlags 0x0040
    if (v >= 420) {
        w.U8(1); // FreezeActivate
        w.I32(freezeTimeout);
        if (v < 6000)
            s(freezeMessage);
        if (v >= 450)
            s("from@example.org");
        s("smtp.example.org");
    }
    if (v >= 450)
        w.U16(2525);
    if (v >= 421) {
        s("user");
        s("secret");
        w.U8(1); // TerminateBtnOperation
    }
    if (v < 6000)
        w.U8(terminateSwitch ? 1 : 0);
    w.I32(0); // ErrorsNumberToSave
    w.I32(7); // ErrorsNumberToShowTerminateBtn
    s("a@example.org");
    s("Subject");
    w.U8(1); // EMailSendOptions
    if (v < 500) {
        for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF})
            w.U8(b);
    } else if (v < 6000) {
        for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            w.U8(b);
    } else {
        for (uint8_t b : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20})
            w.U8(b);
    }
    if (v < 450)
        w.U8(0x99); // dropped
    s("/logs");
    if (v >= 500) {
        w.U8(4);
        s("tracker.example.org");
        s("web-login");
        s("web-password");
        w.I32(8080);
        s("a.txt;b.txt");
        w.U16(0xFFFF); // SendFlags
        if (v >= 6000)
            w.U16(0xABCD);
        else
            w.U8(0xCD);
        w.I32(30);
        s("http://support.example.org");
        s("<%HTML_TAG%>");
        w.U8(0x03); // CallStackFlags
        if (v >= 6000) {
            w.U16(0xFEDC);
            w.U8(0x11); // LeakFlags
        } else {
            w.U8(0xDC);
        }
        w.U8(1);
        w.I32(5);
        w.I32(9);
        if (v >= 6000) {
            w.U8(0x07); // BuildFlags
            w.U8(3);    // DialogStyle
            s("proxy");
            s("proxy-login");
            s("proxy-password");
            w.U16(3128);
            for (const char* t : {"tl", "tlp", "ta", "tp", "tc", "tt", "ap"})
                s(t);
        }
    }
    w.I32(2); // filters
    for (int i = 0; i < 2; ++i) {
        if (v >= 6000)
            w.U8(i == 0 ? 0 : 1);
        s(i == 0 ? "EConvertError" : "EAbort");
        s(i == 0 ? "" : "Replaced");
        if (v >= 6000) {
            w.U8(1);
            w.U8(4);
            w.U8(2);
            w.U8(1);
        }
    }
    s("Body");
    for (int id = 0; id < static_cast<int>(kCustomizedTextCount); ++id) {
        if (id == 68 && v < 6000)
            s("dropped");
        if (LayoutHasText(v, id))
            s(textOf(id));
    }
    if (v >= 6000)
        s("Deutsch");
    return w.Take();
}

} // namespace options_fixtures
