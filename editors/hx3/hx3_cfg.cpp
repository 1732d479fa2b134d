/*
 * Builds the HX3 editor window and carries its settings between controls, in-memory tables, the
 * image in ConfigImage and configuration files. The constructor makes the tables first, then the
 * pages with their grids, then links grids to tables and hooks the input rules; InitEditor must
 * follow, since it adds the default rows that an image is later shown into. Loading runs from file
 * to decoded image to ConfigImage, then through a model into the controls. Saving goes the other
 * way: open edits are committed, the typed values checked, and an image built from the collected
 * model. Grid events and field handlers keep dependent cells in step while the user edits.
 */
#include "editors/hx3/hx3_cfg.h"
#include "editors/common/device_editor_host.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/firmware.h"
#include "editors/common/form_parts.h"
#include "editors/common/image_fields.h"
#include "editors/common/table_rows.h"
#include "editors/hx3/hx3_modules.h"
#include "editors/hx3/hx3_rules.h"
#include "editors/hx3/hx3_tcfg.h"
#include "editors/hx3/hx3_zones.h"
#include "editors/tcfg_refusal.h"
#include "link/protocol/device_reply.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>
#include <tuple>

namespace editors::hx3 {

using classlib::TColumn;
using classlib::TDBGrid;
using classlib::TField;
using classlib::TFieldType;

using common::filterWhileTyping;
using common::makeButton;
using common::makeCheck;
using common::makeCombo;
using common::makeEdit;
using common::makeGroup;
using common::makeLabel;
using common::onExit;

namespace {

// Data set fields hold ANSI strings while the model holds QString, so field handlers convert on
// the way in and out with this pair.
QString qs(const std::string& ansi) {
    return platform::fromAnsi(ansi);
}

// A round trip through ansi and qs reduces a text to what the ANSI encoding can hold, which is
// what a field would store.
std::string ansi(const QString& text) {
    return platform::toAnsi(text);
}

} // namespace

// The window's labels are named as the form has them, so that the language files reach them.
QLabel* THX3_cfg::label(int number, const QString& text) {
    // The number becomes part of the object name, so it must be used once per window. 34 is left
    // out of these calls because buildSystemOptions makes Label34 itself.
    return common::makeLabel(this, QStringLiteral("Label%1").arg(number), text);
}

THX3_cfg::THX3_cfg(DeviceEditorHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("HX3_cfg");
    classlib::setClassName(this, "THX3_cfg");
    setWindowTitle("HX3 configuration");
    classlib::setFormCaption(this, "HX3 configuration");
    // Closing must not delete the window until closeEvent has run its steps; closeEvent turns this
    // attribute on itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont f("Arial");
    setFont(f);

    // Timer1 is only set up here, not started, while TimerDBcheck runs from creation until
    // InitEditor stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(3000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(1000); // started by a clock read only, never at creation
    TimerDBcheck = new QTimer(this);
    TimerDBcheck->setObjectName("TimerDBcheck");
    TimerDBcheck->setInterval(10);
    TimerDBcheck->start();

    // The tables come first: the grids are linked to their data sources, and the field handlers
    // look up fields created here.
    buildTables();

    auto* main = new QHBoxLayout(this);
    TreeView1 = common::makePageTree(this);
    main->addWidget(TreeView1);
    auto* pages = new QVBoxLayout;
    main->addLayout(pages, 1);

    buildTree();
    buildSystemOptions();
    buildUsers();
    buildInputs();
    buildOutputs();
    buildCmsReporting();
    buildUserReporting();
    buildStatusEvents();
    buildBusModules();
    buildFirmware();
    // The grids' columns belong to the form, so that their titles are translated with it.
    buildGrids();
    // The nine pages share one layout and take turns in it, so all but one have to be hidden for
    // the page to get the full space.
    for (QGroupBox* g : {GroupBox1, GroupBox13, GroupBox5, GroupBox3, GroupBox7, GroupBox6,
                         GroupBox12, GroupBox18, GroupBox20})
        pages->addWidget(g);
    // These three need the finished controls. hookFieldHandlers also needs the fields of
    // buildTables, DBGrid2 and the DBCheckBox4 made by buildUsers.
    hookInputRules();
    sizeForStoredValues();
    hookFieldHandlers();

    zoneDialog_ = new THX3_Zones(this);
    setUpDevice();
    common::nameFields(this);
    // One page at a time from the start: the window is maximised to the size of what it shows.
    HideAllPages();
    GroupBox1->show();
}

// What a panel or file may hold beyond what the user types: whole slots, numbers longer than
// their typing limit, telephone numbers with "+", "*" and "#".
void THX3_cfg::sizeForStoredValues() {
    using common::kDigits;
    using common::kTelephone;
    using common::showsUpTo;
    // 18 is the size of a telephone slot in the image, against the 16 characters the user may
    // type.
    for (QLineEdit* e :
         {Edit15, Edit16, Edit33, Edit5, Edit9, Edit3, Edit37, Edit38, Edit11, Edit28})
        showsUpTo(e, 18, kTelephone);
    // Two-byte numbers of the image: up to 65535, five digits.
    for (QLineEdit* e : {Edit4, Edit36, Edit46, Edit34, Edit13, Edit14})
        showsUpTo(e, 5, kDigits);
    // One-byte numbers of the image: up to 255, three digits, even where typing allows only two.
    for (QLineEdit* e :
         {Edit35, Edit26, Edit29, Edit18, Edit19, Edit20, Edit21, Edit22, Edit23, Edit24, Edit25,
          Edit50, Edit51, Edit52, Edit53, Edit54, Edit55, Edit56, Edit57})
        showsUpTo(e, 3, kDigits);
    showsUpTo(MaskEdit1, 7, kDigits + QLatin1Char(':')); // hours and minutes of a byte each
    showsUpTo(Edit39, 7, kDigits);                       // the current of the largest stored value
    showsUpTo(Edit12, 5);
    showsUpTo(Edit27, 20);
    for (QLineEdit* e : {Edit6, Edit1, Edit17})
        showsUpTo(e, 50);
    for (QLineEdit* e : {Edit7, Edit8})
        showsUpTo(e, 30);
}

THX3_cfg::~THX3_cfg() {
    // The grids and controls go before the data sources they are linked to.
    delete zoneDialog_;
    // Left to the base class, children would go in the order they were added, and the data sets
    // were added before the grids that point to them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// ---- building the window ------------------------------------------------------------------

void THX3_cfg::buildTree() {
    // The index is the page number that ShowPage switches on. The numbers do not follow the order
    // in the tree, so a new node needs its own case there.
    struct Node {
        const char* text;
        int index;
    };
    const Node nodes[] = {{"System Options", 1},
                          {"Users", 6},
                          {"Inputs", 4},
                          {"Outputs", 3},
                          {"CMS Reporting", 22},
                          {"User Reporting", 23},
                          {"Status Event Summary", 5},
                          {"Bus Modules", 2}};
    for (const Node& n : nodes) {
        auto* item = new QTreeWidgetItem(TreeView1, QStringList{n.text});
        item->setData(0, Qt::UserRole, n.index);
    }
    // Both signals are needed: a click on the node that is already current changes nothing but
    // should still bring its page back, and moving by keyboard gives no click. Showing a page
    // twice does no harm.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    });
    // The item is null when the tree loses its current item, so the page shown then stays.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    });
}

// Lays out the page row by row, with the partition grid across the bottom. Edit39 and UpDown1
// together act as one number control: the spin box is cut down to its arrows, and hookInputRules
// keeps the two in step.
void THX3_cfg::buildSystemOptions() {
    GroupBox1 = makeGroup(this, "GroupBox1", "System Options");
    auto* grid = new QGridLayout(GroupBox1);
    Edit2 = makeEdit(this, "Edit2", "0000", 4);
    Edit12 = makeEdit(this, "Edit12", "5830", 4, true);
    MaskEdit1 = makeEdit(this, "MaskEdit1", "13:00", 5);
    // One or two hour characters are taken and the first may be a space, so " 9:30" passes as well
    // as "13:00". The colon is required because the image builder splits the time there.
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9 ]?[0-9]:[0-9][0-9]"), MaskEdit1));
    Edit35 = makeEdit(this, "Edit35", "0", 2);
    Edit39 = makeEdit(this, "Edit39", "500", 0);
    UpDown1 = new QSpinBox;
    UpDown1->setObjectName("UpDown1");
    // Steps of 100 mA suit the image, whose stored value is shown again as a whole number of
    // hundreds.
    UpDown1->setRange(100, 2000);
    UpDown1->setSingleStep(100);
    UpDown1->setValue(500);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown1->setMaximumWidth(20);
    Button1 = makeButton(this, "Button1", "Set Panel Timer");
    Button2 = makeButton(this, "Button2", "Read Panel Timer");
    const QStringList silent{"Silent", "Audible"};
    ComboBox6 = makeCombo(this, "ComboBox6", silent, 0);
    ComboBox7 = makeCombo(this, "ComboBox7", silent, 0);
    ComboBox11 = makeCombo(this, "ComboBox11", silent, 0);

    // r counts the rows: the label uses r and the control beside it r++, so both land on the same
    // row and the next pair starts below.
    int r = 0;
    grid->addWidget(label(1, "Account Number (hex)"), r, 0);
    grid->addWidget(Edit2, r++, 1);
    grid->addWidget(label(2, "SIM Card PIN CODE"), r, 0);
    grid->addWidget(Edit12, r++, 1);
    grid->addWidget(label(3, "Test Time"), r, 0);
    grid->addWidget(MaskEdit1, r++, 1);
    grid->addWidget(label(4, "Test Period (Days)"), r, 0);
    grid->addWidget(Edit35, r++, 1);
    Label34 = new QLabel;
    Label34->setObjectName("Label34");
    classlib::addComponent(this, Label34, "TLabel");
    grid->addWidget(label(5, "Panel Time:"), r, 0);
    grid->addWidget(Label34, r++, 1);
    grid->addWidget(Button1, r, 1);
    grid->addWidget(Button2, r++, 2);
    grid->addWidget(label(6, "Battery Charging Current (mA)"), r, 0);
    auto* battery = new QHBoxLayout;
    battery->addWidget(Edit39);
    battery->addWidget(UpDown1);
    grid->addLayout(battery, r++, 1);
    auto* keys = makeGroup(this, "GroupBox2", "Keyboard Fast Keys");
    auto* kg = new QGridLayout(keys);
    kg->addWidget(label(7, "Panic [1]+[3]"), 0, 0);
    kg->addWidget(ComboBox6, 0, 1);
    kg->addWidget(label(8, "Medical [4]+[6]"), 1, 0);
    kg->addWidget(ComboBox7, 1, 1);
    kg->addWidget(label(9, "Fire [7]+[9]"), 2, 0);
    kg->addWidget(ComboBox11, 2, 1);
    // Spans from the top row down to the last row added so far. r serves as the row count here, so
    // this must come after the rows it stands beside.
    grid->addWidget(keys, 0, 3, r, 1);

    // These two edits are headings over the partition grid, read-only and without a value of the
    // panel in them.
    Edit31 = makeEdit(this, "Edit31", "       PartitionTimers", 0);
    Edit30 = makeEdit(this, "Edit30", "ARM/DISARM With Partition", 0);
    Edit31->setReadOnly(true);
    Edit30->setReadOnly(true);
    auto* headings = new QHBoxLayout;
    headings->addWidget(Edit31);
    headings->addWidget(Edit30);
    grid->addLayout(headings, r++, 0, 1, 4);
    DBGrid6 = new TDBGrid;
    DBGrid6->setObjectName("DBGrid6");
    classlib::addComponent(this, DBGrid6, "TDBGrid");
    grid->addWidget(DBGrid6, r++, 0, 1, 4);
    // r has already moved past the grid, so r - 1 is the grid's row; it takes the spare height.
    grid->setRowStretch(r - 1, 1);
}

// The code column is not edited in the grid itself: codeEditor_ lays DBEdit1 over the cell, so the
// digits can be masked while typed.
void THX3_cfg::buildUsers() {
    GroupBox13 = makeGroup(this, "GroupBox13", "Users");
    auto* l = new QVBoxLayout(GroupBox13);
    DBGrid4 = new TDBGrid;
    DBGrid4->setObjectName("DBGrid4");
    classlib::addComponent(this, DBGrid4, "TDBGrid");
    l->addWidget(DBGrid4);
    // Stays hidden; InitEditor links it to User_Active of the current user.
    DBCheckBox4 = new classlib::TDBCheckBox(GroupBox13);
    DBCheckBox4->setObjectName("DBCheckBox4");
    DBCheckBox4->hide();
    // Being a child of the grid, the edit can be placed with the cell rectangles the grid hands to
    // its draw handler.
    DBEdit1 = new classlib::TDBEdit(DBGrid4);
    DBEdit1->setObjectName("DBEdit1");
    codeEditor_ = new common::CodeCellEditor(DBGrid4, DBEdit1, "User_Code");
}

// Two grids work on the same zone table: one sheet for the settings, one for what a zone reports.
// A change made in one shows in the other because there is one data set behind both.
void THX3_cfg::buildInputs() {
    GroupBox5 = makeGroup(this, "GroupBox5", "Inputs");
    auto* l = new QVBoxLayout(GroupBox5);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    DBGrid1 = new TDBGrid;
    DBGrid1->setObjectName("DBGrid1");
    DBGrid7 = new TDBGrid;
    DBGrid7->setObjectName("DBGrid7");
    classlib::addComponent(this, DBGrid1, "TDBGrid");
    classlib::addComponent(this, DBGrid7, "TDBGrid");
    // The tuples carry the address of the sheet members, so the loop can create the sheet and
    // store it in the window in one go.
    for (auto [sheet, name, caption, grid] :
         {std::tuple{&TabSheet1, "TabSheet1", "Settings", DBGrid1},
          {&TabSheet2, "TabSheet2", "Message", DBGrid7}}) {
        *sheet = new QWidget;
        (*sheet)->setObjectName(name);
        auto* page = new QVBoxLayout(*sheet);
        page->setContentsMargins(0, 0, 0, 0);
        page->addWidget(grid);
        PageControl1->addTab(*sheet, caption);
        classlib::addComponent(this, *sheet, "TTabSheet");
    }
    l->addWidget(PageControl1);
}

void THX3_cfg::buildOutputs() {
    GroupBox3 = makeGroup(this, "GroupBox3", "Outputs");
    auto* l = new QVBoxLayout(GroupBox3);
    DBGrid3 = new TDBGrid;
    DBGrid3->setObjectName("DBGrid3");
    classlib::addComponent(this, DBGrid3, "TDBGrid");
    l->addWidget(DBGrid3, 1);
    auto* remote = makeGroup(this, "GroupBox4", "Remote PGM Control");
    auto* g = new QGridLayout(remote);
    ComboBox12 = makeCombo(this, "ComboBox12", {"Pulse mode", "Level mode"}, 0);
    // Five digits because the pulse time takes two bytes in the image.
    Edit34 = makeEdit(this, "Edit34", "10", 5);
    g->addWidget(label(10, "PGM Control Mode"), 0, 0);
    g->addWidget(ComboBox12, 0, 1);
    g->addWidget(label(11, "Pulse Time, s"), 1, 0);
    g->addWidget(Edit34, 1, 1);
    l->addWidget(remote);
}

// Lays out the primary channel, its two backups and the shared network settings. Much of the page
// starts hidden; the mode handlers of ComboBox1 and ComboBox2 show what the chosen channels need.
void THX3_cfg::buildCmsReporting() {
    GroupBox7 = makeGroup(this, "GroupBox7", "CMS Reporting");
    auto* grid = new QGridLayout(GroupBox7);
    // "Disable" has to stay at index 0: ComboBox1Click and ComboBox2Click compare with 0 to decide
    // which groups are shown. The other positions matter too, as the index itself goes into the
    // image.
    const QStringList modes{"Disable", "GPRS", "SMS "};

    auto* primary = makeGroup(this, "GroupBox8", "Primary");
    auto* pg = new QGridLayout(primary);
    ComboBox1 = makeCombo(this, "ComboBox1", modes, 0);
    Edit15 = makeEdit(this, "Edit15", "", 16);
    CheckBox3 = makeCheck(this, "CheckBox3", "enable");
    CheckBox2 = makeCheck(this, "CheckBox2", "enable");
    pg->addWidget(label(12, "Mode"), 0, 0);
    pg->addWidget(ComboBox1, 0, 1);
    pg->addWidget(CheckBox3, 0, 2);
    pg->addWidget(label(13, "SMS Tel.1"), 1, 0);
    pg->addWidget(Edit15, 1, 1);
    pg->addWidget(CheckBox2, 1, 2);

    GroupBox22 = makeGroup(this, "GroupBox22", "Backup 1");
    auto* bg = new QGridLayout(GroupBox22);
    ComboBox2 = makeCombo(this, "ComboBox2", modes, 0);
    Edit16 = makeEdit(this, "Edit16", "", 16);
    CheckBox5 = makeCheck(this, "CheckBox5", "enable");
    CheckBox4 = makeCheck(this, "CheckBox4", "enable");
    bg->addWidget(label(14, "Mode"), 0, 0);
    bg->addWidget(ComboBox2, 0, 1);
    bg->addWidget(CheckBox5, 0, 2);
    bg->addWidget(label(15, "SMS Tel.2"), 1, 0);
    bg->addWidget(Edit16, 1, 1);
    bg->addWidget(CheckBox4, 1, 2);

    GroupBox23 = makeGroup(this, "GroupBox23", "Backup 2 ");
    auto* b2 = new QGridLayout(GroupBox23);
    Edit33 = makeEdit(this, "Edit33", "", 16);
    CheckBox10 = makeCheck(this, "CheckBox10", "enable");
    // Starts with nothing selected, index -1, and only a text to show. Such an index passes
    // through the image as 255 and comes back as -1.
    ComboBox3 = makeCombo(this, "ComboBox3", {"ZVD 01 SMS", "GSM SIG", "Gulfstream", "ZVD 03 SMS"},
                          -1, "ZVD 01 SMS");
    b2->addWidget(label(16, "SMS Tel.3"), 0, 0);
    b2->addWidget(Edit33, 0, 1);
    b2->addWidget(CheckBox10, 0, 2);
    b2->addWidget(label(17, "Data Protocol"), 1, 0);
    b2->addWidget(ComboBox3, 1, 1);

    GroupBox10 = makeGroup(this, "GroupBox10", "TCP/UDP/IP settings");
    auto* ip = new QGridLayout(GroupBox10);
    // Arrays of pointers to the members let one loop create both addresses. Their order is the
    // order of the four parts on the screen, left to right.
    QLineEdit** ip1[4] = {&Edit18, &Edit19, &Edit20, &Edit21};
    QLineEdit** ip2[4] = {&Edit22, &Edit23, &Edit24, &Edit25};
    const char* ip1Names[4] = {"Edit18", "Edit19", "Edit20", "Edit21"};
    const char* ip2Names[4] = {"Edit22", "Edit23", "Edit24", "Edit25"};
    ip->addWidget(label(18, "Remote IP 1"), 0, 0);
    ip->addWidget(label(19, "Remote IP 2"), 1, 0);
    for (int i = 0; i < 4; ++i) {
        *ip1[i] = makeEdit(this, ip1Names[i], "0", 3);
        *ip2[i] = makeEdit(this, ip2Names[i], "0", 3);
        ip->addWidget(*ip1[i], 0, 1 + i);
        ip->addWidget(*ip2[i], 1, 1 + i);
    }
    Edit13 = makeEdit(this, "Edit13", "1000", 5);
    Edit14 = makeEdit(this, "Edit14", "1000", 5);
    ip->addWidget(label(20, "Remote Port 1"), 0, 5);
    ip->addWidget(Edit13, 0, 6);
    ip->addWidget(label(21, "Remote Port 2"), 1, 5);
    ip->addWidget(Edit14, 1, 6);
    // Neither edit is put in a layout. They stay hidden and carry texts that the image keeps in
    // 50-byte slots, so that a loaded value is not lost on saving.
    Edit1 = makeEdit(this, "Edit1", "", 49);
    Edit17 = makeEdit(this, "Edit17", "", 49);
    Edit1->hide();
    Edit17->hide();
    ComboBox10 = makeCombo(this, "ComboBox10", {"TCP ", "UDP"}, 0);
    // The order matters to ForcedTransportIndex, which gets this box's index and decides from it
    // whether the transport can be chosen.
    ComboBox9 = makeCombo(this, "ComboBox9", {"ZVD 01 ", "ZVD 03", "ZVD 04", "AKC"}, 1);
    Edit26 = makeEdit(this, "Edit26", "3", 3);
    ip->addWidget(label(22, "Transport Protocol"), 2, 0);
    ip->addWidget(ComboBox10, 2, 1, 1, 2);
    ip->addWidget(label(23, "Data Protocol"), 2, 3);
    ip->addWidget(ComboBox9, 2, 4, 1, 2);
    ip->addWidget(label(24, "Backup reporting after ... Attempts"), 3, 0, 1, 3);
    ip->addWidget(Edit26, 3, 3);

    GroupBox21 = makeGroup(this, "GroupBox21", "GPRS settings");
    auto* gprs = new QGridLayout(GroupBox21);
    // The typing limits of 49 and 29 are one less than the image's slots of 50 and 30, which
    // leaves room for a terminator.
    Edit6 = makeEdit(this, "Edit6", "internet", 49);
    Edit7 = makeEdit(this, "Edit7", "", 29);
    Edit8 = makeEdit(this, "Edit8", "", 29, true);
    gprs->addWidget(label(25, "APN"), 0, 0);
    gprs->addWidget(Edit6, 0, 1, 1, 4);
    gprs->addWidget(label(26, "Login"), 1, 0);
    gprs->addWidget(Edit7, 1, 1, 1, 4);
    gprs->addWidget(label(27, "Password"), 2, 0);
    gprs->addWidget(Edit8, 2, 1, 1, 4);
    // The first address uses the higher control numbers, Edit54 to Edit57, and the second Edit50
    // to Edit53. All eight are hidden and hold loaded values only.
    QLineEdit** dns1[4] = {&Edit54, &Edit55, &Edit56, &Edit57};
    QLineEdit** dns2[4] = {&Edit50, &Edit51, &Edit52, &Edit53};
    const char* dns1Names[4] = {"Edit54", "Edit55", "Edit56", "Edit57"};
    const char* dns2Names[4] = {"Edit50", "Edit51", "Edit52", "Edit53"};
    for (int i = 0; i < 4; ++i) {
        *dns1[i] = makeEdit(this, dns1Names[i], "0", 3);
        *dns2[i] = makeEdit(this, dns2Names[i], "0", 3);
        (*dns1[i])->hide();
        (*dns2[i])->hide();
    }

    GroupBox24 = makeGroup(this, "GroupBox24", "Settings");
    auto* set = new QGridLayout(GroupBox24);
    Edit27 = makeEdit(this, "Edit27", "480317", 6, true);
    Edit46 = makeEdit(this, "Edit46", "", 4);
    CheckBox13 = makeCheck(this, "CheckBox13", "GPRS PING Time:");
    Edit4 = makeEdit(this, "Edit4", "30", 4);
    CheckBox1 = makeCheck(this, "CheckBox1", "SMS PING Time:");
    Edit36 = makeEdit(this, "Edit36", "600", 4);
    set->addWidget(label(28, "Data crypting password (6 symbols)"), 0, 0);
    set->addWidget(Edit27, 0, 1);
    set->addWidget(label(29, "Return To Primary After, min"), 1, 0);
    set->addWidget(Edit46, 1, 1);
    set->addWidget(CheckBox13, 2, 0);
    set->addWidget(Edit4, 2, 1);
    set->addWidget(label(30, "s"), 2, 2);
    set->addWidget(CheckBox1, 3, 0);
    set->addWidget(Edit36, 3, 1);
    set->addWidget(label(31, "s"), 3, 2);

    // Hidden groups kept for their values.
    auto* csd = makeGroup(this, "GroupBox9", "CSD to CMS options");
    auto* cl = new QHBoxLayout(csd);
    // These boxes are created like visible ones, so that code reading the window's controls by
    // name or pointer finds them.
    ComboBox8 = makeCombo(this, "ComboBox8", {"ZVD 03 CSD"}, 0);
    cl->addWidget(label(32, "CMS CSD Data format"));
    cl->addWidget(ComboBox8);
    csd->hide();
    auto* prio = makeGroup(this, "GroupBox11", "Priorities of Chanels");
    auto* pl = new QHBoxLayout(prio);
    ComboBox4 = makeCombo(this, "ComboBox4", {"SMS CMS ", "GPRS CMS", "SMS USER"}, 2);
    ComboBox5 = makeCombo(this, "ComboBox5", {"DIAL USER"}, 0);
    pl->addWidget(ComboBox4);
    pl->addWidget(label(33, "Priority 4"));
    pl->addWidget(ComboBox5);
    prio->hide();

    // The channels on the left, one above the other, so that each shows a whole telephone
    // number; their settings on the right; the GPRS settings across the page below them, wide
    // enough for an APN as long as the panel keeps.
    auto* channels = new QVBoxLayout;
    // The stretch after the groups pushes them to the top; without it they would spread over the
    // height when some of them are hidden.
    for (QGroupBox* g : {primary, GroupBox22, GroupBox23})
        channels->addWidget(g);
    channels->addStretch(1);
    auto* settings = new QVBoxLayout;
    for (QGroupBox* g : {GroupBox10, GroupBox24, csd, prio})
        settings->addWidget(g);
    settings->addStretch(1);
    grid->addLayout(channels, 0, 0);
    grid->addLayout(settings, 0, 1);
    grid->addWidget(GroupBox21, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    // Matches the starting state of ComboBox1 and ComboBox2, both at "Disable". ComboBox1Click
    // must be run after a load to bring the groups back.
    for (QGroupBox* g : {GroupBox10, GroupBox21, GroupBox22, GroupBox23, GroupBox24})
        g->hide();
}

// Builds the SMS options with five telephone rows and the dialing options with two telephones,
// whose event classes are four check boxes each.
void THX3_cfg::buildUserReporting() {
    GroupBox6 = makeGroup(this, "GroupBox6", "USER Reporting");
    auto* l = new QVBoxLayout(GroupBox6);
    auto* sms = makeGroup(this, "GroupBox14", "SMS to USER options");
    auto* sg = new QGridLayout(sms);
    QLineEdit** tels[5] = {&Edit5, &Edit9, &Edit3, &Edit37, &Edit38};
    const char* telNames[5] = {"Edit5", "Edit9", "Edit3", "Edit37", "Edit38"};
    // The ticks belong to the telephones by position, not by number: Tel.3 goes with Edit3 and
    // CheckBox11.
    QCheckBox** ticks[5] = {&CheckBox6, &CheckBox7, &CheckBox11, &CheckBox14, &CheckBox15};
    const char* tickNames[5] = {"CheckBox6", "CheckBox7", "CheckBox11", "CheckBox14", "CheckBox15"};
    for (int i = 0; i < 5; ++i) {
        *tels[i] = makeEdit(this, telNames[i], "0", 16);
        *ticks[i] = makeCheck(this, tickNames[i], "enable");
        // Takes Label35 to Label39, so the next label on this page is 40.
        sg->addWidget(label(35 + i, QStringLiteral("Tel.%1").arg(i + 1)), i, 0);
        sg->addWidget(*tels[i], i, 1);
        sg->addWidget(*ticks[i], i, 2);
    }
    // No character set is selected at first, although "LATIN" is shown; the index is -1 until one
    // is chosen or loaded.
    ComboBox13 = makeCombo(this, "ComboBox13", {"LATIN", "RUSSIAN", "LIETUVIŲ"}, -1, "LATIN");
    Edit10 = makeEdit(this, "Edit10", "480317", 6, true);
    sg->addWidget(label(40, "SMS Character Set"), 5, 0);
    sg->addWidget(ComboBox13, 5, 1);
    sg->addWidget(label(41, "SMS Remote Control Password (6 symbols)"), 6, 0);
    sg->addWidget(Edit10, 6, 1);
    l->addWidget(sms);

    auto* dial = makeGroup(this, "GroupBox15", "DIAL to USER options");
    auto* dg = new QGridLayout(dial);
    Edit11 = makeEdit(this, "Edit11", "0", 16);
    Edit28 = makeEdit(this, "Edit28", "0", 16);
    CheckBox8 = makeCheck(this, "CheckBox8", "enable");
    CheckBox9 = makeCheck(this, "CheckBox9", "enable");
    const char* classes[4] = {"Alarms/Restores (100)", "Troubles (300)", "Oupen/Close (400)",
                              "Tests/MISC (600)"};
    QCheckBox** t1[4] = {&CheckBox16, &CheckBox17, &CheckBox18, &CheckBox19};
    QCheckBox** t2[4] = {&CheckBox20, &CheckBox21, &CheckBox22, &CheckBox23};
    // Both telephones get the same group. The conditions on row pick the first or second set of
    // controls.
    for (int row = 0; row < 2; ++row) {
        auto* g = makeGroup(this, row == 0 ? "GroupBox16" : "GroupBox17",
                            row == 0 ? "Tel 1 Dialing" : "Tel 2 Dialing");
        auto* gl = new QGridLayout(g);
        gl->addWidget(label(42 + row, row == 0 ? "Tel.1" : "Tel.2"), 0, 0);
        gl->addWidget(row == 0 ? Edit11 : Edit28, 0, 1);
        gl->addWidget(row == 0 ? CheckBox8 : CheckBox9, 0, 2);
        for (int i = 0; i < 4; ++i) {
            // The names run on over both groups: row 1, i = 2 gives 16 + 4 + 2, CheckBox22, which
            // has to be the member at t2[2].
            const QByteArray name = "CheckBox" + QByteArray::number(16 + 4 * row + i);
            QCheckBox* c = makeCheck(this, name.constData(), classes[i]);
            *(row == 0 ? t1 : t2)[i] = c;
            gl->addWidget(c, 1 + i, 1);
        }
        dg->addWidget(g, 0, row);
    }
    Edit29 = makeEdit(this, "Edit29", "10", 2);
    dg->addWidget(label(44, "Max number of dialing"), 1, 0);
    dg->addWidget(Edit29, 1, 1);
    l->addWidget(dial);
    l->addStretch(1);
}

// One grid fills the page; its columns and handlers follow in buildGrids, once the other pages
// exist.
void THX3_cfg::buildStatusEvents() {
    GroupBox12 = makeGroup(this, "GroupBox12", "Status Events");
    auto* l = new QVBoxLayout(GroupBox12);
    DBGrid2 = new TDBGrid;
    DBGrid2->setObjectName("DBGrid2");
    classlib::addComponent(this, DBGrid2, "TDBGrid");
    l->addWidget(DBGrid2);
}

void THX3_cfg::buildBusModules() {
    GroupBox18 = makeGroup(this, "GroupBox18", "Bus Modules");
    auto* l = new QVBoxLayout(GroupBox18);
    DBGrid5 = new TDBGrid;
    DBGrid5->setObjectName("DBGrid5");
    classlib::addComponent(this, DBGrid5, "TDBGrid");
    l->addWidget(DBGrid5);
    Button3 = makeButton(this, "Button3", "Clear All Modules");
    // The button is created but kept off the screen.
    Button3->hide();
    l->addWidget(Button3);
}

// ShowPage has no number for this page and the tree no node, so it cannot be reached by browsing.
// The message texts added below belong to the window as a whole; this is just where they are
// attached.
void THX3_cfg::buildFirmware() {
    GroupBox20 = makeGroup(this, "GroupBox20", "Firmware");
    auto* l = new QVBoxLayout(GroupBox20);
    l->addWidget(label(45, "Updating progress"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName("ProgressBar1");
    l->addWidget(ProgressBar1);
    l->addWidget(label(46, "Press Reset Button before and after Firmware Update"));
    CancelUpdateButton = common::AddFirmwareCancel(this, [this] { StopFirmwareUpdate(); });
    AddTcfgRefusalTexts(this);
    common::addTypingLimitTexts(this);
    common::addNumberRuleTexts(this);
    common::addFieldTexts(this);
    l->addWidget(CancelUpdateButton, 0, Qt::AlignLeft);
    l->addStretch(1);
}

// Creates six data sets with their sources and fields. The order of the CreateField calls is part
// of the contract: appendDefaultRows passes its values by position, so a field moved or inserted
// here must move there too.
void THX3_cfg::buildTables() {
    using classlib::TClientDataSet;
    using classlib::TDataSource;
    auto make = [this](const char* name, const char* sourceName, const char* idField,
                       TClientDataSet*& ds, TDataSource*& src) {
        ds = new TClientDataSet(this);
        ds->setObjectName(name);
        // Keeps the rows in ID order. The zone handlers depend on it, as they take RecNo() - 1 for
        // the zone's index in the model.
        ds->SetIndexFieldNames(idField);
        src = new TDataSource(this);
        src->setObjectName(sourceName);
        src->SetDataSet(ds);
    };
    make("ClientDataSet1", "DataSource1", "Zone_ID", ClientDataSet1, DataSource1);
    make("ClientDataSet2", "DataSource2", "Event_ID", ClientDataSet2, DataSource2);
    make("ClientDataSet3", "DataSource3", "Out_ID", ClientDataSet3, DataSource3);
    make("ClientDataSet4", "DataSource4", "User_ID", ClientDataSet4, DataSource4);
    make("ClientDataSet5", "DataSource5", "Module_ID", ClientDataSet5, DataSource5);
    make("ClientDataSet6", "DataSource6", "P_ID", ClientDataSet6, DataSource6);

    // Shown with their unit ("0s" for none); edited as plain numbers.
    auto ranged = [](TField* f, int max, const char* format) {
        // The cast is unchecked, so this helper is for integer and word fields only. A speed of
        // 500 is shown as "500ms" and edited as "500".
        auto* i = static_cast<classlib::TIntegerField*>(f);
        i->MaxValue = max;
        i->DisplayFormat = format;
        i->EditFormat = "0";
    };
    auto* z = ClientDataSet1;
    z->CreateField("Zone_ID", TFieldType::ftInteger);
    z->CreateField("Zn_Name", TFieldType::ftString, 20);
    z->CreateField("Zn_Module", TFieldType::ftString, 50);
    // 4 is the size of the code's slot in the image; the 21, 17 and 5 in the calls below are slot
    // sizes too.
    common::slotText(z, "Code", 4, 3);
    z->CreateField("Partition", TFieldType::ftString, 20);
    z->CreateField("Alarm", TFieldType::ftBoolean);
    z->CreateField("Restore", TFieldType::ftBoolean);
    z->CreateField("Zone_Type", TFieldType::ftString, 20);
    z->CreateField("Zn_Def", TFieldType::ftString, 20);
    // Speed and repeat take two bytes each in the image, hence 65535.
    ranged(z->CreateField("Zn_Speed", TFieldType::ftInteger), 65535, "0ms");
    ranged(z->CreateField("Zn_Repeat", TFieldType::ftInteger), 65535, "0s");
    common::slotText(z, "Alarm_Text", 21, 20);
    common::slotText(z, "Restore_Text", 21, 20);
    z->CreateField("BYP", TFieldType::ftBoolean);
    z->CreateField("Zn_ModZn", TFieldType::ftInteger);

    auto* e = ClientDataSet2;
    e->CreateField("Event_ID", TFieldType::ftInteger);
    e->CreateField("Event_Name", TFieldType::ftString, 50);
    common::slotText(e, "Event_Code", 4, 3, true);
    e->CreateField("Enable", TFieldType::ftBoolean);
    common::slotText(e, "Status_Text", 21, 16);

    auto* o = ClientDataSet3;
    o->CreateField("Out_ID", TFieldType::ftInteger);
    o->CreateField("Out_Name", TFieldType::ftString, 20);
    o->CreateField("Out_Def", TFieldType::ftString, 50);

    auto* u = ClientDataSet4;
    u->CreateField("User_ID", TFieldType::ftInteger);
    u->CreateField("User_Type", TFieldType::ftString, 20);
    common::slotText(u, "User_Name", 17, 16);
    // Same width as the 17-byte slot in the user record.
    u->CreateField("User_Tel", TFieldType::ftString, 17);
    common::slotText(u, "User_Code", 5, 4);
    u->CreateField("User_Active", TFieldType::ftBoolean);
    for (int k = 1; k <= 8; ++k)
        u->CreateField("User_P" + std::to_string(k), TFieldType::ftBoolean);

    auto* m = ClientDataSet5;
    m->CreateField("Module_ID", TFieldType::ftInteger);
    // Eight hex digits, stored in the image as four bytes.
    m->CreateField("Module_SN", TFieldType::ftString, 8);
    m->CreateField("Module_HW", TFieldType::ftString, 40);
    m->CreateField("Module_Zn", TFieldType::ftString, 2);
    m->CreateField("Module_PGM", TFieldType::ftString, 2);

    auto* p = ClientDataSet6;
    p->CreateField("P_ID", TFieldType::ftInteger);
    common::slotText(p, "P_Name", 17, 16);
    p->CreateField("P_Enable", TFieldType::ftBoolean);
    p->CreateField("P_Account", TFieldType::ftString, 4);
    // Entry and exit have one byte in the image and the bell two, so their limits differ: 255
    // against 65535.
    ranged(p->CreateField("P_tEntry", TFieldType::ftWord), 255, "0s");
    ranged(p->CreateField("P_tExit", TFieldType::ftWord), 255, "0s");
    ranged(p->CreateField("P_tBell", TFieldType::ftWord), 65535, "0s");
    for (int k = 1; k <= 8; ++k)
        p->CreateField("P" + std::to_string(k), TFieldType::ftBoolean);
    p->CreateField("P_BellSqawk", TFieldType::ftBoolean);
    p->CreateField("P_AutoARM", TFieldType::ftBoolean);
    p->CreateField("P_ONmode", TFieldType::ftString, 20);
    p->CreateField("P_RemOC", TFieldType::ftBoolean);
}

// Gives the grids their columns, pick lists and event handlers. It runs after the pages are built,
// because the grids are created there, and a field name used here must exist in buildTables.
void THX3_cfg::buildGrids() {
    struct Col {
        const char* field;
        const char* title;
        // The defaults describe an ordinary column, visible and editable, so an entry spells out
        // the flags only where it differs.
        bool visible = true;
        bool readOnly = false;
    };
    auto add = [](TDBGrid* grid, std::initializer_list<Col> cols) {
        for (const Col& c : cols) {
            TColumn* col = grid->AddColumn(c.field, c.title);
            col->Visible = c.visible;
            col->ReadOnly = c.readOnly;
        }
    };
    DBGrid1->SetDataSource(DataSource1);
    // The reporting columns are present but hidden here; the user sees them in DBGrid7. The zone
    // number is read-only because the rows are ordered by it.
    add(DBGrid1, {{"Zone_ID", "Zn", true, true},
                  {"Zn_Name", "Zn Name", false},
                  {"Zn_Module", "Module"},
                  {"Partition", "Partition"},
                  {"BYP", "BYP"},
                  {"Zn_Def", "Definition"},
                  {"Zone_Type", "Type"},
                  {"Zn_Speed", "Speed"},
                  {"Zn_Repeat", "Repeat"},
                  {"Zn_ModZn", "M_Zn", false},
                  {"Alarm", "A", false},
                  {"Restore", "R", false},
                  {"Code", "CID", false},
                  {"Alarm_Text", "Alarm text", false},
                  {"Restore_Text", "Restore Text", false}});
    // Just "N/A" until a module list is known. This column is also where the list is kept:
    // ModulePickList() reads it back from here.
    column(DBGrid1, "Zn_Module")->PickList = QStringList{"N/A"};
    column(DBGrid1, "Zn_Module")->DropDownRows = 20;
    column(DBGrid1, "Partition")->PickList = hx3::partitionPickList();
    column(DBGrid1, "Zn_Def")->PickList = hx3::definitionPickList();
    column(DBGrid1, "Zone_Type")->PickList = hx3::zoneTypePickList();
    // Pick lists and flags were written straight into the columns, so the grid is told once they
    // are complete. The other grids below do the same.
    DBGrid1->ColumnsChanged();

    // The same source as DBGrid1, so both grids also share the current record.
    DBGrid7->SetDataSource(DataSource1);
    add(DBGrid7, {{"Zone_ID", "Zn", true, true},
                  {"Code", "CID"},
                  {"Alarm", "Alarm"},
                  {"Alarm_Text", "Alarm text"},
                  {"Restore", "Restore"},
                  {"Restore_Text", "Restore Text"}});
    DBGrid7->ColumnsChanged();

    DBGrid2->SetDataSource(DataSource2);
    add(DBGrid2, {{"Event_ID", "ID", true, true},
                  {"Event_Name", "Name of Status Event", true, true},
                  {"Enable", "E"},
                  {"Event_Code", "Code"},
                  {"Status_Text", "Text"}});
    DBGrid2->ColumnsChanged();

    DBGrid3->SetDataSource(DataSource3);
    add(DBGrid3, {{"Out_ID", "ID", true, true},
                  {"Out_Name", "Name", true, true},
                  {"Out_Def", "Out definition"}});
    column(DBGrid3, "Out_Def")->PickList = hx3::outputPickList();
    column(DBGrid3, "Out_Def")->DropDownRows = 20;
    DBGrid3->ColumnsChanged();

    DBGrid4->SetDataSource(DataSource4);
    add(DBGrid4, {{"User_ID", "ID", false},
                  {"User_Type", "Type", true, true},
                  {"User_Name", "Name"},
                  {"User_Tel", "User Tel."},
                  // Edited in DBEdit1 only, the in-place code editor.
                  {"User_Code", "User Code", true, true},
                  {"User_Active", "Active", false}});
    // Eight columns P1 to P8 for the fields User_P1 to User_P8; the grid shows the short titles.
    for (int k = 1; k <= 8; ++k) {
        const std::string f = "User_P" + std::to_string(k);
        DBGrid4->AddColumn(f, QStringLiteral("P%1").arg(k));
    }
    // A screen reader reads the code's stars, as the screen shows them.
    column(DBGrid4, "User_Code")->PasswordChar = u'*';
    DBGrid4->ColumnsChanged();

    DBGrid5->SetDataSource(DataSource5);
    add(DBGrid5, {{"Module_ID", "ID", true, true},
                  {"Module_SN", "Module SN"},
                  {"Module_HW", "Hardware", true, true},
                  {"Module_Zn", "Zn", true, true},
                  {"Module_PGM", "PGM", true, true}});
    DBGrid5->ColumnsChanged();

    DBGrid6->SetDataSource(DataSource6);
    add(DBGrid6, {{"P_ID", "ID", true, true},
                  {"P_Name", "Name"},
                  {"P_Enable", "En"},
                  {"P_tEntry", "Entry"},
                  {"P_tExit", "Exit"},
                  {"P_tBell", "Bell"},
                  {"P_BellSqawk", "Squawk"},
                  {"P_AutoARM", "Auto Arm"},
                  {"P_ONmode", "O/C Mode"},
                  {"P_RemOC", "RemARM"},
                  {"P_Account", "Account", false}});
    for (int k = 1; k <= 8; ++k)
        DBGrid6->AddColumn("P" + std::to_string(k), QStringLiteral("P%1").arg(k));
    // The image has no place for this column: a choice made here is not part of what is built or
    // saved.
    column(DBGrid6, "P_ONmode")->PickList = hx3::onModePickList();
    DBGrid6->ColumnsChanged();

    // Boolean cells: drawn as check boxes, inverted by a click or a key.
    for (TDBGrid* grid : {DBGrid1, DBGrid7, DBGrid2, DBGrid4, DBGrid6}) {
        grid->OnDrawColumnCell = [this](TDBGrid* g, QPainter* canvas, const QRect& rect, int,
                                        TColumn* col, unsigned state) {
            drawBoolCell(g, canvas, rect, col, state);
        };
        // One click on a zone's number opens the zone dialog; boolCellClick leaves that cell alone
        // since it is not Boolean.
        grid->OnCellClick = [this](TDBGrid* g, TColumn* col) {
            boolCellClick(g, col);
            if ((g == DBGrid1 || g == DBGrid7) && col && col->FieldName == "Zone_ID")
                OpenZoneDialog();
        };
        grid->OnKeyPress = [this](TDBGrid* g, char16_t& key) { boolCellKey(g, key); };
    }
    // A double click opens the dialog from other cells of the zone grids too.
    for (TDBGrid* grid : {DBGrid1, DBGrid7})
        grid->OnDblClick = [this](TDBGrid*) { OpenZoneDialog(); };
    // Takes the overlaid editor away when the code column is left; otherwise it would stay over a
    // cell that is no longer being edited.
    DBGrid4->OnColExit = [this](TDBGrid* g) {
        if (TField* f = g->SelectedField(); f && f->FieldName() == "User_Code")
            codeEditor_->hide();
    };
}

// Gives null for a field without a column. The callers use the result unchecked, so they may only
// ask for columns that buildGrids has added.
TColumn* THX3_cfg::column(TDBGrid* grid, const char* field) const {
    for (const auto& c : grid->Columns()) {
        if (c->FieldName == field)
            return c.get();
    }
    return nullptr;
}

QStringList THX3_cfg::ModulePickList() const {
    return column(DBGrid1, "Zn_Module")->PickList;
}

// ---- grid handlers ------------------------------------------------------------------------

using common::isBoolColumn;

// Draws three kinds of cell: Boolean cells as check boxes, the users' codes masked, and the rest
// as the grid would.
void THX3_cfg::drawBoolCell(TDBGrid* grid, QPainter* canvas, const QRect& rect, TColumn* col,
                            unsigned state) {
    if (isBoolColumn(col)) {
        common::drawBoolCell(grid, canvas, rect, col, state);
        return;
    }
    if (grid == DBGrid4 && codeEditor_->isCodeColumn(col)) {
        common::drawMaskedCell(grid, canvas, rect, col, state);
        // The editor is placed whenever the focused code cell is drawn, which keeps it over the
        // cell after scrolling or a change of column width.
        if (state & classlib::gdFocused)
            codeEditor_->place(rect);
        return;
    }
    grid->DefaultDrawColumnCell(canvas, rect, col ? col->Index() : 0, state);
}

// A click in the code column opens its editor with key 0, meaning no character to start with.
// Elsewhere it inverts a Boolean cell, unless the grid or the column is read-only.
void THX3_cfg::boolCellClick(TDBGrid* grid, TColumn* col) {
    if (grid == DBGrid4 && codeEditor_->isCodeColumn(col)) {
        codeEditor_->takeKey(0);
        return;
    }
    if (!isBoolColumn(col) || grid->ReadOnly() || col->ReadOnly)
        return;
    invertField(col->Field());
}

void THX3_cfg::invertField(TField* field) {
    common::invertField(field);
}

// The key comes by reference, and setting it to 0 swallows it. Tab is let through for every kind
// of cell, so the user can leave it.
void THX3_cfg::boolCellKey(TDBGrid* grid, char16_t& key) {
    TField* field = grid->SelectedField();
    if (!field)
        return;
    if (field->DataType() == TFieldType::ftBoolean) {
        if (key == u'\t')
            return;
        // The key is not passed on; a space inverts the cell.
        if (key == u' ')
            invertField(field);
        key = 0;
        return;
    }
    const std::string& name = field->FieldName();
    const bool digit = key >= u'0' && key <= u'9';
    // Only capital A to F count as hex digits here; a small letter is treated like other unwanted
    // keys.
    const bool hex = digit || (key >= u'A' && key <= u'F');
    if (key == u'\t')
        return;
    if ((grid == DBGrid1 || grid == DBGrid7) && name == "Code") {
        if (!hex && key != u'\b')
            key = 0;
    } else if (grid == DBGrid2 && name == "Event_Code") {
        if (!hex)
            key = 0;
    } else if (grid == DBGrid4 && name == "User_Code") {
        // The code goes to its own editor, which shows it masked.
        if (digit || key == u'\b')
            codeEditor_->takeKey(key);
        // Cleared whether or not the editor took it, so that the grid does not act on a key meant
        // for the code.
        key = 0;
    } else if (grid == DBGrid4 && name == "User_Tel") {
        // Typing keeps to digits, though a number loaded from a panel may hold other signs, which
        // stay until the cell is edited.
        if (!digit && key != u'\b')
            key = 0;
    }
}

// ---- field handlers -----------------------------------------------------------------------

void THX3_cfg::hookFieldHandlers() {
    // Once a handler is set, the handler does the storing: what CodeSetText returns is what the
    // field gets, not the typed text.
    ClientDataSet1->FieldByName("Code")->OnSetText = [](TField* f, const std::string& text) {
        f->SetAsString(ansi(hx3::CodeSetText(qs(text))));
    };
    ClientDataSet2->FieldByName("Event_Code")->OnSetText = [this](TField* f,
                                                                  const std::string& text) {
        // The rule runs only while the code cell is the selected one in the events grid. With
        // another cell selected the handler stores nothing.
        TField* selected = DBGrid2->SelectedField();
        if (selected && selected->FieldName() == "Event_Code")
            f->SetAsString(ansi(hx3::CodeSetText(qs(text))));
    };
    // Choosing a definition rewrites the whole message of the zone. The current cells are copied
    // into a temporary zone, the rule changes that zone, and the results go back into the record
    // together with both report ticks switched on.
    ClientDataSet1->FieldByName("Zn_Def")->OnSetText = [this](TField* f, const std::string& text) {
        auto* ds = ClientDataSet1;
        hx3::Zone z;
        z.Code = qs(ds->FieldByName("Code")->AsString());
        z.Alarm_Text = qs(ds->FieldByName("Alarm_Text")->AsString());
        z.Restore_Text = qs(ds->FieldByName("Restore_Text")->AsString());
        // RecNo counts from 1 and the rule wants the row from 0, so the third zone is passed as 2.
        hx3::ZnDefSetText(z, ds->RecNo() - 1, qs(text));
        ds->FieldByName("Code")->SetAsString(ansi(z.Code));
        f->SetAsString(ansi(z.Zn_Def));
        ds->FieldByName("Alarm_Text")->SetAsString(ansi(z.Alarm_Text));
        ds->FieldByName("Restore_Text")->SetAsString(ansi(z.Restore_Text));
        ds->FieldByName("Alarm")->SetAsBoolean(true);
        ds->FieldByName("Restore")->SetAsBoolean(true);
    };
    // Type and definition depend on each other: the rule sees the present definition, may change
    // it, and both cells are written back.
    ClientDataSet1->FieldByName("Zone_Type")->OnSetText = [this](TField* f,
                                                                 const std::string& text) {
        hx3::Zone z;
        z.Zn_Def = qs(ClientDataSet1->FieldByName("Zn_Def")->AsString());
        hx3::ZoneTypeSetText(z, qs(text));
        ClientDataSet1->FieldByName("Zn_Def")->SetAsString(ansi(z.Zn_Def));
        f->SetAsString(ansi(z.Zone_Type));
    };
    ClientDataSet1->FieldByName("Zn_Module")->OnSetText =
        [this](TField* f, const std::string& text) { zoneModuleSetText(f, text); };
    DBCheckBox4->ValueChecked = "Active";
    DBCheckBox4->ValueUnchecked = "Inactive";
    // The caption follows the tick, whether the user or the data set changed it.
    connect(DBCheckBox4, &QCheckBox::toggled, this,
            [this](bool on) { DBCheckBox4->setText(on ? "Active" : "Inactive"); });
}

// Assigns a module input to the current zone if the rule allows it. The rule needs the other
// zones' choices, so the whole model is collected first, and the record is then put back into the
// state in which the field can be written.
void THX3_cfg::zoneModuleSetText(TField* field, const std::string& text) {
    // A nested call, raised while the steps below touch the data set, returns at once and drops
    // its text; without this the handler could call itself.
    if (inModuleHandler_)
        return;
    inModuleHandler_ = true;
    auto* ds = ClientDataSet1;
    const int row = ds->RecNo() - 1;
    // The other zones' modules, read without leaving this record: the search covers them all.
    std::vector<hx3::Zone> zones;
    {
        hx3::Model m;
        m.zones = CollectModel().zones;
        // The row gets the value the field holds at this moment, so the rule compares the new text
        // with the real old one.
        m.zones[row].Zn_Module = qs(field->AsString());
        m.keptModuleBytes = keptModuleBytes_;
        const std::optional<QString> refused = hx3::ZnModuleSetText(m, row, qs(text));
        // Should collecting have moved the current record, the value would otherwise go to the
        // wrong zone.
        if (ds->RecNo() - 1 != row)
            ds->SetRecNo(row + 1);
        // A field can be written only while its data set is editing or inserting; if collecting
        // ended the edit, it is taken up again.
        if (ds->State() == classlib::TDataSetState::dsBrowse)
            ds->Edit();
        // A refusal is a text for the user. The cell and the kept bytes then stay as they were.
        if (refused) {
            platform::ShowMessage(*refused);
        } else {
            field->SetAsString(text);
            // Taken over together with the text, so that the bytes kept for an "N/A" row never
            // belong to an older choice.
            keptModuleBytes_ = m.keptModuleBytes;
        }
    }
    inModuleHandler_ = false;
}

// ---- input rules --------------------------------------------------------------------------

void THX3_cfg::hookInputRules() {
    filterWhileTyping(Edit2, true);
    onExit(Edit2, hx3::AccountExit);
    // Numbers are read by the number rule, which refuses one beyond what the panel keeps;
    // telephone numbers keep to their digits.
    auto number = [](QLineEdit* e, const common::NumberRange& range) {
        common::numberWhileTyping(e, range.low, range.high, range.whenEmpty);
    };
    // Each of these is one byte in the image; 256 would be stored as 0.
    for (QLineEdit* e : {Edit18, Edit19, Edit20, Edit21, Edit22, Edit23, Edit24, Edit25, Edit26,
                         Edit54, Edit55, Edit56, Edit57, Edit50, Edit51, Edit52, Edit53, Edit29})
        number(e, common::kByteRange);
    number(Edit13, common::kPortRange);
    number(Edit14, common::kPortRange);
    number(Edit39, hx3::kBatteryCurrentRange);
    number(Edit4, common::kPingTimeRange);
    number(Edit36, common::kPingTimeRange);
    // These have no text they go back to: an emptied one is refused at Write and Save.
    number(Edit35, {0, 255, nullptr});
    number(Edit34, {0, 65535, nullptr});
    number(Edit46, {0, 65535, nullptr});
    for (QLineEdit* e :
         {Edit15, Edit16, Edit33, Edit5, Edit9, Edit3, Edit37, Edit38, Edit11, Edit28})
        filterWhileTyping(e, false);
    for (QLineEdit* e : {Edit15, Edit16, Edit5, Edit9, Edit3, Edit37, Edit38, Edit11, Edit28})
        onExit(e, hx3::TelephoneExit);
    onExit(Edit10, hx3::PasswordExit);
    // The arrows write into the edit, which alone counts as the value; the handler below carries
    // changes back.
    connect(UpDown1, &QSpinBox::valueChanged, this,
            [this](int v) { Edit39->setText(QString::number(v)); });
    // The up-down steps from the edit's value however it was set: typed, read from a file or
    // from the panel.
    connect(Edit39, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        // An emptied or half-typed edit leaves the arrows at their last value.
        if (!ok)
            return;
        // Without the blocker the spin box would write back into the edit. While typing 500, the
        // first "5" would be raised to the minimum of 100 and replace what the user is typing.
        QSignalBlocker block(UpDown1);
        UpDown1->setValue(value);
    });

    // currentIndexChanged also fires when a loaded image sets the box, so the groups follow in
    // both cases.
    for (auto* c : {ComboBox1, ComboBox2}) {
        connect(c, &QComboBox::currentIndexChanged, this,
                [this, c] { c == ComboBox1 ? ComboBox1Click() : ComboBox2Click(); });
    }
    // activated fires only on a choice by the user, so loading an image does not force the
    // transport that the image brought.
    connect(ComboBox9, &QComboBox::activated, this, [this] { ComboBox9Click(); });
}

// The primary mode governs the page: at index 0 the backups and network settings disappear. An
// index of -1 counts as switched on.
void THX3_cfg::ComboBox1Click() {
    const bool on = ComboBox1->currentIndex() != 0;
    for (QGroupBox* g : {GroupBox10, GroupBox21, GroupBox22, GroupBox24})
        g->setVisible(on);
    // The second backup depends on both boxes, so switching the primary on leaves the decision to
    // ComboBox2Click.
    if (!on)
        GroupBox23->hide();
    else
        ComboBox2Click();
}

void THX3_cfg::ComboBox2Click() {
    GroupBox23->setVisible(ComboBox2->currentIndex() != 0);
}

// A negative result means that the data protocol leaves the transport open. Otherwise the
// transport is set to the given index and locked.
void THX3_cfg::ComboBox9Click() {
    const int forced = hx3::ForcedTransportIndex(ComboBox9->currentIndex());
    if (forced >= 0)
        ComboBox10->setCurrentIndex(forced);
    ComboBox10->setEnabled(forced < 0);
}

// ---- pages --------------------------------------------------------------------------------

void THX3_cfg::HideAllPages() {
    for (QGroupBox* g : {GroupBox1, GroupBox13, GroupBox5, GroupBox3, GroupBox7, GroupBox6,
                         GroupBox12, GroupBox18, GroupBox20})
        g->hide();
}

// Takes the numbers stored in the tree nodes. An unknown number returns before anything is hidden,
// so the window never ends up empty.
void THX3_cfg::ShowPage(int index) {
    QGroupBox* page = nullptr;
    switch (index) {
    case 1:
        page = GroupBox1;
        break;
    case 6:
        page = GroupBox13;
        break;
    case 4:
        page = GroupBox5;
        break;
    case 3:
        page = GroupBox3;
        break;
    case 22:
        page = GroupBox7;
        break;
    case 23:
        page = GroupBox6;
        break;
    case 5:
        page = GroupBox12;
        break;
    case 2:
        page = GroupBox18;
        break;
    default:
        return;
    }
    HideAllPages();
    page->show();
}

// ---- editor operations --------------------------------------------------------------------

void THX3_cfg::appendDefaultRows() {
    const hx3::Model d = hx3::defaultModel();
    for (auto* ds : {ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4, ClientDataSet5,
                     ClientDataSet6}) {
        // AppendRecord needs an open data set; the fields were only defined so far.
        if (!ds->Active())
            ds->Open();
        ds->First();
    }
    // The values below are matched to the fields by position, in the order of the CreateField
    // calls.
    for (const hx3::Zone& z : d.zones) {
        // The partition pick list has no "0": zones 7..32 start outside it, as the panel's
        // default file has them.
        ClientDataSet1->AppendRecord({z.Zone_ID, qs(ansi(z.Zn_Name)), z.Zn_Module, z.Code,
                                      z.Partition, z.Alarm, z.Restore, z.Zone_Type, z.Zn_Def,
                                      z.Zn_Speed, z.Zn_Repeat, z.Alarm_Text, z.Restore_Text, z.BYP,
                                      z.Zn_ModZn});
    }
    for (const hx3::StatusEvent& e : d.events)
        ClientDataSet2->AppendRecord(
            {e.Event_ID, e.Event_Name, e.Event_Code, e.Enable, e.Status_Text});
    for (const hx3::Output& o : d.outputs)
        ClientDataSet3->AppendRecord({o.Out_ID, o.Out_Name, o.Out_Def});
    for (const hx3::User& u : d.users) {
        // The fixed columns first, then the eight ticks, as the fields were created.
        QVariantList row{u.User_ID,  u.User_Type, u.User_Name,
                         u.User_Tel, u.User_Code, u.User_Active};
        for (bool p : u.User_P)
            row << p;
        ClientDataSet4->AppendRecord(row);
    }
    for (const hx3::Module& m : d.modules)
        ClientDataSet5->AppendRecord(
            {m.Module_ID, m.Module_SN, m.Module_HW, m.Module_Zn, m.Module_PGM});
    for (const hx3::Partition& p : d.partitions) {
        QVariantList row{p.P_ID,     p.P_Name,  p.P_Enable, p.P_Account,
                         p.P_tEntry, p.P_tExit, p.P_tBell};
        for (bool b : p.P)
            row << b;
        // These four fields come after the eight ticks in the table, so they are added after the
        // loop.
        row << p.P_BellSqawk << p.P_AutoARM << p.P_ONmode << p.P_RemOC;
        ClientDataSet6->AppendRecord(row);
    }
    for (auto* ds : {ClientDataSet1, ClientDataSet4, ClientDataSet5, ClientDataSet6})
        ds->First();
}

// Brings a newly built window into its starting state. The rows have to be there before the
// default file is read, because showing an image fills existing rows only.
void THX3_cfg::InitEditor() {
    HideAllPages();
    GroupBox1->show();
    TimerDBcheck->stop();
    // closeEvent sets this to 1.
    Closing = 0;
    TreeView1->expandAll();

    appendDefaultRows();

    // Linked once the users table is open and filled, so both controls find a current record.
    DBCheckBox4->SetDataSource(DataSource4);
    DBCheckBox4->SetDataField("User_Active");
    DBCheckBox4->setText({});
    DBCheckBox4->hide();
    DBEdit1->SetDataSource(DataSource4);
    DBEdit1->SetDataField("User_Code");

    const QString path =
        QString::fromStdString(platform::programFile("DefaultConfig/HX3_Default.tcfg"));
    // Without the file the built-in defaults of appendDefaultRows stay in the tables, and the
    // editor remains usable.
    if (QFile::exists(path))
        ReadConfigFile(path);
    else
        platform::ShowMessage("Default configuration file not found");

    host_.SetFileName("1");
    Timer1->stop();
    common::nameFields(this);
    // The users grid keeps its scroll bars: its 40 rows do not fit the program's window.
    fitGrids();
}

bool THX3_cfg::CommitEdits() {
    return common::commitOpenEdits(this);
}

// Checks what was typed, then builds into a local image and copies it on success. A refusal leaves
// as an exception, and ConfigImage keeps its previous content.
void THX3_cfg::BuildImage() {
    common::checkTypedNumbers(this);
    common::checkFieldLetters(this);
    hx3::ConfigImageHX3 image;
    // Must exist before the model is collected and the image built, and is asked afterwards: it
    // reports the texts that could not be held on the way.
    const common::TextsNotHeld texts;
    hx3::BuildImage(CollectModel(), image);
    texts.Check();
    // The buffer is cleared in full first, so that no older bytes remain beyond the end of the HX3
    // image.
    std::fill(ConfigImage.begin(), ConfigImage.end(), 0);
    std::copy(image.begin(), image.end(), ConfigImage.begin());
}

// Shows ConfigImage in the window. The present model is collected first because the image lacks
// names, IDs and user types; what it does not carry is applied again unchanged.
void THX3_cfg::ShowImage() {
    hx3::ConfigImageHX3 image;
    std::copy_n(ConfigImage.begin(), hx3::kImageSize, image.begin());
    hx3::Model m = CollectModel();
    hx3::ShowImage(image, m, host_.PanelVersion());
    ApplyModel(m);
    // Called outright, since a box whose index did not change sends no signal and its groups would
    // keep their old state.
    ComboBox1Click();
    ComboBox2Click();
    // Last, because the column widths depend on the texts just shown.
    fitGrids();
}

void THX3_cfg::fitGrids() {
    for (TDBGrid* grid : {DBGrid1, DBGrid2, DBGrid3, DBGrid4, DBGrid5, DBGrid6, DBGrid7})
        common::fitColumns(grid);
}

// Reads and decodes into local data, and touches ConfigImage and the window only when the status
// is Ok. A file that cannot be read is treated as wrong data, with the reason in error.
bool THX3_cfg::ReadConfigFile(const QString& fileName) {
    std::vector<uint8_t> file;
    QString error;
    hx3::ConfigImageHX3 image;
    const hx3::TcfgStatus status = hx3::ReadFileBytes(fileName, kTcfgReadLimit, file, &error)
                                       ? hx3::DecodeTcfg(file, image)
                                       : hx3::TcfgStatus::WrongData;
    // This refusal gets its own text, made from the file's name, bytes and read error.
    if (status == hx3::TcfgStatus::WrongData) {
        platform::ShowMessage(WrongConfigurationData(this, TcfgModel::HX3, fileName, file, error));
        return false;
    }
    // The remaining refusals depend on the status alone.
    if (status != hx3::TcfgStatus::Ok) {
        platform::ShowMessage(hx3::TcfgMessage(status));
        return false;
    }
    std::copy(image.begin(), image.end(), ConfigImage.begin());
    ShowImage();
    return true;
}

// True means that the file is written. On the other ways out the user has been told why and the
// file was not replaced.
bool THX3_cfg::WriteConfigFile(const QString& fileName) {
    // What is typed into an open editor is saved, or the refusal said and nothing saved.
    if (!CommitEdits())
        return false;
    // The build is guarded because it reports refused input by throwing; the message is shown as
    // it comes.
    try {
        BuildImage();
    } catch (const std::runtime_error& e) { // a number, a letter or a field the image cannot take
        platform::ShowMessage(QString::fromStdString(e.what()));
        return false;
    }
    // The encoder takes the fixed-size image type, so the HX3 part is copied out of the window's
    // buffer.
    hx3::ConfigImageHX3 image;
    std::copy_n(ConfigImage.begin(), hx3::kImageSize, image.begin());
    // The error text doubles as the result: empty means success.
    const QString error = hx3::WriteFileAtomically(fileName, hx3::EncodeTcfg(image));
    if (!error.isEmpty())
        platform::ShowMessage(error);
    return error.isEmpty();
}

// Passes the number of the current record, which counts from 1.
void THX3_cfg::OpenZoneDialog() {
    zoneDialog_->Open(this, ClientDataSet1->RecNo());
}

void THX3_cfg::changeEvent(QEvent* event) {
    // The base class goes first, so that the window has handled the change before the fields are
    // named anew.
    QWidget::changeEvent(event);
    // Translated: the fields are named by their labels' new texts.
    if (event->type() == QEvent::LanguageChange)
        common::nameFields(this);
}

// Gives up open edits, stops a running update and lets the window go. The steps that use the
// window's members all come before the event is accepted.
void THX3_cfg::closeEvent(QCloseEvent* event) {
    // No question is asked: what an open editor holds goes with the window, without a box.
    common::discardOpenEdits(this);
    host_.ResetDeviceMenu();
    // Set before the update is stopped, so that code run from there can already see that the
    // window is closing.
    Closing = 1;
    // An update must not outlive its window with the pump running and the port open.
    if (common::UpdateArmed(host_))
        StopFirmwareUpdate();
    zoneDialog_->hide();
    // From here on the close also deletes the window, with its tables and the zone dialog, so
    // pointers to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose, true);
    event->accept();
}

} // namespace editors::hx3
