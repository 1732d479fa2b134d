/*
 * Holds the grid's options, styles and states as enumerations inside one gadget class, so that
 * Qt's meta-object system knows their element names without a QObject instance. Options and states
 * that combine are bit enumerations wrapped in QFlags sets, whose operators are declared after the
 * class at namespace scope. Aliases then make the nested names usable directly in the namespace.
 * The event types are std::function objects that take the sender first; a parameter passed by
 * non-const reference is one the handler may change, and the caller reads it back afterwards. An
 * empty event throws when called, so it has to be tested first, as the data-aware grid does with
 * its own.
 */
#pragma once
// The enumerations, sets and event types of the grid engine. Enumerations and sets are named for
// streams (a published property can carry them); a set is a QFlags of its element type.
#include "classlib/canvas/canvas.h"
#include "classlib/controls/control_types.h"
#include "grid/engine/columns/column_host.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

namespace grid {

// The class serves as a scope for the types and has no data. Q_GADGET gives it a static
// meta-object, which Q_ENUM and Q_FLAG need in order to register anything.
class TGridEnums {
    Q_GADGET
public:
    // Report: a classic table. Slides: one tall block per row, each column at its own place.
    enum class TGridStyle { gsReport, gsSlides };
    // Q_ENUM must stand in the class after the enumeration it names. It registers the element
    // names as spelled, so renaming an element changes what a text form holds.
    Q_ENUM(TGridStyle)

    enum class TGridLinesStyle {
        lsNormal,
        lsActiveHorzOnly,
        lsActiveRows,
        lsFramed,
        lsHorizontalOnly,
        lsVerticalOnly
    };
    Q_ENUM(TGridLinesStyle)

    // The sides of a cell that may keep a pixel for a grid line; lpTopBottom is top + bottom.
    enum class TGridLinePosition { lpLeft, lpTop, lpRight, lpBottom, lpTopBottom };
    // The slide painter asks for lpTop and lpBottom separately and adds both to the slide's height
    // to get from one row to the next.
    Q_ENUM(TGridLinePosition)

    enum class TSelectionMoveDirection { mdNone, mdUp, mdDown, mdLeft, mdRight };
    Q_ENUM(TSelectionMoveDirection)

    enum class TAppearanceOption : uint32_t {
        // Each element has a bit of its own, so a set can hold them in combination; a new element
        // needs an unused shift, or testFlag would answer for two at once. In the slides style
        // this one draws a line in the control's own colour just above a slide.
        ao3DGridLines = 1u << 0,
        aoAlphaBlendedSelection = 1u << 1,
        aoBoldTextSelection = 1u << 2,
        aoDontFillCells = 1u << 3,
        aoHideFocus = 1u << 4,
        aoHideSelection = 1u << 5,
        aoHighlightSlideCells = 1u << 6,
        aoHintMarks = 1u << 7,
        aoIndicateSelectedCell = 1u << 8,
        aoIndicateSortedColumn = 1u << 9,
    };
    // Declares the set type as a QFlags of the element type. The Q_FLAG after it registers the
    // set, so a combined value can be turned into names and back.
    Q_DECLARE_FLAGS(TAppearanceOptions, TAppearanceOption)
    Q_FLAG(TAppearanceOptions)

    enum class TGridOption : uint32_t {
        goCanHideColumn = 1u << 0,
        goDisableColumnMoving = 1u << 1,
        goDisableKeys = 1u << 2,
        goEscClearEdit = 1u << 3,
        goFooter = 1u << 4,
        // In the slides style this draws a line across the last pixel row of a slide, in the
        // colour the slide colouring event left.
        goGrid = 1u << 5,
        // In the slides style the corner box over the indicator depends on this option as well as
        // on goIndicator.
        goHeader = 1u << 6,
        goIndicator = 1u << 7,
        goInput = 1u << 8,
        goLockFixedCols = 1u << 9,
        goMultiSelect = 1u << 10,
        goRowResizing = 1u << 11,
        goRowMoving = 1u << 12,
        goSecondClickEdit = 1u << 13,
        // When the data-aware grid moves to another record in the report style, this makes it
        // repaint the whole row instead of the one selected cell.
        goSelectFullRow = 1u << 14,
        // The data-aware grid's AddRow then fills an appended record from the columns' default
        // values before posting it; without the option it posts the record as appended.
        goUseDefaultValues = 1u << 15,
        // Bit 16 has the value 65536, which no longer fits 16 bits, so the underlying type has to
        // stay wider than that.
        goInplaceEditEvents = 1u << 16,
    };
    Q_DECLARE_FLAGS(TGridOptions, TGridOption)
    Q_FLAG(TGridOptions)

    // How the cells of the sorted column are tinted.
    enum class TSortedStyle { soDefault, soDarker, soWhite };
    Q_ENUM(TSortedStyle)

    enum class TBestFitMode { bfBoth, bfCells, bfHeader };
    Q_ENUM(TBestFitMode)

    enum class TSlideOption : uint32_t { soFrame = 1u << 0, soHideSelection = 1u << 1 };
    // soFrame puts a frame on the selected slide. soHideSelection keeps the normal fill on
    // selected slides, but does not take away that frame.
    Q_DECLARE_FLAGS(TSlideOptions, TSlideOption)
    Q_FLAG(TSlideOptions)

    enum class TInputEnterMode { imAlways, imEditing };
    Q_ENUM(TInputEnterMode)

    enum class THomeEndBehaviour { hebTopBottom, hebLeftRight };
    Q_ENUM(THomeEndBehaviour)

    enum class TDataChange {
        dcAddColumn,
        dcAddRow,
        dcInsertColumn,
        dcInsertRow,
        dcDeleteColumn,
        dcDeleteRow
    };
    // These are plain consecutive values, not bits: a TDataChangeEvent reports one kind of change
    // per call, together with an index.
    Q_ENUM(TDataChange)

    // One cell as painters and events see it.
    enum class TCellStateFlag : uint32_t {
        // The data-aware grid turns this into a bold style before it calls the formatting event,
        // so a handler sees the bold and may remove it.
        csBoldTextSelection = 1u << 0, // highlighted text is bold
        csEmpty = 1u << 1,             // the cell lies below the last row
        csFocused = 1u << 2,           // the grid (or its editor) has the keyboard focus
        csSelected = 1u << 3,          // the cell is shown highlighted
    };
    Q_DECLARE_FLAGS(TCellState, TCellStateFlag)
    Q_FLAG(TCellState)

    enum class TSlideStateFlag : uint32_t {
        // Set for the selected row when soFrame is on. The keyboard focus plays no part in it and
        // merely picks the colour of the frame.
        stFocused = 1u << 0, // the slide gets the selection frame
        // Follows the one selected row; other rows of a multiple selection are filled as selected
        // but do not get this flag.
        stSelected = 1u << 1 // the slide is the selected row
    };
    Q_DECLARE_FLAGS(TSlideState, TSlideStateFlag)
    Q_FLAG(TSlideState)

    enum class TGridStateFlag : uint32_t {
        gtColumnResizing = 1u << 0,
        gtColumnHeaderDown = 1u << 1,
        gtColumnMoving = 1u << 2,
        // While this is set, the data-aware grid does not apply Insert, Delete and Escape to the
        // data set.
        gtEdit = 1u << 3,
        gtEditorMoving = 1u << 4,
        gtIndicatorMouseDown = 1u << 5,
        // With this or gtEdit set, the data-aware grid does not turn Home and End into scrolling,
        // because they move the caret.
        gtInput = 1u << 6,
        gtMultiSelect = 1u << 7,
        gtRolling = 1u << 8,
        gtRowMoving = 1u << 9,
        gtHorzScrolling = 1u << 10,
        gtUpdating = 1u << 11,
    };
    Q_DECLARE_FLAGS(TGridState, TGridStateFlag)
    Q_FLAG(TGridState)

    enum class TVlHtmlSaveSetting : uint32_t {
        hsAllRows = 1u << 0,
        hsCreateStyleSheet = 1u << 1,
        hsSaveHeaders = 1u << 2,
        hsSaveFooter = 1u << 3,
        hsSaveCaption = 1u << 4,
    };
    Q_DECLARE_FLAGS(TVlHtmlSaveSettings, TVlHtmlSaveSetting)
    Q_FLAG(TVlHtmlSaveSettings)
};

// Scoped enumerations have no | of their own, so these macros supply it, and stSelected |
// stFocused gives a TSlideState. They define free functions, which is why they stand outside the
// class but in its namespace, where argument lookup finds them.
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TAppearanceOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TGridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TSlideOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TCellState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TSlideState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TGridState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEnums::TVlHtmlSaveSettings)

using TGridStyle = TGridEnums::TGridStyle;
using TGridLinesStyle = TGridEnums::TGridLinesStyle;
using TGridLinePosition = TGridEnums::TGridLinePosition;
using TSelectionMoveDirection = TGridEnums::TSelectionMoveDirection;
using TAppearanceOption = TGridEnums::TAppearanceOption;
using TAppearanceOptions = TGridEnums::TAppearanceOptions;
using TGridOption = TGridEnums::TGridOption;
using TGridOptions = TGridEnums::TGridOptions;
using TSortedStyle = TGridEnums::TSortedStyle;
using TBestFitMode = TGridEnums::TBestFitMode;
using TSlideOption = TGridEnums::TSlideOption;
using TSlideOptions = TGridEnums::TSlideOptions;
using TInputEnterMode = TGridEnums::TInputEnterMode;
using THomeEndBehaviour = TGridEnums::THomeEndBehaviour;
using TDataChange = TGridEnums::TDataChange;
using TCellStateFlag = TGridEnums::TCellStateFlag;
using TCellState = TGridEnums::TCellState;
using TSlideStateFlag = TGridEnums::TSlideStateFlag;
using TSlideState = TGridEnums::TSlideState;
using TGridStateFlag = TGridEnums::TGridStateFlag;
using TGridState = TGridEnums::TGridState;
using TVlHtmlSaveSetting = TGridEnums::TVlHtmlSaveSetting;
using TVlHtmlSaveSettings = TGridEnums::TVlHtmlSaveSettings;

// ---- events: Sender first, then the parameters as the grid passes them ------------------------
using TCellEvent = std::function<void(QObject* Sender, int ACol, int ARow)>;
using TColumnEvent = std::function<void(QObject* Sender, int ACol)>;
using THeaderClickEvent = std::function<void(QObject* Sender, int ACol)>;
using TColumnResizeEvent = std::function<void(QObject* Sender, int ACol)>;
using TAfterRowMoveEvent = std::function<void(QObject* Sender, int FromPos, int ToPos)>;
using TRowMoveEvent = std::function<void(QObject* Sender, int FromPos, int ToPos, bool& Accept)>;
using TApplyCellEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, std::u16string& Value)>;
using TApplyEditText =
    std::function<void(QObject* Sender, int ACol, int ARow, std::u16string& Value)>;
using TEditTextEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, std::u16string& Value)>;
using TCellHintEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, std::u16string& Value)>;
using TEditEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const std::u16string& Value)>;
using TEditAcceptEvent = std::function<void(QObject* Sender, int ACol, int ARow,
                                            const std::u16string& Value, bool& Accept)>;
using TBeforeEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, bool& Accept)>;
using TChangeEvent = std::function<void(QObject* Sender, int ACol, int ARow)>;
using TChangeRowHeightEvent = std::function<void(QObject* Sender, int Index, int Height)>;
using TMeasuringRowHeightEvent = std::function<void(QObject* Sender, int Index, int& RowHeight)>;
using TCellColoringEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, classlib::TColor& CellColor,
                       classlib::TColor& GridColor, TCellState CellState)>;
using TSlideColoringEvent =
    std::function<void(QObject* Sender, int Index, classlib::TColor& SlideColor,
                       classlib::TColor& GridColor, TSlideState SlideState)>;
using TCustomDrawCellEvent = std::function<void(
    QObject* Sender, int ACol, int ARow, const classlib::TRect& CellRect, TCellState CellState)>;
using TDrawCellBackgroundEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const classlib::TRect& CellRect,
                       TCellState CellState, bool& DefaultDrawing)>;
using TColumnMoveEvent = std::function<void(QObject* Sender, int ACol, int FromPos, int ToPos)>;
using TColumnFooterValueEvent = std::function<void(QObject* Sender, int ACol, double& Value)>;
using TFooterCalculateEvent = std::function<void(QObject* Sender, int ACol, double& Value)>;
using TInputAcceptEvent = std::function<void(QObject* Sender, bool& Accept)>;
using TLoadProgressEvent = std::function<void(QObject* Sender, int ACol, int ARow)>;
using TSortColumnEvent = std::function<void(QObject* Sender, int ACol, bool Ascending)>;
using TDataChangeEvent = std::function<void(QObject* Sender, TDataChange AChangeType, int AIndex)>;

} // namespace grid
