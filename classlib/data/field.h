#pragma once
// Typed fields of a data set. A field reads and writes its value in the record that the data set
// addresses at the moment (its active record); writing is allowed only while the data set edits
// or inserts a record. Strings are ANSI bytes, as everywhere in the programs.
#include "classlib/format/number_format.h"
#include "classlib/format/number_reading.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QString;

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
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftTimeStamp,
    ftGraphic,
    ftFixedChar,
    ftAutoInc,
    ftBytes,
    ftVarBytes,
    ftGuid,
    ftFmtMemo,
};

// Where a field's value comes from: the record itself, or a look-up in another data set (its
// KeyFields' values found in LookupKeyFields of LookupDataSet give LookupResultField). The
// calculated kinds are named for callers that choose by kind; their values live in the record.
enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

const char* fieldTypeName(TFieldType type);

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;
QDateTime dateTimeToQt(TDateTime value);
TDateTime dateTimeFromQt(const QDateTime& value);

class TField {
public:
    using FreeNotifyEvent = std::function<void(TField* field)>;
    using GetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
    using SetTextEvent = std::function<void(TField* sender, const std::string& text)>;
    using FieldNotifyEvent = std::function<void(TField* sender)>;

    TField(TFieldType type, std::string name, int size = 0);
    // Tells the holders of a free notification that the field goes.
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; }
    int FieldNo() const { return index_ + 1; }
    bool IsBlob() const {
        return type_ == TFieldType::ftBlob || type_ == TFieldType::ftMemo ||
               type_ == TFieldType::ftGraphic || type_ == TFieldType::ftFmtMemo;
    }
    // Bytes of any length kept apart from the record's fixed slots.
    bool HasVariableStorage() const {
        return IsBlob() || type_ == TFieldType::ftBytes || type_ == TFieldType::ftVarBytes;
    }

    TFieldKind FieldKind = TFieldKind::fkData;
    // The look-up of a fkLookup field (names separated by ';' for several key fields).
    TDataSet* LookupDataSet = nullptr;
    std::string KeyFields;
    std::string LookupKeyFields;
    std::string LookupResultField;

    // A holder (key) is told once when the field is destroyed; the same key replaces its entry.
    void FreeNotification(const void* key, FreeNotifyEvent handler);
    void RemoveFreeNotification(const void* key);

    std::string DisplayLabel() const { return label_.empty() ? name_ : label_; }
    // The name shown to users: the display label when set, else the field name.
    std::string DisplayName() const { return DisplayLabel(); }
    void SetDisplayLabel(std::string label) { label_ = std::move(label); }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : defaultWidth(); }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    int Alignment() const; // Qt::Alignment flags
    bool Visible = true;
    bool ReadOnly = false;
    bool Required = false;
    // The bytes a user may type into the field's controls (in the code page, as Size counts
    // them); 0: as many as the field holds. A longer value the program stores (up to the size)
    // is kept, and its controls show it whole.
    int TypingLimit = 0;
    int EditLength() const { return TypingLimit > 0 && TypingLimit < size_ ? TypingLimit : size_; }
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
    // The text the user typed: through OnSetText when it is assigned, else as the field reads
    // a typed text (a number by the number rule, every other kind as AsString).
    void SetText(std::string_view text);
    // The same for a text as typed, before any code page: a number field reads it as it stands
    // (digits of other scripts among it), any other field takes its code page's bytes.
    void SetTypedText(std::u16string_view text);
    // Raises what SetTypedText would for a text the field cannot take (a typed number that is
    // no number, or out of the field's range), changing nothing.
    void CheckTypedText(std::u16string_view text) const;
    // Reads what the user types as a number, by the number rule (and no OnSetText intervenes).
    bool ReadsTypedNumbers() const { return !OnSetText && readsNumbers(); }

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
    // A number field: what the user types is read by the number rule.
    virtual bool readsNumbers() const { return false; }
    // A text the user typed into a number field (readsNumbers), without OnSetText; `check`: only
    // raise what storing it would.
    virtual void setTypedText(std::u16string_view text, bool check);
    // The name the field's refusals give it.
    QString refusalName() const;
    // A typed number as the number rule reads it; none for an empty text, which clears the field
    // (unless `check`). Raises the rule's refusal, named after the field. `wholeDigits`: the most
    // digits before the decimal mark the field holds (0: it checks its own range).
    std::optional<TNumberReading> readTypedNumber(std::u16string_view typed, bool allowFloat,
                                                  bool allowSigns, bool check,
                                                  int wholeDigits = kNumberDigits);

    // Raw storage of the value in the active record.
    int64_t readInt() const;
    double readFloat() const;
    std::string_view readBytes() const;
    void writeInt(int64_t value);
    void writeFloat(double value);
    void writeBytes(std::string_view value);

    [[noreturn]] void conversionError(const char* typeName) const;
    // The looked-up value of a fkLookup field on the active record (null when none matches).
    QVariant lookupValue() const;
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
    mutable std::string lookupText_; // backs readBytes of a fkLookup field
    std::vector<std::pair<const void*, FreeNotifyEvent>> freeNotifications_;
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
    bool readsNumbers() const override { return true; }
    void setTypedText(std::u16string_view text, bool check) override;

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

// Texts go through the formatting module: FormatFloat with a DisplayFormat / EditFormat mask,
// otherwise the general format with Precision digits, or with Currency the locale's money format
// (display) and fixed decimals (editing).
class TFloatField : public TField {
public:
    explicit TFloatField(std::string name, TFieldType type = TFieldType::ftFloat);
    double MinValue = 0;
    double MaxValue = 0;
    int Precision = 15;
    bool Currency = false;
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
    bool readsNumbers() const override { return true; }
    void setTypedText(std::u16string_view text, bool check) override;
};

// Date-time kinds. DisplayFormat is a FormatDateTime pattern ("dd/mm/yyyy hh:nn"); without one
// the text is the locale's: short date and long time for date-time and time-stamp fields, the
// short date for date fields, the long time for time fields. Texts are read in the locale's
// order, or as ISO "yyyy-mm-dd hh:nn:ss".
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(std::string name, TFieldType type = TFieldType::ftDateTime);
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

// Only the date: a time given with it is dropped.
class TDateField : public TDateTimeField {
public:
    explicit TDateField(std::string name) : TDateTimeField(std::move(name), TFieldType::ftDate) {}
    void SetAsDateTime(TDateTime value) override;
    QVariant AsVariant() const override;

protected:
    int defaultWidth() const override { return 10; }
};

// Only the time of day: a date given with it is dropped.
class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(std::string name) : TDateTimeField(std::move(name), TFieldType::ftTime) {}
    void SetAsDateTime(TDateTime value) override;
    QVariant AsVariant() const override;

protected:
    int defaultWidth() const override { return 10; }
};

// An SQL time stamp: date and time, kept to the millisecond.
class TSQLTimeStampField : public TDateTimeField {
public:
    explicit TSQLTimeStampField(std::string name)
        : TDateTimeField(std::move(name), TFieldType::ftTimeStamp) {}
};

// Money in a float with the locale's currency format.
class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(std::string name)
        : TFloatField(std::move(name), TFieldType::ftCurrency) {
        Currency = true;
    }
};

// A binary-coded decimal of at most four decimals (Size, 0..4), kept exactly as a 64-bit count
// of ten-thousandths, as the class library's Currency type; Precision limits the digits (0: 18).
class TBCDField : public TField {
public:
    explicit TBCDField(std::string name, int size = 4);
    int Precision = 0;
    bool Currency = false;
    double MinValue = 0;
    double MaxValue = 0;
    std::string DisplayFormat;
    std::string EditFormat;

    // The value in ten-thousandths.
    int64_t AsCurrency() const { return readInt(); }
    void SetAsCurrency(int64_t tenThousandths);
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    double AsFloat() const override { return double(readInt()) / 10000.0; }
    void SetAsFloat(double value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsCurrency(int64_t(value) * 10000); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    bool AsBoolean() const override { return readInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsCurrency(value ? 10000 : 0); }
    TDateTime AsDateTime() const override { return AsFloat(); }
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
    int defaultWidth() const override { return 18; }
    bool readsNumbers() const override { return true; }
    void setTypedText(std::u16string_view text, bool check) override;
};

// A decimal of up to 32 digits (Precision, default 15) with Size decimals (default 4), kept
// exactly as its digits.
class TFMTBCDField : public TField {
public:
    explicit TFMTBCDField(std::string name, int size = 4);
    int Precision = 15;
    bool Currency = false;
    std::string DisplayFormat;
    std::string EditFormat;

    // The exact value as text with "." as decimal point and no trailing zeros ("-12.5").
    std::string AsBCDText() const;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    bool AsBoolean() const override { return AsFloat() != 0; }
    void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
    TDateTime AsDateTime() const override { return AsFloat(); }
    QVariant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
    int defaultWidth() const override { return 20; }
    bool readsNumbers() const override { return true; }
    void setTypedText(std::u16string_view text, bool check) override;

private:
    // Stores a decimal given as sign, digits and the position of the point in them.
    void setDecimal(bool negative, std::string digits, int pointAt, std::string_view original);
};

// Fixed-length string of Size bytes: a longer value is cut, between two letters of the code page.
class TStringField : public TField {
public:
    TStringField(std::string name, int size, TFieldType type = TFieldType::ftString);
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

// Bytes of any length; the memo kind holds text, the graphic kind a picture file. The display
// text names the kind: "(BLOB)", "(MEMO)", "(GRAPHIC)" ("(Blob)"... when null).
class TBlobField : public TField {
public:
    explicit TBlobField(std::string name, TFieldType type = TFieldType::ftBlob);
    std::string AsString() const override { return std::string(readBytes()); }
    void SetAsString(std::string_view value) override { writeBytes(value); }
    QVariant AsVariant() const override;

    // The blob as a stream of bytes.
    size_t BlobSize() const { return readBytes().size(); }
    std::vector<uint8_t> AsBytes() const;
    void SetAsBytes(std::span<const uint8_t> bytes);
    // Raise EDatabaseError naming the file when it cannot be read or written.
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;

protected:
    std::string GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(std::string name, TFieldType type = TFieldType::ftMemo)
        : TBlobField(std::move(name), type) {}
};

// Fixed-length text padded by its writer; read as the string field.
class TFixedCharField : public TStringField {
public:
    TFixedCharField(std::string name, int size)
        : TStringField(std::move(name), size, TFieldType::ftFixedChar) {}
};

// A GUID in its braced text form, 38 characters.
class TGuidField : public TStringField {
public:
    explicit TGuidField(std::string name) : TStringField(std::move(name), 38, TFieldType::ftGuid) {}
};

// An integer numbered by the data set: a new record gets one more than the largest so far when
// it is posted without a value.
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(std::string name)
        : TIntegerField(std::move(name), TFieldType::ftAutoInc) {}
};

// Raw bytes kept with the record (not a blob): the fixed and the varying kind.
class TBytesField : public TField {
public:
    TBytesField(std::string name, int size, TFieldType type = TFieldType::ftBytes)
        : TField(type, std::move(name), size < 1 ? 16 : size) {}
    std::string AsString() const override { return std::string(readBytes()); }
    void SetAsString(std::string_view value) override;
    QVariant AsVariant() const override;
    std::vector<uint8_t> AsBytes() const;
    void SetAsBytes(std::span<const uint8_t> bytes);
};

class TVarBytesField : public TBytesField {
public:
    TVarBytesField(std::string name, int size)
        : TBytesField(std::move(name), size, TFieldType::ftVarBytes) {}
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(std::string name) : TBlobField(std::move(name), TFieldType::ftGraphic) {}
};

} // namespace classlib
