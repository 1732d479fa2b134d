#pragma once
// The enumerations the printable controls publish, with the names report definitions stream,
// and the module values the text controls share with the export filters.
#include <QObject>
#include <string>

namespace report {

class TBkControlEnums {
    Q_GADGET
public:
    enum TBkShapeType {
        bksRectangle,
        bksCircle,
        bksVertLine,
        bksHorLine,
        bksTopAndBottom,
        bksRightAndLeft,
        bksRoundRect,
        bksLeftDiagonal,
        bksRightDiagonal
    };
    Q_ENUM(TBkShapeType)

    enum TBkSysDataType {
        bksTime,
        bksDate,
        bksDateTime,
        bksPageNumber,
        bksReportTitle,
        bksDetailCount,
        bksDetailNo
    };
    Q_ENUM(TBkSysDataType)

    enum TBkCalcOperation { bkcSum, bkcCount, bkcMax, bkcMin, bkcAverage };
    Q_ENUM(TBkCalcOperation)

    enum TFitMode { fmProportional, fmKeepWidth, fmKeepHeight, fmInsideProp };
    Q_ENUM(TFitMode)

    enum TLinkDef { ldHTTPJump, ldNameJump, ldNameLabel };
    Q_ENUM(TLinkDef)

    enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
    Q_ENUM(TBiDiMode)
};

using TBkShapeType = TBkControlEnums::TBkShapeType;
using TBkSysDataType = TBkControlEnums::TBkSysDataType;
using TBkCalcOperation = TBkControlEnums::TBkCalcOperation;
using TFitMode = TBkControlEnums::TFitMode;
using TLinkDef = TBkControlEnums::TLinkDef;
using TBiDiMode = TBkControlEnums::TBiDiMode;
using enum TBkControlEnums::TBkShapeType;
using enum TBkControlEnums::TBkSysDataType;
using enum TBkControlEnums::TBkCalcOperation;
using enum TBkControlEnums::TFitMode;
using enum TBkControlEnums::TLinkDef;
using enum TBkControlEnums::TBiDiMode;

// The Name of the text control that handed text to an export filter last.
extern std::string ExportingControlName;

// Whether the system reads right to left (the class library's middle-east locale): only then
// does a right-to-left BiDiMode mirror alignments and reading order. Read from the locale
// once; tests set it.
bool BkMiddleEast();
void SetBkMiddleEast(bool value);

} // namespace report
