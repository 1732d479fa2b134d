#pragma once
// Printables of formatted text: the text is a rich-text document (our format subset, or plain
// lines) laid out at the control's width; a stretching rich text grows its band in 5 mm steps
// and goes on on the next page from the first character that did not fit.
#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "classlib/data/field.h"
#include "report/core/printable.h"

#include <QFont>
#include <QPointer>
#include <QTextDocument>
#include <memory>
#include <string>

namespace report {

class TBkCustomRichText : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_CLASSINFO("default:AutoStretch", "false")
public:
    explicit TBkCustomRichText(classlib::TComponent* owner = nullptr);
    ~TBkCustomRichText() override;

    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool v) { autoStretch_ = v; }
    // The first character not printed yet (the next page goes on there).
    int LastCharacter() const { return lastChar_; }

    void Print(int ofsX, int ofsY) override;
    void GetExpandedHeight(long double& height) override;

protected:
    // The document printed: the outside editor's when one is set, else the own one.
    virtual QTextDocument* SourceDocument();
    // A last change to the copy about to be printed (embedded expressions).
    virtual void PrepareCopy(QTextDocument&) {}
    // Whether the copy printed stays for the next print while the text, its font and its
    // alignment do (not where PrepareCopy makes each print's own).
    virtual bool KeepsCopy() const { return true; }
    void Paint() override;

    QTextDocument document_;

private:
    // The copy printed and measured. Kept from one print to the next: a text stretched over
    // hundreds of pages was copied whole for each.
    std::shared_ptr<QTextDocument> printCopy();

    int lastChar_ = 0;
    // The first character not printed where the last page took nothing of the text.
    int stalledAt_ = -1;
    bool autoStretch_ = false;
    std::shared_ptr<QTextDocument> copy_;
    QPointer<QTextDocument> copySource_;
    QMetaObject::Connection copyWatch_;
    bool copyChanged_ = true;
    QFont copyFont_;
    Qt::Alignment copyAlignment_;
};

class TBkRichText : public TBkCustomRichText {
    Q_OBJECT
    Q_PROPERTY(classlib::TStringList* Lines READ Lines WRITE SetLines)
public:
    explicit TBkRichText(classlib::TComponent* owner = nullptr);

    // The text as rich text (or plain lines).
    classlib::TStringList* Lines() { return &lines_; }
    void SetLines(classlib::TStringList* value);
    // The document of an outside text editor: printed in place of the own text, and given the
    // lines when they are set.
    QTextDocument* ParentRichEdit() const { return parentEdit_; }
    void SetParentRichEdit(QTextDocument* value);

protected:
    QTextDocument* SourceDocument() override;

private:
    void linesChanged();

    classlib::TStringList lines_;
    QTextDocument* parentEdit_ = nullptr;
    bool takingEditorText_ = false;
};

class TBkDBRichText : public TBkCustomRichText {
    Q_OBJECT
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
public:
    explicit TBkDBRichText(classlib::TComponent* owner = nullptr);

    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& value) { dataField_ = value; }

    void Prepare() override;
    void UnPrepare() override;
    void Print(int ofsX, int ofsY) override;
    void GetExpandedHeight(long double& height) override;
    void GetFieldString(std::string& s) override;

protected:
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    void loadField();

    classlib::TDataSet* dataSet_ = nullptr;
    std::string dataField_;
    classlib::TField* field_ = nullptr;
};

// A rich text whose "%%"-embedded expressions are replaced by their string values and whose
// "%DEL" markers drop lines, for the time of one print.
class TBkPRichtext : public TBkRichText {
    Q_OBJECT
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPRichtext(classlib::TComponent* owner = nullptr) : TBkRichText(owner) {}

    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    void Print(int ofsX, int ofsY) override;

protected:
    void PrepareCopy(QTextDocument& doc) override;
    bool KeepsCopy() const override { return false; }

private:
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

} // namespace report
