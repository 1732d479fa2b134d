#pragma once
// The Qt item model of a data-aware grid: rows are the records of a data source's data set in
// cursor order (the record being inserted included), columns are the grid's columns. Cells are
// read from the link's record window without moving the cursor; writing a cell moves the
// cursor to its record, puts it into edit state and sets the field's text (its OnSetText runs).
#include "classlib/data/datasource.h"
#include "classlib/format/number_reading.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace classlib {

// One grid column bound to a field by name.
class TColumn {
public:
    std::string FieldName;
    QString Title;  // the title caption
    int Width = -1; // pixels; -1: from the field's display width
    bool Visible = true;
    bool ReadOnly = false;
    QStringList PickList;
    int DropDownRows = 7;
    QColor Color;      // invalid: the grid's colour
    int Alignment = 0; // Qt::Alignment; 0: the field's
    // Shown in place of each character of a secret (a code): on the screen and to every reader
    // of the grid's cells (screen readers); its editor takes it too. 0 shows the text.
    char16_t PasswordChar = 0;

    TField* Field() const { return field_; }
    int Index() const { return index_; }
    bool AutoCreated() const { return auto_; }

private:
    friend class TDBDataModel;
    TField* field_ = nullptr;
    int index_ = -1;
    bool auto_ = false;
};

class TDBDataModel : public QAbstractTableModel {
public:
    explicit TDBDataModel(QObject* parent = nullptr);
    ~TDBDataModel() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* source);
    TDataLink& DataLink() { return *dataLink_; }

    // Columns; with none defined, the link makes one per visible field while active.
    const std::vector<std::unique_ptr<TColumn>>& Columns() const { return columns_; }
    TColumn* AddColumn(const std::string& fieldName, const QString& title = {});
    void ClearColumns();
    // Call after changing a column's properties.
    void ColumnsChanged();

    // Row of the data set's current record (-1 when there is none).
    int CurrentRow() const;
    // Moves the cursor to a row's record; false when there is no such row.
    bool MoveToRow(int row);
    // Field reads of `read` address the record of `row`; the cursor does not move.
    template <typename Read> auto atRow(int row, Read read) const {
        int saved = dataLink_->ActiveRecord();
        dataLink_->SetActiveRecord(row);
        struct Restore {
            TDataLink* link;
            int saved;
            ~Restore() { link->SetActiveRecord(saved); }
        } restore{dataLink_, saved};
        return read();
    }

    // Called after the cursor moved or the records changed (the grid follows with its selection).
    std::function<void()> OnCursorMoved;
    // Called when the data set starts or ends editing.
    std::function<void()> OnEditingChanged;
    // Called when pending edits must go into the record (before a post).
    std::function<void()> OnUpdateData;
    // Says that a number typed into the column `column` was refused (nothing was stored): the
    // grid tells it by the column's title and keeps the text for the user to mend.
    std::function<void(int column, const ENumberRefused& refusal)> OnNumberRefused;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    class Link;
    friend class Link;
    void activeChanged();
    void recordsChanged();
    void fieldChanged(TField* field);
    void bindColumns();
    void reindex();

    std::unique_ptr<Link> link_;
    TDataLink* dataLink_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    int rows_ = 0;
};

// Shows a data-set error as the class library's default handler does; a silent abort shows nothing.
void showDataError(const std::exception& error);

// The code page's bytes of a text the user typed for a field. Letters the code page cannot hold
// are refused with EDatabaseError naming them, rather than stored as '?': said after `name` (the
// column's title or the field's label), with the text typed unless it is `hidden` (a code, a
// password), whose refusal names its letters only.
std::string typedFieldText(const QString& text, const QString& name = {}, bool hidden = false);

} // namespace classlib
