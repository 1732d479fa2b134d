/*
 * Finds out why a configuration file was refused and words the message. WhyRefused judges the
 * bytes alone, while WrongConfigurationData puts a read error first, then a path that is no
 * regular file, and only then asks WhyRefused. textName joins the two ends: AddTcfgRefusalTexts
 * stores each text on the form under the name by which the message later looks it up.
 */
#include "editors/tcfg_refusal.h"

#include "editors/common/form_parts.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_tcfg.h"

#include <QFileInfo>

namespace editors {

namespace {

// Only the success of the decoding counts; the decoded image is thrown away.
bool isHx2File(const std::vector<uint8_t>& file) {
    hx2::ConfigImageHX2 image;
    return hx2::DecodeTcfg(file, image);
}

// A version outside the editor's range still has a matching check word: an HX3 file all the same.
bool isHx3File(const std::vector<uint8_t>& file) {
    hx3::ConfigImageHX3 image;
    return hx3::DecodeTcfg(file, image) != hx3::TcfgStatus::WrongData;
}

// Printable ASCII, tabs and line ends, or UTF-8 letters: what a note, a list or a page is made
// of. An enciphered image has control bytes and stray high bytes within its first few.
bool isText(const std::vector<uint8_t>& file) {
    for (size_t i = 0; i < file.size();) {
        const uint8_t b = file[i];
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        if (b == '\t' || b == '\n' || b == '\r') {
            ++i;
            continue;
        }
        // The lead byte gives the length of a UTF-8 character. For C3 A9, C3 & E0 is C0, so the
        // length is 2, and A9 & C0 is 80, a valid second byte. A stray byte from 80 to BF gets 0.
        const size_t length = (b & 0xE0) == 0xC0   ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // C0 and C1 could only begin overlong forms of ASCII. The size test keeps the loop below
        // from reading past the end when the last character is cut.
        if (length == 0 || b == 0xC0 || b == 0xC1 || i + length > file.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((file[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

const char* textName(TcfgRefusal why) {
    switch (why) {
    case TcfgRefusal::Empty:
        return "TcfgEmptyText";
    case TcfgRefusal::CutShort:
        return "TcfgCutShortText";
    case TcfgRefusal::Text:
        return "TcfgTextText";
    case TcfgRefusal::OtherModel:
        return "TcfgOtherModelText";
    case TcfgRefusal::NotAFile:
        return "TcfgNotAFileText";
    case TcfgRefusal::Damaged:
        break;
    }
    // Damaged shares this return with a value outside the enum, so a name always comes back.
    return "TcfgDamagedText";
}

} // namespace

// The order of the tests matters. isText is true for an empty file, so emptiness goes first. The
// size comes after the other model and text, or a short note would be reported as a cut
// configuration. Damaged is what remains.
TcfgRefusal WhyRefused(TcfgModel model, const std::vector<uint8_t>& file) {
    if (file.empty())
        return TcfgRefusal::Empty;
    const bool hx2 = model == TcfgModel::HX2;
    if (hx2 ? isHx3File(file) : isHx2File(file))
        return TcfgRefusal::OtherModel;
    if (isText(file))
        return TcfgRefusal::Text;
    if (file.size() < (hx2 ? hx2::kImageSize : hx3::kTcfgSize))
        return TcfgRefusal::CutShort;
    return TcfgRefusal::Damaged;
}

void AddTcfgRefusalTexts(QWidget* form) {
    common::addMessageText(form, textName(TcfgRefusal::Empty), "the file is 0 bytes");
    common::addMessageText(form, textName(TcfgRefusal::CutShort), "the file is cut short");
    common::addMessageText(form, textName(TcfgRefusal::Text),
                           "this is no configuration file: it holds text");
    // The %1 stays in the stored text; WrongConfigurationData fills in the model's name.
    common::addMessageText(form, textName(TcfgRefusal::OtherModel), "this is an %1 configuration");
    common::addMessageText(form, textName(TcfgRefusal::NotAFile), "this is not a file");
    common::addMessageText(form, textName(TcfgRefusal::Damaged),
                           "the file is damaged: its check sum does not match");
}

QString WrongConfigurationData(const QWidget* form, TcfgModel model, const QString& fileName,
                               const std::vector<uint8_t>& file, const QString& readError) {
    QString why = readError;
    const QFileInfo info(fileName);
    if (why.isEmpty() && info.exists() && !info.isFile()) {
        why = common::messageText(form, textName(TcfgRefusal::NotAFile));
    } else if (why.isEmpty()) {
        const TcfgRefusal refusal = WhyRefused(model, file);
        why = common::messageText(form, textName(refusal));
        if (refusal == TcfgRefusal::OtherModel)
            why = why.arg(model == TcfgModel::HX2 ? "HX3" : "HX2");
    }
    // Only the last part of the path is shown: an empty sets/a.tcfg gives "a.tcfg": the file is 0
    // bytes, unless the form's text is translated.
    return "Wrong configuration data\n\"" + QFileInfo(fileName).fileName() + "\": " + why;
}

} // namespace editors
