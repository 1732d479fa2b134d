/*
 * Builds the configuration window of the HX2 panel and carries a configuration between its
 * controls, the byte image ConfigImage and .tcfg files. The constructor makes the tables, then the
 * pages and grids bound to them, and hooks the input rules last; InitEditor has to follow, as it
 * fills the tables and tries the default file. Loading runs from file to ConfigImage to a Model
 * and on to the controls. Saving runs the other way and begins by committing open edits, because
 * the Model is collected from the controls and tables. The pages are group boxes sharing one
 * layout, and ShowPage hides them all before it shows the one chosen in the tree.
 */
#include "editors/hx2/hx2_cfg.h"
#include "editors/common/device_editor_host.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/firmware.h"
#include "editors/common/form_parts.h"
#include "editors/common/image_fields.h"
#include "editors/common/input_rules.h"
#include "editors/common/table_rows.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/tcfg_refusal.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>
#include <tuple>

namespace editors::hx2 {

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

// Data-set texts are ANSI byte strings, while the shared rules work on QString; a rule hooked to a
// field, such as the code rule in hookFieldHandlers, converts on the way in and back on the way
// out with this pair.
QString qs(const std::string& ansi) {
    return platform::fromAnsi(ansi);
}

std::string ansi(const QString& text) {
    return platform::toAnsi(text);
}

// The grid is created without a parent and belongs to nobody until the calling page builder puts
// it into a layout, which gives it a parent and with it an owner.
TDBGrid* makeGrid(QWidget* form, const char* name) {
    auto* g = new TDBGrid;
    g->setObjectName(name);
    classlib::addComponent(form, g, "TDBGrid");
    return g;
}

} // namespace

// The window's labels are named as the form has them, so that the language files reach them.
QLabel* THX13_cfg::label(int number, const QString& text) {
    // The number becomes the object name, 12 giving "Label12", so it must not be used twice in the
    // window. The page builders hand out 1 to 39 between them, several in loops as a start plus
    // the row.
    return common::makeLabel(this, QStringLiteral("Label%1").arg(number), text);
}

THX13_cfg::THX13_cfg(DeviceEditorHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("HX13_cfg");
    classlib::setClassName(this, "THX13_cfg");
    setWindowTitle("HX2 configuration");
    classlib::setFormCaption(this, "HX2 configuration");
    setFont(QFont("Arial"));

    // The response timer runs from creation until InitEditor stops it; the clock query starts
    // stopped, so that opening the editor does not close a port someone else opened.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(1000);

    // The tables come before the pages because buildGrids and InitEditor link grids and data-aware
    // controls to the DataSource members, which have to exist by then.
    buildTables();

    auto* main = new QHBoxLayout(this);
    TreeView1 = common::makePageTree(this);
    main->addWidget(TreeView1);
    auto* pages = new QVBoxLayout;
    main->addLayout(pages, 1);

    buildTree();
    buildSystem();
    buildUsers();
    buildInputs();
    buildOutputs();
    buildCmsReporting();
    buildUserReporting();
    buildStatusEvents();
    buildFirmware();
    buildCommunications();
    // The grids' columns belong to the form, so that their titles are translated with it.
    buildGrids();
    // Widgets that are hidden take no room in a Qt layout, so the nine groups can be stacked here
    // and the visible one still gets the whole area. A new page belongs in this list and in the
    // one of HideAllPages.
    for (QGroupBox* g : {GroupBox1, GroupBox13, GroupBox5, GroupBox3, GroupBox7, GroupBox6,
                         GroupBox12, GroupBox40, GroupBox2})
        pages->addWidget(g);
    // The hooks reach the controls through the member pointers, so they can run only after the
    // page builders have set them.
    hookInputRules();
    sizeForStoredValues();
    hookFieldHandlers();
    hookDevice();
    common::nameFields(this);
    // One page at a time from the start: the window is maximised to the size of what it shows.
    HideAllPages();
    GroupBox1->show();
}

// What a panel or file may hold beyond what the user types: whole slots, numbers longer than
// their typing limit, telephone numbers with "+", "*" and "#".
void THX13_cfg::sizeForStoredValues() {
    using common::kDigits;
    using common::kTelephone;
    using common::showsUpTo;
    for (QLineEdit* e : {Edit5, Edit9, Edit11, Edit28, Edit15, Edit16})
        showsUpTo(e, 18, kTelephone);
    // Five digits hold the largest 16-bit value, 65535. Edit35 is created with a length of 2 and
    // Edit32 with 4, which would cut such a stored number short.
    for (QLineEdit* e : {Edit32, Edit35, Edit34, Edit4, Edit13, Edit14})
        showsUpTo(e, 5, kDigits);
    // Three digits hold the largest byte value, 255; Edit29 is created with a length of 2.
    for (QLineEdit* e : {Edit30, Edit31, Edit26, Edit29, Edit18, Edit19, Edit20, Edit21, Edit22,
                         Edit23, Edit24, Edit25})
        showsUpTo(e, 3, kDigits);
    // Nine characters are five digits of hours, the colon and three digits of minutes, as in
    // 65535:255.
    showsUpTo(MaskEdit1, 9, kDigits + QLatin1Char(':')); // hours of a word, minutes of a byte
    // From here on the length is one more than the control was created with: 4 becomes 5, 6
    // becomes 7, 19 becomes 20, 49 becomes 50 and 29 becomes 30. A stored text that fills its slot
    // to the last byte is then shown whole.
    showsUpTo(Edit12, 5);
    showsUpTo(Edit27, 7);
    showsUpTo(Edit1, 20);
    showsUpTo(Edit6, 50);
    for (QLineEdit* e : {Edit7, Edit8})
        showsUpTo(e, 30);
}

// The widgets are deleted by hand because Qt promises no order in which an object's children go,
// and the data sources are children of this window too. Direct children are enough: a nested
// widget goes with its parent, and listing it as well would delete it twice.
THX13_cfg::~THX13_cfg() {
    // The grids and data-aware controls go before the data sources they are linked to.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// ---- building the window ------------------------------------------------------------------

void THX13_cfg::buildTree() {
    // The index is the page number ShowPage understands, not the position in the tree. It travels
    // in the item's Qt::UserRole data, so nodes can be reordered or renamed without touching
    // ShowPage, but a changed number has to be changed in both places.
    struct Node {
        const char* text;
        int index;
    };
    const Node nodes[] = {{"System Options", 1},
                          {"Users", 6},
                          {"Inputs", 4},
                          {"Outputs", 3},
                          {"CMS Reporting", 22},
                          {"USER Reporing", 23},
                          {"Status Event Summary", 5}};
    for (const Node& n : nodes) {
        auto* item = new QTreeWidgetItem(TreeView1, QStringList{n.text});
        item->setData(0, Qt::UserRole, n.index);
    }
    // currentItemChanged passes a null item when the tree is left without a current one, hence the
    // test; the page on show then stays.
    auto select = [this](QTreeWidgetItem* item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    };
    // Both signals are needed. currentItemChanged follows the keyboard, while itemClicked also
    // comes when the item already current is clicked again, which brings its page back if another
    // one was shown in between. A click on a new item raises both, and showing the same page twice
    // does no harm.
    connect(TreeView1, &QTreeWidget::itemClicked, this, select);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, select);
}

void THX13_cfg::buildSystem() {
    GroupBox1 = makeGroup(this, "GroupBox1", "System ");
    auto* grid = new QGridLayout(GroupBox1);

    auto* timers = makeGroup(this, "GroupBox4", "System Timers");
    auto* tg = new QGridLayout(timers);
    Edit30 = makeEdit(this, "Edit30", "20", 3);
    Edit31 = makeEdit(this, "Edit31", "20", 3);
    Edit32 = makeEdit(this, "Edit32", "20", 4);
    MaskEdit1 = makeEdit(this, "MaskEdit1", "13:00", 5);
    // The pattern fixes the shape of what is typed: the hour may be one digit, a blank and a
    // digit, or two digits, so "7:05", " 7:05" and "13:00" all pass. A validator does not hold
    // back text set by the program, so a stored time of another shape can still be shown. The
    // validator belongs to MaskEdit1 and goes with it.
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9 ]?[0-9]:[0-9][0-9]"), MaskEdit1));
    Edit35 = makeEdit(this, "Edit35", "0", 2);
    int r = 0;
    // The row counter moves on in the second addWidget only, so a label and its field share a row.
    // The labels become Label1 to Label5, and the account group goes on from 6.
    for (auto [text, edit] : {std::pair{"Entry Delay (s)", Edit30},
                              {"Exit Delay (s)", Edit31},
                              {"Bell Cut-off (s)", Edit32},
                              {"Test time", MaskEdit1},
                              {"Test Period (Days)", Edit35}}) {
        tg->addWidget(label(1 + r, text), r, 0);
        tg->addWidget(edit, r++, 1);
    }

    auto* account = makeGroup(this, "GroupBox8", "Account");
    auto* ag = new QGridLayout(account);
    Edit2 = makeEdit(this, "Edit2", "0000", 4);
    Edit12 = makeEdit(this, "Edit12", "5830", 4);
    ag->addWidget(label(6, "Account Number (hex)"), 0, 0);
    ag->addWidget(Edit2, 0, 1);
    ag->addWidget(label(7, "PIN CODE"), 1, 0);
    ag->addWidget(Edit12, 1, 1);

    auto* arm = makeGroup(this, "GroupBox9", "ARM/DISARM");
    auto* armg = new QGridLayout(arm);
    ComboBox8 = makeCombo(this, "ComboBox8", hx2::switchModeItems(), 0);
    CheckBox10 = makeCheck(this, "CheckBox10", "Auto ARM");
    CheckBox14 = makeCheck(this, "CheckBox14", "Enable Remote Open/Close");
    armg->addWidget(label(8, "ON/OFF switch mode"), 0, 0);
    armg->addWidget(ComboBox8, 0, 1);
    armg->addWidget(CheckBox10, 1, 0, 1, 2);
    armg->addWidget(CheckBox14, 2, 0, 1, 2);

    auto* options = makeGroup(this, "GroupBox10", "System Options");
    auto* og = new QGridLayout(options);
    ComboBox6 = makeCombo(this, "ComboBox6", hx2::silentAudibleItems(), 0);
    ComboBox7 = makeCombo(this, "ComboBox7", hx2::silentAudibleItems(), 0);
    ComboBox11 = makeCombo(this, "ComboBox11", hx2::silentAudibleItems(), 0);
    CheckBox11 = makeCheck(this, "CheckBox11", "Bell Squawk");
    og->addWidget(label(9, "Panic [1]+[3]"), 0, 0);
    og->addWidget(ComboBox6, 0, 1);
    og->addWidget(label(10, "Medical [4]+[6]"), 1, 0);
    og->addWidget(ComboBox7, 1, 1);
    og->addWidget(label(11, "Fire [7]+[9]"), 2, 0);
    og->addWidget(ComboBox11, 2, 1);
    og->addWidget(CheckBox11, 3, 0, 1, 2);

    auto* clock = makeGroup(this, "GroupBox11", "Panel Time:");
    auto* cg = new QGridLayout(clock);
    // Starts empty and is named by hand, since 51 lies outside the run of numbers given to
    // label().
    Label51 = makeLabel(this, "Label51", {});
    Button1 = makeButton(this, "Button1", "Set Panel Timer");
    Button2 = makeButton(this, "Button2", "Read Panel Timer");
    cg->addWidget(label(12, "Panel Time:"), 0, 0);
    cg->addWidget(Label51, 0, 1);
    cg->addWidget(Button1, 1, 0);
    cg->addWidget(Button2, 1, 1);

    grid->addWidget(timers, 0, 0);
    grid->addWidget(account, 0, 1);
    grid->addWidget(arm, 1, 0);
    grid->addWidget(options, 1, 1);
    grid->addWidget(clock, 2, 0, 1, 2);
    // Row 3 is empty and takes the spare height, which keeps the groups together at the top.
    grid->setRowStretch(3, 1);
}

void THX13_cfg::buildUsers() {
    GroupBox13 = makeGroup(this, "GroupBox13", "Users");
    auto* l = new QVBoxLayout(GroupBox13);
    DBGrid4 = makeGrid(this, "DBGrid4");
    l->addWidget(DBGrid4);
    // The box stays hidden; boolean cells are painted by drawCell and inverted by cellClick and
    // cellKey. InitEditor links it to User_Active.
    DBCheckBox4 = new classlib::TDBCheckBox(GroupBox13);
    DBCheckBox4->setObjectName("DBCheckBox4");
    DBCheckBox4->hide();
    // As a child of the grid the edit lies over the cells and is destroyed together with the grid.
    // codeEditor_ moves it to the focused code cell and feeds it the keys that cellKey passes on.
    DBEdit1 = new classlib::TDBEdit(DBGrid4);
    DBEdit1->setObjectName("DBEdit1");
    codeEditor_ = new common::CodeCellEditor(DBGrid4, DBEdit1, "User_Code");
}

void THX13_cfg::buildInputs() {
    GroupBox5 = makeGroup(this, "GroupBox5", "Inputs");
    auto* l = new QVBoxLayout(GroupBox5);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    DBGrid1 = makeGrid(this, "DBGrid1");
    DBGrid5 = makeGrid(this, "DBGrid5");
    // The two sheets are two views of one table: buildGrids gives both grids DataSource1, so the
    // current zone and its values are common to them. The tuples hold the addresses of the
    // TabSheet members because the sheets are created inside the loop.
    for (auto [sheet, name, caption, grid] :
         {std::tuple{&TabSheet1, "TabSheet1", "Parameters", DBGrid1},
          {&TabSheet2, "TabSheet2", "Messages", DBGrid5}}) {
        *sheet = new QWidget;
        (*sheet)->setObjectName(name);
        auto* page = new QVBoxLayout(*sheet);
        page->setContentsMargins(0, 0, 0, 0);
        page->addWidget(grid);
        PageControl1->addTab(*sheet, caption);
        classlib::addComponent(this, *sheet, "TTabSheet");
    }
    l->addWidget(PageControl1);
    DBCheckBox1 = new classlib::TDBCheckBox(GroupBox5);
    DBCheckBox1->setObjectName("DBCheckBox1");
    DBCheckBox1->hide();
}

void THX13_cfg::buildOutputs() {
    GroupBox3 = makeGroup(this, "GroupBox3", "Outputs");
    auto* l = new QVBoxLayout(GroupBox3);
    DBGrid3 = makeGrid(this, "DBGrid3");
    // The stretch of 1 gives the spare height to the grid, and the group below it keeps its
    // natural size.
    l->addWidget(DBGrid3, 1);
    auto* remote = makeGroup(this, "GroupBox14", "Remote PGM Control");
    auto* g = new QGridLayout(remote);
    Edit34 = makeEdit(this, "Edit34", "10", 5);
    ComboBox12 = makeCombo(this, "ComboBox12", hx2::switchModeItems(), 0);
    g->addWidget(label(13, "Pulse Time (s)"), 0, 0);
    g->addWidget(Edit34, 0, 1);
    g->addWidget(label(14, "PGM Control Mode"), 1, 0);
    g->addWidget(ComboBox12, 1, 1);
    l->addWidget(remote);
}

void THX13_cfg::buildCmsReporting() {
    GroupBox7 = makeGroup(this, "GroupBox7", "CMS Reporting");
    auto* grid = new QGridLayout(GroupBox7);

    auto* gprs = makeGroup(this, "GroupBox15", "GPRS to CMS");
    auto* gg = new QGridLayout(gprs);
    Edit6 = makeEdit(this, "Edit6", "internet", 49);
    Edit7 = makeEdit(this, "Edit7", "", 29);
    Edit8 = makeEdit(this, "Edit8", "", 29);
    Edit1 = makeEdit(this, "Edit1", "*99***1#", 19);
    int r = 0;
    for (auto [text, edit] :
         {std::pair{"APN", Edit6}, {"Login", Edit7}, {"Password", Edit8}, {"Dial Tel", Edit1}}) {
        // The labels run from 15 to 18 here. Each field spans the five columns beside its label,
        // so the group has six columns in all, the width that the IP group below takes.
        gg->addWidget(label(15 + r, text), r, 0);
        gg->addWidget(edit, r++, 1, 1, 5);
    }

    auto* ip = makeGroup(this, "GroupBox16", "TCP/UDP/IP options");
    auto* ipg = new QGridLayout(ip);
    // One field for each byte of an address. The arrays hold the addresses of the members, so that
    // one loop creates Edit18 to Edit21 for the first address and Edit22 to Edit25 for the second;
    // the names are derived from the index and have to agree with the members.
    QLineEdit** ip1[4] = {&Edit18, &Edit19, &Edit20, &Edit21};
    QLineEdit** ip2[4] = {&Edit22, &Edit23, &Edit24, &Edit25};
    for (int i = 0; i < 4; ++i) {
        *ip1[i] = makeEdit(this, qPrintable(QStringLiteral("Edit%1").arg(18 + i)), "0", 3);
        *ip2[i] = makeEdit(this, qPrintable(QStringLiteral("Edit%1").arg(22 + i)), "0", 3);
        ipg->addWidget(*ip1[i], 0, 1 + i);
        ipg->addWidget(*ip2[i], 1, 1 + i);
    }
    CheckBox2 = makeCheck(this, "CheckBox2", "Remote IP 1");
    CheckBox5 = makeCheck(this, "CheckBox5", "Remote IP 2");
    Edit13 = makeEdit(this, "Edit13", "1000", 5);
    Edit14 = makeEdit(this, "Edit14", "1000", 5);
    ipg->addWidget(CheckBox2, 0, 0);
    ipg->addWidget(CheckBox5, 1, 0);
    ipg->addWidget(label(19, "Port"), 0, 5);
    ipg->addWidget(Edit13, 0, 6);
    ipg->addWidget(label(20, "Port"), 1, 5);
    ipg->addWidget(Edit14, 1, 6);
    ComboBox10 = makeCombo(this, "ComboBox10", hx2::transportItems(), 0);
    // This choice governs ComboBox10, CheckBox12 and CheckBox1. ComboBox9Click applies it, and has
    // to run again whenever the index is set by the program.
    ComboBox9 = makeCombo(this, "ComboBox9", hx2::dataProtocolItems(), 1);
    CheckBox12 = makeCheck(this, "CheckBox12", "Online Mode");
    // Hidden but still in use: ComboBox9Click reads its state, writes it back and enables or
    // disables it, so the box cannot be dropped with the space it would take.
    CheckBox12->hide();
    CheckBox1 = makeCheck(this, "CheckBox1", "GPRS IP to next");
    CheckBox13 = makeCheck(this, "CheckBox13", "PING enable");
    Edit4 = makeEdit(this, "Edit4", "30", 4);
    Edit26 = makeEdit(this, "Edit26", "5", 3);
    ipg->addWidget(label(21, "Transport Protocol"), 2, 0);
    ipg->addWidget(ComboBox10, 2, 1, 1, 2);
    ipg->addWidget(label(22, "Data Protocol"), 2, 3);
    ipg->addWidget(ComboBox9, 2, 4, 1, 3);
    ipg->addWidget(CheckBox12, 3, 0);
    ipg->addWidget(CheckBox1, 3, 1, 1, 3);
    ipg->addWidget(CheckBox13, 4, 0);
    ipg->addWidget(label(23, "Ping Interval (s)"), 4, 1, 1, 2);
    ipg->addWidget(Edit4, 4, 3);
    ipg->addWidget(label(24, "Number of GPRS connection requests"), 5, 0, 1, 3);
    ipg->addWidget(Edit26, 5, 3);
    // The loop above has left r at 4, the first free row, and the group spans all six columns.
    gg->addWidget(ip, r, 0, 1, 6);

    auto* sms = makeGroup(this, "GroupBox17", "SMS to CMS options");
    auto* sg = new QGridLayout(sms);
    Edit15 = makeEdit(this, "Edit15", "0", 16);
    Edit16 = makeEdit(this, "Edit16", "0", 16);
    CheckBox3 = makeCheck(this, "CheckBox3", "enable");
    CheckBox4 = makeCheck(this, "CheckBox4", "enable");
    ComboBox3 = makeCombo(this, "ComboBox3", hx2::smsDataFormatItems(), 0);
    ComboBox3->hide();
    sg->addWidget(label(25, "Tel.1"), 0, 0);
    sg->addWidget(Edit15, 0, 1);
    sg->addWidget(CheckBox3, 0, 2);
    sg->addWidget(label(26, "Tel.2"), 1, 0);
    sg->addWidget(Edit16, 1, 1);
    sg->addWidget(CheckBox4, 1, 2);
    sg->addWidget(ComboBox3, 2, 1);
    sg->setColumnStretch(1, 1);
    sg->setRowStretch(3, 1);

    Edit27 = makeEdit(this, "Edit27", "480317", 6);
    auto* crypt = new QHBoxLayout;
    crypt->addWidget(label(27, "Data crypting password (6 symbols)"));
    crypt->addWidget(Edit27);
    crypt->addStretch(1);

    // GPRS across the page, wide enough for an APN as long as the panel keeps; the SMS numbers
    // and the password below it.
    grid->addWidget(gprs, 0, 0, 1, 2);
    grid->addWidget(sms, 1, 0);
    grid->addLayout(crypt, 1, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);
}

void THX13_cfg::buildUserReporting() {
    GroupBox6 = makeGroup(this, "GroupBox6", "USER Reporting");
    auto* l = new QVBoxLayout(GroupBox6);
    auto* sms = makeGroup(this, "GroupBox18", "SMS to USER options");
    auto* sg = new QGridLayout(sms);
    Edit5 = makeEdit(this, "Edit5", "0", 16);
    Edit9 = makeEdit(this, "Edit9", "0", 16);
    CheckBox6 = makeCheck(this, "CheckBox6", "enable");
    CheckBox7 = makeCheck(this, "CheckBox7", "enable");
    Edit10 = makeEdit(this, "Edit10", "480317", 6);
    sg->addWidget(label(28, "Tel.1"), 0, 0);
    sg->addWidget(Edit5, 0, 1);
    sg->addWidget(CheckBox6, 0, 2);
    sg->addWidget(label(29, "Tel.2"), 1, 0);
    sg->addWidget(Edit9, 1, 1);
    sg->addWidget(CheckBox7, 1, 2);
    sg->addWidget(label(30, "SMS Remote Control Password (6 symbols)"), 2, 0);
    sg->addWidget(Edit10, 2, 1);
    l->addWidget(sms);

    auto* dial = makeGroup(this, "GroupBox19", "DIAL to USER options");
    auto* dg = new QGridLayout(dial);
    Edit11 = makeEdit(this, "Edit11", "0", 16);
    Edit28 = makeEdit(this, "Edit28", "0", 16);
    CheckBox8 = makeCheck(this, "CheckBox8", "enable");
    CheckBox9 = makeCheck(this, "CheckBox9", "enable");
    Edit29 = makeEdit(this, "Edit29", "10", 2);
    dg->addWidget(label(31, "Tel.1"), 0, 0);
    dg->addWidget(Edit11, 0, 1);
    dg->addWidget(CheckBox8, 0, 2);
    dg->addWidget(label(32, "Tel.2"), 1, 0);
    dg->addWidget(Edit28, 1, 1);
    dg->addWidget(CheckBox9, 1, 2);
    dg->addWidget(label(33, "Max number of dialing"), 2, 0);
    dg->addWidget(Edit29, 2, 1);
    l->addWidget(dial);
    l->addStretch(1);
}

void THX13_cfg::buildStatusEvents() {
    GroupBox12 = makeGroup(this, "GroupBox12", "Status Events");
    auto* l = new QVBoxLayout(GroupBox12);
    DBGrid2 = makeGrid(this, "DBGrid2");
    l->addWidget(DBGrid2);
}

void THX13_cfg::buildFirmware() {
    GroupBox40 = makeGroup(this, "GroupBox40", "Firmware Update");
    auto* l = new QVBoxLayout(GroupBox40);
    l->addWidget(label(34, "Updating progress"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName("ProgressBar1");
    l->addWidget(ProgressBar1);
    l->addWidget(label(35, "Press Reset Button before and after Firmware Update"));
    // Cancelling goes through StopFirmwareUpdate, the same way closeEvent ends an update that is
    // still armed.
    CancelUpdateButton = common::AddFirmwareCancel(this, [this] { StopFirmwareUpdate(); });
    // These four calls are given the whole window and not this page. The same window is handed to
    // WrongConfigurationData and to the checks in BuildImage when something has to be refused.
    AddTcfgRefusalTexts(this);
    common::addTypingLimitTexts(this);
    common::addNumberRuleTexts(this);
    common::addFieldTexts(this);
    l->addWidget(CancelUpdateButton, 0, Qt::AlignLeft);
    l->addStretch(1);
}

void THX13_cfg::buildCommunications() {
    GroupBox2 = makeGroup(this, "GroupBox2", "Communications");
    auto* l = new QVBoxLayout(GroupBox2);
    auto* prio = makeGroup(this, "GroupBox20", "Priorities of Chanels");
    auto* pg = new QGridLayout(prio);
    // The first three lists share their entries and start on different ones, 0, 1 and 2, so that
    // no channel begins with two priorities. The fourth has a single entry and leaves nothing to
    // choose.
    ComboBox1 = makeCombo(this, "ComboBox1", hx2::priorityItems(), 0);
    ComboBox2 = makeCombo(this, "ComboBox2", hx2::priorityItems(), 1);
    ComboBox4 = makeCombo(this, "ComboBox4", hx2::priorityItems(), 2);
    ComboBox5 = makeCombo(this, "ComboBox5", {"DIAL USER"}, 0);
    int r = 0;
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox4, ComboBox5}) {
        pg->addWidget(label(36 + r, QStringLiteral("Priority %1").arg(r + 1)), r, 0);
        pg->addWidget(c, r++, 1);
    }
    l->addWidget(prio);
    l->addStretch(1);
}

void THX13_cfg::buildTables() {
    using classlib::TClientDataSet;
    using classlib::TDataSource;
    // The data set and the source come in by reference because the lambda sets the members
    // themselves. Indexing by the ID field keeps the rows in ID order.
    auto make = [this](const char* name, const char* sourceName, const char* idField,
                       TClientDataSet*& ds, TDataSource*& src) {
        ds = new TClientDataSet(this);
        ds->setObjectName(name);
        ds->SetIndexFieldNames(idField);
        src = new TDataSource(this);
        src->setObjectName(sourceName);
        src->SetDataSet(ds);
    };
    make("ClientDataSet1", "DataSource1", "Zone_ID", ClientDataSet1, DataSource1);
    make("ClientDataSet2", "DataSource2", "Event_ID", ClientDataSet2, DataSource2);
    make("ClientDataSet3", "DataSource3", "Out_ID", ClientDataSet3, DataSource3);
    make("ClientDataSet4", "DataSource4", "User_ID", ClientDataSet4, DataSource4);

    // The order of the CreateField and slotText calls is a contract with appendDefaultRows, which
    // passes the values of a record by position: Zone_ID first, BYP last. A field added or moved
    // here has to be added or moved there too, and the same holds for the three tables below.
    auto* z = ClientDataSet1;
    z->CreateField("Zone_ID", TFieldType::ftInteger);
    z->CreateField("Zn_Name", TFieldType::ftString, 20);
    common::slotText(z, "Code", 4, 3);
    z->CreateField("Alarm", TFieldType::ftBoolean);
    z->CreateField("Restore", TFieldType::ftBoolean);
    z->CreateField("Zone_Type", TFieldType::ftString, 10);
    z->CreateField("Zn_Def", TFieldType::ftString, 20);
    // CreateField returns the base field type and MaxValue belongs to TIntegerField; the cast is
    // right only because ftInteger is asked for in the same call. 65535 is the largest value of an
    // unsigned 16-bit word.
    static_cast<classlib::TIntegerField*>(z->CreateField("Zn_Speed", TFieldType::ftInteger))
        ->MaxValue = 65535;
    static_cast<classlib::TIntegerField*>(z->CreateField("Zn_Repeat", TFieldType::ftInteger))
        ->MaxValue = 65535;
    common::slotText(z, "Alarm_Text", 21, 20);
    common::slotText(z, "Restore_Text", 21, 20);
    z->CreateField("BYP", TFieldType::ftBoolean);

    auto* e = ClientDataSet2;
    e->CreateField("Event_ID", TFieldType::ftInteger);
    e->CreateField("Event_Name", TFieldType::ftString, 50);
    common::slotText(e, "Event_Code", 4, 3, true);
    e->CreateField("Enable", TFieldType::ftBoolean);
    common::slotText(e, "Status_Text", 21, 16);

    auto* o = ClientDataSet3;
    o->CreateField("Out_ID", TFieldType::ftInteger);
    o->CreateField("Out_Name", TFieldType::ftString, 20);
    o->CreateField("Out_Def", TFieldType::ftString, 20);

    auto* u = ClientDataSet4;
    u->CreateField("User_ID", TFieldType::ftInteger);
    u->CreateField("User_Type", TFieldType::ftString, 20);
    u->CreateField("User_Tel", TFieldType::ftString, 17);
    common::slotText(u, "User_Code", 5, 4);
    u->CreateField("User_Active", TFieldType::ftBoolean);
}

void THX13_cfg::buildGrids() {
    // A column is visible and editable unless its entry says otherwise: {"BYP", "BYP"} takes both
    // defaults, a third value of false hides the column, and a fourth of true makes it read-only.
    struct Col {
        const char* field;
        const char* title;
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
    // The columns hidden at the end of this list are the ones DBGrid5 shows on the Messages sheet,
    // so a zone's fields are divided between the two grids without being shown in both, apart from
    // the number.
    add(DBGrid1, {{"Zone_ID", "Zn", true, true},
                  {"Zn_Name", "Zn Name", true, true},
                  {"BYP", "BYP"},
                  {"Zn_Def", "Definition"},
                  {"Zone_Type", "Type"},
                  {"Zn_Speed", "Speed"},
                  {"Zn_Repeat", "Repeat"},
                  {"Alarm", "A", false},
                  {"Restore", "R", false},
                  {"Code", "CID", false},
                  {"Alarm_Text", "Alarm text", false},
                  {"Restore_Text", "Restore Text", false}});
    // column() returns null for a field the grid has no column for, and the result is used
    // unchecked, so the name must match an entry of the list above.
    column(DBGrid1, "Zn_Def")->PickList = hx2::definitionPickList();
    column(DBGrid1, "Zone_Type")->PickList = hx2::zoneTypePickList();
    // The pick lists and flags are set on the columns directly, so the grid is told once, after
    // the last of them.
    DBGrid1->ColumnsChanged();

    DBGrid5->SetDataSource(DataSource1);
    add(DBGrid5, {{"Zone_ID", "Zn", true, true},
                  {"Code", "CID"},
                  {"Alarm", "A"},
                  {"Alarm_Text", "Alarm text"},
                  {"Restore", "R"},
                  {"Restore_Text", "Restore Text"}});
    DBGrid5->ColumnsChanged();

    DBGrid2->SetDataSource(DataSource2);
    add(DBGrid2, {{"Event_ID", "ID", true, true},
                  {"Event_Name", "Name of Status Event", true, true},
                  {"Enable", "E"},
                  {"Event_Code", "CID"},
                  {"Status_Text", "Text"}});
    DBGrid2->ColumnsChanged();

    DBGrid3->SetDataSource(DataSource3);
    add(DBGrid3, {{"Out_ID", "ID", true, true},
                  {"Out_Name", "Name", true, true},
                  {"Out_Def", "Out definition"}});
    column(DBGrid3, "Out_Def")->PickList = hx2::outputPickList();
    column(DBGrid3, "Out_Def")->DropDownRows = 10;
    DBGrid3->ColumnsChanged();

    DBGrid4->SetDataSource(DataSource4);
    // The code is edited in DBEdit1 only, the in-place code editor.
    add(DBGrid4, {{"User_ID", "ID", false},
                  {"User_Type", "Type", true, true},
                  {"User_Tel", "User Tel."},
                  {"User_Code", "User Code", true, true},
                  {"User_Active", "Active", false}});
    // A screen reader reads the code's stars, as the screen shows them.
    column(DBGrid4, "User_Code")->PasswordChar = u'*';
    DBGrid4->ColumnsChanged();

    // DBGrid3 is left out because it has neither a boolean nor a code column; the grid's own
    // drawing and key handling serve it.
    for (TDBGrid* grid : {DBGrid1, DBGrid5, DBGrid2, DBGrid4}) {
        grid->OnDrawColumnCell = [this](TDBGrid* g, QPainter* canvas, const QRect& rect, int,
                                        TColumn* col,
                                        unsigned state) { drawCell(g, canvas, rect, col, state); };
        grid->OnCellClick = [this](TDBGrid* g, TColumn* col) { cellClick(g, col); };
        grid->OnKeyPress = [this](TDBGrid* g, char16_t& key) { cellKey(g, key); };
    }
    // The handler looks at SelectedField, so it counts on being called while the column being left
    // is still the selected one. Without it the code editor would stay on the screen over a cell
    // that is no longer being edited.
    DBGrid4->OnColExit = [this](TDBGrid* g) {
        if (TField* f = g->SelectedField(); f && f->FieldName() == "User_Code")
            codeEditor_->hide();
    };
}

// Finds a column by field name, case included, and returns null when there is none. The grid keeps
// ownership of the column.
TColumn* THX13_cfg::column(TDBGrid* grid, const char* field) const {
    for (const auto& c : grid->Columns()) {
        if (c->FieldName == field)
            return c.get();
    }
    return nullptr;
}

// ---- grid handlers ------------------------------------------------------------------------

void THX13_cfg::drawCell(TDBGrid* grid, QPainter* canvas, const QRect& rect, TColumn* col,
                         unsigned state) {
    // Boolean cells are drawn as check boxes and leave at once, before the code column is looked
    // for; what neither branch takes falls through to the grid's default drawing.
    if (common::isBoolColumn(col)) {
        common::drawBoolCell(grid, canvas, rect, col, state);
        return;
    }
    // The masked drawing keeps the digits of a user code off the screen. The editor is placed from
    // here because the cell's rectangle is known while it is painted, and a repaint after
    // scrolling or resizing brings the editor along.
    if (grid == DBGrid4 && codeEditor_->isCodeColumn(col)) {
        common::drawMaskedCell(grid, canvas, rect, col, state);
        if (state & classlib::gdFocused)
            codeEditor_->place(rect);
        return;
    }
    grid->DefaultDrawColumnCell(canvas, rect, col ? col->Index() : 0, state);
}

// A single click acts at once, without opening a cell editor first. On a boolean cell it inverts
// the value unless the grid or the column is read-only; on a user code it opens the masked editor.
void THX13_cfg::cellClick(TDBGrid* grid, TColumn* col) {
    if (grid == DBGrid4 && codeEditor_->isCodeColumn(col)) {
        // The 0 stands for no character: the editor is called up without anything being typed into
        // it, unlike the calls from cellKey.
        codeEditor_->takeKey(0);
        return;
    }
    if (!common::isBoolColumn(col) || grid->ReadOnly() || col->ReadOnly)
        return;
    common::invertField(col->Field());
}

// The key comes by reference, and setting it to 0 keeps it from the grid; a key left alone is
// handled by the grid as usual. Tab passes before any rule, so that it can move between cells of
// every type.
void THX13_cfg::cellKey(TDBGrid* grid, char16_t& key) {
    TField* field = grid->SelectedField();
    if (!field || key == u'\t')
        return;
    if (field->DataType() == TFieldType::ftBoolean) {
        // The key goes to the cell's check box: a space inverts it, nothing else is typed.
        if (key == u' ')
            common::invertField(field);
        key = 0;
        return;
    }
    const std::string& name = field->FieldName();
    const bool digit = key >= u'0' && key <= u'9';
    // Capital A to F only: a lower-case "a" does not count as a hex digit, so both code columns
    // drop it.
    const bool hex = digit || (key >= u'A' && key <= u'F');
    if ((grid == DBGrid1 || grid == DBGrid5) && name == "Code") {
        if (!hex && key != u'\b')
            key = 0;
    } else if (grid == DBGrid2 && name == "Event_Code") {
        if (!hex)
            key = 0;
    } else if (grid == DBGrid4 && name == "User_Code") {
        // The code goes to its own editor, which shows it masked.
        if (digit || key == u'\b')
            codeEditor_->takeKey(key);
        // Cleared even when codeEditor_ has taken the key. Left alone, a digit would go on to the
        // grid and be handled a second time.
        key = 0;
    } else if (grid == DBGrid4 && name == "User_Tel") {
        if (!digit && key != u'\b')
            key = 0;
    }
}

void THX13_cfg::hookFieldHandlers() {
    // Runs when an edited text is set on a code field. CodeSetText puts the text into its stored
    // form, and SetAsString stores it as the value instead of as edited text, which would bring
    // the handler back here.
    auto code = [](TField* f, const std::string& text) {
        f->SetAsString(ansi(common::CodeSetText(qs(text))));
    };
    ClientDataSet1->FieldByName("Code")->OnSetText = code;
    ClientDataSet2->FieldByName("Event_Code")->OnSetText = code;
    DBCheckBox4->ValueChecked = "Active";
    DBCheckBox4->ValueUnchecked = "Inactive";
    connect(DBCheckBox4, &QCheckBox::toggled, this,
            [this](bool on) { DBCheckBox4->setText(on ? "Active" : "Inactive"); });
}

// ---- input rules --------------------------------------------------------------------------

void THX13_cfg::hookInputRules() {
    // The second argument decides whether hex digits are let through: true for the account number,
    // false for the telephone numbers further down.
    filterWhileTyping(Edit2, true);
    onExit(Edit2, common::AccountExit);
    // Numbers are read by the number rule, which refuses one beyond what the panel keeps;
    // telephone numbers keep to their digits.
    auto number = [](QLineEdit* e, const common::NumberRange& range) {
        // The range supplies both bounds and the text an emptied field goes back to; a null text
        // means it stays empty.
        common::numberWhileTyping(e, range.low, range.high, range.whenEmpty);
    };
    for (QLineEdit* e : {Edit30, Edit31, Edit18, Edit19, Edit20, Edit21, Edit22, Edit23, Edit24,
                         Edit25, Edit26, Edit29})
        number(e, common::kByteRange);
    number(Edit32, hx2::kBellCutOffRange);
    number(Edit13, common::kPortRange);
    number(Edit14, common::kPortRange);
    number(Edit4, common::kPingTimeRange);
    // These have no text they go back to: an emptied one is refused at Write and Save.
    number(Edit35, {0, 65535, nullptr});
    number(Edit34, {0, 65535, nullptr});
    for (QLineEdit* e : {Edit15, Edit16, Edit5, Edit9, Edit11, Edit28})
        filterWhileTyping(e, false);
    for (QLineEdit* e : {Edit15, Edit16, Edit5, Edit9, Edit11, Edit28})
        onExit(e, common::TelephoneExit);
    onExit(Edit10, common::PasswordExit);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex. Code that sets
    // the index, such as ShowImage, therefore has to call ComboBox9Click itself.
    connect(ComboBox9, &QComboBox::activated, this, [this] { ComboBox9Click(); });
    common::onLeave(ComboBox9, [this] { ComboBox9Click(); });
}

// Copies the four controls concerned into a Controls value and lets ApplyDataProtocol change it in
// place. Three of them are written back; ComboBox9 is the input and stays as chosen. The returned
// state says what is enabled, so values and enabling always come from the same decision.
void THX13_cfg::ComboBox9Click() {
    hx2::Controls c;
    c.ComboBox9 = ComboBox9->currentIndex();
    c.ComboBox10 = ComboBox10->currentIndex();
    c.CheckBox12 = CheckBox12->isChecked();
    c.CheckBox1 = CheckBox1->isChecked();
    const hx2::DataProtocolState s = hx2::ApplyDataProtocol(c);
    ComboBox10->setCurrentIndex(c.ComboBox10);
    CheckBox12->setChecked(c.CheckBox12);
    CheckBox1->setChecked(c.CheckBox1);
    applyDataProtocolState(s);
}

void THX13_cfg::applyDataProtocolState(const hx2::DataProtocolState& s) {
    CheckBox12->setEnabled(s.onlineModeEnabled);
    ComboBox10->setEnabled(s.transportEnabled);
    // With ipToNextKept set, the check box keeps whatever enabling it had before, so the result
    // can depend on the protocol chosen earlier.
    if (!s.ipToNextKept)
        CheckBox1->setEnabled(s.ipToNextEnabled);
    // ComboBox1 is only ever switched on here; a state without the flag leaves it as it is.
    if (s.enablePriority1)
        ComboBox1->setEnabled(true);
}

// ---- pages --------------------------------------------------------------------------------

void THX13_cfg::HideAllPages() {
    // Has to name every page the constructor puts into the layout. One left out would stay visible
    // beside the page ShowPage brings up.
    for (QGroupBox* g : {GroupBox1, GroupBox13, GroupBox5, GroupBox3, GroupBox7, GroupBox6,
                         GroupBox12, GroupBox40, GroupBox2})
        g->hide();
}

// Translates the number stored in a tree node into its group box: "Users" carries 6, which gives
// GroupBox13. The numbers do not follow the group boxes' own, so they can only be looked up here
// and in buildTree.
void THX13_cfg::ShowPage(int index) {
    QGroupBox* page = nullptr;
    switch (index) {
    case 1:
        page = GroupBox1;
        break;
    case 3:
        page = GroupBox3;
        break;
    case 4:
        page = GroupBox5;
        break;
    case 5:
        page = GroupBox12;
        break;
    case 6:
        page = GroupBox13;
        break;
    case 22:
        page = GroupBox7;
        break;
    case 23:
        page = GroupBox6;
        break;
    default:
        // An unknown number returns before anything is hidden, so the current page stays and the
        // window is not left blank.
        return;
    }
    HideAllPages();
    page->show();
}

// ---- editor operations --------------------------------------------------------------------

void THX13_cfg::appendDefaultRows() {
    // The rows are needed even when a file is loaded afterwards: ShowImage starts from what the
    // tables hold, and names, user types and IDs come from these defaults, not from the image.
    // Nothing is cleared first, so the tables have to be empty when this runs.
    const hx2::Model d = hx2::defaultModel();
    for (auto* ds : {ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4}) {
        if (!ds->Active())
            ds->Open();
        ds->First();
    }
    for (const hx2::Zone& z : d.zones)
        ClientDataSet1->AppendRecord({z.Zone_ID, z.Zn_Name, z.Code, z.Alarm, z.Restore, z.Zone_Type,
                                      z.Zn_Def, z.Zn_Speed, z.Zn_Repeat, z.Alarm_Text,
                                      z.Restore_Text, z.BYP});
    for (const hx2::StatusEvent& e : d.events)
        ClientDataSet2->AppendRecord(
            {e.Event_ID, e.Event_Name, e.Event_Code, e.Enable, e.Status_Text});
    for (const hx2::Output& o : d.outputs)
        ClientDataSet3->AppendRecord({o.Out_ID, o.Out_Name, o.Out_Def});
    for (const hx2::User& u : d.users)
        ClientDataSet4->AppendRecord(
            {u.User_ID, u.User_Type, u.User_Tel, u.User_Code, u.User_Active});
    // Appending leaves the current record at the last row; going back to the first lets the grids
    // open at their top.
    for (auto* ds : {ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4})
        ds->First();
}

void THX13_cfg::InitEditor() {
    HideAllPages();
    GroupBox1->show();
    Closing = 0;
    TreeView1->expandAll();

    // Has to come before the default file is shown, since ShowImage collects the rows it then
    // changes.
    appendDefaultRows();

    DBCheckBox1->SetDataSource(DataSource1);
    DBCheckBox1->setText({});
    DBCheckBox1->ValueChecked.clear();
    DBCheckBox1->ValueUnchecked.clear();
    DBCheckBox4->SetDataSource(DataSource4);
    DBCheckBox4->SetDataField("User_Active");
    // Cleared after the linking, because the toggled handler from hookFieldHandlers writes
    // "Active" or "Inactive" into the caption if the box changes state while it is being linked.
    DBCheckBox4->setText({});
    DBEdit1->SetDataSource(DataSource4);
    DBEdit1->SetDataField("User_Code");

    // The default configuration; a missing or damaged file leaves the defaults without a word.
    const QString path =
        QString::fromStdString(platform::programFile("DefaultConfig/HX1v3_Default.tcfg"));
    std::vector<uint8_t> file;
    hx2::ConfigImageHX2 image;
    // A default whose unchecked half is damaged counts as damaged.
    if (hx2::ReadFileBytes(path, hx2::kTcfgSize, file) && hx2::DecodeTcfg(file, image) &&
        hx2::DamagedFields(image).isEmpty()) {
        // Reached only when reading, decoding and the damage test have all passed, in that order.
        // A failure in any of them leaves ConfigImage untouched and the default rows on show.
        std::copy(image.begin(), image.end(), ConfigImage.begin());
        ShowImage();
    }

    host_.SetFileName("1");
    Timer1->stop();
    // The constructor named the fields from their labels, whose texts may have been changed since,
    // for example by a translation.
    common::nameFields(this);
    fitGrids();
}

bool THX13_cfg::CommitEdits() {
    return common::commitOpenEdits(this);
}

// Fills ConfigImage from the controls, or throws and leaves it as it was: the checks come first,
// the work is done in a local image and the copy is last. Edits still open in a cell are not
// committed here, so the caller runs CommitEdits beforehand.
void THX13_cfg::BuildImage() {
    common::checkTypedNumbers(this);
    common::checkFieldLetters(this);
    hx2::ConfigImageHX2 image;
    // Has to exist before hx2::BuildImage runs and is asked afterwards; Check then refuses, by
    // throwing, when a text did not fit the image.
    const common::TextsNotHeld texts;
    hx2::BuildImage(CollectModel(), image);
    texts.Check();
    // Clears the whole of ConfigImage and not just the part about to be copied, so that nothing
    // from an earlier configuration remains behind the image.
    std::fill(ConfigImage.begin(), ConfigImage.end(), 0);
    std::copy(image.begin(), image.end(), ConfigImage.begin());
}

// Shows ConfigImage in the controls. The current model is collected first and then overwritten,
// because the image does not hold names, user types and IDs; starting from an empty Model would
// blank them in the tables.
void THX13_cfg::ShowImage() {
    hx2::ConfigImageHX2 image;
    std::copy_n(ConfigImage.begin(), hx2::kImageSize, image.begin());
    hx2::Model m = CollectModel();
    hx2::ShowImage(image, m);
    ApplyModel(m);
    // ApplyModel sets ComboBox9 without raising its activated signal, so the controls that depend
    // on it are brought into line by this call.
    ComboBox9Click();
    // Comes last because the column widths are fitted to the contents just shown.
    fitGrids();
}

void THX13_cfg::fitGrids() {
    for (TDBGrid* grid : {DBGrid1, DBGrid2, DBGrid3, DBGrid4, DBGrid5})
        common::fitColumns(grid);
}

// Loads a file into ConfigImage and the controls. False means that the user has been told why and
// that both are as they were, since the copy is made only after a successful decode.
bool THX13_cfg::ReadConfigFile(const QString& fileName) {
    std::vector<uint8_t> file;
    QString error;
    hx2::ConfigImageHX2 image;
    // The decode runs only on bytes that were read. The message is given the bytes and the error
    // text alike, so it can tell a file that could not be read from one that was read and is no
    // HX2 configuration.
    if (!hx2::ReadFileBytes(fileName, kTcfgReadLimit, file, &error) ||
        !hx2::DecodeTcfg(file, image)) {
        platform::ShowMessage(WrongConfigurationData(this, TcfgModel::HX2, fileName, file, error));
        return false;
    }
    std::copy(image.begin(), image.end(), ConfigImage.begin());
    ShowImage();
    // The file's check word covers its first half only: damage in the second half is told, once,
    // naming the fields, so that they are looked at before the configuration is written.
    const QStringList damaged = hx2::DamagedFields(image);
    // Damage in the second half does not undo the load: the values are already on show and the
    // result is still true. InitEditor is stricter and drops a default file with the same damage,
    // since it has nobody to ask to look at the fields.
    if (!damaged.isEmpty())
        platform::MessageBox(
            "The configuration file is damaged in these fields: " + damaged.join(", ") +
                ". Check them before writing.",
            "Wrong configuration data", platform::MB_OK | platform::MB_ICONWARNING);
    return true;
}

// Saves what the window shows. The steps depend on their order: open edits are committed to the
// tables, BuildImage collects from there, and the file is touched only once the image is complete,
// so a refused value leaves an existing file alone.
bool THX13_cfg::WriteConfigFile(const QString& fileName) {
    // What is typed into an open editor is saved, or the refusal said and nothing saved.
    if (!CommitEdits())
        return false;
    try {
        BuildImage();
    } catch (const std::runtime_error& e) { // a number, a letter or a field the image cannot take
        // The exception's text is written for the user and shown as it is.
        platform::ShowMessage(QString::fromStdString(e.what()));
        return false;
    }
    hx2::ConfigImageHX2 image;
    std::copy_n(ConfigImage.begin(), hx2::kImageSize, image.begin());
    // An empty text means success; otherwise it is the message to show, and the function returns
    // false.
    const QString error = hx2::WriteFileAtomically(fileName, hx2::EncodeTcfg(image));
    if (!error.isEmpty())
        platform::ShowMessage(error);
    return error.isEmpty();
}

void THX13_cfg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Translated: the fields are named by their labels' new texts.
    if (event->type() == QEvent::LanguageChange)
        common::nameFields(this);
}

void THX13_cfg::closeEvent(QCloseEvent* event) {
    // No question is asked: what an open editor holds goes with the window, without a box.
    common::discardOpenEdits(this);
    // The device menu is handed back to the host while the window still exists.
    host_.ResetDeviceMenu();
    // Set before a running update is stopped, so that code reached from there already finds the
    // window marked as closing. InitEditor sets it back to 0.
    Closing = 1;
    // An update must not outlive its window with the pump running and the port open.
    if (common::UpdateArmed(host_))
        StopFirmwareUpdate();
    // Qt looks at this attribute after the handler has accepted the event, so setting it here is
    // early enough. The window is then deleted once control is back in the event loop, and
    // pointers to it are not valid after that.
    setAttribute(Qt::WA_DeleteOnClose, true);
    event->accept();
}

} // namespace editors::hx2
