#pragma once
// Two kinds with cells of their own: the virtual column, whose cells ask the program for their
// text and hand edited text back, and the GUID column, whose every new cell gets a fresh
// identifier.
#include "grid/engine/columns/column.h"

#include <functional>

namespace grid {

using TGetTextEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, std::u16string& Value)>;
using TSetTextEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const std::u16string& Value)>;

class TVlVirtualColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlVirtualColumn(classlib::TComponent* owner = nullptr);

    // Stored only.
    bool AutoExecute() const { return autoExecute_; }
    void SetAutoExecute(bool value) { autoExecute_ = value; }
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value) { textAfter_ = value; }
    const std::u16string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::u16string& value) { textBefore_ = value; }

    TGetTextEvent OnGetText;
    TSetTextEvent OnSetText;

    // Value stays as given when no handler is assigned.
    virtual void DoGetText(int ACol, int ARow, std::u16string& value);
    virtual void DoSetText(int ACol, int ARow, const std::u16string& value);

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    bool IsKeyValid(char16_t key) override;
    void Assign(const TVlCustomColumn& source) override;

private:
    bool autoExecute_ = false;
    std::u16string textAfter_;
    std::u16string textBefore_;
};

class TVlGuidColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlGuidColumn(classlib::TComponent* owner = nullptr);

    bool AutoExecute() const { return autoExecute_; }
    void SetAutoExecute(bool value) { autoExecute_ = value; }
    // Shown on screen only: the cell text (exports, hints) is the bare identifier.
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value) { textAfter_ = value; }
    const std::u16string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::u16string& value) { textBefore_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    bool IsKeyValid(char16_t key) override;
    void Assign(const TVlCustomColumn& source) override;

private:
    bool autoExecute_ = false;
    std::u16string textAfter_;
    std::u16string textBefore_;
};

} // namespace grid
