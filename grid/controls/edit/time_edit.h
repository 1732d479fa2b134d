#pragma once
// The time edit (a text edit that starts with the current time and carries spin buttons that
// step the hours, minutes or seconds under the caret) and the memo with a horizontal text margin
// on both sides and the library's themed border.
#include "classlib/format/format.h"
#include "grid/controls/edit/small_buttons.h"
#include "grid/controls/edit/vl_edit.h"

#include <initializer_list>
#include <string>

namespace grid {

class TVlTimeEdit : public TVlEdit {
    Q_OBJECT
public:
    explicit TVlTimeEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlTimeEdit() override;

    // Stored only; the buttons follow at the next resize.
    bool SpinButtons() const { return spinButtons_; }
    void SetSpinButtons(bool value) { spinButtons_ = value; }
    // Empty: the locale's long time format.
    const std::string& TimeFormat() const { return timeFormat_; }
    void SetTimeFormat(const std::string& value) { timeFormat_ = value; }
    // Empty: the locale's time separator.
    const std::string& TimeSeparator() const { return timeSeparator_; }
    void SetTimeSeparator(const std::string& value) { timeSeparator_ = value; }
    TVlSpinButtons* Buttons() const { return buttons_; }

    // The effective format, cleaned: only ":", "h", "m" and "s", each at most twice.
    std::string GetTimeFormat() const;
    std::string GetTimeSeparator() const;
    static std::string CleanTimeFormat(const std::string& format);
    void UpdateButtonRect();
    // Steps the field under the caret one up (sbUp) or down, wrapping within its range; text
    // that does not hold a number there stays as it is.
    void StepField(TSpinButtonSet buttons);

protected:
    void CreateWnd() override;
    void Resize() override;

private:
    TVlSpinButtons* buttons_;
    bool spinButtons_ = true;
    std::string timeFormat_;
    std::string timeSeparator_;
};

class TVlMemo : public TCustomMemo {
    Q_OBJECT
public:
    explicit TVlMemo(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    int Margin() const { return margin_; }
    void SetMargin(int value);
    // The formatting rectangle: the margin left and right.
    virtual TRect GetEditRect();
    void UpdateEditRect();
    // Appends a line.
    void Add(const std::string& line);
    // Appends the formatted line.
    void Add(const std::string& format, std::initializer_list<classlib::FormatArg> args);

protected:
    void CreateWnd() override;
    void Resize() override;
    void paintEvent(QPaintEvent* e) override;

private:
    int margin_ = 0;
};

} // namespace grid
