// Key lists (.exp) as Lexmill's "Append from file..." reads them: a count and that many key
// and text pairs; the keys the table lacks are appended (twice over, the second time finding
// them all), and a damaged list gives its message.
#include "fuzz_target.h"

#include "i18n/lng_file.h"
#include "lexmill/main_frm.h"

namespace key_lists_fuzz {
namespace {

void run(kxfuzz::Input input) {
    static TMainFrm* window = new TMainFrm;
    const QString file = QString::fromStdString(kxfuzz::WriteWorkFile("keys.exp", input));
    window->ClearTable();
    if (window->AppendKeys(file) > 0 && window->AppendKeys(file) != 0)
        std::abort();
}

kxfuzz::Seeds seeds() {
    i18n::LngWriter w;
    const std::pair<const char*, const char*> entries[] = {
        {"TButton(Button5.Caption)", "Read"},
        {"TLabel(Label1.Caption)", "Z\xFCrich-Ost"},
        {"tlabel(label1.caption)", "the same key in other letters"},
        {"TDBGrid(DBGrid1.Title[2].Caption)", "\xC7"
                                              "a fait 5\x80"}};
    w.writeInt32(static_cast<int32_t>(std::size(entries)));
    for (const auto& [key, text] : entries) {
        w.writeString(key);
        w.writeString(text);
    }
    return {{"four-keys.exp", kxfuzz::ToBytes(w.bytes())}};
}

const kxfuzz::Registration registration("key_lists", run, seeds);
} // namespace
} // namespace key_lists_fuzz
