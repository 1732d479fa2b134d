#pragma once
// Stand-ins of the class library's combo box and radio group, on the control base with Qt's combo
// box and radio buttons inside. Only what the serial controls use: an item list, the selected
// index and text, and the events. A radio group raises Click whenever another button becomes
// checked, also when the program sets ItemIndex.
#include "classlib/controls/custom_control.h"

#include <QPointer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QVBoxLayout;

namespace serialui {

// The items of a list control (ANSI texts). Every change reaches the control through OnChange.
class TItemList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // An index outside the list raises classlib::EComponentError.
    const std::string& Strings(int index) const;
    int Add(const std::string& value);
    void Clear();
    // Replaces the whole list at once.
    void Assign(const std::vector<std::string>& values);
    // Compared without regard to (ASCII) case, as the class library's lists compare; -1 when
    // absent.
    int IndexOf(std::string_view value) const;
    const std::vector<std::string>& items() const { return items_; }

    std::function<void()> OnChange;

private:
    void changed() {
        if (OnChange)
            OnChange();
    }
    std::vector<std::string> items_;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TCustomComboBox : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TCustomComboBox(classlib::TComponent* Owner = nullptr, QWidget* parent = nullptr);
    ~TCustomComboBox() override;

    TItemList& Items() { return items_; }
    const TItemList& Items() const { return items_; }
    int ItemIndex() const;
    // Selects in code: no event. An index outside the list selects nothing.
    void SetItemIndex(int Value);
    // The edit text; with csDropDownList the selected item's text ("" when none).
    std::string Text() const;
    // With csDropDownList only an item of the list can be chosen: another text changes nothing.
    void SetText(const std::string& Value);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle Value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int Value);

    // The Qt combo box inside (tests, focus).
    QComboBox* comboBox() const { return combo_; }

    classlib::TNotifyEvent OnChange;
    classlib::TNotifyEvent OnDropDown;

protected:
    // The user picked an item or edited the text. Raises OnChange.
    virtual void Change();
    void Resize() override;
    void FontChanged() override;
    void EnabledChanged() override;

private:
    void itemsChanged();
    void picked(int index);
    void edited();

    TItemList items_;
    QComboBox* combo_ = nullptr;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    bool syncing_ = false;
};

class TCustomRadioGroup : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TCustomRadioGroup(classlib::TComponent* Owner = nullptr, QWidget* parent = nullptr);
    ~TCustomRadioGroup() override;

    TItemList& Items() { return items_; }
    const TItemList& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // Checking another button raises Click; -1 unchecks every button without one.
    void SetItemIndex(int Value);

    // The buttons inside (tests).
    QRadioButton* button(int index) const;
    QGroupBox* groupBox() const { return box_; }

protected:
    void Resize() override;
    void FontChanged() override;
    void TextChanged() override;
    void EnabledChanged() override;

private:
    void itemsChanged();
    void buttonChosen(int index);

    TItemList items_;
    QGroupBox* box_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::vector<QPointer<QRadioButton>> buttons_;
    int itemIndex_ = -1;
    bool syncing_ = false;
};

// Runs a handler of ours from a Qt signal: an exception goes to the application's handler instead
// of unwinding through Qt.
void atEventBoundary(const std::function<void()>& handler);

} // namespace serialui
