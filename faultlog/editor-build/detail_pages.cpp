/*
 * Builds the pages of the detailed dialog. A factory picks a text page or a list page by number,
 * and the base class lays out a caption above the one control the derived constructor sets. A text
 * page cuts its part from the report, has it turned into RTF and reads that into its view. A list
 * page takes its columns from static tables, widens them for the font, reads the stored widths and
 * then fills its rows. Row order in a column table is also the cell order in the fill methods, so
 * the two must change together.
 */
#include "faultlog/editor-build/detail_pages.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/system_info.h"
#include "faultlog/editor-build/detail_page_rtf.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"

#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace faultlog {
namespace {

// One column of a list page: TextId picks the caption among the options' texts and Key names the
// width in the settings. DefaultWidth is the bare width, before the page constructor widens it for
// the font and the caption.
struct TColumnDefinition {
    int TextId;
    const char* Key;
    int DefaultWidth;
    bool Right;
    bool Address; // holds an address: widened for the 64-bit layout's 8 more digits
};

const std::vector<TColumnDefinition>& columnsOf(int page) {
    static const std::vector<TColumnDefinition> stack = {
        {92, "Col0", 89, false, true},   {93, "Col1", 92, false, false},
        {94, "Col2", 126, false, false}, {95, "Col3", 126, false, false},
        {96, "Col4", 200, false, false}, {97, "Col5", 61, true, false},
    };
    // The settings keys of the Modified and Path columns are crossed.
    static const std::vector<TColumnDefinition> modules = {
        {126, "ColMod0", 80, false, true},   {127, "ColMod1", 96, false, false},
        {128, "ColMod2", 175, false, false}, {129, "ColMod3", 50, true, false},
        {130, "ColMod4", 54, true, false},   {131, "ColMod6", 80, false, false},
        {132, "ColMod5", 712, false, false},
    };
    // No process column is marked as an address, since the first holds a decimal process ID, so
    // none gets the eight extra digits.
    static const std::vector<TColumnDefinition> processes = {
        {133, "ColPro0", 48, false, false},  {134, "ColPro1", 134, false, false},
        {135, "ColPro2", 232, false, false}, {136, "ColPro3", 56, true, false},
        {137, "ColPro4", 57, true, false},   {138, "ColPro5", 47, true, false},
        {139, "ColPro6", 52, true, false},   {140, "ColPro7", 330, false, false},
    };
    // Other pages get an empty table, so ColumnSettingsOf returns an empty list for them and does
    // not fail.
    static const std::vector<TColumnDefinition> none;
    switch (page) {
    case pgCallStack:
        return stack;
    case pgModules:
        return modules;
    case pgProcesses:
        return processes;
    default:
        return none;
    }
}

// Caption texts go in steps of two from 6, in tab order: the Call Stack page, 1, gives 6 + 2 * 1 =
// 8, and the Assembler page, 4, gives 14.
int headerTextOf(int page) {
    const int tab = page == pgAssembler ? 4 : page == pgCpu ? 5 : static_cast<int>(page);
    return 6 + 2 * tab;
}

QString ansi(const std::string& text) {
    return platform::fromAnsi(text);
}

// A null module counts as mkUnknown and shares image 0 with libraries. Image 3 takes the remaining
// kinds here, and fillCallStack also uses it for entries with a source position.
int imageOfModuleKind(const TMishapModuleInfo* module) {
    switch (module ? module->ModuleKind : static_cast<uint8_t>(mkUnknown)) {
    case mkProgram:
        return 2;
    case mkPackage:
        return 1;
    case mkUnknown:
    case mkLibrary:
        return 0;
    default:
        return 3;
    }
}

} // namespace

// Returns the bare defaults in table order. The widening for the font happens in the list page's
// constructor, on its own copy.
std::vector<TColumnSetting> ColumnSettingsOf(int page) {
    std::vector<TColumnSetting> settings;
    for (const TColumnDefinition& c : columnsOf(page))
        settings.push_back({c.Key, c.DefaultWidth});
    return settings;
}

// ---- TDetailPage

TDetailPage::TDetailPage(int page, QWidget* parent, const TDetailPageContext& context)
    : QWidget(parent), context_(context), page_(page) {
    // Session, Options and Fonts are used here without a check; MakeDetailPage tests them before
    // it creates a page.
    header_ = new QLabel(DialogText(*context.Session->Options, headerTextOf(page)), this);
    header_->setObjectName(QStringLiteral("102"));
    header_->setFont(context.Fonts->Message);
    // Plain text, so that a "<" or "&" in a translated caption is shown as it stands and not read
    // as markup.
    header_->setTextFormat(Qt::PlainText);
    QPalette black = header_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    header_->setPalette(black);
}

void TDetailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Sizes are clamped to zero for a very small page. At a height of 300 the control gets 300 -
    // 24 = 276, so it runs from 20 to 296 and leaves 4 below it.
    header_->setGeometry(3, 3, std::max(w - 8, 0), std::max(LineHeight(header_->font()), 14));
    if (control_)
        control_->setGeometry(3, 20, std::max(w - 8, 0), std::max(h - 24, 0));
}

// ---- Text pages

TTextDetailPage::TTextDetailPage(int page, QWidget* parent, const TDetailPageContext& context)
    : TDetailPage(page, parent, context) {
    view_ = new QTextEdit(this);
    view_->setObjectName(QStringLiteral("103"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QTextEdit::NoWrap);
    view_->setFont(context.Fonts->Text);
    // Black on white is set in the palette itself, whatever colours the application's theme has.
    QPalette white = view_->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    view_->setPalette(white);
    control_ = view_;

    const TDialogSession& s = *context.Session;
    const TMishapModuleOptions& o = *s.Options;
    // Without a record the text stays empty, and the page is still made from an RTF with an empty
    // body.
    std::string text;
    if (s.Record) {
        // A filled GeneralText replaces the General part cut from the log text; the Assembler and
        // CPU parts come from the log text alone.
        TReportPageTexts parts = SplitReportForPages(s.Record->LogText, o);
        if (!s.Record->GeneralText.empty())
            parts.General = s.Record->GeneralText;
        text = page == pgGeneral     ? parts.General
               : page == pgAssembler ? parts.Assembler
                                     : parts.Cpu;
    }
    // The user's character set picks the face and size and is also written into the RTF header.
    const TDialogFaces faces = DialogFaces(UserCharSet());
    const int charSet = UserCharSet();
    if (page == pgGeneral)
        rtf_ = GeneralPageRtf(text, charSet, faces.Fixed, faces.Size);
    else if (page == pgAssembler)
        rtf_ = AssemblerPageRtf(text, charSet, faces.Fixed, faces.Size);
    else
        rtf_ = CpuPageRtf(text, charSet, faces.Fixed, faces.Size, context.Fonts->Text);
    ReadRtfInto(*view_->document(), rtf_, context.Fonts->Text);
    view_->moveCursor(QTextCursor::Start);
}

void TTextDetailPage::showEvent(QShowEvent* event) {
    TDetailPage::showEvent(event);
    // The text starts at its first line, whatever size the view took meanwhile.
    view_->verticalScrollBar()->setValue(0);
    // The view does not wrap, so long lines can leave it scrolled sideways too.
    view_->horizontalScrollBar()->setValue(0);
}

// ---- List pages

TListDetailPage::TListDetailPage(int page, QWidget* parent, const TDetailPageContext& context)
    : TDetailPage(page, parent, context) {
    list_ = new TMishapListView(this);
    list_->setFont(context.Fonts->List);
    control_ = list_;
    const TMishapModuleOptions& o = *context.Session->Options;
    columns_ = ColumnSettingsOf(page);
    // Address columns grow by the measured width of eight digits. If those take 56, the call
    // stack's first column goes from 89 to 145, and a caption of 60 + 16 = 76 leaves it there.
    const int widerAddress = TextWidth(QStringLiteral("00000000"), context.Fonts->List);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columnsOf(page)[i].Address)
            columns_[i].DefaultWidth += widerAddress;
    // A column is at least as wide as its caption (the 64-bit addresses are wider too).
    for (size_t i = 0; i < columns_.size(); ++i)
        columns_[i].DefaultWidth =
            std::max(columns_[i].DefaultWidth,
                     TextWidth(DialogText(o, columnsOf(page)[i].TextId), context.Fonts->List) + 16);
    // The defaults must be final by now. columns_ keeps them, and the destructor hands the same
    // list to WriteColumnWidths.
    const std::vector<int> widths = ReadColumnWidths(columns_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const TColumnDefinition& c = columnsOf(page)[i];
        list_->AddColumn(DialogText(o, c.TextId), widths[i],
                         c.Right ? Qt::AlignRight : Qt::AlignLeft);
    }
    if (page == pgCallStack)
        fillCallStack();
    else if (page == pgModules)
        fillModules();
    else
        fillProcesses();
    // Activating a line without a line number opens or closes its group; the development
    // environment that would receive a source position is not there.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        // Group headers are added without cells and entries without a line have an empty sixth
        // cell, so both reach Toggle. Each activation restarts the auto-close countdown, if there
        // is one, whether or not a group was toggled.
        const int index = list_->ItemIndex(item);
        const TListViewItemRec* row = list_->Items().ItemRow(index);
        if (row && (row->Cells.size() < 6 || row->Cells[5].trimmed().isEmpty()))
            list_->Items().Toggle(index, QPoint(), false);
        if (context_.AutoClose)
            context_.AutoClose->Restart();
    });
}

// The widths are read here because the list is a child widget: it still exists in this body and is
// deleted later, by the QWidget destructor.
TListDetailPage::~TListDetailPage() {
    WriteColumnWidths(columns_, list_->ColumnWidths());
}

// Adds the shown entries in stack order and puts a header row before each group. Without a record
// or a call stack the list stays empty.
void TListDetailPage::fillCallStack() {
    const TDialogSession& s = *context_.Session;
    if (!s.Record || !s.Record->CallStack)
        return;
    const TMishapModuleOptions& o = *s.Options;
    // Stands in for a record without facts, so that ThreadHeaderText has an object to refer to.
    static const TFaultFacts noFacts;
    const TFaultFacts& facts = s.Record->Facts ? *s.Record->Facts : noFacts;
    const TMishapStackList& stack = *s.Record->CallStack;
    TListViewItems& items = list_->Items();
    const TMishapDebugInfo* previous = nullptr;
    for (size_t i = 0; i < stack.Count(); ++i) {
        const TMishapDebugInfo& e = stack.Items(i);
        if (!IsShownEntry(e.Detail, o.CallStackFlags))
            continue;
        // Entries of the program itself known only by unit and procedure are left out. A skipped
        // entry does not become `previous`, so a thread whose entries are all skipped gets no
        // header.
        if (e.Detail == ddUnitAndProcedure && e.Module && e.Module->ModuleKind == mkProgram)
            continue;
        // A header starts with the first shown entry and wherever the thread or its Running value
        // changes: threads 7, 7, 9 give headers before the first and third entries. Entries with
        // Role 1 and leaks get their own header even within one thread.
        if (!previous || e.ThreadID != previous->ThreadID || e.Running != previous->Running ||
            e.Role == 1 || e.IsLeak) {
            // An empty row sets a running thread's group apart from what stands above it; the
            // first group has nothing above.
            if (e.Running && previous)
                items.Add({QString()}, QString(), false, 0, -1);
            const std::string caption = e.IsLeak
                                            ? LeakHeaderText(o, e, false)
                                            : ThreadHeaderText(o, facts, e.ThreadID, e.Running != 0,
                                                               e.Role, e.ThreadName, false);
            // Running and Role are packed into one number: Running 1 with Role 0 gives 1, Running
            // 0 with Role 1 gives 2.
            items.Add({}, ansi(caption), true, e.Running + 2 * e.Role, -1);
        }
        previous = &e;
        const QStringList cells = {
            QString::fromStdString(AddressText(e.Address)),
            e.Detail == ddNone || !e.Module ? QString() : ansi(ExtractFileName(e.Module->FileName)),
            ansi(e.UnitName),
            ansi(e.ClassName),
            ansi(e.ProcName),
            e.Line == 0 ? QString() : QStringLiteral("%1[%2]").arg(e.Line).arg(e.LineOffset),
        };
        items.Add(cells, QString(), false, 0,
                  e.Detail == ddSourceCode ? 3 : imageOfModuleKind(e.Module));
    }
}

void TListDetailPage::fillModules() {
    const TDialogSession& s = *context_.Session;
    if (!s.Record || !s.Record->Facts)
        return;
    const std::string program = platform::executablePath();
    for (const TModuleRow& m : ModuleRowsOf(*s.Record->Facts)) {
        // Upper case makes ".bpl" and ".BPL" match alike. The unsigned char parameter matters,
        // since toupper is undefined for negative values.
        std::string extension = ExtractFileExt(m.FileName);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The program has no extension here: it counts as the ".EXE".
        const int image = extension == ".BPL" || extension == ".DPL"     ? 1
                          : extension == ".EXE" || m.FileName == program ? 0
                                                                         : 2;
        // The date is the sixth cell and the folder the seventh, in the order of the module table.
        list_->Items().Add({QString::fromStdString(AddressText(m.Handle)),
                            ansi(ExtractFileName(m.FileName)), ansi(m.Description), ansi(m.Version),
                            ansi(FormatSizeKb(m.Size)), ansi(DateTimeText(m.Modified)),
                            ansi(GetModuleFolder(m.FileName))},
                           QString(), false, 0, image);
    }
}

// Needs no record: it copies the process list the core already holds, or takes a fresh one when
// that is missing or empty.
void TListDetailPage::fillProcesses() {
    std::vector<TMishapProcessInfo> processes;
    if (Core().Processes && !Core().Processes->Items.empty()) {
        processes = Core().Processes->Items;
    } else {
        TMishapProcessesList list;
        RefreshProcessesList(list);
        processes = std::move(list.Items);
    }
    for (const TMishapProcessInfo& p : processes) {
        // A process without a program file is known by its command name alone.
        const bool hasFolder = !p.FileName.empty() && p.FileName[0] == '/';
        list_->Items().Add({QString::number(p.ProcessID),
                            ansi(hasFolder ? ExtractFileName(p.FileName) : p.FileName),
                            ansi(p.Description), ansi(p.Version), QString::number(p.Memory),
                            ansi(PriorityClassName(p.PriorityClass)),
                            ansi(ThreadCountText(p.Threads)),
                            ansi(hasFolder ? GetModuleFolder(p.FileName) : std::string())},
                           QString(), false, 0, 2);
    }
}

// Returns null for an unknown page number or when the session, its options or the fonts are
// missing, so the caller must check. A page that is made belongs to `parent`, as Qt widgets do.
QWidget* MakeDetailPage(int page, QWidget* parent, const TDetailPageContext& context) {
    if (!context.Session || !context.Session->Options || !context.Fonts)
        return nullptr;
    switch (page) {
    case pgGeneral:
    case pgAssembler:
    case pgCpu:
        return new TTextDetailPage(page, parent, context);
    case pgCallStack:
    case pgModules:
    case pgProcesses:
        return new TListDetailPage(page, parent, context);
    default:
        return nullptr;
    }
}

} // namespace faultlog
