/*
 * Defines the vocabulary that the engine shares with its streams, windows and printers. The
 * enumerations sit inside a gadget class so that Qt's meta-object system can turn their values
 * into names and back, and aliases then lift the types into the namespace. The enumerators of band
 * type, child print order, zoom state and export type are lifted too; those of the other
 * enumerations still need their type's name in front. Several enumerations depend on the order of
 * their entries, because their numbers follow from position.
 */
#pragma once
// The enumerations of the report engine with the names that report definitions stream, the
// window messages the engine posts and handles, and the engine's error class.
#include <QObject>
#include <cstdint>
#include <stdexcept>

namespace report {

// Never needs an instance: it exists because Q_ENUM and Q_FLAG work only inside a class that
// carries meta-object data, and Q_GADGET supplies that without the cost of a QObject.
class TBkEnums {
    Q_GADGET
public:
    enum class TBkUnit { MM, Inches, Pixels, Characters, Native };
    Q_ENUM(TBkUnit)

    enum class TBkPaperSize {
        // Takes the value 0, which puts Letter at 1 and A4 at 9. From Letter to A3ExtraTrans (68)
        // the positions equal the Windows paper codes, so an entry inserted or moved in between
        // would shift the codes after it.
        Default,
        Letter,
        LetterSmall,
        Tabloid,
        Ledger,
        Legal,
        Statement,
        Executive,
        A3,
        A4,
        A4Small,
        A5,
        B4,
        B5,
        Folio,
        Quarto,
        bk10X14,
        bk11X17,
        Note,
        Env9,
        Env10,
        Env11,
        Env12,
        Env14,
        CSheet,
        DSheet,
        ESheet,
        EnvDL,
        EnvC5,
        EnvC3,
        EnvC4,
        EnvC6,
        EnvC65,
        EnvB4,
        EnvB5,
        EnvB6,
        EnvItaly,
        EnvMonarch,
        EnvPersonal,
        FanfoldUSStd,
        FanfoldGerStd,
        FanfoldGerLegal,
        B4ISO,
        PostcardJap,
        bk9X11,
        bk10X11,
        bk15X11,
        EnvInvite,
        // The two reserved entries hold places 48 and 49, which keeps LetterExtra at 50.
        Reserved1,
        Reserved2,
        LetterExtra,
        LegalExtra,
        TabloidExtra,
        A4Extra,
        LetterTrans,
        A4Trans,
        LetterExtraTrans,
        SuperASuperAA4,
        SuperBSuperBA3,
        LetterPlus,
        A4Plus,
        A5Trans,
        B5Trans,
        A3Extra,
        A5Extra,
        B5Extra,
        A2,
        A3Trans,
        A3ExtraTrans,
        // Stands at 69 by position only and, unlike the entries before it, does not carry the
        // matching Windows paper code.
        Custom
    };
    Q_ENUM(TBkPaperSize)

    enum class TPrinterOrientation { poPortrait, poLandscape };
    Q_ENUM(TPrinterOrientation)

    enum class TBkPrintOrder { ColByCol, RowByRow };
    Q_ENUM(TBkPrintOrder)

    enum TBkBandType {
        rbTitle,
        rbPageHeader,
        rbDetail,
        rbPageFooter,
        rbSummary,
        rbGroupHeader,
        rbGroupFooter,
        rbSubDetail,
        rbColumnHeader,
        rbOverlay,
        rbWild,
        rbChild
    };
    Q_ENUM(TBkBandType)

    enum TCBPrintOrder { cboAfterParent, cboBeforeParent, cboBeforeAndAfter };
    Q_ENUM(TCBPrintOrder)

    enum TBkZoomState { bkZoomToFit, bkZoomToWidth, bkZoomOther, bkZoom100 };
    Q_ENUM(TBkZoomState)

    enum TPrevSaveType { stBkP, stPDF, stXL, stHTML, stRTF, stCSV, stASCII, stXML };
    Q_ENUM(TPrevSaveType)

    enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
    Q_ENUM(TFormStyle)

    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    Q_ENUM(TWindowState)

    enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    enum TExportType { exptText, exptNumeric, exptFormula };
    Q_ENUM(TExportType)

    enum class TBkBin {
        // Positions again: Upper (1) to LargeCapacity (11) equal the Windows bin codes, but
        // Cassette is 12 here and 14 in Windows, so a plain cast does not convert every entry.
        First,
        Upper,
        Lower,
        Middle,
        Manual,
        Envelope,
        EnvManual,
        Auto,
        Tractor,
        SmallFormat,
        LargeFormat,
        LargeCapacity,
        Cassette,
        Last
    };
    Q_ENUM(TBkBin)

    // The report's options set.
    enum TBkReportOption { FirstPageHeader = 1, LastPageFooter = 2, Compression = 4 };
    // Each option is a bit of its own, so a set is their sum: FirstPageHeader with Compression is
    // 1 + 4 = 5. A further option would have to take 8, the next free bit.
    Q_DECLARE_FLAGS(TBkReportOptions, TBkReportOption)
    Q_FLAG(TBkReportOptions)
};

using TBkUnit = TBkEnums::TBkUnit;
using TBkPaperSize = TBkEnums::TBkPaperSize;
using TPrinterOrientation = TBkEnums::TPrinterOrientation;
using TBkPrintOrder = TBkEnums::TBkPrintOrder;
using TBkBandType = TBkEnums::TBkBandType;
using TCBPrintOrder = TBkEnums::TCBPrintOrder;
using TBkZoomState = TBkEnums::TBkZoomState;
using TPrevSaveType = TBkEnums::TPrevSaveType;
using TFormStyle = TBkEnums::TFormStyle;
using TWindowState = TBkEnums::TWindowState;
using TAlignment = TBkEnums::TAlignment;
using TExportType = TBkEnums::TExportType;
using TBkBin = TBkEnums::TBkBin;
using TBkReportOptions = TBkEnums::TBkReportOptions;
using enum TBkEnums::TBkBandType;
using enum TBkEnums::TCBPrintOrder;
using enum TBkEnums::TBkZoomState;
using enum TBkEnums::TExportType;

// Default (0) to Custom (69) make 70 entries. The number is written by hand and must change
// together with the enumeration.
constexpr int PaperSizeCount = 70;

enum class TBkNotifyOperation { bkMasterDataAdvance, bkBandPrinted, bkBandSizeChange };

enum class TBkPrinterDestination { bkdMetafile, bkdPrinter };
enum class TBkPrinterStatus { mpReady, mpBusy, mpFinished };

// Window messages of the engine.
constexpr uint32_t TCM_BkProgressUpdate = 0x400; // wParam: percentage
constexpr uint32_t TCM_BkPageAvailable = 0x401;  // wParam: available pages
constexpr uint32_t TCM_BkPrint = 0x402;
// The message carries a bare address and no ownership: a receiver may compare it, but may follow
// it only while the printer object still exists.
constexpr uint32_t TCM_BkPreviewClose = 0x404; // lParam: the printer object
constexpr uint32_t TCM_BkPreview = 0x405;

// The engine's own failures ("BkPrinter not ready", "Illegal call to NewPage"...).
class EBkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rounds to the nearest integer, halves to even, as every rounding of the engine does.
int BkRound(long double value);

} // namespace report

// Makes the | of two options yield a TBkReportOptions; without it the result would be a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(report::TBkEnums::TBkReportOptions)
