#pragma once
// Moving the editors' in-memory tables to and from the image codec's model, row by row.
#include "classlib/data/dataset.h"
#include "editors/common/shared_rows.h"
#include "platform/text_codec.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace editors::common {

// Calls read(ds) on every row from the first; the cursor goes back to the row it was on.
template <class F> void forEachRow(classlib::TDataSet* ds, F&& read) {
    if (!ds->Active())
        return;
    const int rec = ds->RecNo();
    ds->DisableControls();
    try {
        ds->CheckBrowseMode();
        for (ds->First(); !ds->Eof(); ds->Next())
            read(ds);
    } catch (...) {
        ds->EnableControls(); // the grids must show the table again
        throw;
    }
    ds->SetRecNo(rec > 0 ? rec : 1);
    ds->EnableControls();
}

// Calls write(ds, row) on the first `count` rows, each in its own edit; the cursor ends on the
// first row. A write or post that raises ends the walk there and the exception goes on.
template <class F> void fillRows(classlib::TDataSet* ds, size_t count, F&& write) {
    if (!ds->Active())
        return;
    ds->DisableControls();
    try {
        ds->CheckBrowseMode();
        size_t row = 0;
        for (ds->First(); !ds->Eof() && row < count; ds->Next(), ++row) {
            ds->Edit();
            write(ds, row);
            ds->Post();
        }
    } catch (...) {
        // A refused value leaves no row half edited and the grids working; the rows before it
        // keep what was written.
        if (ds->State() == classlib::TDataSetState::dsEdit)
            ds->Cancel();
        ds->First();
        ds->EnableControls();
        throw;
    }
    ds->First();
    ds->EnableControls();
}

// A text column of an image slot: it holds what the slot holds (a value that fills the slot has
// no terminator there), while the user types at most `typed` characters into it.
inline classlib::TField* slotText(classlib::TDataSet* ds, const std::string& name, int slot,
                                  int typed, bool required = false) {
    classlib::TField* f = ds->CreateField(name, classlib::TFieldType::ftString, slot, required);
    f->TypingLimit = typed;
    return f;
}

inline QString rowText(classlib::TDataSet* ds, const char* field) {
    return platform::fromAnsi(ds->FieldByName(field)->AsString());
}
inline int rowInt(classlib::TDataSet* ds, const char* field) {
    return ds->FieldByName(field)->AsInteger();
}
inline bool rowBool(classlib::TDataSet* ds, const char* field) {
    return ds->FieldByName(field)->AsBoolean();
}
inline void setRowText(classlib::TDataSet* ds, const char* field, const QString& value) {
    ds->FieldByName(field)->SetAsString(platform::toAnsi(value));
}
inline void setRowInt(classlib::TDataSet* ds, const char* field, int value) {
    ds->FieldByName(field)->SetAsInteger(value);
}
inline void setRowBool(classlib::TDataSet* ds, const char* field, bool value) {
    ds->FieldByName(field)->SetAsBoolean(value);
}

// The status-event and output tables, read whole and filled with the values an image sets.
inline std::vector<StatusEvent> readStatusEvents(classlib::TDataSet* ds) {
    std::vector<StatusEvent> rows;
    forEachRow(ds, [&](classlib::TDataSet* d) {
        rows.push_back({rowInt(d, "Event_ID"), rowText(d, "Event_Name"), rowText(d, "Event_Code"),
                        rowBool(d, "Enable"), rowText(d, "Status_Text")});
    });
    return rows;
}
inline void fillStatusEvents(classlib::TDataSet* ds, const std::vector<StatusEvent>& rows) {
    fillRows(ds, rows.size(), [&](classlib::TDataSet* d, size_t r) {
        setRowText(d, "Event_Code", rows[r].Event_Code);
        setRowText(d, "Status_Text", rows[r].Status_Text);
        setRowBool(d, "Enable", rows[r].Enable);
    });
}
inline std::vector<Output> readOutputs(classlib::TDataSet* ds) {
    std::vector<Output> rows;
    forEachRow(ds, [&](classlib::TDataSet* d) {
        rows.push_back({rowInt(d, "Out_ID"), rowText(d, "Out_Name"), rowText(d, "Out_Def")});
    });
    return rows;
}
inline void fillOutputs(classlib::TDataSet* ds, const std::vector<Output>& rows) {
    fillRows(ds, rows.size(),
             [&](classlib::TDataSet* d, size_t r) { setRowText(d, "Out_Def", rows[r].Out_Def); });
}

} // namespace editors::common
