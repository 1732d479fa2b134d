#include "app/entry.h"

#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "grid/controls/base/theme_support.h"
#include "serialui/serial_setup.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <utility>
#include <vector>

namespace app {
namespace {
std::vector<QPointer<QWidget>> laterForms; // report forms and zone dialog

// Until the report forms are built, a hidden form of the same name stands in for each.
QWidget* placeholderForm(const char* name) {
    auto* w = new QWidget();
    w->setObjectName(name);
    w->hide();
    return w;
}

class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QWindow* window, std::function<void()> fn)
        : QObject(window), fn_(std::move(fn)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After the expose is handled, the window painted.
            QTimer::singleShot(0, this, [this] {
                std::exchange(fn_, nullptr)();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> fn_;
};
} // namespace

void StartComponentLibraries() {
    grid::InitializeControlUnits();
    serialui::InstallSerialSetupDialog();
}

void CreateApplicationForms() {
    new TMainForm();
    AboutBox = new TAboutBox(MainForm);
    Form2 = new TForm2(MainForm);
    Form1 = new TForm1(MainForm);
    AppHooks& h = hooks();
    laterForms.push_back(h.createReportHX2 ? h.createReportHX2() : placeholderForm("HX13_rep"));
    laterForms.push_back(h.createReportHX3 ? h.createReportHX3() : placeholderForm("HX3_rep"));
    if (h.createZoneDialog)
        laterForms.push_back(h.createZoneDialog());
}

void AfterFirstExpose(QWidget* window, std::function<void()> fn) {
    window->winId(); // the window's handle, also before it is shown
    new FirstExposeWatch(window->windowHandle(), std::move(fn));
}

void DestroyApplicationForms() {
    for (auto it = laterForms.rbegin(); it != laterForms.rend(); ++it)
        delete it->data();
    laterForms.clear();
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    delete MainForm; // clears MainForm
}

} // namespace app
