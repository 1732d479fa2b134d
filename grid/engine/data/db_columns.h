#pragma once
// The columns of the data-aware grid. Each kind is the in-memory kind of the same presentation
// with the data-aware part added: the field it is bound to (found by name, followed for caption,
// alignment and visibility), whether its cells may be edited (from the field's rights) and how an
// edited text is written into the field.
//
// A column is a component and so a Qt object: it can have only one such base. The data-aware
// part is therefore a second, plain base class (TVlDBCustomColumn) of every data-aware kind, which
// the column knows (DBColumnOf).
#include "classlib/data/datasource.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/columns/graphic_columns.h"
#include "grid/engine/columns/list_columns.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/columns/text_columns.h"

#include <QFlags>
#include <QPointer>
#include <memory>
#include <string>

namespace classlib {
class TField;
} // namespace classlib

namespace grid {

class TVelaDBGrid;

class TDBColumnEnums {
    Q_GADGET
public:
    enum class TColumnDataAwareOption : uint32_t {
        daAutoAssign = 1u << 0, // AssignFieldNames may bind it by position
        daAutoDelete = 1u << 1, // made by the grid; deleted when the data set closes
        daLinkField = 1u << 2,  // follows its field's alignment and visibility
    };
    Q_DECLARE_FLAGS(TColumnDataAwareOptions, TColumnDataAwareOption)
    Q_FLAG(TColumnDataAwareOptions)
};
using TColumnDataAwareOption = TDBColumnEnums::TColumnDataAwareOption;
using TColumnDataAwareOptions = TDBColumnEnums::TColumnDataAwareOptions;
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBColumnEnums::TColumnDataAwareOptions)

class TVlDBCustomColumn {
public:
    explicit TVlDBCustomColumn(TVlCustomColumn* self);
    virtual ~TVlDBCustomColumn();
    TVlDBCustomColumn(const TVlDBCustomColumn&) = delete;
    TVlDBCustomColumn& operator=(const TVlDBCustomColumn&) = delete;

    // The column object itself.
    TVlCustomColumn* Column() const { return self_; }
    // The bound field; not owned. It is unbound when the field is destroyed.
    classlib::TField* Field() const { return field_; }
    void SetField(classlib::TField* value);
    const std::string& FieldName() const { return fieldName_; }
    // Binds to the grid's field of that name (none when the data set lacks it); while the grid
    // is being loaded only the name is kept.
    void SetFieldName(const std::string& value);
    TColumnDataAwareOptions DataAwareOptions() const { return dataAwareOptions_; }
    void SetDataAwareOptions(TColumnDataAwareOptions value);
    // Shown for a null field.
    const std::u16string& NullText() const { return nullText_; }
    void SetNullText(const std::u16string& value);

    // A field that can be modified and is no blob.
    virtual bool GetIsFieldEditable() const;
    bool GetIsFieldNull() const;
    // Caption from the field when empty; with daLinkField its alignment and visibility.
    virtual void FieldUpdate(classlib::TField* field);
    // Writes an edited text: empty clears the field; errors of the conversion pass on.
    virtual void ApplyField(const std::u16string& value);

    // The data-aware grid the column's collection belongs to, if any.
    TVelaDBGrid* DBGrid() const;

protected:
    // The kind's own column state, emptied when the field cannot be edited.
    TColumnState dataAwareState(TColumnState inherited) const;
    // The part of Assign: the field name of another data-aware column.
    void assignDataAware(const TVlCustomColumn& source);

private:
    void unbindGone();

    TVlCustomColumn* self_;
    classlib::TField* field_ = nullptr;
    std::string fieldName_;
    TColumnDataAwareOptions dataAwareOptions_ = TColumnDataAwareOption::daAutoAssign;
    std::u16string nullText_;
};

// The field may be written once its data set edits (the field's own CanModify asks the state too).
bool FieldCanModify(const classlib::TField* field);

// The data-aware part of a column, or null for a column of another kind.
TVlDBCustomColumn* DBColumnOf(TVlCustomColumn* column);

// A column class of the data-aware kinds (the class reference of the column-create event).
using TVlDBColumnClass = TColumnClass;

// The grid's collection seen as data-aware columns.
class TVlDBColumns {
public:
    explicit TVlDBColumns(TVlColumns* columns) : columns_(columns) {}
    TVlColumns* Collection() const { return columns_; }
    int Count() const { return columns_->Count(); }
    // A new column of a data-aware class (EInvalidCast otherwise), with daAutoDelete when asked.
    TVlDBCustomColumn* Add(TVlDBColumnClass columnClass, bool autoDelete);
    void AddColumn(TVlDBCustomColumn* column, bool autoDelete);
    // The first column bound to the field; null when none.
    TVlDBCustomColumn* ColumnByField(const classlib::TField* field) const;
    // The data-aware part of the item; null for a column that is not data-aware.
    TVlDBCustomColumn* GetItem(int index) const { return DBColumnOf(columns_->GetItem(index)); }

private:
    TVlColumns* columns_;
};

// An in-memory kind joined to the data-aware part: its column state is emptied when the field
// cannot be edited, and Assign takes the data-aware settings too. A kind adds only what its own
// presentation needs.
template <class Kind> class TVlDBKind : public Kind, public TVlDBCustomColumn {
public:
    explicit TVlDBKind(classlib::TComponent* owner) : Kind(owner), TVlDBCustomColumn(this) {}
    TColumnState GetColumnState() const override { return dataAwareState(Kind::GetColumnState()); }
    void Assign(const TVlCustomColumn& source) override {
        Kind::Assign(source);
        assignDataAware(source);
    }
};

// ---- the kinds ----------------------------------------------------------------------------------

class TVlDBTextColumn : public TVlDBKind<TVlTextColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
    Q_PROPERTY(bool AutoExecute READ AutoExecute WRITE SetAutoExecute)
    Q_CLASSINFO("default:AutoExecute", "false")
public:
    explicit TVlDBTextColumn(classlib::TComponent* owner = nullptr);
    bool AutoExecute() const { return autoExecute_; }
    void SetAutoExecute(bool value) { autoExecute_ = value; }
    void Assign(const TVlCustomColumn& source) override;

private:
    bool autoExecute_ = false;
};

class TVlDBButtonColumn : public TVlDBKind<TVlButtonColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBButtonColumn(classlib::TComponent* owner = nullptr);
    // A read-only field still opens the editor (read only) while the button is shown.
    TColumnState GetColumnState() const override;
    void BeginEditing() override;
};

enum class TMemoDisplayOptions { mdDefault, mdContent };

class TVlDBMemoColumn : public TVlDBKind<TVlMemoColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBMemoColumn(classlib::TComponent* owner = nullptr);
    // mdContent: a memo field shows its text instead of its display text.
    TMemoDisplayOptions MemoDisplayOptions() const { return memoDisplayOptions_; }
    void SetMemoDisplayOptions(TMemoDisplayOptions value);
    TColumnState GetColumnState() const override;
    // Read only over a field that cannot be written, as the button column.
    void BeginEditing() override;

private:
    TMemoDisplayOptions memoDisplayOptions_ = TMemoDisplayOptions::mdDefault;
};

// The base of the popup kinds. It has no editor of its own (the plain edit is no popup), so it
// stays abstract; the strings, list, combo-box, lookup and date kinds bring theirs.
class TVlDBPopupColumn : public TVlDBKind<TVlPopupColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBPopupColumn(classlib::TComponent* owner = nullptr);
};

class TVlDBTimeColumn : public TVlDBKind<TVlTimeColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBTimeColumn(classlib::TComponent* owner = nullptr);
};

class TVlDBDateColumn : public TVlDBKind<TVlDateColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBDateColumn(classlib::TComponent* owner = nullptr);
    // A null field shows the null text (the painters ask the column, not the grid).
    std::u16string GetDrawText(TCellInfo cellInfo) override;
};

class TVlDBCustomNumberColumn : public TVlDBKind<TVlCustomNumberColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBCustomNumberColumn(classlib::TComponent* owner = nullptr);
    // A null field shows the null text (the painters ask the column, not the grid).
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    // With daLinkField a float field gives Max, Min and Precision.
    void FieldUpdate(classlib::TField* field) override;
    void Assign(const TVlCustomColumn& source) override;

private:
    int precision_ = 0;
};

class TVlDBNumberColumn : public TVlDBKind<TVlNumberColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBNumberColumn(classlib::TComponent* owner = nullptr);
    // A null field shows the null text (the painters ask the column, not the grid).
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    void FieldUpdate(classlib::TField* field) override;
};

class TVlDBCalcColumn : public TVlDBKind<TVlCalcColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBCalcColumn(classlib::TComponent* owner = nullptr);
    // A null field shows the null text (the painters ask the column, not the grid).
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    void FieldUpdate(classlib::TField* field) override;
};

// Paints the row number from 1, whatever its field.
class TVlDBIncrementColumn : public TVlDBKind<TVlIncrementColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string TextAfter READ TextAfter WRITE SetTextAfter)
public:
    explicit TVlDBIncrementColumn(classlib::TComponent* owner = nullptr);
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value);
    std::u16string GetDrawText(TCellInfo cellInfo) override;

private:
    std::u16string textAfter_;
};

class TVlDBCheckBoxColumn : public TVlDBKind<TVlCheckBoxColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
    Q_PROPERTY(std::u16string ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(std::u16string ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
public:
    explicit TVlDBCheckBoxColumn(classlib::TComponent* owner = nullptr);
    // The field texts of the two states.
    const std::u16string& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const std::u16string& value);
    const std::u16string& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const std::u16string& value);

    TColumnDisplayClass GetColumnDisplayClass() const override;
    // A Boolean field takes the value; any other field the text of the state.
    void ApplyField(const std::u16string& value) override;
    // A Boolean field gives the state texts "True" and "False" with daLinkField, and also when
    // none were set (else the column could never show it checked).
    void FieldUpdate(classlib::TField* field) override;
    void Assign(const TVlCustomColumn& source) override;

private:
    std::u16string valueChecked_;
    std::u16string valueUnchecked_;
};

class TVlDBRateColumn : public TVlDBKind<TVlRateColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    // The in-memory rate painter and play serve as they are: they read the value the grid
    // loads from the field and the settings of the rate column.
    explicit TVlDBRateColumn(classlib::TComponent* owner = nullptr);
};

class TVlDBProgressColumn : public TVlDBKind<TVlProgressColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBProgressColumn(classlib::TComponent* owner = nullptr);
    TColumnDisplayClass GetColumnDisplayClass() const override;
};

// How a graphic column reads its blob: a JPEG file or a bitmap, or a JPEG behind another
// program's header (found by its start-of-image marker and decoded as a thumbnail).
enum class TBlobType { btDefault, btHeaderedImage };

class TVlDBGraphicColumn : public TVlDBKind<TVlGraphicColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
public:
    explicit TVlDBGraphicColumn(classlib::TComponent* owner = nullptr);
    TBlobType BlobType() const { return blobType_; }
    void SetBlobType(TBlobType value);
    TColumnDisplayClass GetColumnDisplayClass() const override;

private:
    TBlobType blobType_ = TBlobType::btDefault;
};

// An index into an image list, read from an integer field. The in-memory image painter serves:
// it reads the index the grid loads from the field and the column's images.
class TVlDBImageColumn : public TVlDBKind<TVlImageColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBImageColumn(classlib::TComponent* owner = nullptr);
};

// The field's text rendered as mini markup between TagBefore and TagAfter; a click on a link
// raises OnClick with its target. Not edited in the grid.
class TVlDBHtmlColumn : public TVlDBKind<TVlHtmlColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBHtmlColumn(classlib::TComponent* owner = nullptr);
};

// ---- list kinds ---------------------------------------------------------------------------------

class TVlDBStringsColumn : public TVlDBKind<TVlStringsColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBStringsColumn(classlib::TComponent* owner = nullptr);
};

// The field holds the index of an item; the cell shows the item.
class TVlDBListColumn : public TVlDBKind<TVlListColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBListColumn(classlib::TComponent* owner = nullptr);
};

// Item lines name=value: with the value-list mode the field keeps the name and the cell shows
// the value.
class TVlDBComboBoxColumn : public TVlDBKind<TVlComboBoxColumn> {
    Q_OBJECT
    Q_PROPERTY(std::string FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(std::u16string NullText READ NullText WRITE SetNullText)
public:
    explicit TVlDBComboBoxColumn(classlib::TComponent* owner = nullptr);
    // The name in front of "=" in the first item that contains the text; empty when none.
    std::u16string NameOfValue(const std::u16string& text) const;
    // What follows the name and one separator in the first item that contains it.
    std::u16string ValueOfName(const std::u16string& name) const;
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    void ApplyField(const std::u16string& value) override;
};

class TVlLookupColumn;

// Keeps a lookup column's items in step with its list data set.
class TLookupDataLink : public classlib::TDataLink {
public:
    explicit TLookupDataLink(TVlLookupColumn* column) : FColumn(column) {}
    void ActiveChanged() override;
    // The items follow a change once it has landed: reloading them while the list posts would
    // move its cursor in the middle of the post.
    void DataSetChanged() override;
    void UpdateData() override;
    TVlLookupColumn* FColumn;
};

// Shows, for the key in its field, the text of the list data set's record with that key, and
// offers the list's texts for editing; an edited text stores that record's key.
class TVlLookupColumn : public TVlDBComboBoxColumn {
    Q_OBJECT
    Q_PROPERTY(std::string KeyFieldName READ KeyFieldName WRITE SetKeyFieldName)
    Q_PROPERTY(std::string ListFieldName READ ListFieldName WRITE SetListFieldName)
    Q_PROPERTY(classlib::TDataSource* ListDataSource READ ListDataSource WRITE SetListDataSource)
public:
    explicit TVlLookupColumn(classlib::TComponent* owner = nullptr);
    ~TVlLookupColumn() override;

    const std::string& KeyFieldName() const { return keyFieldName_; }
    void SetKeyFieldName(const std::string& value);
    const std::string& ListFieldName() const { return listFieldName_; }
    void SetListFieldName(const std::string& value);
    // Not owned; forgotten when it is destroyed.
    classlib::TDataSource* ListDataSource() const { return listDataSource_; }
    void SetListDataSource(classlib::TDataSource* value);
    TLookupDataLink& LookupLink() { return *lookupLink_; }

    // The open list data set, or null.
    classlib::TDataSet* ListDataSet() const;
    // The list's text for a key; null when there is no open list or no such record.
    QVariant LookupText(const QVariant& key) const;
    // Items := the list field's text of every list record; the list's controls come back on
    // also when reading fails, and an empty list gives no items.
    virtual void LoadItems();
    void ApplyField(const std::u16string& value) override;

private:
    std::unique_ptr<TLookupDataLink> lookupLink_;
    std::string keyFieldName_;
    std::string listFieldName_;
    QPointer<classlib::TDataSource> listDataSource_;
    bool loading_ = false;
};

} // namespace grid
