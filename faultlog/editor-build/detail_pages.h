#pragma once
// The detailed dialog's tab pages: General, Assembler and CPU show parts of the report text as
// coloured RTF in a read-only view; Call Stack (entries grouped by thread under headers that
// collapse), Modules and Processes are lists drawn by the tree list view. A list page reads its
// column widths from the settings file when it is made and writes them back when it goes.
#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/editor-build/tree_list_view.h"

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QTextEdit;

namespace faultlog {

enum : int { pgGeneral = 0, pgCallStack, pgModules, pgProcesses, pgAssembler, pgCpu };

class TDetailPage : public QWidget {
public:
    TDetailPage(int page, QWidget* parent, const TDetailPageContext& context);
    int Page() const { return page_; }
    QLabel* Header() const { return header_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QWidget* control_ = nullptr;
    const TDetailPageContext context_;

private:
    int page_;
    QLabel* header_ = nullptr;
};

class TTextDetailPage : public TDetailPage {
public:
    TTextDetailPage(int page, QWidget* parent, const TDetailPageContext& context);
    QTextEdit* View() const { return view_; }
    const std::string& Rtf() const { return rtf_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextEdit* view_ = nullptr;
    std::string rtf_;
};

class TListDetailPage : public TDetailPage {
public:
    TListDetailPage(int page, QWidget* parent, const TDetailPageContext& context);
    ~TListDetailPage() override;
    TMishapListView* List() const { return list_; }

private:
    void fillCallStack();
    void fillModules();
    void fillProcesses();
    TMishapListView* list_ = nullptr;
    std::vector<TColumnSetting> columns_;
};

// The columns of the list pages, as the page adds them (the settings keys of the Modules page's
// last two columns are crossed).
std::vector<TColumnSetting> ColumnSettingsOf(int page);

// The factory the detailed dialog uses.
QWidget* MakeDetailPage(int page, QWidget* parent, const TDetailPageContext& context);

} // namespace faultlog
