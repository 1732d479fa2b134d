#pragma once
// Typed fields of a data set. A field reads and writes its value in the record that the data set
// addresses at the moment (its active record); writing is allowed only while the data set edits
// or inserts a record. Strings are ANSI bytes, as everywhere in the programs.
#include "classlib/format/number_format.h"

#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace classlib {

class TDataSet;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftDateTime,
    ftBlob,
    ftMemo,
    ftWideString,
    ftLargeint,
};

const char* fieldTypeName(TFieldType type);

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;
QDateTime dateTimeToQt(TDateTime value);
TDateTime dateTimeFromQt(const QDateTime& value);

class TField {
public:
    using GetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
    using SetTextEvent = std::function<void(TField* sender, const std::string& text)>;
    using FieldNotifyEvent = std::function<void(TField* sender)>;

    TField(TFieldType type, std::string name, int size = 0);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; }
    int FieldNo() const { return index_ + 1; }
    bool IsBlob() const { return type_ == TFieldType::ftBlob || type_ == TFieldType::ftMemo; }

    std::string DisplayLabel() const { return label_.empty() ? name_ : label_; }
    void SetDisplayLabel(std::string label) { label_ = std::move(label); }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : defaultWidth(); }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    int Alignment() const; // Qt::Alignment flags
    bool Visible = true;
    bool ReadOnly = false;
    bool Required = false;
    // Text given to the field of each new record.
    std::string DefaultExpression;

    // Value access on the active record; null reads as 0, "" or false.
    bool IsNull() const;
    void Clear();
    virtual std::string AsString() const;
    virtual void SetAsString(std::string_view value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual std::u16string AsWideString() const;
    virtual void SetAsWideString(std::u16string_view value);
    virtual QVariant AsVariant() const;
    void SetAsVariant(const QVariant& value);

    // The editing and display texts, through OnGetText when it is assigned.
    std::string Text() const { return textOf(false); }
    std::string DisplayText() const { return textOf(true); }
    // Through OnSetText when it is assigned, else as AsString.
    void SetText(std::string_view text);

    // Writable now: the data set edits or inserts and neither it nor the field is read-only.
    bool CanModify() const;
    void FocusControl();

    GetTextEvent OnGetText;
    SetTextEvent OnSetText;
    FieldNotifyEvent OnChange;
    FieldNotifyEvent OnValidate;

protected:
    // The texts when no OnGetText is assigned.
    virtual std::string GetText(bool displayText) const {
        (void)displayText;
        return AsString();
    }
    virtual int defaultWidth() const { return 10; }

    // Raw storage of the value in the active record.
    int64_t readInt() const;
    double readFloat() const;
    std::string_view readBytes() const;
    void writeInt(int64_t value);
    void writeFloat(double value);
    void writeBytes(std::string_view value);

    [[noreturn]] void conversionError(const char* typeName) const;
    [[noreturn]] void rangeError(double value, double min, double max) const;

private:
    friend class TDataSet;
    std::string textOf(bool displayText) const;

    TFieldType type_;
    std::string name_;
    int size_;
    std::string label_;
    int displayWidth_ = 0;
    TDataSet* dataSet_ = nullptr;
    int index_ = -1;
    // Where the value lives in a record: fixed slot offset, or blob number.
    size_t offset_ = 0;
    int blobSlot_ = -1;
};

// Integer kinds. MinValue and MaxValue both 0 means the type's own range.
class TIntegerField : public TField {
public:
    explicit TIntegerField(std::string name, TFieldType type = TFieldType::ftInteger);
    int64_t MinValue = 0;
    int64_t MaxValue = 0;
    std::string DisplayFormat;
    std::string EditFormat;

    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override { return int32_t(readInt()); }
    void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
    int64_t AsLargeInt() const override { return readInt(); }
    void SetAsLargeInt(int64_t value) override;
    bool AsBoolean() const override { return readInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
    double AsFloat() const override { return double(readInt()); }
    void SetAsFloat(double value) override;
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
    int defaultWidth() const override { return DataType() == TFieldType::ftLargeint ? 15 : 10; }

private:
    void range(int64_t& lo, int64_t& hi) const;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(std::string name)
        : TIntegerField(std::move(name), TFieldType::ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
    explicit TWordField(std::string name) : TIntegerField(std::move(name), TFieldType::ftWord) {}
};
class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(std::string name)
        : TIntegerField(std::move(name), TFieldType::ftLargeint) {}
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(std::string name);
    // "True;False" by default: the texts of true and of false.
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(std::string values);

    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    bool AsBoolean() const override { return readInt() != 0; }
    void SetAsBoolean(bool value) override;
    int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
    QVariant AsVariant() const override;

protected:
    int defaultWidth() const override { return 5; }

private:
    std::string displayValues_;
    std::string trueText_ = "True", falseText_ = "False";
};

class TFloatField : public TField {
public:
    explicit TFloatField(std::string name);
    double MinValue = 0;
    double MaxValue = 0;
    int Precision = 15;
    std::string DisplayFormat;
    std::string EditFormat;

    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    double AsFloat() const override { return readFloat(); }
    void SetAsFloat(double value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsFloat(value); }
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
};

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(std::string name);
    // A Qt date-time pattern ("dd.MM.yyyy hh:mm"); empty gives "yyyy-MM-dd hh:mm:ss".
    std::string DisplayFormat;

    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    TDateTime AsDateTime() const override { return readFloat(); }
    void SetAsDateTime(TDateTime value) override;
    double AsFloat() const override { return readFloat(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
    int defaultWidth() const override { return 19; }
};

// Fixed-length string: values longer than Size are cut.
class TStringField : public TField {
public:
    TStringField(std::string name, int size);
    std::string AsString() const override { return std::string(readBytes()); }
    void SetAsString(std::string_view value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsString(std::to_string(value)); }
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override { SetAsString(value ? "T" : "F"); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    QVariant AsVariant() const override;

protected:
    int defaultWidth() const override { return Size(); }
};

// UTF-16 string of at most Size characters.
class TWideStringField : public TField {
public:
    TWideStringField(std::string name, int size);
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    std::u16string AsWideString() const override;
    void SetAsWideString(std::u16string_view value) override;
    QVariant AsVariant() const override;

protected:
    int defaultWidth() const override { return Size(); }
};

// Bytes of any length; the memo kind holds text.
class TBlobField : public TField {
public:
    explicit TBlobField(std::string name, TFieldType type = TFieldType::ftBlob);
    std::string AsString() const override { return std::string(readBytes()); }
    void SetAsString(std::string_view value) override { writeBytes(value); }
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(std::string name) : TBlobField(std::move(name), TFieldType::ftMemo) {}
};

} // namespace classlib
