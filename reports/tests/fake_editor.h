/*
 * Builds a window with numbered edits, combo boxes and check boxes plus four open, filled
 * datasets, so a report can be filled and run without the real editor. The constructor does the
 * work in a fixed order: controls first, then fields, Open, rows and a rewind to the first row.
 * Each value carries its number, such as e2, c5 or ZoneName3, so a printed text can be traced back
 * to its source. Tests change a control through Edit or Check before filling the report, and move
 * the datasets directly.
 */
#pragma once
// A stand-in for the HX2 editor window, for the report forms' tests and the gallery: the named
// controls the fill reads and the four tables the report prints (8 zones, 12 status events,
// 6 outputs, 40 users unless told otherwise).
#include "classlib/data/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <memory>

namespace reports_testing {

// Stands in for the HX2 editor: its named controls and its four tables.
struct FakeEditor {
    // Parent of the controls and passed to each dataset; the raw pointers below must not be used
    // after this window is gone.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    classlib::TClientDataSet *zones, *events, *outputs, *users;

    // A zoneCount of 0 leaves the zone table open but empty; the other three tables are filled
    // regardless.
    explicit FakeEditor(const char* name = "HX13_cfg", int zoneCount = 8) {
        window->setObjectName(name);
        // The numbers have gaps: 3, 4, 10, 12, 17 and 27 get no edit, so Edit(3) returns null.
        for (int n : {1,  2,  5,  6,  7,  8,  9,  11, 13, 14, 15, 16, 18,
                      19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 32})
            edit(n, QString("e%1").arg(n));
        // In Qt the first item added to an empty combo box becomes the current one, so ComboBox5
        // reads as c5 without a selection.
        for (int n : {1, 2, 3, 4, 5, 8}) {
            auto* c = new QComboBox(window.get());
            c->setObjectName(QString("ComboBox%1").arg(n));
            c->addItem(QString("c%1").arg(n));
        }
        for (int n = 1; n <= 9; ++n) {
            auto* c = new QCheckBox(window.get());
            c->setObjectName(QString("CheckBox%1").arg(n));
            // Odd boxes start checked and even ones clear: CheckBox3 is on, CheckBox4 is off.
            c->setChecked(n % 2 == 1);
        }
        // AppendRecord below passes values by position, so the order of these fields and of the
        // row values must change together.
        zones = table("ClientDataSet1");
        zones->CreateField("Zone_ID", classlib::TFieldType::ftInteger);
        zones->CreateField("Zn_Name", classlib::TFieldType::ftString, 20);
        zones->CreateField("Code", classlib::TFieldType::ftString, 3);
        zones->CreateField("Alarm", classlib::TFieldType::ftBoolean);
        zones->CreateField("Restore", classlib::TFieldType::ftBoolean);
        zones->CreateField("Zone_Type", classlib::TFieldType::ftString, 10);
        zones->CreateField("Zn_Def", classlib::TFieldType::ftString, 20);
        zones->CreateField("Zn_Speed", classlib::TFieldType::ftInteger);
        zones->CreateField("Zn_Repeat", classlib::TFieldType::ftInteger);
        zones->CreateField("Alarm_Text", classlib::TFieldType::ftString, 20);
        zones->CreateField("Restore_Text", classlib::TFieldType::ftString, 20);
        events = table("ClientDataSet2");
        events->CreateField("Event_ID", classlib::TFieldType::ftInteger);
        events->CreateField("Event_Name", classlib::TFieldType::ftString, 50);
        events->CreateField("Event_Code", classlib::TFieldType::ftString, 3);
        events->CreateField("Enable", classlib::TFieldType::ftBoolean);
        events->CreateField("Status_Text", classlib::TFieldType::ftString, 16);
        outputs = table("ClientDataSet3");
        outputs->CreateField("Out_ID", classlib::TFieldType::ftInteger);
        outputs->CreateField("Out_Name", classlib::TFieldType::ftString, 20);
        outputs->CreateField("Out_Def", classlib::TFieldType::ftString, 20);
        users = table("ClientDataSet4");
        users->CreateField("User_ID", classlib::TFieldType::ftInteger);
        users->CreateField("User_Tel", classlib::TFieldType::ftString, 17);
        users->CreateField("User_Active", classlib::TFieldType::ftBoolean);
        for (auto* t : {zones, events, outputs, users})
            t->Open();
        // Zone 1 alone has Alarm set. Code is three characters wide, which holds E1 to E99.
        for (int i = 1; i <= zoneCount; ++i)
            zones->AppendRecord({i, QString("ZoneName%1").arg(i), QString("E%1").arg(i), i == 1,
                                 false, "Instant", "Burglary", 300, 2, "ALARM", "OK"});
        for (int i = 1; i <= 6; ++i)
            outputs->AppendRecord({i, QString("Out%1").arg(i), "Siren"});
        // Events 3, 6, 9 and 12 are enabled, so the first row is a disabled one.
        for (int i = 1; i <= 12; ++i)
            events->AppendRecord({i, QString("Event%1").arg(i), "A01", i % 3 == 0, "ST"});
        // Users 1 and 2 are active; the numbers run from +35901 to +359040.
        for (int i = 1; i <= 40; ++i)
            users->AppendRecord({i, QString("+3590%1").arg(i), i <= 2});
        // Appending moves the cursor, so each table is put back on its first row for code that
        // reads the current one.
        for (auto* t : {zones, events, outputs, users})
            t->First();
    }
    QLineEdit* edit(int n, const QString& text) {
        auto* e = new QLineEdit(text, window.get());
        e->setObjectName(QString("Edit%1").arg(n));
        return e;
    }
    // Finds what the lower-case edit created; null for a number that was skipped.
    QLineEdit* Edit(int n) const { return window->findChild<QLineEdit*>(QString("Edit%1").arg(n)); }
    QCheckBox* Check(int n) const {
        return window->findChild<QCheckBox*>(QString("CheckBox%1").arg(n));
    }
    classlib::TClientDataSet* table(const char* name) {
        auto* t = new classlib::TClientDataSet(window.get());
        t->setObjectName(name);
        return t;
    }
};

} // namespace reports_testing
