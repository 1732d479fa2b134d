/*
 * Edits a report's paper, margins, font, frame and bands in one dialog, and shows an about box.
 * SetBriskRep attaches the report and GetValues loads the fields from it; OK and Apply send them
 * back through SetValues, which parses the numbers it needs before the first write, so a bad entry
 * leaves the report unchanged. The constructor enters the number fields in lists that the event
 * filter uses to restrict typing and to check measurements on leaving, and that supply field names
 * for error messages.
 */
#include "report/controls/design/report_settings.h"

#include "classlib/component/strings.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/controls/builders/font_sizes.h"
#include "report/controls/design/design_form.h"
#include "report/core/bands.h"
#include "report/core/engine_texts.h"
#include "report/core/frame.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>

namespace report {

namespace {

constexpr int kValueTooBig = 65203;
constexpr int kAboutCaption = 65372; // "About &BriskReport"
// The last of the 70 paper values, 0 to 69, and the only one for which SetValues reads and writes
// the typed width and length.
constexpr int kCustomPaper = 69;
constexpr int kPaperCount = 70;
// The band indexes of the report's band list, in the order of the dialog's band rows.
constexpr int kBandIndex[6] = {1, 2, 3, 4, 6, 7};
// Parallel to kBandIndex and the two name arrays below, so all four must keep the same order: row
// 4 is "Page footer" with band index 6. Index 5 has no row, so an index cannot be computed from a
// row number.
constexpr const char* kBandCaptions[6] = {"Title",       "Page header", "Column header",
                                          "Detail band", "Page footer", "Summary"};
constexpr const char* kBandCheckNames[6] = {"TitleBand",  "PageHeaderBand", "ColumnHeaderBand",
                                            "DetailBand", "PageFooterBand", "SummaryBand"};
constexpr const char* kBandLengthNames[6] = {"TitleLength",        "PageHeaderLength",
                                             "ColumnHeaderLength", "DetailLength",
                                             "PageFooterLength",   "SummaryLength"};

// Shows two decimals and at least one digit before them: 0.5 becomes "0.50" and 12.346 becomes
// "12.35".
QString measureText(long double value) {
    return platform::fromAnsi(classlib::FormatFloat("##0.00", static_cast<double>(value)));
}

QLabel* fieldLabel(QWidget* form, QWidget* group, const char* text, const char* name, int left,
                   int top, int width) {
    // The height of 14 matters to fieldCaption, which finds a field's label by position: a label
    // at 50 belongs to the edit at 50 + 14 + 2 = 66.
    return BkPlace(form, new QLabel(QString::fromLatin1(text), group), name, "TLabel", left, top,
                   width, 14);
}

QToolButton* arrowButton(QWidget* form, QWidget* group, Qt::ArrowType arrow, const char* name,
                         int left, int top) {
    // Two of these, 11 pixels high, stack beside one edit: the upper at 82, the lower at 93.
    auto* b = BkPlace(form, new QToolButton(group), name, "TSpeedButton", left, top, 16, 11);
    b->setArrowType(arrow);
    return b;
}

// Adds `step` to an integer field, never going below `least`.
void stepInteger(QLineEdit* edit, int step, int least) {
    // Text that is no integer counts as the least value before the step is added. With a least
    // value of 1, an empty field goes to 2 on a step up, and on a step down 0 is raised back to 1.
    const int value = classlib::StrToIntDef(platform::toAnsi(edit->text()), least) + step;
    edit->setText(QString::number(std::max(value, least)));
}

} // namespace

// Builds the controls at fixed positions. A number field must also be entered in measurements_ or
// integers_, or it gets no key filter, and in captions_ when its name cannot be found from a label
// right above it.
TBkCompEd::TBkCompEd(QWidget* parent)
    : QDialog(parent), availableDataSets_(std::make_unique<classlib::TStringList>()) {
    BkSetUpDesignForm(this, "BkCompEd", "TBkCompEd", QStringLiteral("Report Settings"), 600, 426);
    Title = BkPlace(this, new QLabel(QStringLiteral("Report Settings"), this), "Title", "TLabel", 0,
                    0, 600, 36);
    QFont titleFont = BkDesignFont();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    Title->setFont(titleFont);
    Title->setIndent(12);
    Title->setAutoFillBackground(true);
    Title->setStyleSheet(QStringLiteral("background: #000080; color: white;"));

    // ---- paper ----
    auto* paper = BkPlace(this, new QGroupBox(QStringLiteral("Paper size"), this), "GroupBox1",
                          "TGroupBox", 8, 44, 288, 104);
    PaperSize = BkPlace(this, new QComboBox(paper), "PaperSize", "TComboBox", 10, 20, 268, 21);
    QStringList papers;
    for (int i = 0; i < kPaperCount; ++i)
        papers << platform::fromAnsi(BkPaperName(static_cast<TBkPaperSize>(i)));
    // Sorting by name breaks the link between the combo index and TBkPaperSize, which is why
    // GetValues and SetValues match papers by their text.
    papers.sort();
    PaperSize->addItems(papers);
    fieldLabel(this, paper, "Width", "Label1", 10, 50, 76);
    PageWidth = measurementField(paper, "PageWidth", 10, 66);
    fieldLabel(this, paper, "Length", "Label2", 94, 50, 76);
    PageLength = measurementField(paper, "PageLength", 94, 66);
    OrientationCB =
        BkPlace(this, new QComboBox(paper), "OrientationCB", "TComboBox", 178, 66, 100, 21);
    // The index carries the meaning: 0 is portrait and 1 is landscape when loading and saving.
    OrientationCB->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});

    // ---- margins ----
    auto* margins = BkPlace(this, new QGroupBox(QStringLiteral("Margins"), this), "GroupBox2",
                            "TGroupBox", 8, 154, 288, 124);
    fieldLabel(this, margins, "Top", "Label3", 10, 20, 76);
    Topmargin = measurementField(margins, "Topmargin", 10, 36);
    fieldLabel(this, margins, "Bottom", "Label4", 94, 20, 76);
    BottomMargin = measurementField(margins, "BottomMargin", 94, 36);
    fieldLabel(this, margins, "Column space", "Label5", 178, 20, 100);
    ColumnMargin = measurementField(margins, "ColumnMargin", 178, 36);
    fieldLabel(this, margins, "Left", "Label6", 10, 66, 76);
    LeftMargin = measurementField(margins, "LeftMargin", 10, 82);
    fieldLabel(this, margins, "Right", "Label7", 94, 66, 76);
    RightMargin = measurementField(margins, "RightMargin", 94, 82);
    auto* columnsLabel = fieldLabel(this, margins, "Number of columns", "Label8", 178, 66, 104);
    Columns = BkPlace(this, new QLineEdit(QStringLiteral("1"), margins), "Columns", "TEdit", 178,
                      82, 50, 21);
    ColumnsUp = arrowButton(this, margins, Qt::UpArrow, "ColumnsUp", 230, 82);
    ColumnsDown = arrowButton(this, margins, Qt::DownArrow, "ColumnsDown", 230, 93);
    integers_.push_back(Columns);
    captions_.emplace_back(Columns, columnsLabel);

    // ---- other ----
    auto* other = BkPlace(this, new QGroupBox(QStringLiteral("Other"), this), "GroupBox3",
                          "TGroupBox", 304, 44, 288, 70);
    fieldLabel(this, other, "Units", "Label9", 10, 20, 90);
    Units = BkPlace(this, new QComboBox(other), "Units", "TComboBox", 10, 36, 90, 21);
    // The order must follow the values of TBkUnit, since the index is cast to and from that type
    // directly.
    Units->addItems({QStringLiteral("MM"), QStringLiteral("Inches"), QStringLiteral("Pixes"),
                     QStringLiteral("Characters"), QStringLiteral("Native")});
    fieldLabel(this, other, "Font", "Label10", 108, 20, 110);
    FontName = BkPlace(this, new QComboBox(other), "FontName", "TComboBox", 108, 36, 116, 21);
    QStringList fonts = GetFonts();
    // GetValues relies on this order when it inserts a font that is not in the list.
    fonts.sort();
    FontName->addItems(fonts);
    auto* sizeLabel = fieldLabel(this, other, "Size", "Label11", 230, 20, 48);
    FontSize = BkPlace(this, new QComboBox(other), "FontSize", "TComboBox", 230, 36, 48, 21);
    // Must come before the lineEdit calls below, because a combo that is not editable has no line
    // edit and returns null.
    FontSize->setEditable(true);
    integers_.push_back(FontSize->lineEdit());
    // The inner edit is a child of the combo and not of the group, so the search by position in
    // fieldCaption could not find this label; the explicit pair names it.
    captions_.emplace_back(FontSize->lineEdit(), sizeLabel);

    // ---- page frame ----
    auto* frame = BkPlace(this, new QGroupBox(QStringLiteral("Page frame"), this), "GroupBox4",
                          "TGroupBox", 304, 120, 288, 158);
    PageFrameTop = BkPlace(this, new QCheckBox(QStringLiteral("Top"), frame), "PageFrameTop",
                           "TCheckBox", 10, 22, 76, 18);
    PageFrameBottom = BkPlace(this, new QCheckBox(QStringLiteral("Bottom"), frame),
                              "PageFrameBottom", "TCheckBox", 10, 44, 76, 18);
    PageFrameLeft = BkPlace(this, new QCheckBox(QStringLiteral("Left"), frame), "PageFrameLeft",
                            "TCheckBox", 94, 22, 76, 18);
    PageFrameRight = BkPlace(this, new QCheckBox(QStringLiteral("Right"), frame), "PageFrameRight",
                             "TCheckBox", 94, 44, 76, 18);
    fieldLabel(this, frame, "Color", "Label12", 178, 20, 100);
    FrameColor = BkPlace(this, new QFrame(frame), "FrameColor", "TShape", 178, 36, 30, 21);
    FrameColor->setFrameShape(QFrame::Box);
    // Without this the palette colour set by SetFrameColorValue would not be painted.
    FrameColor->setAutoFillBackground(true);
    ChangeColorBtn = BkPlace(this, new QPushButton(QStringLiteral("Change"), frame),
                             "ChangeColorBtn", "TButton", 212, 34, 66, 25);
    auto* penLabel = fieldLabel(this, frame, "Frame width", "Label13", 10, 74, 100);
    PageFramePenWidth = BkPlace(this, new QLineEdit(QStringLiteral("0"), frame),
                                "PageFramePenWidth", "TEdit", 10, 90, 50, 21);
    PenWidthUp = arrowButton(this, frame, Qt::UpArrow, "PenWidthUp", 62, 90);
    PenWidthDown = arrowButton(this, frame, Qt::DownArrow, "PenWidthDown", 62, 101);
    integers_.push_back(PageFramePenWidth);
    captions_.emplace_back(PageFramePenWidth, penLabel);
    // Starts with black until a report is loaded; the swatch must already exist at this point.
    SetFrameColorValue(0);

    // ---- bands ----
    auto* bands = BkPlace(this, new QGroupBox(QStringLiteral("Bands"), this), "GroupBox5",
                          "TGroupBox", 8, 284, 584, 98);
    // Fills a grid of three columns and two rows: row entry 4 lands in column 1 of the second
    // line, at left 10 + 190 = 200 and top 20 + 26 = 46.
    for (int i = 0; i < 6; ++i) {
        const int left = 10 + (i % 3) * 190;
        const int top = 20 + (i / 3) * 26;
        BandChecks[i] = BkPlace(this, new QCheckBox(QString::fromLatin1(kBandCaptions[i]), bands),
                                kBandCheckNames[i], "TCheckBox", left, top + 2, 112, 18);
        BandLengths[i] = measurementField(bands, kBandLengthNames[i], left + 114, top);
        // These fields have no label above them, so the check box text names them in an error
        // message.
        captions_.emplace_back(BandLengths[i], BandChecks[i]);
    }
    FirstPageHeader = BkPlace(this, new QCheckBox(QStringLiteral("Print first page header"), bands),
                              "FirstPageHeader", "TCheckBox", 10, 74, 180, 18);
    LastPageFooter = BkPlace(this, new QCheckBox(QStringLiteral("Print last page footer"), bands),
                             "LastPageFooter", "TCheckBox", 200, 74, 180, 18);

    // ---- buttons ----
    AboutBtn = BkPlace(this, new QPushButton(platform::fromAnsi(BkLoadStr(kAboutCaption)), this),
                       "AboutBtn", "TButton", 8, 392, 130, 25);
    PreviewBtn = BkPlace(this, new QPushButton(QStringLiteral("&Preview"), this), "PreviewBtn",
                         "TButton", 277, 392, 75, 25);
    ApplyBtn = BkPlace(this, new QPushButton(QStringLiteral("&Apply"), this), "ApplyBtn", "TButton",
                       357, 392, 75, 25);
    OKBtn = BkPlace(this, new QPushButton(QStringLiteral("OK"), this), "OKBtn", "TButton", 437, 392,
                    75, 25);
    CancelBtn = BkPlace(this, new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn",
                        "TButton", 517, 392, 75, 25);
    OKBtn->setDefault(true);
    // Enter belongs to the fields' exit check, not to the default button.
    OKBtn->setAutoDefault(false);
    for (QPushButton* b : {AboutBtn, PreviewBtn, ApplyBtn, CancelBtn, ChangeColorBtn})
        b->setAutoDefault(false);

    // Measurement fields got the filter when they were created, so only the integer fields are
    // left.
    for (QLineEdit* e : integers_)
        e->installEventFilter(this);
    connect(ColumnsUp, &QToolButton::clicked, this, [this] { stepInteger(Columns, 1, 1); });
    connect(ColumnsDown, &QToolButton::clicked, this, [this] { stepInteger(Columns, -1, 1); });
    connect(PenWidthUp, &QToolButton::clicked, this,
            [this] { stepInteger(PageFramePenWidth, 1, 0); });
    connect(PenWidthDown, &QToolButton::clicked, this,
            [this] { stepInteger(PageFramePenWidth, -1, 0); });
    connect(ChangeColorBtn, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog returns no value and leaves the colour alone. A chosen one
        // stays in the dialog until SetValues writes it to the frame.
        if (const std::optional<uint32_t> chosen = platform::ColorDialog({}, frameColor_))
            SetFrameColorValue(static_cast<classlib::TColor>(*chosen));
    });
    // Without a report there is nothing to write and the dialog just closes; with one, a field
    // that cannot be read keeps it open.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!report_ || SetValues())
            accept();
    });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        // Reading back shows what the report now holds. For a paper other than the custom one,
        // this replaces a typed width and length, which SetValues does not write.
        if (report_ && SetValues())
            GetValues();
    });
    // Closes without writing, but does not take back what Apply has already written.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(PreviewBtn, &QPushButton::clicked, this, [this] {
        // Shows the report as it stands: edits in the fields appear only after Apply.
        if (report_)
            report_->Preview();
    });
    connect(AboutBtn, &QPushButton::clicked, this, [this] { aboutClick(); });
}

// Defined where TStringList is a complete type, which the unique_ptr member needs to delete it.
TBkCompEd::~TBkCompEd() = default;

// Being listed in measurements_ lets the field accept the decimal separator and has exitCheck run
// on it when it loses focus or Enter is pressed.
QLineEdit* TBkCompEd::measurementField(QWidget* group, const char* name, int left, int top) {
    auto* edit = BkPlace(this, new QLineEdit(group), name, "TEdit", left, top, 70, 21);
    edit->installEventFilter(this);
    measurements_.push_back(edit);
    return edit;
}

// The colour holds red in the lowest byte, then green, then blue: 0x0000FF gives QColor(255, 0, 0)
// and 0x800000 gives QColor(0, 0, 128). frameColor_ is the value that gets saved; the palette only
// displays it.
void TBkCompEd::SetFrameColorValue(classlib::TColor color) {
    frameColor_ = color;
    QPalette p = FrameColor->palette();
    p.setColor(QPalette::Window,
               QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    FrameColor->setPalette(p);
}

// The dialog takes ownership, and the list it held before is freed.
void TBkCompEd::SetAvailableDataSets(std::unique_ptr<classlib::TStringList> list) {
    availableDataSets_ = std::move(list);
}

// Null detaches the report: the fields keep their texts, OK closes without writing, and Apply and
// Preview do nothing.
void TBkCompEd::SetBriskRep(TCustomBriskRep* report) {
    report_ = report;
    if (report_)
        GetValues();
}

void TBkCompEd::GetValues() {
    if (!report_)
        return;
    TBkPage* page = report_->Page();
    PaperSize->setCurrentIndex(
        PaperSize->findText(platform::fromAnsi(BkPaperName(page->GetPaperSize()))));
    PageWidth->setText(measureText(page->GetValue(TBkPage::ixWidth)));
    PageLength->setText(measureText(page->GetValue(TBkPage::ixLength)));
    OrientationCB->setCurrentIndex(page->Orientation() == TPrinterOrientation::poLandscape ? 1 : 0);
    Topmargin->setText(measureText(page->GetValue(TBkPage::ixTopMargin)));
    BottomMargin->setText(measureText(page->GetValue(TBkPage::ixBottomMargin)));
    LeftMargin->setText(measureText(page->GetValue(TBkPage::ixLeftMargin)));
    RightMargin->setText(measureText(page->GetValue(TBkPage::ixRightMargin)));
    ColumnMargin->setText(measureText(page->GetValue(TBkPage::ixColumnSpace)));
    Columns->setText(QString::number(page->Columns()));

    // A font the printer does not list is kept, so that applying does not change it.
    const QString font = platform::fromAnsi(report_->Font().Name());
    if (FontName->findText(font) < 0 && !font.isEmpty()) {
        int at = 0;
        // Finds the place that keeps the list sorted: "Courier" goes between "Arial" and "Times",
        // at index 1.
        while (at < FontName->count() && FontName->itemText(at) < font)
            ++at;
        FontName->insertItem(at, font);
    }
    // An empty font name that is not in the list gives -1, and SetValues then leaves the report's
    // font name alone.
    FontName->setCurrentIndex(FontName->findText(font));
    PopulateFontSizeCombo(FontSize);
    // Set as free text because the size need not be among the listed ones, and after the list is
    // filled so that filling cannot replace it.
    FontSize->setEditText(QString::number(report_->Font().Size()));

    TBkFrame* frame = report_->Frame();
    PageFrameTop->setChecked(frame->DrawTop());
    PageFrameBottom->setChecked(frame->DrawBottom());
    PageFrameLeft->setChecked(frame->DrawLeft());
    PageFrameRight->setChecked(frame->DrawRight());
    SetFrameColorValue(frame->Color());
    Units->setCurrentIndex(static_cast<int>(report_->GetUnits()));
    PageFramePenWidth->setText(QString::number(frame->Width()));
    TBriskRepBands* bands = report_->Bands();
    for (int i = 0; i < 6; ++i) {
        TBkCustomBand* band = bands->GetBand(kBandIndex[i]);
        BandChecks[i]->setChecked(band != nullptr);
        // A missing band leaves the length text as it was. If that is empty and the user ticks the
        // band, SetValues adds the band without setting a length.
        if (band)
            BandLengths[i]->setText(measureText(band->GetBandSize()->GetValue(0)));
    }
    FirstPageHeader->setChecked(report_->Options().testFlag(TBkEnums::FirstPageHeader));
    LastPageFooter->setChecked(report_->Options().testFlag(TBkEnums::LastPageFooter));
}

// Looks in the explicit pairs first, then for a label by position, and falls back to the object
// name. Shortcut ampersands stay in the result, so the caller removes them before display.
QString TBkCompEd::fieldCaption(const QLineEdit* edit) const {
    for (const auto& [field, caption] : captions_)
        if (field == edit) {
            if (auto* l = qobject_cast<QLabel*>(caption))
                return l->text();
            if (auto* c = qobject_cast<QCheckBox*>(caption))
                return c->text();
        }
    // A measurement field's label is the label placed just above it.
    for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->x() == edit->x() && l->y() + l->height() + 2 == edit->y())
            return l->text();
    return edit->objectName();
}

// Works in two passes, first parsing into a map and then writing. False means that no report is
// attached or a field could not be read, and in both cases nothing was written.
bool TBkCompEd::SetValues() {
    if (!report_)
        return false;
    // Stays -1 when no paper name matches the combo text, and the page then keeps its paper size.
    int paper = -1;
    for (int i = 0; i < kPaperCount && paper < 0; ++i)
        if (platform::fromAnsi(BkPaperName(static_cast<TBkPaperSize>(i))) ==
            PaperSize->currentText())
            paper = i;
    const bool custom = paper == kCustomPaper;

    // Every field is read before anything is written.
    struct Field {
        QLineEdit* edit;
        // Set for fields that must hold a whole number: "2.5" is refused by StrToInt instead of
        // being cut to 2.
        bool integer;
    };
    std::vector<Field> fields;
    if (custom) {
        fields.push_back({PageWidth, false});
        fields.push_back({PageLength, false});
    }
    for (QLineEdit* e : {Topmargin, BottomMargin, LeftMargin, RightMargin, ColumnMargin})
        fields.push_back({e, false});
    fields.push_back({Columns, true});
    fields.push_back({FontSize->lineEdit(), true});
    fields.push_back({PageFramePenWidth, true});
    // Lengths of unticked bands and empty lengths are not checked, so leftover text there cannot
    // block OK. The write loop below must use the same condition.
    for (int i = 0; i < 6; ++i)
        if (BandChecks[i]->isChecked() && !BandLengths[i]->text().isEmpty())
            fields.push_back({BandLengths[i], false});
    // Looking up a field that was not parsed would insert it with 0, so each lookup below has to
    // match a field pushed above.
    std::map<const QLineEdit*, long double> numbers;
    for (const Field& f : fields) {
        const std::string text = BkEditText(f.edit);
        try {
            numbers[f.edit] = f.integer ? classlib::StrToInt(text) : classlib::StrToFloat(text);
        } catch (const std::exception& e) {
            platform::MessageDlg(fieldCaption(f.edit).remove(QLatin1Char('&')) +
                                     QStringLiteral(": ") + platform::fromAnsi(e.what()),
                                 platform::MsgDlgType::Error, platform::mbOK);
            f.edit->setFocus();
            f.edit->selectAll();
            return false;
        }
    }

    TBkPage* page = report_->Page();
    if (paper >= 0)
        page->SetPaperSize(static_cast<TBkPaperSize>(paper));
    if (custom) {
        // Written after SetPaperSize so that the typed measurements have the last word.
        page->SetValue(TBkPage::ixWidth, numbers[PageWidth]);
        page->SetValue(TBkPage::ixLength, numbers[PageLength]);
    }
    page->SetOrientation(OrientationCB->currentIndex() == 0 ? TPrinterOrientation::poPortrait
                                                            : TPrinterOrientation::poLandscape);
    page->SetValue(TBkPage::ixTopMargin, numbers[Topmargin]);
    page->SetValue(TBkPage::ixBottomMargin, numbers[BottomMargin]);
    page->SetValue(TBkPage::ixLeftMargin, numbers[LeftMargin]);
    page->SetValue(TBkPage::ixRightMargin, numbers[RightMargin]);
    page->SetValue(TBkPage::ixColumnSpace, numbers[ColumnMargin]);
    page->SetColumns(static_cast<int>(numbers[Columns]));
    // With nothing selected the name is left alone, while the size is written either way.
    if (FontName->currentIndex() >= 0)
        report_->Font().SetName(platform::toAnsi(FontName->currentText()));
    report_->Font().SetSize(static_cast<int>(numbers[FontSize->lineEdit()]));
    TBkFrame* frame = report_->Frame();
    frame->SetDrawLeft(PageFrameLeft->isChecked());
    frame->SetDrawRight(PageFrameRight->isChecked());
    frame->SetDrawTop(PageFrameTop->isChecked());
    frame->SetDrawBottom(PageFrameBottom->isChecked());
    frame->SetColor(frameColor_);
    frame->SetWidth(static_cast<int>(numbers[PageFramePenWidth]));
    // Page header, title, column header, detail, summary, page footer.
    TBriskRepBands* bands = report_->Bands();
    // These are row numbers, not band indexes; the bands are visited as 2, 1, 3, 4, 7, 6.
    for (int row : {1, 0, 2, 3, 5, 4}) {
        const bool wanted = BandChecks[row]->isChecked();
        // Comes before the length because a newly ticked band has to exist before its size can be
        // set; GetBand is therefore asked again afterwards.
        bands->SetBand(kBandIndex[row], wanted);
        if (wanted && !BandLengths[row]->text().isEmpty())
            if (TBkCustomBand* band = bands->GetBand(kBandIndex[row]))
                band->GetBandSize()->SetValue(0, numbers[BandLengths[row]]);
    }
    // The units change after the measurements are written, since the fields were filled under the
    // old units. An empty selection, -1, becomes the first unit.
    report_->SetUnits(static_cast<TBkUnit>(std::max(Units->currentIndex(), 0)));
    // Starts from an empty set, so the report ends up with these two flags alone and not with its
    // former options changed.
    TBkReportOptions options;
    if (FirstPageHeader->isChecked())
        options |= TBkEnums::FirstPageHeader;
    if (LastPageFooter->isChecked())
        options |= TBkEnums::LastPageFooter;
    report_->SetOptions(options);
    return true;
}

// An empty field is accepted and stays empty. Otherwise the text is either reformatted, "7"
// becoming "7.00", or put back to what it was when the field got the focus.
void TBkCompEd::exitCheck(QLineEdit* edit) {
    const std::string text = BkEditText(edit);
    if (text.empty())
        return;
    double value = 0;
    if (!classlib::TryStrToFloat(text, value)) {
        try {
            // Repeats the failed conversion for the message its exception carries, since
            // TryStrToFloat reports only that it failed.
            classlib::StrToFloat(text);
        } catch (const std::exception& e) {
            platform::MessageDlg(platform::fromAnsi(e.what()), platform::MsgDlgType::Error,
                                 platform::mbOK);
        }
        edit->setText(entryText_);
        return;
    }
    // The limit itself is allowed: 1000 passes and 1000.5 is refused.
    if (value > 1000) {
        platform::MessageDlg(platform::fromAnsi(BkLoadStr(kValueTooBig)),
                             platform::MsgDlgType::Error, platform::mbOK);
        edit->setText(entryText_);
        return;
    }
    edit->setText(measureText(value));
}

// Returning true swallows the event; whatever leaves the switch by break still reaches the edit.
bool TBkCompEd::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    const bool measurement =
        std::find(measurements_.begin(), measurements_.end(), edit) != measurements_.end();
    switch (event->type()) {
    case QEvent::FocusIn:
        // Kept for exitCheck to restore. Pressing Enter does not renew it, so a later bad entry
        // goes back to the text from before the field was entered.
        if (measurement)
            entryText_ = edit->text();
        break;
    case QEvent::FocusOut:
        if (measurement)
            exitCheck(edit);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The integer fields keep their integer text.
            if (measurement)
                exitCheck(edit);
            return true;
        }
        const QString text = key->text();
        if (text.isEmpty() || !text[0].isPrint())
            break; // navigation, backspace, shortcuts
        // Taken from the format settings so that typing and parsing agree: with a comma set,
        // "12,5" can be typed and a full stop is refused.
        const QChar separator = QLatin1Char(classlib::FormatSettings().DecimalSeparator);
        // Integer fields take digits only, and a minus sign is refused in both kinds. Pasted text
        // does not pass through here, so exitCheck and SetValues still have to parse what they
        // find.
        const bool allowed =
            text.size() == 1 && (text[0].isDigit() || (measurement && text[0] == separator));
        if (!allowed)
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TBkCompEd::aboutClick() {
    // The about box runs its own event loop, in which this dialog may be destroyed; the guarded
    // pointer then turns null and show is skipped.
    const QPointer<TBkCompEd> self(this);
    hide();
    {
        // The inner scope destroys the about box before the settings dialog comes back.
        TBkAboutBox about;
        about.exec();
    }
    if (self)
        show();
}

// Shows fixed texts and takes no data from the report or the settings dialog; its OK button simply
// closes it.
TBkAboutBox::TBkAboutBox(QWidget* parent) : QDialog(parent) {
    BkSetUpDesignForm(this, "BkAboutBox", "TBkAboutBox", QStringLiteral("About"), 300, 170);
    ProductName = BkPlace(this, new QLabel(QStringLiteral("BriskReport"), this), "ProductName",
                          "TLabel", 16, 16, 268, 28);
    QFont big = BkDesignFont();
    big.setPixelSize(20);
    big.setBold(true);
    ProductName->setFont(big);
    Version = BkPlace(this, new QLabel(QStringLiteral("Report engine, version 2.0"), this),
                      "Version", "TLabel", 16, 50, 268, 16);
    Notice = BkPlace(this,
                     new QLabel(QStringLiteral("Banded reports for the configuration program: "
                                               "preview, printing and export."),
                                this),
                     "Notice", "TLabel", 16, 74, 268, 44);
    // Lets the sentence run over several lines within the 44 pixels of the label; the alignment
    // below starts it at the top instead of centring it vertically.
    Notice->setWordWrap(true);
    Notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button3 = BkPlace(this, new QPushButton(QStringLiteral("OK"), this), "Button3", "TButton", 112,
                      134, 75, 25);
    Button3->setDefault(true);
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace report
