// Every registered printable class through a stored report: each published property set away
// from its default, the report written in the text form and in the binary form and read back
// into a new form; the properties read back are those written and the pages the report records
// are the same, record for record.
#include "report/controls/tests/controls_support.h"

#include "classlib/component/class_registry.h"
#include "classlib/component/collection.h"
#include "classlib/component/strings.h"
#include "classlib/component/typinfo.h"
#include "classlib/data/datasource.h"
#include "classlib/dbctrls/string_grid.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/picture.h"
#include "platform/text_codec.h"
#include "report/controls/printables/wide_controls.h"
#include "report/core/bands.h"

#include <QCryptographicHash>
#include <functional>
#include <map>
#include <set>

namespace stored_printables_test {

using namespace report;
using namespace controls_support;

namespace {

// Texts that leave the ASCII range, in the report's code page.
const std::string accented = platform::toAnsi(QStringLiteral("Ça fait 5€ Zürich-Ost"));
// The same text in UTF-16, for the wide string properties and the wide line lists.
const std::u16string accentedWide = u"Ça fait 5€ Zürich-Ost";

// Twelve significant digits are enough to tell the test's values apart, and they hide a difference
// in the last places of a long double that storing may bring.
std::string number(long double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12Lg", v);
    return text;
}

// Turns a picture's bytes into 32 hex digits, so a difference stays one short line in the failure
// message.
std::string hashOf(const std::vector<uint8_t>& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The published state of an object, one "path=value" line per property: references by the name
// of what they refer to, string lists and pictures by their contents, owned objects property by
// property.
void Snapshot(const classlib::TPersistent* object, const std::string& path,
              std::vector<std::string>& out, int depth = 0) {
    // The limit ends the walk at five levels, 0 to 4, should objects refer to each other in a
    // circle. What lies deeper leaves no line, and neither does a null object.
    if (!object || depth > 4)
        return;
    for (const classlib::PropInfo* p : classlib::GetPropInfos(object)) {
        const std::string at = path + p->Name;
        std::string value;
        if (p->IsOrdinal()) {
            value = std::to_string(classlib::GetOrdProp(object, *p));
        } else if (p->Kind == classlib::TTypeKind::tkInt64) {
            value = std::to_string(classlib::GetInt64Prop(object, *p));
        } else if (p->Kind == classlib::TTypeKind::tkFloat) {
            value = number(classlib::GetFloatProp(object, *p));
        } else if (p->Kind == classlib::TTypeKind::tkLString) {
            // Plain strings keep their bytes in the report's code page, while wide strings are
            // turned into UTF-8 to go into the same list.
            value = classlib::GetStrProp(object, *p);
        } else if (p->Kind == classlib::TTypeKind::tkWString) {
            value = QString::fromStdU16String(classlib::GetWideStrProp(object, *p)).toStdString();
        } else if (p->Kind == classlib::TTypeKind::tkMethod) {
            value = classlib::GetMethodProp(object, *p).Code;
        } else if (p->Kind == classlib::TTypeKind::tkClass) {
            QObject* o = classlib::GetObjectProp(object, *p);
            if (!o) {
                value = "nil";
            } else if (classlib::TComponent* c = classlib::AsComponent(o)) {
                value = "-> " + c->Name();
            } else if (auto* list = qobject_cast<classlib::TStringList*>(o)) {
                value = list->Text();
            } else if (auto* wide = qobject_cast<TBkWideLines*>(o)) {
                value = QString::fromStdU16String(wide->GetTextStr()).toStdString();
            } else if (auto* picture = qobject_cast<classlib::TPicture*>(o)) {
                value = picture->Empty() ? "empty" : hashOf(picture->WriteData());
            } else if (auto* collection = qobject_cast<classlib::TCollection*>(o)) {
                value = std::to_string(collection->Count()) + " items";
                // The items are walked before the collection's own line is added, so the line with
                // the count follows those of its items, which have paths such as "List[0].Name".
                for (int i = 0; i < collection->Count(); ++i)
                    Snapshot(collection->Items(i), at + "[" + std::to_string(i) + "].", out,
                             depth + 1);
            } else if (classlib::TPersistent* sub = classlib::AsPersistent(o)) {
                Snapshot(sub, at + ".", out, depth + 1);
                // An owned object has no value of its own, only the lines of its properties, so
                // the line below is left out for it.
                continue;
            }
        }
        out.push_back(at + "=" + value);
    }
}

std::vector<std::string> SnapshotOf(const classlib::TPersistent* object) {
    std::vector<std::string> out;
    Snapshot(object, "", out);
    return out;
}

// What a property is set to. Properties named here get a value that means something to the
// control; every other one is moved off its default by its kind. Charset and pitch stay: they
// choose how the bytes of a text are read, not what is stored.
struct Values {
    // The form owns these objects and the struct only points to them. One left null makes Mutate
    // report a failure for a property that needs it.
    classlib::TComponent* table = nullptr;
    classlib::TComponent* source = nullptr;
    classlib::TComponent* report = nullptr;
    classlib::TComponent* band = nullptr;
    classlib::TComponent* subReport = nullptr;
    classlib::TComponent* grid = nullptr;
};

// These match the last part of a path at any depth, so the charset of a nested font is kept as
// well. A full path listed in the texts below overrides this: "Name" stays, yet "Font.Name" is
// set.
const std::set<std::string> kept = {"Name",       "Parent",         "Enabled", "Visible",
                                    "Charset",    "Pitch",          "Mode",    "Orientation",
                                    "ParentFont", "ParentBiDiMode", "Quality"};

// A key is either a full path or a bare property name, and the path is tried first. The field and
// the expression refer to ID, which the report's table has, so the data controls print real values
// that change from record to record.
const std::map<std::string, std::string> texts = {
    {"DataField", "ID"},
    {"Expression", "ID > 1"},
    {"Mask", "0.00"},
    {"PrintMask", "#,##0.0"},
    {"LinkText", "https://example.org/zone"},
    {"Font.Name", "Courier New"},
};

// Looked up by the bare name at whatever depth the property is found, so one entry serves all the
// objects with a property of that name. Integers not listed are raised by 3.
const std::map<std::string, int64_t> integers = {
    {"Color", 0x336699},
    {"FirstRowColor", 0x00CCFF},
    {"FirstColumnColor", 0xCCFF00},
    {"FirstCellColor", 0xFFCC00},
    {"Flashcolor", 0x0000FF},
    {"Degree", 90},
    {"Rows", 2},
    {"Columns", 2},
    {"Width", 2},
    {"Height", -16},
    {"Size", 12},
    {"Tag", 7},
    {"VertAdjust", 2},
    {"MaxBreakChars", 4},
    {"CheckmarkDistance", 3},
};

// Walks the properties as Snapshot does, with the same depth limit, and sets them through their
// setters. It does not report what it set, because a setter may fold or adjust a value; the
// snapshot taken afterwards is the reference.
void Mutate(classlib::TPersistent* object, const Values& v, const std::string& path = {},
            int depth = 0) {
    if (!object || depth > 4)
        return;
    for (const classlib::PropInfo* p : classlib::GetPropInfos(object)) {
        const std::string at = path + p->Name;
        if (kept.count(p->Name) && !texts.count(at))
            continue;
        using K = classlib::TTypeKind;
        if (p->Kind == K::tkClass) {
            QObject* o = classlib::GetObjectProp(object, *p);
            // Lists and pictures are given as a designer gives them: through the property's
            // setter where it has one, so that the control takes them as its own code does.
            auto give = [&](QObject* value, const std::function<void(QObject*)>& fill) {
                if (p->Writable)
                    classlib::SetObjectProp(object, *p, value);
                else
                    fill(o);
            };
            if (qobject_cast<classlib::TStringList*>(o)) {
                classlib::TStringList lines;
                // The size lists hold numbers, one to a line. Two of them match the 2 set for Rows
                // and Columns.
                lines.SetText(p->Name == "ColumnSizes" || p->Name == "RowSizes"
                                  ? std::string("90\r\n70")
                                  : accented + "\r\n" + platform::toAnsi(QStringLiteral("Zürich")));
                give(&lines, [&](QObject* own) {
                    qobject_cast<classlib::TStringList*>(own)->Assign(lines);
                });
            } else if (qobject_cast<TBkWideLines*>(o)) {
                TBkWideLines lines;
                lines.SetTextStr(accentedWide + u"\r\nZürich");
                give(&lines,
                     [&](QObject* own) { qobject_cast<TBkWideLines*>(own)->Assign(lines); });
            } else if (qobject_cast<classlib::TPicture*>(o)) {
                classlib::TBitmap bitmap(6, 4, classlib::TPixelFormat::pf24bit);
                bitmap.Canvas().Brush().SetColor(0x0000FF);
                // Only the left three of the six columns are filled, so a picture that came back
                // mirrored or blank would have another hash.
                bitmap.Canvas().FillRect(classlib::TRect(0, 0, 3, 4));
                classlib::TPicture picture;
                picture.SetGraphic(&bitmap);
                give(&picture, [&](QObject* own) {
                    qobject_cast<classlib::TPicture*>(own)->Assign(picture);
                });
            } else if (o && !classlib::AsComponent(o) && classlib::AsPersistent(o)) {
                Mutate(classlib::AsPersistent(o), v, at + ".", depth + 1);
            } else if (p->Writable && p->ClassType) {
                // Only references get here, whether empty or already set. The type is checked
                // before the assignment, and a reference with no fitting object fails the test, so
                // a printable with a new kind of reference needs an entry here and a member in
                // Values.
                const std::map<std::string, classlib::TComponent*> references = {
                    {"DataSet", v.table},  {"DataSource", v.source},  {"Master", v.report},
                    {"ResetBand", v.band}, {"BriskRep", v.subReport}, {"StringGrid", v.grid}};
                auto named = references.find(p->Name);
                classlib::TComponent* target = named != references.end() ? named->second : nullptr;
                if (target && target->Object()->metaObject()->inherits(p->ClassType))
                    classlib::SetObjectProp(object, *p, target->Object());
                else
                    ADD_FAILURE() << "no value for the reference " << at;
            }
            continue;
        }
        // This comes after the object properties on purpose: an owned object can be changed
        // through its contents even when the property itself cannot be assigned.
        if (!p->Writable)
            continue;
        switch (p->Kind) {
        case K::tkEnumeration:
            if (p->IsBoolean) {
                classlib::SetOrdProp(object, *p, classlib::GetOrdProp(object, *p) ? 0 : 1);
            } else if (p->Enum.isValid() && p->Enum.keyCount() > 1) {
                const int64_t now = classlib::GetOrdProp(object, *p);
                int index = 0;
                for (int i = 0; i < p->Enum.keyCount(); ++i)
                    if (p->Enum.value(i) == now)
                        index = i;
                // Steps by index and not by value, because the values of an enumeration may have
                // gaps. With three keys and the last one set, (2 + 1) % 3 goes back to the first.
                classlib::SetOrdProp(object, *p, p->Enum.value((index + 1) % p->Enum.keyCount()));
            }
            break;
        case K::tkSet: {
            const auto elements = classlib::GetSetElements(*p);
            if (!elements.empty())
                classlib::SetOrdProp(object, *p,
                                     classlib::GetOrdProp(object, *p) ^ elements.front().second);
            break;
        }
        case K::tkInteger:
        case K::tkInt64: {
            auto named = integers.find(p->Name);
            const int64_t value =
                named != integers.end() ? named->second : classlib::GetOrdProp(object, *p) + 3;
            p->Kind == K::tkInt64 ? classlib::SetInt64Prop(object, *p, value)
                                  : classlib::SetOrdProp(object, *p, value);
            break;
        }
        case K::tkFloat:
            // The added 1.5 brings in a fraction that binary numbers hold exactly, so 20 becomes
            // 21.5 and a reader that cut off the fraction would be noticed.
            classlib::SetFloatProp(
                object, *p,
                p->Name == "RoundFactor" ? 0.5L : classlib::GetFloatProp(object, *p) + 1.5L);
            break;
        case K::tkLString: {
            // The path goes first, so "Font.Name" gets its font while another text property falls
            // back to its bare name, and then to the accented text.
            auto named = texts.find(at);
            if (named == texts.end())
                named = texts.find(p->Name);
            classlib::SetStrProp(object, *p, named != texts.end() ? named->second : accented);
            break;
        }
        case K::tkWString:
            classlib::SetWideStrProp(object, *p, accentedWide);
            break;
        default:
            break; // methods: the handlers of a form, read back by name elsewhere
        }
    }
}

// Each record of a page: its type and its bytes.
std::vector<std::string> Records(const classlib::TMetafile& page) {
    std::vector<std::string> out;
    // The type stands in front of the bytes in hex, so two pages are equal only if their records
    // agree byte for byte and in order. Returning true asks for the next record.
    classlib::EnumEnhMetaFile(page.bytes(), [&](const classlib::EmfRecord& r) {
        out.push_back(
            std::to_string(r.type) + ":" +
            QByteArray(reinterpret_cast<const char*>(r.bytes.data()), qsizetype(r.bytes.size()))
                .toHex()
                .toStdString());
        return true;
    });
    return out;
}

// The lines only one side holds, marked with the side.
std::string Differences(const std::vector<std::string>& read,
                        const std::vector<std::string>& written) {
    // Lines are looked up by content, not by place. A changed property shows twice, as "written:
    // Tag=7" and "read:    Tag=0" for example, and an empty result means that neither side holds a
    // line the other lacks.
    std::string out;
    for (const std::string& line : written)
        if (std::find(read.begin(), read.end(), line) == read.end())
            out += "written: " + line + "\n";
    for (const std::string& line : read)
        if (std::find(written.begin(), written.end(), line) == written.end())
            out += "read:    " + line + "\n";
    return out;
}

// Both lists have one entry per page. The records are what the test compares; the traces are a
// readable form of the same pages for the failure message.
struct Recorded {
    std::vector<std::vector<std::string>> records;
    std::vector<std::vector<std::string>> traces;
};

Recorded RunReport(TBriskRep* rep) {
    rep->Prepare();
    Recorded r;
    TBkPrinter* printer = rep->ReportPrinter();
    // Pages are counted from 1. A report without a printer gives no pages, and not a crash.
    for (int p = 1; printer && p <= printer->PageCount(); ++p) {
        std::unique_ptr<classlib::TMetafile> page = printer->GetPage(p);
        r.records.push_back(Records(*page));
        r.traces.push_back(Trace(*page));
    }
    return r;
}

std::string Joined(const std::vector<std::vector<std::string>>& pages) {
    std::string out;
    for (size_t i = 0; i < pages.size(); ++i) {
        out += "-- page " + std::to_string(i + 1) + "\n";
        for (const std::string& line : pages[i])
            out += line + "\n";
    }
    return out;
}

// What the printables may refer to, beside Table1 and the report: a data source on Table1, an
// open Table2, a second report a sub-report control prints and a string grid.
void AddSupport(report::testing::TBkStandInReportForm* form, Values& v) {
    // The form owns what is made here, so it is freed with the form. Table1 has to be on the form
    // already, since the data source and the table reference are looked up by that name.
    auto* source = new classlib::TDataSource(form);
    source->SetName("DataSource1");
    source->SetDataSet(dynamic_cast<classlib::TDataSet*>(form->FindComponent("Table1")));
    auto* sub = new TBriskRep(form);
    sub->SetName("BriskRep2");
    sub->SetParent(form);
    // The second report gets a band with a label so that a sub-report control has something to
    // print.
    TBkBand* subBand = sub->CreateBand(rbDetail);
    subBand->GetBandSize()->SetHeight(8);
    AddLabel(subBand, "SubLabel", "Sub report");
    // An open table the stream makes itself on reading: its fields come from code, not from
    // the stream.
    auto* codes = new classlib::TClientDataSet(form);
    codes->SetName("Table2");
    codes->CreateField("Code", classlib::TFieldType::ftInteger);
    codes->Open();
    auto* grid = new classlib::TStringGrid(form);
    grid->SetName("StringGrid1");
    // Four of the six references are filled in here; the caller adds the report and the band,
    // which it has at hand.
    v.table = form->FindComponent("Table1");
    v.source = source;
    v.subReport = sub;
    v.grid = grid;
}

} // namespace

class StoredPrintables : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The grid a string-grid report prints lives on the form, as the program's do.
        classlib::RegisterClass<classlib::TStringGrid>();
    }
};

TEST_F(StoredPrintables, EveryPrintableClassReadsBackItsPropertiesAndItsPages) {
    std::vector<classlib::RegisteredClass> printables;
    // The list comes from the class registry, so a newly registered printable is tested without a
    // change here. The lower bound below keeps the test from passing on an empty or badly
    // shortened list.
    for (const classlib::RegisteredClass& c : classlib::RegisteredClasses())
        if (c.Meta->inherits(&TBkPrintable::staticMetaObject))
            printables.push_back(c);
    ASSERT_GE(printables.size(), 30u);

    for (const classlib::RegisteredClass& c : printables) {
        SCOPED_TRACE(c.Name);
        // A new form for each class keeps the values set for one printable away from the next.
        Built built = MakeReport(3);
        Values v;
        AddSupport(built.form.get(), v);
        v.report = built.rep;
        TBkBand* detail = AddBand(built.rep, rbDetail, 30);
        v.band = detail;
        auto* printable = dynamic_cast<TBkPrintable*>(c.Create(built.form.get()));
        // Unlike the failures further down, this one ends the whole test and leaves the remaining
        // classes untried.
        ASSERT_NE(printable, nullptr);
        // Mutate keeps the name and the parent, so the control stays on its band and can be found
        // as "Stored1" in the form read back.
        printable->SetName("Stored1");
        printable->SetParent(detail);
        printable->Size()->SetValues(20, 5, 2, 80);
        Mutate(printable, v);
        // The snapshot and both streams are taken before the report runs, because printing may
        // change the properties of a control, and such a change must not get into what is stored
        // or compared.
        const std::vector<std::string> written = SnapshotOf(printable);
        const std::string text = classlib::WriteComponentText(built.form.get());
        const std::vector<uint8_t> binary = classlib::WriteComponentBinary(built.form.get());
        const Recorded before = RunReport(built.rep);
        // Both forms go through the loop as strings. The binary one is built from its iterators,
        // so zero bytes in it do not cut it short.
        for (const auto& [form, bytes] :
             {std::pair{"text", std::string(text)},
              std::pair{"binary", std::string(binary.begin(), binary.end())}}) {
            SCOPED_TRACE(form);
            std::unique_ptr<report::testing::TBkStandInReportForm> read;
            try {
                read = report::testing::LoadReportForm(bytes, 3);
            } catch (const std::exception& e) {
                // A form that cannot be read fails by itself and the loop goes on. The text form
                // is shown even when the binary one failed, as it is the one a person can read.
                ADD_FAILURE() << "read failed: " << e.what() << "\n" << text;
                continue;
            }
            // The form is registered as a root only while it is in use. Each way out of this pass
            // has to remove it before the form is destroyed at the end of the pass, or the list
            // would keep a pointer to a dead object.
            classlib::AddGlobalRoot(read.get());
            auto* back = dynamic_cast<TBkPrintable*>(read->FindComponent("Stored1"));
            auto* rep = dynamic_cast<TBriskRep*>(read->FindComponent("BriskRep1"));
            if (!back || !rep) {
                ADD_FAILURE() << "the printable or the report is missing";
                classlib::RemoveGlobalRoot(read.get());
                continue;
            }
            // Compared before the report read back is run, so both sides are seen in the state
            // they had before printing. EXPECT lets the pages be compared even if a property
            // differs.
            EXPECT_EQ(Differences(SnapshotOf(back), written), "");
            const Recorded after = RunReport(rep);
            EXPECT_EQ(after.records, before.records)
                << "pages written:\n"
                << Joined(before.traces) << "pages read back:\n"
                << Joined(after.traces);
            classlib::RemoveGlobalRoot(read.get());
        }
    }
}

} // namespace stored_printables_test
