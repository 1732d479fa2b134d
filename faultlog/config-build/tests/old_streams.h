#pragma once
// Options streams in the layouts of the versions before this build's, every field set apart
// from its default, for the tests of the reader.
#include "faultlog/config-build/options.h"

#include <string>
#include <vector>

namespace old_streams {
using namespace faultlog_config;
using faultlog::TByteWriter;

// A stream in the layout of an older version, every field set apart from its default.
inline std::vector<uint8_t> olderStream(uint16_t v, uint8_t dialogByte, int32_t timeout,
                                        uint8_t sendOptions, const std::string& host) {
    TByteWriter w;
    auto s = [&w](const std::string& t) { faultlog::WriteCodedString(w, t); };
    w.U8(0);          // ActivateLog
    w.U8(0);          // ActivateHandle
    w.U8(1);          // LogOptions
    w.U8(dialogByte); // ShowExceptionDialog
    w.U8(1);          // AppendLogs
    if (v >= 450) {
        w.U8(1); // SendEntireLog
        w.U8(1); // AttachScreenshot
        w.U8(0); // SMTPShowDialog
    }
    if (v > 400) {
        w.U8(0); // SaveLogFile
        w.U8(2); // ForegroundTab
    }
    if (v > 402)
        w.U8(0); // MishapLogLook
    if (v >= 420) {
        w.U8(1);
        w.I32(timeout);
        s("Frozen");
        if (v >= 450)
            s("f@x");
        s(host);
    }
    if (v >= 450)
        w.U16(2525);
    if (v > 420) {
        s("u");
        s("p");
        w.U8(0);
    }
    w.U8(0);
    w.I32(7);
    w.I32(2);
    s("to@x");
    s("Subj");
    w.U8(sendOptions);
    w.U32(0x7F);
    if (v < 450)
        w.U8(0xEE); // dropped
    s("/out");
    w.U32(1);
    s("EFoo");
    s("Foo!");
    s("Msg");
    for (int id = 0; id < static_cast<int>(kMessageTypeCount); ++id)
        if (OldLayoutHasText(v, id))
            s("T" + std::to_string(id));
    return w.Take();
}

} // namespace old_streams
