#pragma once
// The types the columns share with the rest of the grid engine: the enumerations and sets of the
// columns (named for streams), the record in which the grid hands one cell's value to a column,
// the notification and change events, and the class references through which a column kind
// names its cell painter, its interaction object and its built-in editor.
#include "classlib/component/component.h"

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>

namespace classlib {
class TGraphic;
} // namespace classlib

namespace grid {

class TVlCustomColumn;
class TColumnDisplay;
class TColumnPlay;
class TVlCustomEdit;

class TColumnEnums {
    Q_GADGET
public:
    // The value type of a column's cells.
    enum class TColumnType {
        ctAutoInc,
        ctBoolean,
        ctNone,
        ctDate,
        ctFloat,
        ctGraphic,
        ctGuid,
        ctInteger,
        ctString,
        ctLookup,
        ctMemo,
        ctVirtual
    };
    Q_ENUM(TColumnType)

    enum class TColumnOption : uint32_t {
        coAutoSize = 1u << 0,
        coCanClick = 1u << 1,
        coCanInput = 1u << 2,
        coCanSort = 1u << 3,
        coDisableMoving = 1u << 4,
        coDontHighlight = 1u << 5,
        coEditing = 1u << 6,
        coEditorAutoSelect = 1u << 7,
        coFixedSize = 1u << 8,
        coImageForIcon = 1u << 9,
        coPublicUsing = 1u << 10,
        coFullResort = 1u << 11,
        coSearchColumn = 1u << 12,
        coShowTextFitHint = 1u << 13,
        coTextForCaption = 1u << 14,
    };
    Q_DECLARE_FLAGS(TColumnOptions, TColumnOption)
    Q_FLAG(TColumnOptions)

    // What a column kind can do, fixed per kind.
    enum class TColumnStyleFlag : uint32_t {
        csClickable = 1u << 0,
        csCanEdit = 1u << 1,
        csDisableSorting = 1u << 2,
        csFitToLargest = 1u << 3,
        csRedrawInplaceEdit = 1u << 4,
        csTextFitHint = 1u << 5,
        csWantReturns = 1u << 6,
    };
    Q_DECLARE_FLAGS(TColumnStyle, TColumnStyleFlag)
    Q_FLAG(TColumnStyle)

    enum class TColumnStateFlag : uint32_t { ceEditable = 1u << 0, ceCanInput = 1u << 1 };
    Q_DECLARE_FLAGS(TColumnState, TColumnStateFlag)
    Q_FLAG(TColumnState)

    // Where a column stands among the visible ones.
    enum class TColumnLocation { clAlone, clLeftSide, clMiddle, clRightSide };
    Q_ENUM(TColumnLocation)

    // What changed, as the collection's column-change event tells the grid.
    enum class TColumnChangeKind {
        ccFieldName,
        ccInputChange,
        ccPosition,
        ccSlideChanged,
        ccSorted,
        ccSortTypeChange,
        ccUndefined,
        ccVisible,
        ccUnsorted,
        ccWidth
    };
    Q_ENUM(TColumnChangeKind)

    // What changed, as a column tells the procedures registered with it.
    enum class TColumnNotifyOperation {
        ccAlignChange,
        cnCaptionChange,
        cnColorChange,
        ccDrawingChange,
        cnNameChange,
        cnOptionsChange,
        ccVisibleChange
    };
    Q_ENUM(TColumnNotifyOperation)

    enum class TColumnMemberKind { ckFooter, ckHeader, ckInactiveHeader, ckIndicator, ckInput };
    Q_ENUM(TColumnMemberKind)

    enum class TDisplayMode { dmImageOnly, dmTextAndImage, dmTextOnly };
    Q_ENUM(TDisplayMode)

    enum class TDisplayOption : uint32_t { doMultiLine = 1u << 0 };
    Q_DECLARE_FLAGS(TDisplayOptions, TDisplayOption)
    Q_FLAG(TDisplayOptions)

    enum class TFormulaKind {
        fkNone,
        fkAverage,
        fkCount,
        fkDistinct,
        fkMaximum,
        fkMinimum,
        fkSum,
        fkCustom
    };
    Q_ENUM(TFormulaKind)

    enum class TFormatMaskKind { mkText, mkFloat };
    Q_ENUM(TFormatMaskKind)

    enum class THeaderOrientation { hoHorizontal, hoVertical };
    Q_ENUM(THeaderOrientation)

    enum class TSlideCaptionLocation { clLeft, clTop };
    Q_ENUM(TSlideCaptionLocation)

    enum class TSortKind { skAscending, skDescending };
    Q_ENUM(TSortKind)

    enum class TSortType {
        stAlphabetic,
        stBoolean,
        stCaseInsensitive,
        stCustom,
        stNumeric,
        stDate,
        stIP
    };
    Q_ENUM(TSortType)

    // Structural changes of the collection.
    enum class TColumnsOperation { opAdd, opDelete, opClear, opInsert, opMove };
    Q_ENUM(TColumnsOperation)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TColumnEnums::TColumnOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TColumnEnums::TColumnStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TColumnEnums::TColumnState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TColumnEnums::TDisplayOptions)

using TColumnType = TColumnEnums::TColumnType;
using TColumnOption = TColumnEnums::TColumnOption;
using TColumnOptions = TColumnEnums::TColumnOptions;
using TColumnStyleFlag = TColumnEnums::TColumnStyleFlag;
using TColumnStyle = TColumnEnums::TColumnStyle;
using TColumnStateFlag = TColumnEnums::TColumnStateFlag;
using TColumnState = TColumnEnums::TColumnState;
using TColumnLocation = TColumnEnums::TColumnLocation;
using TColumnChangeKind = TColumnEnums::TColumnChangeKind;
using TColumnNotifyOperation = TColumnEnums::TColumnNotifyOperation;
using TColumnMemberKind = TColumnEnums::TColumnMemberKind;
using TDisplayMode = TColumnEnums::TDisplayMode;
using TDisplayOption = TColumnEnums::TDisplayOption;
using TDisplayOptions = TColumnEnums::TDisplayOptions;
using TFormulaKind = TColumnEnums::TFormulaKind;
using TFormatMaskKind = TColumnEnums::TFormatMaskKind;
using THeaderOrientation = TColumnEnums::THeaderOrientation;
using TSlideCaptionLocation = TColumnEnums::TSlideCaptionLocation;
using TSortKind = TColumnEnums::TSortKind;
using TSortType = TColumnEnums::TSortType;
using TColumnsOperation = TColumnEnums::TColumnsOperation;

// The value of one cell as the grid hands it to a column; only the field of the column's type
// is meaningful.
struct TCellInfo {
    bool AsBoolean = false;
    double AsDateTime = 0;
    double AsFloat = 0;
    int AsInteger = 0;       // ctInteger; the row index for ctAutoInc
    std::u16string AsString; // ctString, ctGuid, ctVirtual (the data-aware grid: every type)
    QVariant AsVariant;      // the data-aware grid only: the field's value
    // ctGraphic: the picture the cell carries (not owned).
    classlib::TGraphic* ObjectReference = nullptr;
};

// A procedure registered with a column: an object and a function of it, compared by both, so
// that the same procedure can be unregistered again. NotifyMethod makes one of a member.
struct TColumnNotifyProc {
    void* Data = nullptr;
    void (*Code)(void* data, TVlCustomColumn* sender, TColumnNotifyOperation operation) = nullptr;
    void operator()(TVlCustomColumn* sender, TColumnNotifyOperation operation) const {
        if (Code)
            Code(Data, sender, operation);
    }
    friend bool operator==(const TColumnNotifyProc&, const TColumnNotifyProc&) = default;
};

template <class T, void (T::*Method)(TVlCustomColumn*, TColumnNotifyOperation)>
TColumnNotifyProc NotifyMethod(T* object) {
    return TColumnNotifyProc{
        object, [](void* data, TVlCustomColumn* sender, TColumnNotifyOperation operation) {
            (static_cast<T*>(data)->*Method)(sender, operation);
        }};
}

// The collection's outgoing events.
using TColumnChangeEvent = std::function<void(QObject* Sender, TVlCustomColumn* AColumn,
                                              TColumnChangeKind ChangeKind, int Param)>;
using TColumnsChangeEvent =
    std::function<void(QObject* Sender, TColumnsOperation ChangeOperation, int Value1, int Value2)>;

// Class references: each makes an instance of one class. Null stands for no class.
using TColumnClass = TVlCustomColumn* (*)(classlib::TComponent* owner);
using TColumnDisplayClass = TColumnDisplay* (*)(TVlCustomColumn* column);
using TColumnPlayClass = TColumnPlay* (*)(TVlCustomColumn* column);
using TCellEditorClass = TVlCustomEdit* (*)(classlib::TComponent* owner);

template <class T> TVlCustomColumn* MakeColumnOf(classlib::TComponent* owner) {
    return new T(owner);
}
template <class T> TColumnDisplay* MakeDisplayOf(TVlCustomColumn* column) {
    return new T(column);
}
template <class T> TColumnPlay* MakePlayOf(TVlCustomColumn* column) {
    return new T(column);
}
template <class T> TVlCustomEdit* MakeEditorOf(classlib::TComponent* owner) {
    return new T(owner);
}
template <class T> constexpr TColumnClass ColumnClassOf() {
    return &MakeColumnOf<T>;
}
template <class T> constexpr TColumnDisplayClass DisplayClassOf() {
    return &MakeDisplayOf<T>;
}
template <class T> constexpr TColumnPlayClass PlayClassOf() {
    return &MakePlayOf<T>;
}
template <class T> constexpr TCellEditorClass EditorClassOf() {
    return &MakeEditorOf<T>;
}

} // namespace grid
