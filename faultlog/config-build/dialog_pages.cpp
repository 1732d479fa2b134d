/*
 * Turns an exception record into the tab pages of the core's detailed dialog. The factory returns
 * a function that gets a page number, takes the record from the dialog's session and collects
 * either one text or a set of rows. A text goes to the memo builder and rows go to the list
 * builder; both end in the same helper, which puts the header label above the body. Without a
 * record the pages are still built, only empty. A page number not handled here gives null.
 */
#include "faultlog/config-build/dialog_pages.h"

#include "faultlog/config-build/options.h"
#include "faultlog/core/call_stack.h"
#include "faultlog/core/debug_location.h"
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"
#include "platform/text_codec.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace faultlog_config {
namespace {

// The customized texts are ANSI strings, so each label is converted before Qt sees it.
QString oldText(const TMishapModuleOptions& o, int id) {
    return platform::fromAnsi(o.GetCustomizedTexts(id));
}

// `body` arrives without a parent and belongs to the page afterwards, so deleting the page frees
// it together with the label and the layout. The reference is only read here; the caller's pointer
// stays the same.
QWidget* pageWithHeader(QWidget* parent, const QString& header, const QFont& font, QWidget*& body) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(3, 2, 3, 3);
    layout->setSpacing(3);
    auto* label = new QLabel(header, page);
    label->setObjectName(QStringLiteral("102"));
    label->setFont(font);
    layout->addWidget(label);
    layout->addWidget(body);
    body->setParent(page);
    body->setObjectName(QStringLiteral("103"));
    return page;
}

QWidget* memoPage(QWidget* parent, const QString& header, const std::string& text,
                  const faultlog::TDialogFonts& fonts) {
    // Created without a parent, because the page that will own it does not exist yet;
    // pageWithHeader takes it over.
    auto* edit = new QPlainTextEdit;
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(fonts.Text);
    edit->setPlainText(
        platform::fromAnsi(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Base and text colours are set as a pair: under a dark desktop theme, changing just one could
    // leave light text on white or black text on a dark ground.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
    QWidget* body = edit;
    return pageWithHeader(parent, header, fonts.Message, body);
}

// One list column: the number of its customized header text, its least width in pixels and whether
// its cells are right-aligned. A column's place in the vector is also the index of its cell in
// every row, so both must be kept in the same order.
struct TOldColumn {
    int TextId;
    int Width;
    bool Right;
};

// Each row is an image index and its cell texts. The widths are settled only after the rows are
// in, since they depend on the contents.
QWidget* listPage(QWidget* parent, const QString& header, const TMishapModuleOptions& o,
                  const std::vector<TOldColumn>& columns,
                  const std::vector<std::pair<int, QStringList>>& rows,
                  const faultlog::TDialogFonts& fonts) {
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    // Lets the view measure one row and use that height for the rest, which holds because each row
    // has the same font and icon size.
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setFont(fonts.List);
    list->setIconSize(QSize(16, 16));
    QStringList labels;
    for (const TOldColumn& c : columns)
        labels << oldText(o, c.TextId);
    list->setHeaderLabels(labels);
    // Otherwise the last column would fill the remaining space and ignore the width computed for
    // it below.
    list->header()->setStretchLastSection(false);
    // The image index of a row selects from this array, so its order is fixed by the callers: the
    // call stack passes 0 or 3, the module list 0 or 2. An index outside 0 to 3 is clamped to the
    // nearest end.
    const char* images[] = {"MH_DLL", "MH_BPL", "MH_VCL", "MH_PAS"};
    for (const auto& [image, cells] : rows) {
        auto* item = new QTreeWidgetItem(list, cells);
        item->setIcon(
            0, QIcon(QPixmap::fromImage(faultlog::DialogPicture(images[std::clamp(image, 0, 3)]))));
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].Right)
                item->setTextAlignment(static_cast<int>(c), Qt::AlignRight | Qt::AlignVCenter);
    }
    // The default widths, wider where a text would be cut.
    for (size_t c = 0; c < columns.size(); ++c) {
        // The fitted width must be set first, because the next statement reads it back and keeps
        // the larger value: a column of 80 stays 80 when its texts need 60 and becomes 120 when
        // they need 120.
        list->resizeColumnToContents(static_cast<int>(c));
        list->setColumnWidth(static_cast<int>(c),
                             std::max(columns[c].Width, list->columnWidth(static_cast<int>(c))));
    }
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    list->setPalette(palette);
    QWidget* body = list;
    return pageWithHeader(parent, header, fonts.Message, body);
}

} // namespace

// For 12.4.7 the points are at 2 and 4, so the first five characters, "12.4.", are kept and "x" is
// added. Whatever follows the second point is dropped, further points included.
std::string OldVersionText(const std::string& version) {
    const size_t first = version.find('.');
    if (first == std::string::npos)
        return version;
    const size_t second = version.find('.', first + 1);
    if (second == std::string::npos)
        return version;
    return version.substr(0, second + 1) + "x";
}

// Adding 512 before the division rounds to the nearest kilobyte, halves upwards: 1535 bytes give 1
// Kb, 1536 give 2 Kb, and anything below 512 gives 0 Kb.
std::string OldSizeText(uint64_t bytes) {
    return std::to_string((bytes + 512) / 1024) + " Kb";
}

// The title must fill a whole line, and its last occurrence counts, so an equal line earlier in
// the report is not taken for it. The title is built from the current text 68; a report written
// with another wording gives an empty result.
std::string OldCpuText(const TMishapModuleOptions& o, const std::string& report) {
    const std::string title = "\r\n" + o.GetCustomizedTexts(68) + ":\r\n";
    // The match begins with the line break before the title; the 2 skips that CR LF so that the
    // page starts with the title itself.
    const size_t at = report.rfind(title);
    return at == std::string::npos ? std::string() : report.substr(at + 2);
}

// The lambda keeps the pointer and no copy, and reads the options anew for each page it builds.
faultlog::TDetailPageFactory OldDetailPageFactory(const TMishapModuleOptions* options) {
    return [options](int page, QWidget* parent,
                     const faultlog::TDetailPageContext& context) -> QWidget* {
        const TMishapModuleOptions& o = *options;
        const faultlog::TMishapExceptionRecord* record =
            context.Session ? context.Session->Record : nullptr;
        // Dereferenced without a test, unlike the session: the caller must supply the fonts for
        // every page.
        const faultlog::TDialogFonts& fonts = *context.Fonts;
        switch (page) {
        case 0:
            return memoPage(parent, oldText(o, 5), record ? record->GeneralText : std::string(),
                            fonts);
        case 1: {
            std::vector<std::pair<int, QStringList>> rows;
            if (record && record->CallStack) {
                for (size_t i = 0; i < record->CallStack->Count(); ++i) {
                    const faultlog::TMishapDebugInfo& e = record->CallStack->Items(i);
                    // Entries with a detail level outside 2 to 4 get no row, so the list can be
                    // shorter than the call stack.
                    if (e.Detail < 2 || e.Detail > 4)
                        continue;
                    // Stays empty, giving a blank cell, when the record has no facts or no module
                    // holds the address.
                    std::string module;
                    if (record->Facts)
                        if (const faultlog::TModuleFacts* m = record->Facts->ModuleOf(e.Address))
                            module = faultlog::ExtractFileName(m->Path);
                    // Level 4 gets the last image, levels 2 and 3 the first. A line number of 0 is
                    // shown as a blank cell.
                    rows.push_back(
                        {e.Detail == 4 ? 3 : 0,
                         {QString::fromStdString(faultlog::AddressText(e.Address)),
                          platform::fromAnsi(module), platform::fromAnsi(e.UnitName),
                          platform::fromAnsi(e.ClassName), platform::fromAnsi(e.ProcName),
                          e.Line ? QString::number(e.Line) : QString()}});
                }
            }
            // The six columns follow the order of the cells above: address, module, unit, class,
            // routine, line.
            return listPage(parent, oldText(o, 7), o,
                            {{47, 80, false},
                             {48, 102, false},
                             {49, 105, false},
                             {50, 118, false},
                             {51, 137, false},
                             {52, 48, true}},
                            rows, fonts);
        }
        case 2: {
            std::vector<std::pair<int, QStringList>> rows;
            if (record && record->Facts) {
                for (const faultlog::TModuleRow& m : faultlog::ModuleRowsOf(*record->Facts)) {
                    const std::string name = faultlog::ExtractFileName(m.FileName);
                    const size_t slash = m.FileName.rfind('/');
                    // ".so" may stand anywhere in the name, so libc.so.6 counts as a library too.
                    // The last cell is the folder: "/usr/lib/libc.so.6" gives "/usr/lib", "/init"
                    // gives "/", and a name without a slash gives an empty cell.
                    rows.push_back({name.find(".so") == std::string::npos ? 2 : 0,
                                    {QString::fromStdString(faultlog::AddressText(m.Handle)),
                                     platform::fromAnsi(name), platform::fromAnsi(m.Description),
                                     platform::fromAnsi(OldVersionText(m.Version)),
                                     QString::fromStdString(OldSizeText(m.Size)),
                                     platform::fromAnsi(slash == std::string::npos || slash == 0
                                                            ? std::string(slash == 0 ? "/" : "")
                                                            : m.FileName.substr(0, slash))}});
                }
            }
            return listPage(parent, oldText(o, 9), o,
                            {{62, 80, false},
                             {63, 100, false},
                             {64, 130, false},
                             {65, 65, true},
                             {66, 65, true},
                             {67, 150, false}},
                            rows, fonts);
        }
        case 5:
            return memoPage(parent, oldText(o, 11),
                            record ? OldCpuText(o, record->LogText) : std::string(), fonts);
        default:
            return nullptr;
        }
    };
}

} // namespace faultlog_config
