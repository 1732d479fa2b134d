#pragma once
// Why an editor refuses a .tcfg file: the second line of its "Wrong configuration data", naming
// the file and what stands in the way, so that an empty file, a cut one and the other model's
// are told apart.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class QWidget;

namespace editors {

enum class TcfgModel { HX2, HX3 };

enum class TcfgRefusal {
    Empty,      // 0 bytes
    CutShort,   // shorter than the model's image
    Text,       // text of any length: enciphered data never reads as text
    OtherModel, // a whole file of the other model
    NotAFile,   // a folder, a pipe or a device
    Damaged,    // its check word does not match what it holds
};

// How much of a .tcfg file an editor reads: the larger model's file, so that it can be told for
// what it is. The checks take only what each model's reader takes.
constexpr size_t kTcfgReadLimit = 12292;

// What the bytes of a file refused by the editor of `model` are.
TcfgRefusal WhyRefused(TcfgModel model, const std::vector<uint8_t>& file);

// The reasons' texts, made the window's own so that its language file translates them.
void AddTcfgRefusalTexts(QWidget* form);

// "Wrong configuration data" and, on a second line, the file's name and why: the system's reason
// when the file could not be read (`readError`), else what its bytes are.
QString WrongConfigurationData(const QWidget* form, TcfgModel model, const QString& fileName,
                               const std::vector<uint8_t>& file, const QString& readError);

} // namespace editors
