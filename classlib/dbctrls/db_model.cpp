/*
 * Feeds a table view from a data link: notifications from the link become model resets, row
 * insertions or removals, or cell changes, and callbacks tell the owner about cursor moves,
 * editing and pending edits. Reads go through the link's record window, while setData checks the
 * typed text, moves the cursor, starts editing and only then sets the field. rows_ is the row
 * count the views have been told, so it changes only between a begin and an end call.
 */
#include "classlib/dbctrls/db_model.h"

#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QBrush>
#include <climits>

namespace classlib {

void showDataError(const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error))
        return;
    platform::MessageDlg(QString::fromLocal8Bit(error.what()), platform::MsgDlgType::Error,
                         platform::mbOK);
}

std::string typedFieldText(const QString& text, const QString& name, bool hidden) {
    if (const QStringList letters = platform::unencodable(text); !letters.isEmpty()) {
        const QString codePage = QString::fromStdString(platform::charsetName());
        // One arg call puts all values in during a single pass, so a typed text such as 50%1 is
        // shown as typed. Chained calls would replace the %1 inside it.
        QString said =
            hidden ? QString("Code page %1 of this desktop has no place for these letters: %2\n"
                             "The text was not taken.")
                         .arg(codePage, letters.join(' '))
                   : QString("Code page %1 of this desktop has no place for these letters of "
                             "\"%2\": %3\nThe text was not taken.")
                         .arg(codePage, text, letters.join(' '));
        if (!name.trimmed().isEmpty())
            said = NumberNamed(name, said);
        DatabaseError(said.toStdString());
    }
    return platform::toAnsi(text);
}

// Holds every record in its window, so that any row can be read without moving the cursor.
class TDBDataModel::Link : public TDataLink {
public:
    // CurrentRow, MoveToRow and atRow use a position in the link's window as the row number, with
    // no offset. That holds only while the window starts at the first record and has room for the
    // whole set.
    explicit Link(TDBDataModel* model) : model_(model) { SetBufferCount(INT_MAX / 2); }

protected:
    void ActiveChanged() override { model_->activeChanged(); }
    void DataSetChanged() override { model_->recordsChanged(); }
    void DataSetScrolled(int) override {
        if (model_->OnCursorMoved)
            model_->OnCursorMoved();
    }
    void LayoutChanged() override { model_->activeChanged(); }
    void RecordChanged(TField* field) override { model_->fieldChanged(field); }
    void EditingChanged() override {
        if (model_->OnEditingChanged)
            model_->OnEditingChanged();
    }
    void UpdateData() override {
        if (model_->OnUpdateData)
            model_->OnUpdateData();
    }

private:
    TDBDataModel* model_;
};

// dataLink_ points to the object link_ owns, through its base type, because Link is incomplete in
// the header where inline functions and atRow need it. It relies on link_ being declared, and so
// built, first.
TDBDataModel::TDBDataModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)), dataLink_(link_.get()) {}

// Defined here because destroying link_ needs the complete Link type.
TDBDataModel::~TDBDataModel() = default;

void TDBDataModel::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

// The columns are either all made by bindColumns or all added by the application, so testing the
// first one is enough. Dropping the automatic ones destroys them, and a TColumn pointer taken
// earlier is then dangling.
TColumn* TDBDataModel::AddColumn(const std::string& fieldName, const QString& title) {
    beginResetModel();
    // Columns of the application replace those the grid made on its own.
    if (!columns_.empty() && columns_.front()->auto_)
        columns_.clear();
    auto column = std::make_unique<TColumn>();
    column->FieldName = fieldName;
    column->Title = title;
    columns_.push_back(std::move(column));
    reindex();
    bindColumns();
    endResetModel();
    return columns_.back().get();
}

void TDBDataModel::ClearColumns() {
    beginResetModel();
    columns_.clear();
    bindColumns();
    endResetModel();
}

// A full reset makes the views read everything again, and binding within it lets a changed
// FieldName find its field.
void TDBDataModel::ColumnsChanged() {
    beginResetModel();
    bindColumns();
    endResetModel();
}

void TDBDataModel::reindex() {
    for (size_t i = 0; i < columns_.size(); ++i)
        columns_[i]->index_ = int(i);
}

// Must run between beginResetModel and endResetModel, since it may change both the columns and
// rows_. Automatic columns are made only when there are none, so clearing the columns of an active
// set brings them back, one for each visible field. Columns that already exist just have their
// field looked up again.
void TDBDataModel::bindColumns() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (!ds) {
        // Columns the grid made go with the data; the others stay, unbound.
        if (!columns_.empty() && columns_.front()->auto_)
            columns_.clear();
    } else if (columns_.empty()) {
        for (TField* f : ds->Fields()) {
            if (!f->Visible)
                continue;
            auto column = std::make_unique<TColumn>();
            column->FieldName = f->FieldName();
            column->Title = platform::fromAnsi(f->DisplayLabel());
            column->auto_ = true;
            columns_.push_back(std::move(column));
        }
    }
    reindex();
    for (auto& c : columns_)
        c->field_ = ds && !c->FieldName.empty() ? ds->FindField(c->FieldName) : nullptr;
    rows_ = link_->RecordCount();
}

// The cursor callback comes after endResetModel because a reset clears the view's current cell and
// selection; a selection set earlier would be lost.
void TDBDataModel::activeChanged() {
    beginResetModel();
    bindColumns();
    endResetModel();
    if (OnCursorMoved)
        OnCursorMoved();
}

void TDBDataModel::recordsChanged() {
    int rows = link_->RecordCount();
    // Only the count is compared, so the difference is always taken at the end: going from 3 to 5
    // records inserts rows 3 and 4, going from 5 to 3 removes them. The record really added or
    // deleted may be elsewhere, which is why dataChanged then covers every remaining cell.
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (rows_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
    if (OnCursorMoved)
        OnCursorMoved();
}

void TDBDataModel::fieldChanged(TField* field) {
    int row = CurrentRow();
    if (row < 0 || row >= rows_ || columns_.empty())
        return;
    // A null field stands for the whole record, and a field shown in several columns refreshes
    // each of them.
    for (const auto& c : columns_) {
        if (!field || c->field_ == field)
            emit dataChanged(index(row, c->index_), index(row, c->index_));
    }
}

int TDBDataModel::CurrentRow() const {
    return link_->Active() && link_->RecordCount() > 0 ? link_->ActiveRecord() : -1;
}

bool TDBDataModel::MoveToRow(int row) {
    if (!link_->Active() || row < 0 || row >= link_->RecordCount())
        return false;
    // MoveBy takes a relative step: from record 4 to row 7 it is 3. The position is compared again
    // afterwards, as the move may end on another record.
    int distance = row - link_->ActiveRecord();
    if (distance != 0)
        link_->MoveBy(distance);
    return link_->ActiveRecord() == row;
}

int TDBDataModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDBDataModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TDBDataModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size()) ||
        !dataLink_->Active())
        return {};
    const TColumn& c = *columns_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: {
        if (role == Qt::AccessibleTextRole && !c.PasswordChar)
            return {}; // the shown text
        if (!c.field_)
            return QString();
        const QString text = atRow(index.row(), [&] {
            return platform::fromAnsi(role == Qt::EditRole ? c.field_->Text()
                                                           : c.field_->DisplayText());
        });
        // A secret is its mask wherever it is shown or read out; only its editor has it.
        if (c.PasswordChar && role != Qt::EditRole)
            return QString(text.size(), QChar(c.PasswordChar));
        return text;
    }
    case Qt::TextAlignmentRole:
        if (c.Alignment)
            return c.Alignment;
        return c.field_ ? c.field_->Alignment() : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return c.Color.isValid() ? QVariant(QBrush(c.Color)) : QVariant();
    default:
        return {};
    }
}

bool TDBDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Not null here, because flags grants ItemIsEditable only to a column with a bound field. The
    // row is not checked by flags; MoveToRow refuses one out of range.
    TField* field = columns_[size_t(index.column())]->field_;
    try {
        // Checked before the row goes into edit state: a refused text leaves it as it was. A
        // number is read as it was typed, before any code page.
        const QString typed = value.toString();
        if (field->ReadsTypedNumbers()) {
            const std::u16string number = typed.toStdU16String();
            field->CheckTypedText(number);
            if (!MoveToRow(index.row()) || !link_->Edit())
                return false;
            // An unchanged text still counts as stored but is not set again, so closing an editor
            // without typing does not run the field's set-text handling.
            if (platform::fromAnsi(field->Text()) != typed)
                field->SetTypedText(number);
            return true;
        }
        const TColumn& column = *columns_[size_t(index.column())];
        std::string text = typedFieldText(typed, column.Title, column.PasswordChar != 0);
        if (!MoveToRow(index.row()) || !link_->Edit())
            return false;
        if (field->Text() != text)
            field->SetText(text);
        return true;
    } catch (const ENumberRefused& e) {
        // ENumberRefused is itself a std::exception, so its handler has to stand before the
        // general one, or OnNumberRefused would never be called.
        if (OnNumberRefused)
            OnNumberRefused(index.column(), e);
        else
            showDataError(e);
        return false;
    } catch (const std::exception& e) {
        showDataError(e);
        return false;
    }
}

Qt::ItemFlags TDBDataModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const TColumn& c = *columns_[size_t(index.column())];
    TDataSet* ds = link_->DataSet();
    if (c.field_ && !c.ReadOnly && !c.field_->ReadOnly && !link_->ReadOnly() && ds &&
        ds->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDBDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < int(columns_.size()) ? columns_[size_t(section)]->Title
                                                              : QVariant();
    // Row headings count from 1: row 0 shows 1.
    return section >= 0 && section < rows_ ? QVariant(section + 1) : QVariant();
}

} // namespace classlib
