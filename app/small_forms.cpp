/*
 * Builds two small dialogs in code, an about box and a progress window, and moves the progress bar
 * on request. Both constructors lay out their widgets first and then record class names for them
 * through classlib. The bar's two setters clamp to its range and do their work on the main thread,
 * queueing it there when called from another.
 */
#include "app/small_forms.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/thread_call.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TAboutBox* AboutBox = nullptr;
TForm1* Form1 = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    // A window of its own: it takes the main window's face (Arial 8 pt) from its owner.
    setAttribute(Qt::WA_WindowPropagation);
    // An empty QFont sets no font property of its own, so the owner's font comes through whole.
    setFont(QFont());
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(panel);
    ProductName = new QLabel("Product Name: Configuration", panel);
    ProductName->setObjectName("ProductName");
    Version = new QLabel("Version: 150302", panel);
    Version->setObjectName("Version");
    Comments = new QLabel("Comments: Hardware Configuration program", panel);
    Comments->setObjectName("Comments");
    Comments->setWordWrap(true);
    Copyright = new QLabel(panel);
    Copyright->setObjectName("Copyright");
    // A hidden label takes no room in the layout but still exists, so it can be registered below
    // with the others.
    Copyright->hide();
    inner->addWidget(ProductName);
    inner->addWidget(Version);
    inner->addWidget(Comments);
    inner->addWidget(Copyright);
    layout->addWidget(panel);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    // accept hides the dialog and does not delete it, unless it is set to delete on close.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    classlib::setClassName(this, "TAboutBox");
    classlib::addComponent(this, panel, "TPanel");
    for (QLabel* l : {ProductName, Version, Comments, Copyright})
        classlib::addComponent(this, l, "TLabel");
    classlib::addComponent(this, OKButton, "TButton");
}

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setObjectName("Form1");
    setWindowTitle("Progress");
    // A window of its own: it takes the main window's face (Arial 8 pt) from its owner.
    setAttribute(Qt::WA_WindowPropagation);
    setFont(QFont());
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel("Configuratin sending....", this);
    Label1->setObjectName("Label1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    resize(300, 80);
    classlib::setClassName(this, "TForm1");
    classlib::addComponent(this, Label1, "TLabel");
    classlib::addComponent(this, ProgressBar1, "TProgressBar");
}

// The new position is worked out inside the lambda, when it runs. Two queued steps of 10 from 20
// therefore end at 40; had the value been read in the calling thread, both could have started from
// 20.
void TForm1::StepBy(int n) {
    auto step = [this, n] {
        int v =
            std::clamp(ProgressBar1->value() + n, ProgressBar1->minimum(), ProgressBar1->maximum());
        // QProgressBar ignores a value outside its range, so without the clamp a step of 10 from
        // 95 would leave the bar at 95 instead of filling it to 100.
        ProgressBar1->setValue(v);
    };
    if (platform::isMainThread())
        step();
    else
        QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

// With the range 0 to 100, -5 gives 0 and 250 gives 100. A call on the main thread takes effect at
// once and can overtake moves still queued from another thread, which then apply on top of it.
void TForm1::SetPosition(int value) {
    auto set = [this, value] {
        ProgressBar1->setValue(std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum()));
    };
    if (platform::isMainThread())
        set();
    else
        QMetaObject::invokeMethod(this, set, Qt::QueuedConnection);
}
