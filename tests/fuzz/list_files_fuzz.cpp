// Files loaded into lists and fields: a string list's ANSI lines, a wide-string list's text
// (UTF-16 of either byte order after its mark, else ANSI) and a memo or picture field's bytes,
// each loaded from the file and read back as the controls show it. The first byte picks the
// loader.
#include "fuzz_target.h"

#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "classlib/data/field.h"
#include "classlib/graphics/graphic.h"
#include "classlib/graphics/picture.h"
#include "report/controls/widestrings/wide_strings.h"

#include <QBuffer>

namespace list_files_fuzz {
namespace {
using namespace classlib;

struct Table {
    TClientDataSet ds;
    TBlobField* memo = nullptr;
    TBlobField* picture = nullptr;
    Table() {
        memo = dynamic_cast<TBlobField*>(ds.CreateField("Notes", TFieldType::ftMemo));
        picture = dynamic_cast<TBlobField*>(ds.CreateField("Plan", TFieldType::ftGraphic));
        ds.CreateDataSet();
    }
};

Table& table() {
    static Table* t = new Table;
    return *t;
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const QString file = QString::fromStdString(kxfuzz::WriteWorkFile("list.txt", s.Rest()));
    switch (mode % 3) {
    case 0: {
        TStringList list;
        list.LoadFromFile(file);
        list.Values("Zone");
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        list.SaveToStream(out);
        break;
    }
    case 1: {
        TWideStringList list;
        list.LoadFromFile(file);
        list.GetTextStr();
        break;
    }
    default: {
        Table& t = table();
        t.ds.Append();
        TBlobField* field = mode & 4 ? t.picture : t.memo;
        field->LoadFromFile(file);
        field->DisplayText();
        if (field == t.picture) {
            TPicture picture;
            try {
                picture.LoadFromBytes(field->AsBytes());
            } catch (const EInvalidGraphic&) {
            }
        }
        t.ds.Cancel();
        break;
    }
    }
}

kxfuzz::Seeds seeds() {
    const std::string lines = "Zone=Z\xFCrich-Ost\r\nCount=5\r\n\xC7"
                              "a fait 5\x80\rlast";
    kxfuzz::Bytes ansi{0}, wide{1, 0xFF, 0xFE}, memo{2};
    ansi.insert(ansi.end(), lines.begin(), lines.end());
    for (char16_t c : u"Z\u00FCrich-Ost\r\n\u20AC 5\r\n") {
        wide.push_back(static_cast<uint8_t>(c));
        wide.push_back(static_cast<uint8_t>(c >> 8));
    }
    memo.insert(memo.end(), lines.begin(), lines.end());
    return {{"ansi-lines", ansi}, {"utf16-lines", wide}, {"memo", memo}};
}

const kxfuzz::Registration registration("list_files", run, seeds);
} // namespace
} // namespace list_files_fuzz
