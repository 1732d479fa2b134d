// The options stream: the current layout written, every older layout read.
#include "faultlog/core/options.h"

#include "classlib/component/stream_value.h"
#include "faultlog/core/version.h"
#include "platform/file_writer.h"

#include <QFile>
#include <cstring>

namespace faultlog {
namespace {
// Files of options are small; anything larger is not one.
constexpr qint64 kMaxOptionsFile = 16 << 20;

// Gives one character per option bit, lowest bit of byte 0 first, so text index i is bit i. A run
// can then be inserted in the middle as plain text and the bits behind it move up.
std::string bitText(const TShowOptions& bits) {
    std::string text(48, '0');
    for (int i = 0; i < 48; ++i)
        if (bits[static_cast<size_t>(i / 8)] >> (i % 8) & 1)
            text[static_cast<size_t>(i)] = '1';
    return text;
}

// The reverse of bitText: any character but '1' is a clear bit, and text past 48 characters is
// ignored.
TShowOptions fromBitText(const std::string& text) {
    TShowOptions bits{};
    for (size_t i = 0; i < 48 && i < text.size(); ++i)
        if (text[i] == '1')
            bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | 1u << (i % 8));
    return bits;
}

// A stretch of new options that an older layout lacked. They come in as set bits, so the options
// an old stream knew nothing about are switched on.
struct Run {
    int count;
    size_t position; // 1-based
};

// The runs go in one after another, so each position counts in the text as already lengthened by
// the runs before it; reordering them changes the result. What is pushed past bit 47 is cut off.
TShowOptions insertRuns(const TShowOptions& old, std::initializer_list<Run> runs) {
    std::string text = bitText(old);
    for (const Run& r : runs)
        text.insert(r.position - 1, static_cast<size_t>(r.count), '1');
    return fromBitText(text.substr(0, 48));
}

bool inList(int id, std::initializer_list<int> ids) {
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}

bool inRange(int id, int low, int high) {
    return id >= low && id <= high;
}
} // namespace

// The coding is a plain XOR with one constant, so the reader undoes it with the same step. "abc"
// CR LF is written with count 3, and CR LF alone as an empty string, while "a" CR LF "b" CR LF
// stays whole because its first CR LF is not at the end.
void WriteCodedString(TByteWriter& stream, const std::string& text) {
    std::string s = text;
    const size_t crlf = s.find("\r\n");
    if (s.size() > 1 && crlf != std::string::npos && crlf + 2 == s.size())
        s.resize(crlf);
    stream.U32(static_cast<uint32_t>(s.size()));
    for (char c : s)
        stream.U8(static_cast<uint8_t>(c ^ 0x62));
}

// False means only that the count itself could not be read, and `text` is then untouched. That is
// how LoadFromStream keeps a field's former value when the data ends early.
bool ReadCodedString(TByteReader& stream, std::string& text) {
    int32_t count = 0;
    if (!stream.I32(count))
        return false;
    text.clear();
    if (count <= 0)
        return true;
    // The count comes from the data, so it is held to the bytes left before anything is allocated.
    const size_t n = std::min(static_cast<size_t>(count), stream.Left());
    text.resize(n);
    stream.Bytes(text.data(), n);
    for (char& c : text)
        c = static_cast<char>(c ^ 0x62);
    return true;
}

std::string ReadCodedString(TByteReader& stream) {
    std::string text;
    ReadCodedString(stream, text);
    return text;
}

// Old bits 0 to 23 survive and the runs add 24 more, which fills the 48. The first run takes bits
// 4 and 5, so old bit 4 becomes bit 6; old bit 24 would land on 48 and is dropped.
TShowOptions ConvertShowOptionsRuleA(const TShowOptions& old) {
    return insertRuns(old, {{2, 5}, {1, 10}, {4, 13}, {4, 23}, {6, 31}, {7, 42}});
}

// The runs add 15 bits here, so old bits 0 to 32 of the five bytes survive. Old bit 5 becomes bit
// 6, since the first run takes its place.
TShowOptions ConvertShowOptionsRuleB(const TShowOptions& old) {
    return insertRuns(old, {{1, 6}, {1, 10}, {4, 13}, {4, 23}, {3, 34}, {1, 41}, {1, 48}});
}

// The tests run from special cases to the general list, and an id must pass all of them to be in
// an older layout. LoadFromStream relies on this answer to stay in step: the texts carry no ids in
// the stream, so one wrong id shifts every text after it.
bool LayoutHasText(uint16_t version, int id) {
    if (id < 0 || id >= static_cast<int>(kCustomizedTextCount))
        return false;
    if (version >= 6000)
        return true;
    if (id == 20 && version < 420)
        return false;
    if (id == 19 && version < 421)
        return false;
    if (version < 450 && (inList(id, {9, 10, 15, 16, 22, 23, 24, 41, 47, 48, 68, 81}) || id >= 110))
        return false;
    if (version < 500 && (inList(id, {25, 42, 131, 144, 145}) || inRange(id, 72, 77) ||
                          inRange(id, 84, 91) || inRange(id, 98, 104)))
        return false;
    // Text 41 is in no layout below 6000. Texts 17 and 18 are present below 500, absent from 500
    // up to 5999 and present again from 6000.
    if (id == 41 || ((id == 17 || id == 18) && version >= 500))
        return false;
    // These ids exist only from 6000 on.
    if (inList(id, {2, 21, 43, 83, 113}) || inRange(id, 11, 14) || inRange(id, 26, 36) ||
        inRange(id, 51, 60) || inRange(id, 105, 109) || inRange(id, 117, 122) ||
        inRange(id, 133, 140) || inRange(id, 146, 157))
        return false;
    return true;
}

// For version 500 the rules leave out 64 of the 158 ids, which gives 94; from 6000 on it is the
// full count.
int LayoutTextCount(uint16_t version) {
    int n = 0;
    for (int id = 0; id < static_cast<int>(kCustomizedTextCount); ++id)
        n += LayoutHasText(version, id) ? 1 : 0;
    return n;
}

// The order and width of these writes are the format: no field has a tag, so a change here needs
// the same change in the 6000 branches of LoadFromStream. Active, ModuleName, ModuleHandle,
// AuxText1 to AuxText3 and ReproduceText are not written.
void TMishapModuleOptions::SaveToStream(TByteWriter& s) const {
    s.U8(ActivateLog);
    s.U8(ActivateHandle);
    s.U8(LogOptions);
    s.U8(AppendLogs);
    s.U8(SaveLogFile);
    s.U8(ForegroundTab);
    s.U8(FreezeActivate);
    s.I32(FreezeTimeout);
    WriteCodedString(s, SMTPFrom);
    WriteCodedString(s, SMTPHost);
    s.U16(SMTPPort);
    WriteCodedString(s, SMTPUserID);
    WriteCodedString(s, SMTPPassword);
    s.U8(TerminateBtnOperation);
    s.I32(ErrorsNumberToSave);
    s.I32(ErrorsNumberToShowTerminateBtn);
    WriteCodedString(s, EMailAddresses);
    WriteCodedString(s, EMailSubject);
    s.U8(EMailSendOptions);
    s.Bytes(ShowOptions.data(), ShowOptions.size());
    WriteCodedString(s, OutputPath);
    s.U8(WebUploadKind);
    WriteCodedString(s, WebServerAddress);
    WriteCodedString(s, WebLogin);
    WriteCodedString(s, WebLoginPassword);
    s.I32(WebServerPort);
    WriteCodedString(s, ExtraAttachments);
    s.U16(SendFlags);
    s.U16(DialogFlags);
    s.I32(DialogAutoCloseSeconds);
    WriteCodedString(s, SupportPageAddress);
    WriteCodedString(s, WebPageTemplate);
    s.U8(CallStackFlags);
    s.U16(BehaviourFlags);
    s.U8(LeakFlags);
    s.U8(CrashLimitAction);
    s.I32(CrashLimitCount);
    s.I32(CrashLimitMinutes);
    s.U8(BuildFlags);
    s.U8(DialogStyle);
    WriteCodedString(s, ProxyAddress);
    WriteCodedString(s, ProxyLogin);
    WriteCodedString(s, ProxyLoginPassword);
    s.U16(ProxyServerPort);
    for (const std::string* text :
         {&TrackerLogin, &TrackerLoginPassword, &TrackerAssignee, &TrackerProjectName,
          &TrackerCategoryName, &TrackerTrialCode, &ArchivePassword})
        WriteCodedString(s, *text);
    s.I32(static_cast<int32_t>(ExceptionFilterList.Count()));
    for (size_t i = 0; i < ExceptionFilterList.Count(); ++i) {
        const auto& f = ExceptionFilterList.Items(i);
        s.U8(f.Active);
        WriteCodedString(s, f.ExceptionClassName);
        WriteCodedString(s, f.ExceptionMessage);
        s.U8(f.ScopeKind);
        s.U8(f.DialogKind);
        s.U8(f.HandlerKind);
        s.U8(f.ActionKind);
    }
    WriteCodedString(s, EMailMessage);
    // Written in id order without a count, so the size of the array is itself part of the layout.
    for (const auto& text : CustomizedTexts)
        WriteCodedString(s, text);
    WriteCodedString(s, TextsLanguage);
}

std::vector<uint8_t> TMishapModuleOptions::StreamBytes() const {
    TByteWriter w;
    SaveToStream(w);
    return w.Take();
}

// Uses the version set by the last load that named one. Bytes from SaveToStream fit only while
// that is 6000 or more.
void TMishapModuleOptions::LoadFromStream(TByteReader& stream) {
    LoadFromStream(stream, LastMishapVersion.load());
}

// Walks the stream once, front to back. Each version test decides whether a field is present, so
// even a value that is no longer used must be read to reach the next one. Fields that a layout
// lacks mostly keep what the object held before.
void TMishapModuleOptions::LoadFromStream(TByteReader& s, uint16_t v) {
    LastMishapVersion = v;
    // The setters and the filter list publish after each change. Raising the count holds that
    // back, so that half-read options are not published.
    DisableSharedDataWrite();
    struct Bracket {
        TMishapModuleOptions* o;
        // Runs on every way out, exceptions included. The count must drop before the save, which
        // does nothing while a bulk change is under way.
        ~Bracket() {
            o->EnableSharedDataWrite();
            o->SaveToSharedData();
        }
    } bracket{this};
    // At the end of the data a string, like every other field, keeps what it had.
    auto str = [&s](std::string& field) { ReadCodedString(s, field); };

    uint8_t b = 0;
    s.Bool(ActivateLog);
    s.Bool(ActivateHandle);
    s.U8(LogOptions);
    if (v < 500) {
        // The old switch that showed the exception dialog (inverted before 450).
        if (s.U8(b)) {
            // Before 450 a byte of 1 meant no dialog; the flip turns it into 0, which sets
            // DialogStyle to 0 below.
            if (v < 450)
                b ^= 1;
            if (b == 0)
                SetDialogStyle(0);
        }
    }
    s.Bool(AppendLogs);
    if (v >= 450 && v < 500) {
        // Three separate bytes, in this order, hold what are now the SendFlags bits for the entire
        // log, the screenshot and the progress display.
        for (uint16_t bit : {uint16_t{0x0004}, uint16_t{0x0010}, uint16_t{0x0001}}) {
            if (s.U8(b))
                SetSendFlags(static_cast<uint16_t>(b ? SendFlags | bit : SendFlags & ~bit));
        }
    }
    if (v >= 401) {
        s.Bool(SaveLogFile);
        s.U8(ForegroundTab);
        // Tab 3 of the older layouts is number 5 in the current numbering.
        if (v < 6000 && ForegroundTab == 3)
            ForegroundTab = 5;
    }
    if (v >= 403 && v < 500 && s.U8(b))
        SetDialogFlags(static_cast<uint16_t>(b ? DialogFlags | 0x0040 : DialogFlags & ~0x0040));
    std::string oldFreezeMessage;
    if (v >= 420) {
        s.Bool(FreezeActivate);
        // Before 422 the timeout was in milliseconds: 60000 becomes 60. The division depends on a
        // successful read, or a kept value already in seconds would be divided too.
        if (s.I32(FreezeTimeout) && v < 422)
            FreezeTimeout /= 1000;
        if (v < 6000)
            str(oldFreezeMessage);
        if (v >= 450)
            str(SMTPFrom);
        str(SMTPHost);
    }
    if (v >= 450)
        s.U16(SMTPPort);
    if (v >= 421) {
        str(SMTPUserID);
        str(SMTPPassword);
        s.U8(TerminateBtnOperation);
    }
    // Comes after TerminateBtnOperation in the stream and overrides it when the switch is off.
    if (v < 6000 && s.U8(b) && b == 0)
        SetTerminateBtnOperation(0); // the old switch that showed the terminate button
    s.I32(ErrorsNumberToSave);
    s.I32(ErrorsNumberToShowTerminateBtn);
    str(EMailAddresses);
    str(EMailSubject);
    // Before 450 any value but 0 just meant "send". The way is chosen by whether there is an SMTP
    // host, so SMTPHost must be read before this.
    if (s.U8(EMailSendOptions) && v < 450 && EMailSendOptions != 0)
        EMailSendOptions = SMTPHost.empty() ? esoEmailClient : esoSMTPClient;
    // Older layouts fill only four or five of the six bytes; the rest must be zero before the
    // conversion.
    ShowOptions.fill(0);
    if (v < 500) {
        if (s.Bytes(ShowOptions.data(), 4))
            ShowOptions = ConvertShowOptionsRuleA(ShowOptions);
    } else if (v < 6000) {
        if (s.Bytes(ShowOptions.data(), 5))
            ShowOptions = ConvertShowOptionsRuleB(ShowOptions);
    } else {
        s.Bytes(ShowOptions.data(), 6);
    }
    // One byte that only layouts before 450 have; it is passed over to reach OutputPath.
    if (v < 450)
        s.Skip(1);
    str(OutputPath);
    if (v >= 500) {
        s.U8(WebUploadKind);
        str(WebServerAddress);
        str(WebLogin);
        str(WebLoginPassword);
        s.I32(WebServerPort);
        str(ExtraAttachments);
        // The bit that adds the computer name to file names is not taken from older layouts.
        if (s.U16(SendFlags) && v < 6000)
            SendFlags = static_cast<uint16_t>(SendFlags & ~0x0200);
        if (v >= 6000) {
            s.U16(DialogFlags);
        } else {
            // Older layouts hold only the low byte, so bits such as 0x0100 come out clear.
            DialogFlags = 0;
            if (s.U8(b))
                DialogFlags = b;
        }
        s.I32(DialogAutoCloseSeconds);
        str(SupportPageAddress);
        str(WebPageTemplate);
        if (s.U8(CallStackFlags) && v < 6000)
            CallStackFlags = static_cast<uint8_t>(CallStackFlags | 0x10);
        // LeakFlags exists only from 6000 on and keeps its value for older layouts; there
        // BehaviourFlags is a single byte.
        if (v >= 6000) {
            s.U16(BehaviourFlags);
            s.U8(LeakFlags);
        } else {
            BehaviourFlags = 0;
            if (s.U8(b))
                BehaviourFlags = b;
        }
        s.U8(CrashLimitAction);
        s.I32(CrashLimitCount);
        s.I32(CrashLimitMinutes);
        if (v >= 6000) {
            s.U8(BuildFlags);
            s.U8(DialogStyle);
            str(ProxyAddress);
            str(ProxyLogin);
            str(ProxyLoginPassword);
            s.U16(ProxyServerPort);
            for (std::string* text :
                 {&TrackerLogin, &TrackerLoginPassword, &TrackerAssignee, &TrackerProjectName,
                  &TrackerCategoryName, &TrackerTrialCode, &ArchivePassword})
                str(*text);
        }
    }
    // The stream replaces the list instead of adding to it; a count of 0 or less leaves it empty.
    ExceptionFilterList.Clear();
    int32_t count = 0;
    s.I32(count);
    // Every filter takes at least its two string counts: a count beyond that is not believed.
    for (int32_t i = 0; i < count && !s.AtEnd(); ++i) {
        TMishapExceptionFilter f;
        if (v >= 6000)
            s.Bool(f.Active);
        str(f.ExceptionClassName);
        str(f.ExceptionMessage);
        if (v >= 6000) {
            s.U8(f.ScopeKind);
            s.U8(f.DialogKind);
            s.U8(f.HandlerKind);
            s.U8(f.ActionKind);
        } else {
            // Older filters took unhandled exceptions only. One with a message shows it in a box,
            // one without shows nothing; Active stays true, and the handler and action kinds stay
            // 0.
            f.ScopeKind = 2;
            f.DialogKind = f.ExceptionMessage.empty() ? 0 : 2;
        }
        ExceptionFilterList.Add(std::move(f));
    }
    str(EMailMessage);
    for (int id = 0; id < static_cast<int>(kCustomizedTextCount); ++id) {
        // Older layouts have one extra string before the place of text 68, even those that lack
        // text 68 itself. It is read and dropped to keep the following texts in line.
        if (id == 68 && v < 6000)
            ReadCodedString(s);
        if (LayoutHasText(v, id))
            str(CustomizedTexts[static_cast<size_t>(id)]);
    }
    if (v >= 6000)
        str(TextsLanguage);
    // The frozen text, id 156, is in no layout below 6000, so the message read with the freeze
    // settings supplies it. This waits until the texts are loaded.
    if (!oldFreezeMessage.empty())
        SetCustomizedTexts(txtFrozen, oldFreezeMessage);
}

// The bytes are complete before the file is touched, and the platform's write error becomes the
// stream error that callers of the class library expect.
void TMishapModuleOptions::SaveToFile(const std::string& fileName) const {
    const std::vector<uint8_t> bytes = StreamBytes();
    try {
        platform::writeFileAtomically(
            fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void TMishapModuleOptions::LoadFromFile(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw classlib::EStreamError("Cannot open file \"" + fileName + "\". " +
                                     file.errorString().toStdString());
    // Reads at most 16 MiB; anything beyond that is ignored.
    const QByteArray data = file.read(kMaxOptionsFile);
    TByteReader reader(
        {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())});
    LoadFromStream(reader);
}

} // namespace faultlog
