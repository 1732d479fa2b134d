#pragma once
// The status-event and output rows, laid out alike in both panel models' configurations.
#include <QString>

namespace editors::common {

struct StatusEvent {
    int Event_ID = 0;
    QString Event_Name;
    QString Event_Code;
    bool Enable = false;
    QString Status_Text;
};

struct Output {
    int Out_ID = 0;
    QString Out_Name;
    QString Out_Def;
};

} // namespace editors::common
