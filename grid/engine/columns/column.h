#pragma once
// A column of the grid: the value type of its cells, their appearance, the header and footer,
// the place in the slides style, sorting, width rules and editing. The kinds of column derive from
// it and choose a cell painter, an interaction object and a built-in editor.
//
// Every change travels up one road: a column tells the procedures registered with it (Notify),
// raises its collection's column-change event (NotifyColumnChange), or asks the grid to repaint
// one area of it (Refresh). A column that belongs to no collection only stores its values.
#include "classlib/canvas/graphics_objects.h"
#include "classlib/controls/alignment.h"
#include "classlib/controls/cursors.h"
#include "grid/controls/base/common.h"
#include "grid/engine/columns/column_host.h"
#include "grid/engine/columns/column_parts.h"
#include "grid/engine/columns/column_types.h"
#include "grid/engine/columns/measures.h"

#include <memory>
#include <string>
#include <vector>

namespace classlib {
class TReader;
} // namespace classlib

namespace grid {

using classlib::TBiDiMode;
using classlib::TCursor;
using classlib::TFont;

class TVlColumns;
class TVlDBCustomColumn;

class TVlCustomColumn : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(classlib::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(classlib::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(std::u16string DefaultValue READ DefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(int DefaultWidth READ DefaultWidth WRITE SetDefaultWidth)
    Q_PROPERTY(grid::TDrawingOptions DrawingOptions READ DrawingOptions WRITE SetDrawingOptions)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(classlib::TFont* Font READ FontObject WRITE SetFontObject)
    Q_PROPERTY(grid::TColumnFooter* Footer READ FooterObject WRITE SetFooterObject)
    Q_PROPERTY(grid::TColumnHeader* Header READ HeaderObject WRITE SetHeaderObject)
    Q_PROPERTY(std::u16string InputCaption READ InputCaption WRITE SetInputCaption)
    Q_PROPERTY(std::u16string InputValue READ InputValue WRITE SetInputValue)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
    Q_PROPERTY(grid::TColumnEnums::TColumnOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(int Padding READ Padding WRITE SetPadding)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ParentCellColor READ ParentCellColor WRITE SetParentCellColor)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(grid::TVlSlideBounds* SlideBounds READ SlideBoundsObject WRITE SetSlideBoundsObject)
    Q_PROPERTY(std::string SlideCaption READ SlideCaption WRITE SetSlideCaption)
    Q_PROPERTY(grid::TColumnEnums::TSlideCaptionLocation SlideCaptionLocation READ
                   SlideCaptionLocation WRITE SetSlideCaptionLocation)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(grid::TColumnEnums::TSortKind SortKind READ SortKind WRITE SetSortKind)
    Q_PROPERTY(grid::TColumnEnums::TSortType SortType READ SortType WRITE SetSortType)
    Q_PROPERTY(std::string StyleClass READ StyleClass WRITE SetStyleClass)
    Q_PROPERTY(grid::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE
                   SetVerticalAlignment)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(grid::TWrapKind WrapKind READ WrapKind WRITE SetWrapKind)
    Q_CLASSINFO("idents:Alignment", "TAlignment")
    Q_CLASSINFO("idents:BiDiMode", "TBiDiMode")
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("idents:DrawingOptions", "TDrawingOptions")
    Q_CLASSINFO("idents:VerticalAlignment", "TVerticalAlignment")
    Q_CLASSINFO("idents:WrapKind", "TWrapKind")
    Q_CLASSINFO("default:Alignment", "0")
    Q_CLASSINFO("default:BiDiMode", "0")
    Q_CLASSINFO("default:Color", "-16777211") // clWindow
    Q_CLASSINFO("default:Cursor", "0")
    Q_CLASSINFO("default:DefaultWidth", "80")
    Q_CLASSINFO("default:DrawingOptions", "0")
    Q_CLASSINFO("default:Enabled", "true")
    Q_CLASSINFO("default:MinWidth", "8")
    Q_CLASSINFO("default:Options", "[coCanClick, coCanInput, coCanSort, coPublicUsing]")
    Q_CLASSINFO("default:Padding", "0")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:ParentCellColor", "false")
    Q_CLASSINFO("default:SlideCaptionLocation", "clTop")
    Q_CLASSINFO("default:Sorted", "false")
    Q_CLASSINFO("default:SortKind", "skAscending")
    Q_CLASSINFO("default:VerticalAlignment", "2")
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Width", "80")
    Q_CLASSINFO("default:WrapKind", "1")
public:
    explicit TVlCustomColumn(classlib::TComponent* owner = nullptr);
    // Leaves the collection first, so the grid learns of it.
    ~TVlCustomColumn() override;

    // ---- run-time state -----------------------------------------------------------------------
    // The collection the column belongs to; null while it belongs to none.
    TVlColumns* Columns() const { return columns_; }
    TColumnType ColumnType() const { return columnType_; }
    // The cell painter, the interaction object (null for kinds without one) and the built-in
    // editor (null likewise), made from the kind's classes when first asked for. A kind without
    // a painter class cannot be used: Display raises EComponentError.
    TColumnDisplay* Display();
    TColumnPlay* Play();
    TVlCustomEdit* Editor();
    // Left edge in client coordinates before horizontal scrolling; kept by the collection.
    int Left() const { return left_; }
    void SetLeftEdge(int value) { left_ = value; }
    // Index among the visible columns in display order, -1 while hidden; kept by the
    // collection.
    int VisibleIndex() const { return visibleIndex_; }
    void SetVisibleIndex(int value) { visibleIndex_ = value; }
    // Set by the grid while its input row edits this column.
    bool InputEditing() const { return inputEditing_; }
    void SetInputEditing(bool value) { inputEditing_ = value; }

    // ---- published properties ------------------------------------------------------------------
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);
    const std::u16string& DefaultValue() const { return defaultValue_; }
    void SetDefaultValue(const std::u16string& value) { defaultValue_ = value; }
    int DefaultWidth() const { return defaultWidth_; }
    void SetDefaultWidth(int value) { defaultWidth_ = value; }
    TDrawingOptions DrawingOptions() const { return drawingOptions_; }
    void SetDrawingOptions(TDrawingOptions value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    // Any direct change of the font ends the inheritance of the grid's font.
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    void SetFont(const TFont& value);
    TColumnFooter& Footer() { return *footer_; }
    const TColumnFooter& Footer() const { return *footer_; }
    // Copies into the column's own footer and reports the change; the caller keeps its object.
    void SetFooter(const TColumnFooter& value);
    TColumnHeader& Header() { return *header_; }
    const TColumnHeader& Header() const { return *header_; }
    void SetHeader(const TColumnHeader& value);
    // An editor of the program's own, taking precedence over the built-in one; dropped when it
    // is destroyed.
    TVlCustomEdit* InplaceEdit() const { return inplaceEdit_; }
    void SetInplaceEdit(TVlCustomEdit* value);
    const std::u16string& InputCaption() const { return inputCaption_; }
    void SetInputCaption(const std::u16string& value);
    const std::u16string& InputValue() const { return inputValue_; }
    void SetInputValue(const std::u16string& value);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int value) { minWidth_ = value; }
    TColumnOptions Options() const { return options_; }
    void SetOptions(TColumnOptions value);
    int Padding() const { return padding_; }
    void SetPadding(int value);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    bool ParentCellColor() const { return parentCellColor_; }
    void SetParentCellColor(bool value);
    // The place in the display order.
    int Position() const { return position_; }
    void SetPosition(int value);
    TVlSlideBounds& SlideBounds() { return *slideBounds_; }
    const TVlSlideBounds& SlideBounds() const { return *slideBounds_; }
    void SetSlideBounds(const TVlSlideBounds& value);
    const std::string& SlideCaption() const { return slideCaption_; }
    void SetSlideCaption(const std::string& value);
    TSlideCaptionLocation SlideCaptionLocation() const { return slideCaptionLocation_; }
    void SetSlideCaptionLocation(TSlideCaptionLocation value);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TSortKind SortKind() const { return sortKind_; }
    void SetSortKind(TSortKind value);
    // The state a sort by this column leaves, set by the grid that is sorting: Sorted in the
    // given direction, any other sorted column unsorted; unlike the setters it asks for no sort.
    void SetSortState(TSortKind kind);
    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType value);
    const std::string& StyleClass() const { return styleClass_; }
    void SetStyleClass(const std::string& value) { styleClass_ = value; }
    TVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TVerticalAlignment value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int Width() const { return width_; }
    void SetWidth(int value);
    TWrapKind WrapKind() const { return wrapKind_; }
    void SetWrapKind(TWrapKind value);

    bool GetEditing() const { return options_.testFlag(TColumnOption::coEditing); }
    void SetEditing(bool value);

    // ---- virtual operations of the kinds --------------------------------------------------------
    virtual TCellEditorClass GetCellEditorClass() const { return nullptr; }
    virtual TColumnDisplayClass GetColumnDisplayClass() const { return nullptr; }
    virtual TColumnPlayClass GetColumnPlayClass() const { return nullptr; }
    // Empty when the column is disabled, or when its kind cannot edit and no InplaceEdit is
    // set; otherwise ceEditable with coEditing and ceCanInput with coCanInput.
    virtual TColumnState GetColumnState() const;
    virtual TColumnStyle GetColumnStyle() const { return {}; }
    virtual void SetColumnType(TColumnType value) { columnType_ = value; }
    // The width the text needs on the painter's canvas, plus 6; at least 8.
    virtual int GetCellBestFit(const std::u16string& text);
    virtual TDisplayOptions GetDisplayOptions() const { return {}; }
    // The display text of a cell, the text of its hint, the input row's text and the text its
    // editor is loaded with. The cell's values are taken, not copied: a text may be a megabyte,
    // and a column that shows it as it is passes it on.
    virtual std::u16string GetDrawText(TCellInfo cellInfo);
    virtual std::u16string GetHintText(TCellInfo cellInfo);
    virtual std::u16string GetInputDrawText();
    virtual std::u16string GetInputValue();
    // Whether a typed character starts editing the selected cell with that character.
    virtual bool IsKeyValid(char16_t key);
    // Why a typed character that starts no edit is left out, in the user's language; empty when
    // there is nothing to tell (the character goes to the typing search, or is no text).
    virtual std::u16string KeyRefusal(char16_t key);
    // Moves the editor's rectangle for a row of the given tree level.
    virtual void AdjustEditRect(int level, TRect& rect);
    // Converts the editor's final text before it is stored.
    virtual void ApplyEditing(std::u16string& value);
    // A column of numbers edited as plain text: what is typed is read by the number rule.
    bool readsTypedNumbers() const;
    // Prepares the built-in editor before it is shown.
    virtual void BeginEditing();
    // After the cell's text was loaded into the editor in use.
    virtual void UpdateEdit();

    // Copies, through the setters: Alignment, Color, Cursor, DefaultValue, DrawingOptions, Font,
    // Footer, Header, InputCaption, InputValue, Options, ParentFont, Position, SlideBounds,
    // Sorted, SortKind, VerticalAlignment, Visible, Width, WrapKind.
    virtual void Assign(const TVlCustomColumn& source);

    // ---- notifications ------------------------------------------------------------------------
    // Calls the registered procedures in registration order.
    void Notify(TColumnNotifyOperation operation);
    // The same procedure may be registered more than once; unregistering removes every entry.
    void RegisterNotification(const TColumnNotifyProc& proc);
    void UnregisterNotification(const TColumnNotifyProc& proc);
    // The collection's column-change event; Param is -1 but for widths and positions.
    void NotifyColumnChange(TColumnChangeKind changeKind, int param = -1);
    // Has the grid repaint the column's part of the area.
    void Refresh(TGridArea area);
    // Has the grid sort by the column again.
    void Resort();
    void TryUpdateColumns(bool updatePositions);
    // Changes the width (at least MinWidth) without sharing out the free width again.
    void SetSilentWidth(int value);

    // ---- geometry (client coordinates) ----------------------------------------------------------
    // Left less the horizontal scroll position, unless the column is fixed.
    int GetAbsoluteLeft() const;
    int AbsoluteLeft() const { return GetAbsoluteLeft(); }
    TRect GetClientRect() const;
    // The column's cell in the footer, header or input row; empty for the other kinds and for a
    // column without a grid.
    TRect GetMemberRect(TColumnMemberKind kind) const;
    TRect GetSlideRect() const;
    int GetSlideWidth() const { return slideBounds_->Width(); }
    TColumnLocation GetLocation() const;
    // The header the mouse presses, the header under the mouse, the selected cell's column.
    bool GetFocused() const;
    bool GetHover() const;
    bool GetSelected() const;
    bool IsAlone() const;
    bool IsClipped() const;
    // The next and previous enabled visible column in display order; the column itself when
    // there is none.
    TVlCustomColumn* GetNextColumn();
    TVlCustomColumn* GetPrevColumn();
    int GetIndex() const;
    void SetIndex(int value);
    // The grid.
    classlib::TComponent* GetGridComponent() const;

    // ---- component model ----------------------------------------------------------------------
    void SetName(std::string_view newName) override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
    bool HasParent() const override { return true; }
    classlib::TComponent* GetParentComponent() const override { return GetGridComponent(); }
    // A column read as a child of a grid joins the grid's collection.
    void SetParentComponent(classlib::TComponent* parent) override;
    // After its properties were read the column takes its place by its stored Position.
    void ReadState(classlib::TReader& reader) override;
    // A column whose properties went into a same-named column while it was read is destroyed.
    void Loaded() override;

    // For published access.
    TFont* FontObject() { return font_.get(); }
    void SetFontObject(TFont* value);
    TColumnFooter* FooterObject() { return footer_.get(); }
    void SetFooterObject(TColumnFooter* value);
    TColumnHeader* HeaderObject() { return header_.get(); }
    void SetHeaderObject(TColumnHeader* value);
    TVlSlideBounds* SlideBoundsObject() { return slideBounds_.get(); }
    void SetSlideBoundsObject(TVlSlideBounds* value);

    // The data-aware part of a column of the data-aware kinds, which sets it; null for others.
    // Asked for every cell the data-aware grid reads: no cast on the way.
    TVlDBCustomColumn* DataAwarePart() const { return dataAwarePart_; }

protected:
    // The header's and footer's OnChange.
    void DoColumnPartChange(QObject* sender);
    void DoFontChange();
    bool IsReading() const { return ComponentState() & classlib::csReading; }
    // The collection's host, when the column belongs to a collection.
    TVlColumnHost* Host() const;

private:
    friend class TVlColumns;
    friend class TVlDBCustomColumn;
    void makeCompanions();

    TVlDBCustomColumn* dataAwarePart_ = nullptr;

    TVlColumns* columns_ = nullptr;
    TColumnType columnType_ = TColumnType::ctString;
    bool companionsMade_ = false;
    std::unique_ptr<TColumnDisplay> display_;
    std::unique_ptr<TColumnPlay> play_;
    TVlCustomEdit* editor_ = nullptr;
    int left_ = 0;
    int visibleIndex_ = -1;
    bool inputEditing_ = false;
    std::unique_ptr<std::vector<TColumnNotifyProc>> notifications_;
    bool copyingFont_ = false;
    bool mergedOnRead_ = false;

    TAlignment alignment_ = TAlignment::taLeftJustify;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    TColor color_ = classlib::clWindow;
    TCursor cursor_ = classlib::crDefault;
    std::u16string defaultValue_;
    int defaultWidth_ = 80;
    TDrawingOptions drawingOptions_ = TDrawingOptions::doNormal;
    bool enabled_ = true;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TColumnFooter> footer_;
    std::unique_ptr<TColumnHeader> header_;
    TVlCustomEdit* inplaceEdit_ = nullptr;
    classlib::TComponent* inplaceEditComponent_ = nullptr;
    std::u16string inputCaption_;
    std::u16string inputValue_;
    int minWidth_ = 8;
    TColumnOptions options_;
    int padding_ = 0;
    bool parentFont_ = true;
    bool parentCellColor_ = false;
    int position_ = -1;
    std::unique_ptr<TVlSlideBounds> slideBounds_;
    std::string slideCaption_;
    TSlideCaptionLocation slideCaptionLocation_ = TSlideCaptionLocation::clTop;
    bool sorted_ = false;
    TSortKind sortKind_ = TSortKind::skAscending;
    TSortType sortType_ = TSortType::stAlphabetic;
    std::string styleClass_;
    TVerticalAlignment verticalAlignment_ = TVerticalAlignment::taVerticalCenter;
    bool visible_ = true;
    int width_ = 80;
    TWrapKind wrapKind_ = TWrapKind::wkEllipsis;
};

} // namespace grid
