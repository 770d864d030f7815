/*
 * Runs the oscilloscope tool window: a frameless, non-modal panel whose scope screen keeps a fixed
 * size, while the setting controls beside it sit on a scrolling page that grows with the font.
 * Each setting row from Rows ties a DPP parameter entry to its combo, edit, units and limits
 * labels and its device read-back string. FillControls loads the read-backs into the entries and
 * controls, and the operator's changes go out through SendSetting and PostOwn as configuration
 * commands. m_refresh counts the window's own sends, so the refresh timer's TakeReadback can tell
 * a read-back of its own change from one caused elsewhere. Traces arrive as WM_SCOPE_DATA and go
 * either to the noise test or, once m_hold accepts them, to the screen.
 */
#include "procedures/dialogs/OscilloscopeDlg.h"

#include "core/AppMessages.h"
#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/DppParamTable.h"
#include "platform/CodePage.h"
#include "platform/Deferred.h"
#include "platform/Prompter.h"
#include "procedures/ProcedureText.h"
#include "procedures/dialogs/Oscilloscope.h"
#include "procedures/dialogs/ProcedureButton.h"
#include "res/resource.h"
#include "spectrum/NumberText.h"
#include "ui/draw/ColorRef.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/layout/WindowFit.h"
#include "ui/print/WindowCapture.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

using procdlg::Button;

// The window's layout at a scale of 1; the controls right of the panel grow
// with their font (Scale).
constexpr int kWindowWidth = 820;
// Both design sizes are at scale 1; LayOut scales everything from kControlsLeft rightwards.
constexpr int kWindowHeight = 470;
// Design x from which a control belongs to the scrolling side page and grows with m_scale;
// controls left of it keep their design rectangle.
constexpr int kControlsLeft = 350;
// Diameter of the window mask's rounded corners, applied in SizeWindow.
constexpr int kCornerDiameter = 30;
// The instrument panel and its screen.
constexpr int kPanelLeft = 10;
constexpr int kPanelTop = 10;
// The panel is square; the 268-pixel screen sits 30 pixels inside it, at kViewLeft and kViewTop.
constexpr int kPanelSize = 334;
constexpr int kViewLeft = 40;
constexpr int kViewTop = 40;
// The panel with its rim: the height of the compact view.
constexpr int kPanelHeight = kPanelTop + kPanelSize + 10;
// Room the drop arrow of a combo takes beside its edit.
constexpr int kComboArrow = 20;

// An item containing '#' stands for a typed value: choosing it shows the row's edit (see
// ComboChangeStep).
const std::vector<std::string> kDacoItems = {"#", "OFF", "FAST", "SHAPED", "INPUT", "PEAK", "SDD", "SUM", "PZBD", "RTDP"};
const std::vector<std::string> kInofItems = {"+-####", "AUTO", "DEF"};
const std::vector<std::string> kAuo1Items = {"#", "ICR", "PILEUP", "MCSTB", "ONESH", "DETRES", "MCAEN", "PEAKH", "SCA8"};
const std::vector<std::string> kScoeItems = {"RISING", "FALLING"};
// The index of these items is the trigger marker mode and the scope selection that ShowTimebase
// and OnComboSelected pass on.
const std::vector<std::string> kScotItems = {"87", "50", "12", "-25"};
const std::vector<std::string> kScogItems = {"1", "4", "16"};

// Parameter-table indices of the three trigger rows, which have a combo but no edit, units or
// limits.
constexpr int kEntryScopeEdge = 42;    // SCOE
constexpr int kEntryTriggerPos = 43;   // SCOT
constexpr int kEntryScopeGain = 44;    // SCOG

// The controls hidden for a device without the channel and offset groups.
constexpr int kOrvelDHidden[] = {IDC_DACO_COMBO,         IDC_INOF_COMBO,         IDC_SCOPE_CHANNEL_LABEL,
                                 IDC_SCOPE_INOF_LIMITS,  IDC_INOF_EDIT,          IDC_SCOPE_INOF_UNITS,
                                 IDC_SCOPE_DACF_LIMITS,  IDC_SCOPE_DACO_LIMITS,  IDC_DACF_EDIT,
                                 IDC_DACO_EDIT,          IDC_SCOPE_DACF_UNITS,   IDC_SCOPE_DACO_UNITS,
                                 IDC_SCOPE_CHANNEL_GROUP, IDC_SCOPE_OFFSET_GROUP, IDC_SCOPE_OFFSET_LABEL,
                                 IDC_SCOPE_INOF_LABEL,   IDC_SCOPE_DACF_SPIN};

// Q and S convert between the program's code page and QString.
QString Q(const std::string& text)
{
    return platform::FromCodePage(text);
}

std::string S(const QString& text)
{
    return platform::ToCodePage(text);
}

// An id with no item list gets an empty static list, so callers can loop over the result without a
// check.
const std::vector<std::string>& ItemsOf(int combo)
{
    static const std::vector<std::string> none;
    switch (combo) {
    case IDC_DACO_COMBO: return kDacoItems;
    case IDC_INOF_COMBO: return kInofItems;
    case IDC_AUO1_COMBO: return kAuo1Items;
    case IDC_SCOE_COMBO: return kScoeItems;
    case IDC_SCOT_COMBO: return kScotItems;
    case IDC_SCOG_COMBO: return kScogItems;
    default: return none;
    }
}

// Reads the combo's current texts, including any item that LoadItemToControls appended.
std::vector<std::string> ComboItems(const QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(S(combo->itemText(i)));
    return items;
}

} // namespace

// Fields, in order: entry index, combo, edit, units label, limits label, profile text member and
// read-back member; 0 or nullptr means the row has none. The DAC offset row has no combo, and the
// trigger rows have no edit.
const std::vector<COscilloscopeDlg::Row>& COscilloscopeDlg::Rows()
{
    // In the order the read-back texts are taken over.
    static const std::vector<Row> rows = {
        {kScopeEntryInputOffset, IDC_INOF_COMBO, IDC_INOF_EDIT, IDC_SCOPE_INOF_UNITS, IDC_SCOPE_INOF_LIMITS,
         &CSProfile::strInputOffsetTxt, &CDeviceDataRecord::strScopeINOF},
        {kScopeEntryDacOutput, IDC_DACO_COMBO, IDC_DACO_EDIT, IDC_SCOPE_DACO_UNITS, IDC_SCOPE_DACO_LIMITS,
         &CSProfile::strAnalogOutTxt, &CDeviceDataRecord::strScopeDACO},
        {kScopeEntryDacOffset, 0, IDC_DACF_EDIT, IDC_SCOPE_DACF_UNITS, IDC_SCOPE_DACF_LIMITS,
         &CSProfile::strOutputOffsetTxt, &CDeviceDataRecord::strScopeDACF},
        {kScopeEntryAuxOut, IDC_AUO1_COMBO, IDC_AUO1_EDIT, IDC_SCOPE_AUO1_UNITS, IDC_SCOPE_AUO1_LIMITS,
         &CSProfile::strTriggerSourceTxt, &CDeviceDataRecord::strScopeAUO1},
        {kEntryScopeEdge, IDC_SCOE_COMBO, 0, 0, 0, nullptr, &CDeviceDataRecord::strScopeSCOE},
        {kEntryTriggerPos, IDC_SCOT_COMBO, 0, 0, 0, nullptr, &CDeviceDataRecord::strScopeSCOT},
        {kEntryScopeGain, IDC_SCOG_COMBO, 0, 0, 0, nullptr, &CDeviceDataRecord::strScopeSCOG},
    };
    return rows;
}

// A linear search; it returns nullptr for an entry without a row, and callers dereference the
// result directly, so they pass only entries taken from Rows.
const COscilloscopeDlg::Row* COscilloscopeDlg::RowOfEntry(int entry)
{
    for (const Row& r : Rows())
        if (r.entry == entry)
            return &r;
    return nullptr;
}

// The noise test and the settings hold are built with this window as their view. Listen is matched
// by StopListening in the destructor.
COscilloscopeDlg::COscilloscopeDlg(const CProcedureHost& host, IScopeFrame& frame, IDeviceScope& scope,
                                   QWidget* parent)
    // A tool window of the main window: owned by it (the window manager is
    // told so), it stays above it, as the program's other windows do.
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint),
      m_host(host),
      m_frame(frame),
      m_scope(scope),
      m_noiseTest(host, *this, m_noiseCalc),
      m_hold(host, *this, *this)
{
    setWindowTitle(QStringLiteral("Oscilloscope"));
    // Non-modal, so the main window stays usable beside the scope.
    setModal(false);
    BuildControls();
    LayOut();
    m_host.procedures.Listen(*this);
}

// Listening stops first, and the poll is dropped so a pending carried-out callback ends nothing;
// the timer and the scope's window link exist only while the window is open.
COscilloscopeDlg::~COscilloscopeDlg()
{
    m_host.procedures.StopListening(*this);
    DropPoll();
    if (m_bWindowOpen) {
        KillTimer(kRefreshTimerId);
        m_scope.SetScopeWindow(nullptr);
    }
}

// No bounds check: the indices come from Rows or have passed SendSetting's range check.
CDppParamInfo& COscilloscopeDlg::Entry(int index)
{
    return m_frame.Params()[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// Building

void COscilloscopeDlg::BuildControls()
{
    // add records every widget's design rectangle in m_design for LayOut, which alone sets the
    // geometry; an id of 0 (plain captions, the TRIGGER group) is not put in the control map.
    ui::CControlMap& c = m_controls;
    const auto add = [&](int id, QWidget* w, int x, int y, int width, int height) {
        m_design.push_back({w, QRect(x, y, width, height)});
        if (id)
            c.Add(id, w);
        return w;
    };
    // Labels are 18 pixels high unless a height is given.
    const auto label = [&](int id, const char* text, int x, int y, int width, int height = 18) {
        return static_cast<QLabel*>(add(id, new QLabel(QString::fromLatin1(text), this), x, y, width, height));
    };

    // The controls beside the panel sit on a page of their own, which
    // scrolls where the screen is too small for it and is hidden in the
    // compact view.
    m_sideArea = new QScrollArea(this);
    // Neither the viewport nor the page fills its background, so the face that paintEvent draws
    // shows through behind the side controls.
    m_sideArea->setFrameShape(QFrame::NoFrame);
    m_sideArea->viewport()->setAutoFillBackground(false);
    m_side = new QWidget;
    m_side->setAutoFillBackground(false);
    m_sideArea->setWidget(m_side);

    m_view = new COscilloscope(this);
    add(IDC_SCOPE_VIEW, m_view, kViewLeft, kViewTop, 268, 268);

    // The small buttons on the panel's rim.
    add(IDC_SCOPE_COMPACT_VIEW, Button("-", this), 28, 314, 14, 12);
    add(IDC_SCOPE_MINIMIZE_SMALL, Button("-", this), 171, 314, 14, 12);
    add(IDC_SCOPE_FULL_VIEW, Button("-", this), 312, 314, 14, 12);
    // The full-view capture button starts hidden.
    add(IDC_SCOPE_CAPTURE_FULL, Button("-", this), 300, 14, 14, 12)->hide();
    auto* compactFrame = new QLabel(this);
    compactFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    add(IDC_SCOPE_COMPACT_FRAME, compactFrame, kPanelLeft, kPanelTop, kPanelSize, kPanelSize)->hide();
    // The compact frame lies over the panel; it lets mouse presses through to the controls and
    // screen beneath it and to the window drag.
    compactFrame->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* title = label(0, "Oscilloscope", 356, 6, 200, 22);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setBold(true);
    titleFont.setPointSize(11);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: rgb(60,60,60);"));
    // Placed from the window's right edge at scale 1: 820 - 64 = 756 and 820 - 36 = 784.
    add(IDC_SCOPE_MINIMIZE, Button("_", this), kWindowWidth - 64, 8, 24, 20);
    add(IDC_SCOPE_CLOSE, Button("X", this), kWindowWidth - 36, 8, 24, 20);

    // Column one: the channel and the offsets. A row's limits take two
    // lines beside its units.
    const int x1 = 356;
    const int w = 222;
    add(IDC_SCOPE_CHANNEL_GROUP, new QGroupBox(QStringLiteral("CHANNEL"), this), x1, 30, w, 112);
    label(IDC_SCOPE_CHANNEL_LABEL, "DAC Output", x1 + 8, 46, 90);
    // The combo is 100 wide and the edit 80, starting 20 pixels in: while the edit shows,
    // ShowRowEdit narrows the combo to the 20-pixel drop arrow left of it.
    add(IDC_DACO_COMBO, new QComboBox(this), x1 + 8, 64, 80 + kComboArrow, 22);
    add(IDC_DACO_EDIT, new QLineEdit(this), x1 + 8 + kComboArrow, 64, 80, 22);
    label(IDC_SCOPE_DACO_UNITS, "", x1 + 130, 64, 22, 22);
    label(IDC_SCOPE_DACO_LIMITS, "", x1 + 156, 58, w - 160, 34);
    label(IDC_SCOPE_INOF_LABEL, "Input Offset", x1 + 8, 90, 90);
    add(IDC_INOF_COMBO, new QComboBox(this), x1 + 8, 108, 80 + kComboArrow, 22);
    add(IDC_INOF_EDIT, new QLineEdit(this), x1 + 8 + kComboArrow, 108, 80, 22);
    // The input-offset spin sits right of the edit and is shown and hidden with it.
    add(IDC_SCOPE_INOF_SPIN, new CSpinButtonCtrl(this), x1 + 110, 108, 18, 22);
    label(IDC_SCOPE_INOF_UNITS, "", x1 + 130, 108, 22, 22);
    label(IDC_SCOPE_INOF_LIMITS, "", x1 + 156, 102, w - 160, 34);

    add(IDC_SCOPE_OFFSET_GROUP, new QGroupBox(QStringLiteral("OFFSET"), this), x1, 146, w, 56);
    label(IDC_SCOPE_OFFSET_LABEL, "DAC Offset", x1 + 8, 170, 68, 22);
    add(IDC_DACF_EDIT, new QLineEdit(this), x1 + 78, 170, 40, 22);
    add(IDC_SCOPE_DACF_SPIN, new CSpinButtonCtrl(this), x1 + 118, 170, 18, 22);
    label(IDC_SCOPE_DACF_UNITS, "", x1 + 138, 170, 22, 22);
    label(IDC_SCOPE_DACF_LIMITS, "", x1 + 162, 164, w - 166, 34);

    label(IDC_SCOPE_TIMEBASE, "", x1, 208, w);
    add(IDC_SCOPE_ARM, Button("Arm Trigger", this), x1, 230, 100, 24);
    add(IDC_SCOPE_CLEAR, Button("Clear Trace", this), x1 + 104, 230, 100, 24);
    add(IDC_SCOPE_CAPTURE, Button("Capture Trace", this), x1, 258, 100, 24);
    add(IDC_SCOPE_AUTO_REARM, new QCheckBox(QStringLiteral("Auto ReArm"), this), x1 + 108, 258, 110, 20);
    add(IDC_SCOPE_PERSISTENCE, new QCheckBox(QStringLiteral("Persistence"), this), x1 + 108, 280, 110, 20);

    // Column two: the trigger.
    const int x2 = x1 + w + 10;
    add(0, new QGroupBox(QStringLiteral("TRIGGER"), this), x2, 30, w, 172);
    label(0, "AUX Out", x2 + 8, 46, 90);
    add(IDC_AUO1_COMBO, new QComboBox(this), x2 + 8, 64, 80 + kComboArrow, 22);
    add(IDC_AUO1_EDIT, new QLineEdit(this), x2 + 8 + kComboArrow, 64, 80, 22);
    label(IDC_SCOPE_AUO1_UNITS, "", x2 + 130, 64, 22, 22);
    label(IDC_SCOPE_AUO1_LIMITS, "", x2 + 156, 58, w - 160, 34);
    label(0, "Edge", x2 + 8, 92, 60, 22);
    add(IDC_SCOE_COMBO, new QComboBox(this), x2 + 90, 92, 100, 22);
    label(0, "Position (%)", x2 + 8, 120, 80, 22);
    add(IDC_SCOT_COMBO, new QComboBox(this), x2 + 90, 120, 100, 22);
    label(0, "Scope Gain", x2 + 8, 148, 80, 22);
    add(IDC_SCOG_COMBO, new QComboBox(this), x2 + 90, 148, 100, 22);

    // The status line runs along the bottom: y 444 and width 820 - 356 - 16 = 448 at scale 1.
    auto* status = label(IDC_SCOPE_STATUS, "", x1, kWindowHeight - 26, kWindowWidth - x1 - 16, 20);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    for (const Row& row : Rows()) {
        if (row.limits) {
            // The texts the row will show, so that the layout has room for
            // them from the start.
            const DppParamRow& param = kDppParamRows[static_cast<std::size_t>(row.entry)];
            c.Get<QLabel>(row.units)->setText(Q(param.unit));
            auto* limits = c.Get<QLabel>(row.limits);
            limits->setText(Q(param.limits));
            limits->setWordWrap(true);
            limits->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (row.combo) {
            auto* combo = c.Get<QComboBox>(row.combo);
            combo->setMaxVisibleItems(12);
            for (const std::string& item : ItemsOf(row.combo))
                combo->addItem(Q(item));
            const int entry = row.entry;
            // activated comes only from the operator's choice, so the filling in
            // LoadItemToControls never sends a setting.
            connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, entry](int) { OnComboSelected(entry); });
        }
        if (row.edit) {
            auto* edit = c.Get<QLineEdit>(row.edit);
            const int entry = row.entry;
            // textEdited is not emitted by setText, so filled-in values mark nothing dirty; only
            // typing does, and editingFinished then sends it.
            connect(edit, &QLineEdit::textEdited, this, [this, entry](const QString& t) { OnEditEdited(entry, t); });
            connect(edit, &QLineEdit::editingFinished, this, [this, entry] { OnEditFinished(entry); });
        }
    }
    auto* inofSpin = c.Get<CSpinButtonCtrl>(IDC_SCOPE_INOF_SPIN);
    // These ranges are what OnSpin clamps to: -2047 to 2047 for the input offset and -500 to 499
    // for the DAC offset.
    inofSpin->SetRange(-2047, 2047);
    connect(inofSpin, &CSpinButtonCtrl::DeltaPos, this,
            [this](int, int delta) { OnSpin(kScopeEntryInputOffset, delta); });
    auto* dacfSpin = c.Get<CSpinButtonCtrl>(IDC_SCOPE_DACF_SPIN);
    dacfSpin->SetRange(-500, 499);
    connect(dacfSpin, &CSpinButtonCtrl::DeltaPos, this, [this](int, int delta) { OnSpin(kScopeEntryDacOffset, delta); });

    const auto clicked = [&](int id, auto fn) {
        connect(static_cast<QAbstractButton*>(c.Get(id)), &QAbstractButton::clicked, this, fn);
    };
    clicked(IDC_SCOPE_ARM, [this] { OnArmTrigger(); });
    clicked(IDC_SCOPE_AUTO_REARM, [this] {
        // The tick is kept in the profile as 1 or 0, and OpenWindow reads it back.
        m_host.profile.ScopeAutoReArm = m_controls.Get<QCheckBox>(IDC_SCOPE_AUTO_REARM)->isChecked() ? 1 : 0;
    });
    clicked(IDC_SCOPE_PERSISTENCE,
            [this] { m_view->SetPersistence(m_controls.Get<QCheckBox>(IDC_SCOPE_PERSISTENCE)->isChecked()); });
    clicked(IDC_SCOPE_CLEAR, [this] { m_view->Clear(); });
    clicked(IDC_SCOPE_CAPTURE, [this] { OnCapture(); });
    clicked(IDC_SCOPE_MINIMIZE, [this] { showMinimized(); });
    clicked(IDC_SCOPE_MINIMIZE_SMALL, [this] { showMinimized(); });
    // X goes through accept(), which refuses while a noise collection runs.
    clicked(IDC_SCOPE_CLOSE, [this] { accept(); });
    clicked(IDC_SCOPE_COMPACT_VIEW, [this] { SetCompactView(true); });
    clicked(IDC_SCOPE_FULL_VIEW, [this] { SetCompactView(false); });
    // The full view is restored first, so the capture holds the whole window.
    clicked(IDC_SCOPE_CAPTURE_FULL, [this] {
        SetCompactView(false);
        OnCapture();
    });

    BuildNoiseControls();
    // After everything is built, each widget whose design lies at or right of kControlsLeft moves
    // onto the side page, the noise controls included; the screen, rim buttons and compact frame
    // stay on the dialog.
    for (const auto& [widget, design] : m_design)
        if (widget && design.left() >= kControlsLeft)
            widget->setParent(m_side);
}

void COscilloscopeDlg::BuildNoiseControls()
{
    ui::CControlMap& c = m_controls;
    const auto add = [&](int id, QWidget* w, int x, int y, int width, int height) {
        m_design.push_back({w, QRect(x, y, width, height)});
        c.Add(id, w);
        return w;
    };
    const int x = 356;
    const int y = 302;
    // The group is 454 x 112 at scale 1, below the trigger and channel groups.
    add(IDC_NOISE_GROUP, new QGroupBox(QStringLiteral("Noise Calculations"), this), x, y, 454, 112);
    auto* fwhm = new QRadioButton(QStringLiteral("FWHM"), this);
    auto* rms = new QRadioButton(QStringLiteral("RMS"), this);
    auto* plain = new QRadioButton(QStringLiteral("Noise"), this);
    auto* fano = new QRadioButton(QStringLiteral("Noise + Fano Factor"), this);
    // Two pairs: each pair is its own choice.
    for (QRadioButton* r : {fwhm, rms, plain, fano})
        r->setAutoExclusive(false);
    add(IDC_NOISE_FWHM, fwhm, x + 8, y + 20, 66, 18);
    add(IDC_NOISE_RMS, rms, x + 78, y + 20, 56, 18);
    add(IDC_NOISE_PLAIN, plain, x + 8, y + 40, 66, 18);
    add(IDC_NOISE_FANO, fano, x + 78, y + 40, 150, 18);
    add(IDC_NOISE_CONTINUOUS, new QCheckBox(QStringLiteral("Continuous Mode"), this), x + 232, y + 20, 130, 18);
    add(IDC_NOISE_BUSY, new QLabel(QStringLiteral("●"), this), x + 426, y + 20, 20, 18);
    c.Get<QLabel>(IDC_NOISE_BUSY)->setStyleSheet(QStringLiteral("color: rgb(46,139,87); font-size: 14pt;"));
    add(IDC_NOISE_RESULT_LABEL, new QLabel(QStringLiteral("FWHM"), this), x + 232, y + 42, 50, 18);
    add(IDC_NOISE_RESULT, new QLineEdit(this), x + 284, y + 40, 100, 22);
    // Its longest text, for the layout; the noise test puts its unit there.
    add(IDC_NOISE_UNIT, new QLabel(QStringLiteral("Channels"), this), x + 388, y + 40, 62, 22);
    add(IDC_NOISE_PREVIEW, Button("Preview Noise", this), x + 8, y + 62, 100, 22);
    add(IDC_NOISE_CALCULATE, Button("Calculate Noise", this), x + 112, y + 62, 100, 22);
    add(IDC_NOISE_CLEAR, Button("Clear", this), x + 216, y + 62, 50, 22);
    add(IDC_NOISE_CAL_LABEL, new QLabel(QStringLiteral("Cal (eV/CH)[8K CH]"), this), x + 8, y + 88, 118, 22);
    add(IDC_NOISE_CAL, new QLineEdit(this), x + 126, y + 88, 64, 22);
    add(IDC_NOISE_FANO_LABEL, new QLabel(QStringLiteral("Fano Factor"), this), x + 216, y + 88, 70, 22);
    add(IDC_NOISE_FANO_VALUE, new QLineEdit(this), x + 288, y + 88, 56, 22);
    add(IDC_NOISE_STATUS, new QLabel(QStringLiteral("Status"), this), x + 8, y + 116, 440, 18);
    // The frame, mean and standard deviation controls have an empty design, so LayOut tests no
    // text for them. RefreshNoiseControls keeps the mean and standard deviation hidden, while
    // ShowFigures still writes into them.
    add(IDC_NOISE_FRAME, new QLabel(this), x, y, 0, 0);
    add(IDC_NOISE_MEAN_LABEL, new QLabel(QStringLiteral("Mean"), this), x, y, 0, 0);
    add(IDC_NOISE_MEAN, new QLineEdit(this), x, y, 0, 0);
    add(IDC_NOISE_STDDEV_LABEL, new QLabel(QStringLiteral("Std Dev"), this), x, y, 0, 0);
    add(IDC_NOISE_STDDEV, new QLineEdit(this), x, y, 0, 0);
    c.Get<QLineEdit>(IDC_NOISE_RESULT)->setReadOnly(true);

    // Each background is a style sheet on the edit; a later call replaces the whole sheet, as
    // OnResultKind does for the result.
    SetEditBackground(IDC_NOISE_CAL, RGB(143, 188, 143));
    SetEditBackground(IDC_NOISE_MEAN, RGB(255, 255, 224));
    SetEditBackground(IDC_NOISE_STDDEV, RGB(255, 255, 224));
    SetEditBackground(IDC_NOISE_FANO_VALUE, RGB(135, 206, 235));
    SetEditBackground(IDC_NOISE_RESULT, kFwhmColor);

    const auto clicked = [&](int id, auto fn) {
        connect(static_cast<QAbstractButton*>(c.Get(id)), &QAbstractButton::clicked, this, fn);
    };
    // With auto-exclusion off, OnResultKind and OnFanoKind set both buttons of their pair
    // themselves.
    clicked(IDC_NOISE_FWHM, [this] { OnResultKind(false); });
    clicked(IDC_NOISE_RMS, [this] { OnResultKind(true); });
    clicked(IDC_NOISE_PLAIN, [this] { OnFanoKind(false); });
    clicked(IDC_NOISE_FANO, [this] { OnFanoKind(true); });
    clicked(IDC_NOISE_CLEAR, [this] { OnNoiseClear(); });
    clicked(IDC_NOISE_CONTINUOUS, [this] { OnContinuous(); });
    clicked(IDC_NOISE_PREVIEW, [this] { OnCollect(true); });
    clicked(IDC_NOISE_CALCULATE, [this] { OnCollect(false); });
}

void COscilloscopeDlg::SetEditBackground(int id, COLORREF colour)
{
    const QColor q = ui::ToQColor(colour);
    // This replaces any style sheet the edit had before.
    m_controls.Get(id)->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: rgb(%1,%2,%3); }").arg(q.red()).arg(q.green()).arg(q.blue()));
}

// ---------------------------------------------------------------------------
// Layout: the panel keeps its size; the controls beside it and the window
// grow together, by the least factor at which every text in the font has
// room.

namespace {

// Checks whether a widget's text fits a scaled rectangle, with a margin per kind: plain labels
// need their text width + 2, and wrapped labels are laid out at the room's width with a
// 10000-pixel height limit, then both sides compared. Group titles need + 12, push buttons + 10 (a
// one-character button such as "-" or "X" always fits), and check and radio boxes their size hint.
// Combos need their widest item + 40. Edits, spins and anything else always pass.
bool TextFits(QWidget* widget, const QRect& room)
{
    const QFontMetrics fm(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = label->text();
        if (text.isEmpty())
            return true;
        if (!label->wordWrap())
            return fm.horizontalAdvance(text) + 2 <= room.width();
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return fm.horizontalAdvance(box->title()) + 12 <= room.width();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text().size() <= 1 || fm.horizontalAdvance(button->text()) + 10 <= room.width();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return widget->sizeHint().width() <= room.width();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
        return widest + 2 * kComboArrow <= room.width();
    }
    return true;
}

} // namespace

int COscilloscopeDlg::Scaled(int length) const
{
    // Rounds half up: 22 at scale 1.05 is 23.1 + 0.5, giving 23.
    return static_cast<int>(length * m_scale + 0.5);
}

// Only what lies right of kControlsLeft is scaled, as its offset from it. At scale 1.1 a design x
// of 356 becomes 350 + Scaled(6) = 357, and a width of 222 becomes 244.
QRect COscilloscopeDlg::ScaledRect(const QRect& design) const
{
    if (design.left() < kControlsLeft)
        return design;
    return QRect(kControlsLeft + Scaled(design.left() - kControlsLeft), Scaled(design.top()), Scaled(design.width()),
                 Scaled(design.height()));
}

void COscilloscopeDlg::LayOut()
{
    // Starting again from 1 each time, the scale grows in 0.05 steps until every text fits or 4 is
    // reached, so a smaller font can shrink the layout again.
    constexpr double kStep = 0.05;
    constexpr double kMostScale = 4.0;
    m_scale = 1.0;
    const auto fits = [this] {
        // Widgets with an empty design and widgets left of kControlsLeft do not limit the scale.
        for (const auto& [widget, design] : m_design)
            if (widget && design.left() >= kControlsLeft && !design.isEmpty() &&
                !TextFits(widget, ScaledRect(design)))
                return false;
        return true;
    };
    while (!fits() && m_scale < kMostScale)
        m_scale += kStep;
    for (const auto& [widget, design] : m_design) {
        if (!widget)
            continue;
        const QRect at = ScaledRect(design);
        // Side-page children take coordinates relative to the page, so kControlsLeft is taken off.
        widget->setGeometry(widget->parentWidget() == m_side ? at.translated(-kControlsLeft, 0) : at);
    }
    // The page is Scaled(470) wide and Scaled(470) tall but no less than the 354-pixel panel
    // height; at scale 1 it is 470 x 470.
    m_side->setFixedSize(Scaled(kWindowWidth - kControlsLeft), std::max(kPanelHeight, Scaled(kWindowHeight)));
    // A row's combo stays narrowed beside its shown edit.
    for (const Row& row : Rows())
        if (row.combo && row.edit)
            ShowRowEdit(row, m_controls.Get(row.edit)->isVisibleTo(m_side));
    SizeWindow();
}

void COscilloscopeDlg::SizeWindow()
{
    // The compact view shows just the panel: 350 x 354.
    if (m_bCompact) {
        m_sideArea->hide();
        setFixedSize(kControlsLeft, kPanelHeight);
    } else {
        // The panel keeps its size; the controls beside it get what the
        // screen has room for and scroll in it.
        const QSize room = ui::WindowRoom(this);
        // The width is at least 351 and at most the screen's room. With a 470 x 470 page and 1280
        // x 720 of room, the window is 820 x 470; with 700 x 400 of room it is 700 x 400, and the
        // side area scrolls.
        const int w = std::max(kControlsLeft + 1, std::min(kControlsLeft + m_side->width(), room.width()));
        const int h = std::max(kPanelHeight, std::min(m_side->height(), room.height()));
        m_sideArea->setGeometry(kControlsLeft, 0, w - kControlsLeft, h);
        m_sideArea->show();
        setFixedSize(w, h);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    // The mask follows the new size on every call, so the corners stay rounded in both views.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // Grown while open, it stays on the screen.
    if (m_bWindowOpen)
        ui::KeepOnScreen(this);
}

void COscilloscopeDlg::SetCompactView(bool compact)
{
    m_bCompact = compact;
    // The compact frame shows only in the compact view.
    m_controls.Show(IDC_SCOPE_COMPACT_FRAME, compact);
    SizeWindow();
}

void COscilloscopeDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Font changes during construction arrive before BuildControls has filled m_design, so they
    // lay nothing out.
    if (event->type() == QEvent::FontChange && !m_design.empty())
        LayOut();
}

// ---------------------------------------------------------------------------
// Opening, filling and closing

void COscilloscopeDlg::OpenWindow()
{
    // A second open only raises the window; its state and the controls are left as they are.
    if (m_bWindowOpen) {
        ui::BringToFront(this);
        return;
    }
    m_controls.Get<QCheckBox>(IDC_SCOPE_AUTO_REARM)->setChecked(m_host.profile.ScopeAutoReArm != 0);
    m_controls.Get<QCheckBox>(IDC_SCOPE_PERSISTENCE)->setChecked(m_view->Persistence());
    // Each opening shows the full view, whatever the window was left as,
    // and none of what the last opening said: no trigger is armed now, and
    // a capture was that session's.
    SetCompactView(false);
    SetStatusText("");
    ui::BringToFront(this);
    SetTimer(kRefreshTimerId, kRefreshMs);
    // The marker starts from the device record's selection; ShowTimebase then replaces it with the
    // Position combo's choice when one is selected.
    m_view->SetTriggerMarker(m_host.deviceData.nScopeSelection);
    if (!m_frame.ConfigLoaded())
        InitDppParamTable(m_frame.Params());
    FillControls();
    ShowTimebase();
    // From here the scope has this window to deliver trace messages to; DestroyWindow and the
    // destructor take it away again.
    m_scope.SetScopeWindow(GetSafeHwnd());
    m_bWindowOpen = 1;
    RefreshNoiseControls();
    ShowCalibrationTexts();
    m_view->DrawTrace();
}

void COscilloscopeDlg::DestroyWindow()
{
    // Closing a closed window does nothing; the dialog object stays and is only hidden, so
    // OpenWindow can show it again.
    if (!m_bWindowOpen)
        return;
    KillTimer(kRefreshTimerId);
    m_bWindowOpen = 0;
    // A collection in progress ends here: its polls would find no window.
    m_noiseTest.StopCollection(*this);
    // The poll's follow-up is thrown away too, so nothing queued by the collection runs after the
    // close.
    DropPoll();
    m_pollThen = nullptr;
    m_noiseTest.EndNoiseTest();
    m_scope.SetScopeWindow(nullptr);
    m_bAwaitingTrace = false;
    m_hold.Stop();
    m_bDragging = false;
    hide();
    // A window closed while minimised opens at its size the next time.
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void COscilloscopeDlg::FillControls(bool keepNoiseChoices)
{
    // m_bInitialising keeps SendSetting from sending anything that the filling below sets.
    m_bInitialising = 1;
    m_scope.AcknowledgeReadbackValues();
    for (const Row& row : Rows()) {
        CDppParamInfo& entry = Entry(row.entry);
        const std::string& readback = m_host.deviceData.*row.readback;
        // An empty read-back keeps the value the table already holds; a non-empty one replaces it
        // and drops its file comment.
        if (!readback.empty()) {
            entry.strValue = readback;
            entry.strFileComment.clear();
        }
        m_util.StripUnits(entry);
    }
    // A collection under way keeps its counts and its choices: a refill
    // after a read-back another window caused (DPP Setup opened meanwhile)
    // is no new start of it, and would leave its pass short.
    const bool collecting = m_noiseCalc.running != 0;
    if (m_view->NoiseMode() && !collecting) {
        m_noiseTest.ReadNoiseInputs(*this);
        m_noiseCalc.Reset();
    }
    setWindowTitle(QStringLiteral("Oscilloscope"));
    // The DAC offset is loaded first; it has no combo, so the second loop skips it.
    for (int entry : {kScopeEntryDacOffset, kScopeEntryDacOutput, kEntryScopeEdge, kScopeEntryAuxOut, kEntryTriggerPos,
                      kEntryScopeGain, kScopeEntryInputOffset})
        LoadItemToControls(*RowOfEntry(entry));
    for (int entry : {kScopeEntryDacOutput, kEntryScopeEdge, kScopeEntryAuxOut, kEntryTriggerPos, kEntryScopeGain,
                      kScopeEntryInputOffset})
        ComboChangeStep(*RowOfEntry(entry));
    // The test's defaults are set as it shows; a read-back afterwards
    // leaves what the operator chose since (Continuous Mode unticked, say).
    if (!collecting && !keepNoiseChoices)
        SetNoiseDefaults();
    // This comes last because ComboChangeStep may have shown edits that this model must not show.
    HideForModel();
    m_bInitialising = 0;
}

void COscilloscopeDlg::LoadItemToControls(const Row& row)
{
    CDppParamInfo& entry = Entry(row.entry);
    if (row.combo) {
        auto* combo = m_controls.Get<QComboBox>(row.combo);
        std::vector<std::string> items = ComboItems(combo);
        // The value may not be among the items; ChooseComboItem then adds it to the list, and it
        // is appended to the combo before selecting so that the index exists.
        const ComboChoice choice = m_util.ChooseComboItem(items, entry);
        if (choice.bAdded)
            combo->addItem(Q(items.back()));
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(choice.nIndex);
    }
    if (row.edit) {
        // An edit-only row (the DAC offset) shows its value as the edit text.
        if (!row.combo && !entry.strValue.empty())
            entry.strEditText = entry.strValue;
        auto* edit = m_controls.Get<QLineEdit>(row.edit);
        const QSignalBlocker quiet(edit);
        edit->setText(Q(entry.strEditText));
        m_controls.SetText(row.units, entry.strUnit);
        m_controls.SetText(row.limits, entry.strLimits);
        m_controls.Get(row.limits)->setToolTip(Q(entry.strLimits));
        // The edit now matches its entry, so leaving it sends nothing.
        std::erase(m_dirtyEdits, row.entry);
        // Only the two offset rows have a spin, kept at the edit's number.
        const int spin = row.entry == kScopeEntryInputOffset ? IDC_SCOPE_INOF_SPIN
                         : row.entry == kScopeEntryDacOffset ? IDC_SCOPE_DACF_SPIN
                                                             : 0;
        if (spin)
            m_controls.Get<CSpinButtonCtrl>(spin)->SetPos(DecimalInt(entry.strEditText));
    }
}

void COscilloscopeDlg::ComboChangeStep(const Row& row)
{
    if (!row.combo)
        return;
    auto* combo = m_controls.Get<QComboBox>(row.combo);
    // With no selection (index -1) the entry is left as it is.
    const int index = combo->currentIndex();
    if (index < 0)
        return;
    CDppParamInfo& entry = Entry(row.entry);
    m_util.StoreComboChoice(ComboItems(combo), index, entry);
    if (row.edit)
        ShowRowEdit(row, entry.strComboText.find('#') != std::string::npos);
}

void COscilloscopeDlg::ShowRowEdit(const Row& row, bool show)
{
    m_controls.Show(row.edit, show);
    m_controls.Show(row.units, show);
    m_controls.Show(row.limits, show);
    if (row.entry == kScopeEntryInputOffset)
        m_controls.Show(IDC_SCOPE_INOF_SPIN, show);
    // Beside a shown edit only the combo's drop arrow is left.
    QWidget* combo = m_controls.Get(row.combo);
    // At scale 1 a shown edit leaves the combo 20 wide (its arrow alone, left of the edit), and a
    // hidden one gives it 80 + 20 = 100; the edit's current width keeps this right at any scale.
    const int editWidth = m_controls.Get(row.edit)->width();
    const int arrow = Scaled(kComboArrow);
    combo->resize(show ? arrow : editWidth + arrow, combo->height());
}

void COscilloscopeDlg::ShowTimebase()
{
    // The timebase text comes from the clock setting and the peaking time.
    m_controls.SetText(IDC_SCOPE_TIMEBASE,
                       ScopeTimebaseText(m_frame.Config80MHz(), m_host.deviceData.dPeakingTime));
    const int index = m_controls.Get<QComboBox>(IDC_SCOT_COMBO)->currentIndex();
    // The Position combo's index becomes the scope selection and the marker at once, and the
    // screen is redrawn with it.
    if (index >= 0) {
        m_scope.SetScopeSelection(index);
        m_view->SetTriggerMarker(index);
        m_view->DrawTrace();
    }
}

void COscilloscopeDlg::HideForModel()
{
    // Only the one model loses the channel and offset groups.
    if (m_host.profile.device_type != MODEL_ORVELD)
        return;
    for (int id : kOrvelDHidden)
        m_controls.Show(id, false);
}

void COscilloscopeDlg::OnRefreshTimer()
{
    // Each tick first takes any read-back waiting.
    TakeReadback();
    if (TakingTraces())
        m_hold.FollowAnswering();
    // A trace is fetched when a status says one is ready; without an
    // acquisition nothing else asks for the status.
    if (m_bAwaitingTrace && !m_view->NoiseMode() && m_host.device.IsConnected() &&
        m_host.device.AcqStatus() != ACQ_ACQUIRING)
        m_host.device.SendRequest(REQ_STATUS);
}

void COscilloscopeDlg::TakeReadback()
{
    // Nothing happens until the program flags a read-back ready, and it is acknowledged before
    // anything else.
    if (!m_host.deviceData.bReadbackValuesReady)
        return;
    m_scope.AcknowledgeReadbackValues();
    // The program read the settings back (after a send of its own, or
    // another window's): the device holds what this window shows, or is
    // about to.
    m_noiseTest.SettingsShownAnew();
    // m_refresh sorts the read-back by what caused it, as counted in OwnSent.
    switch (m_refresh.Take()) {
    case CScopeRefresh::Readback::Others:
        // Settings changed elsewhere (in the configuration window, say)
        // show here.
        FillControls(true);
        ShowTimebase();
        m_hold.ReadBack();
        break;
    case CScopeRefresh::Readback::OwnChange: m_hold.ReadBack(); break;
    // What the device took of the settings sent again is asked apart.
    case CScopeRefresh::Readback::OwnSentAgain: break;
    }
}

void COscilloscopeDlg::PostOwn(const std::string& commands, bool again)
{
    // Each own send is counted at once, so the read-back it brings is recognised as the window's
    // own.
    m_host.device.PostConfiguration(commands, true);
    OwnSent(again);
}

void COscilloscopeDlg::OwnSent(bool again)
{
    // The callback runs once the device has carried out this send. It takes the read-back if one
    // has come and tells m_refresh the send is finished; a window deleted by then is skipped
    // through the QPointer.
    const std::uint64_t send = m_refresh.OnSettingSent(again);
    // Read back before what is asked after it is carried out: a read-back
    // not come by then is lost, and the next is another's.
    m_host.device.WhenCarriedOut([window = QPointer<COscilloscopeDlg>(this), send] {
        if (!window)
            return;
        window->TakeReadback();
        window->m_refresh.OnSendCarriedOut(send);
    });
}

LRESULT COscilloscopeDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Ticks of the refresh timer come as timer messages with their id.
    if (msg == WM_TIMER && wParam == kRefreshTimerId) {
        OnRefreshTimer();
        return 0;
    }
    if (msg == WM_SCOPE_DATA) {
        // Traces arriving after the close are dropped.
        if (!m_bWindowOpen)
            return 0;
        if (m_view->NoiseMode()) {
            // In noise mode each trace goes to the test and ends the poll that asked for it; its
            // follow-up is posted from EndPoll.
            m_noiseTest.OnTrace(*this, m_frame.ScopeTrace());
            EndPoll();
            return 0;
        }
        // Taken while the device held other settings than those shown (or
        // may have), a trace is not drawn as if under them: the window
        // still waits for one it can draw.
        if (!m_hold.TraceCame())
            return 0;
        m_view->SetTrace(m_frame.ScopeTrace());
        // A trace read with a re-arm leaves the trigger armed again.
        m_bAwaitingTrace = (lParam & 1) != 0;
        // A settings note stays in place over the armed and taken texts.
        if (!m_bSettingsNote)
            SetStatusText(m_bAwaitingTrace ? kArmedText : kTraceTakenText);
        // With no further trace awaited, the hold stops checking the settings.
        if (!m_bAwaitingTrace)
            m_hold.Stop();
        return 0;
    }
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

void COscilloscopeDlg::OnArmTrigger()
{
    // Without a connection no trace is awaited, so the refresh timer asks for no status.
    if (!m_host.device.IsConnected()) {
        m_bAwaitingTrace = false;
        SetStatusText(kNotConnectedText);
        return;
    }
    m_scope.ArmScopeTrigger();
    m_bAwaitingTrace = true;
    SetStatusText(kArmedText);
    // The noise test checks the settings it sets itself.
    if (TakingTraces())
        m_hold.Watch();
}

void COscilloscopeDlg::SetStatusText(const char* text)
{
    auto* status = m_controls.Get<QLabel>(IDC_SCOPE_STATUS);
    status->setText(QString::fromLatin1(text));
    // The tooltip holds a capture path, which no longer belongs to the new text.
    status->setToolTip(QString());
    m_bSettingsNote = false;
}

void COscilloscopeDlg::ShowSettingsNote(const char* text)
{
    SetStatusText(text);
    // The flag is set after SetStatusText, which clears it.
    m_bSettingsNote = true;
}

// ---------------------------------------------------------------------------
// The settings shown, while traces are awaited

bool COscilloscopeDlg::TakingTraces() const
{
    // Traces count as being taken only while the window is open, a trace is awaited and the screen
    // is out of noise mode.
    return m_bWindowOpen && m_bAwaitingTrace && !m_view->NoiseMode();
}

// Builds "key=value;" for each row except the input offset, in Rows order, and hands it to m_hold;
// any row with no read-back yet gives an empty string. With two rows keyed A and B it builds
// "A=1;B=2;".
std::string COscilloscopeDlg::RecordedSettings()
{
    std::string settings;
    for (const Row& row : Rows()) {
        // Set to AUTO, the device moves its input offset itself.
        if (row.entry == kScopeEntryInputOffset)
            continue;
        const std::string& value = m_host.deviceData.*row.readback;
        if (value.empty())
            return std::string();
        settings += Entry(row.entry).strKey + "=" + value + ";";
    }
    return m_hold.SettingsIn(settings);
}

std::string COscilloscopeDlg::AsSent(const Row& row, const std::string& value)
{
    // Loaded into a copy of the row as a read-back is loaded into it.
    CDppParamInfo entry = Entry(row.entry);
    entry.strValue = value;
    m_util.StripUnits(entry);
    if (row.combo) {
        std::vector<std::string> items = ComboItems(m_controls.Get<QComboBox>(row.combo));
        m_util.ChooseComboItem(items, entry);
    } else {
        entry.strEditText = entry.strValue;
    }
    // Both sides of a comparison pass through this same loading and composing, so two spellings of
    // one setting compare equal.
    m_util.ComposeValue(entry);
    return entry.strValue;
}

bool COscilloscopeDlg::AreShown(const std::string& settings)
{
    for (const Row& row : Rows()) {
        if (row.entry == kScopeEntryInputOffset)
            continue;
        const CDppParamInfo& entry = Entry(row.entry);
        const std::string held = GetCommandValue(entry.strKey, settings);
        // A row missing from the settings, or whose normalised value differs from the shown value
        // with its unit, means they are not shown; the input offset is skipped, as in
        // RecordedSettings.
        if (held.empty() || AsSent(row, held) != AsSent(row, m_util.ValueWithUnit(entry)))
            return false;
    }
    return true;
}

void COscilloscopeDlg::SendShown()
{
    std::string commands;
    for (const Row& row : Rows()) {
        const CDppParamInfo& entry = Entry(row.entry);
        // Every row is included here, the input offset as well.
        commands += ScopeSettingCommand(entry.strKey, m_util.ValueWithUnit(entry));
    }
    if (!commands.empty())
        PostOwn(commands, true);
}

void COscilloscopeDlg::ArmTrigger()
{
    m_scope.ArmScopeTrigger();
}

void COscilloscopeDlg::Say(const char* text, bool note)
{
    // The same plain text already showing is not set again, so its tooltip stays; a note is always
    // shown.
    if (!note && !m_bSettingsNote && StatusText() == text)
        return;
    if (note)
        ShowSettingsNote(text);
    else
        SetStatusText(text);
}

void COscilloscopeDlg::ClearScreen()
{
    m_view->Clear();
}

void COscilloscopeDlg::DeviceLost(DeviceLoss loss)
{
    // A lost device matters here only while traces are being taken.
    if (!TakingTraces())
        return;
    switch (loss) {
    // Only the device itself, restarted, is sent the settings shown.
    case DeviceLoss::Restarted: m_hold.Restarted(); break;
    case DeviceLoss::OtherUnit:
        // The program follows the device no further (its data are held):
        // the unit in its place is asked for no trace, and its settings are
        // not checked against those shown.
        m_bAwaitingTrace = false;
        m_hold.Stop();
        SetStatusText(kOtherUnitText);
        break;
    // A silent one, or a closed link, is sent nothing.
    default: m_hold.FollowAnswering(); break;
    }
}

// The changed settings are not used here; the check against those shown is asked for at once.
void COscilloscopeDlg::SettingsChangedElsewhere(const std::string&)
{
    // Asked now, not at the next period.
    if (TakingTraces())
        m_hold.CheckNow();
}

// ---------------------------------------------------------------------------
// Settings

void COscilloscopeDlg::OnComboSelected(int entryIndex)
{
    const Row& row = *RowOfEntry(entryIndex);
    // The choice is stored in the entry first, so the send below takes it.
    ComboChangeStep(row);
    if (entryIndex == kEntryTriggerPos) {
        const int index = m_controls.Get<QComboBox>(IDC_SCOT_COMBO)->currentIndex();
        m_scope.SetScopeSelection(index);
        m_view->SetTriggerMarker(index);
        m_view->DrawTrace();
    }
    // A new gain in noise mode refreshes the noise controls and starts the counts over.
    if (entryIndex == kEntryScopeGain && m_view->NoiseMode()) {
        RefreshNoiseControls();
        m_noiseCalc.Reset();
    }
    SendSetting(entryIndex);
}

void COscilloscopeDlg::OnEditEdited(int entryIndex, const QString& text)
{
    const Row& row = *RowOfEntry(entryIndex);
    CDppParamInfo& entry = Entry(entryIndex);
    // Each keystroke is stored in the entry, and in the profile for rows that have a profile text;
    // the edit is marked dirty once.
    entry.strEditText = S(text);
    if (row.profileText)
        m_host.profile.*row.profileText = entry.strEditText;
    if (std::find(m_dirtyEdits.begin(), m_dirtyEdits.end(), entryIndex) == m_dirtyEdits.end())
        m_dirtyEdits.push_back(entryIndex);
}

void COscilloscopeDlg::OnEditFinished(int entryIndex)
{
    // Only what was typed is sent, once: leaving an edit untouched sends
    // nothing, and the message box of a refusal takes the focus without
    // asking again.
    if (m_bChecking || std::find(m_dirtyEdits.begin(), m_dirtyEdits.end(), entryIndex) == m_dirtyEdits.end())
        return;
    // The dirty mark goes before the send, so a refused value is not sent again until it is typed
    // again.
    std::erase(m_dirtyEdits, entryIndex);
    SendSetting(entryIndex);
}

void COscilloscopeDlg::OnSpin(int entryIndex, int delta)
{
    const Row& row = *RowOfEntry(entryIndex);
    auto* spin = m_controls.Get<CSpinButtonCtrl>(entryIndex == kScopeEntryInputOffset ? IDC_SCOPE_INOF_SPIN
                                                                                      : IDC_SCOPE_DACF_SPIN);
    int low = 0;
    int high = 0;
    spin->GetRange(low, high);
    // The number is taken from the edit's text plus the step, clamped to the spin's range: "2045"
    // with a step of 5 on the input offset gives 2047.
    const int value = std::clamp(DecimalInt(m_controls.GetText(row.edit)) + delta, low, high);
    const QString text = QString::number(value);
    m_controls.Get<QLineEdit>(row.edit)->setText(text);
    // setText does not emit textEdited, so the new text is stored by hand; it is then sent at
    // once, and no dirty mark is left behind.
    OnEditEdited(entryIndex, text);
    std::erase(m_dirtyEdits, entryIndex);
    SendSetting(entryIndex);
}

void COscilloscopeDlg::SendSetting(int entryIndex)
{
    // Nothing is sent while controls are being filled, or for an index outside the parameter
    // table.
    if (m_bInitialising || entryIndex < 0 || entryIndex >= DPP_PARAM_COUNT)
        return;
    CDppParamInfo& entry = Entry(entryIndex);
    // A value counts as typed for an edit-only row, or for a row whose combo shows a '#' choice;
    // only typed values are checked.
    const bool typed = (entry.nControlKind & PARAM_EDIT) &&
                       (!(entry.nControlKind & PARAM_COMBO) || entry.strComboText.find('#') != std::string::npos);
    if (typed) {
        std::string message;
        if (!CheckScopeEditValue(entryIndex, entry.strEditText, message)) {
            // m_bChecking stops OnEditFinished from sending again while the box holds the focus; a
            // refused value is not sent.
            m_bChecking = true;
            AfxMessageBox(message, MB_ICONEXCLAMATION);
            m_bChecking = false;
            return;
        }
    }
    m_util.UpdateValueFromControls(entry);
    const std::string command = ScopeSettingCommand(entry.strKey, entry.strValue);
    // Nothing is posted when no command results.
    if (command.empty())
        return;
    PostOwn(command, false);
}

// ---------------------------------------------------------------------------
// Capture, region, moving, painting

void COscilloscopeDlg::OnCapture()
{
    // update() only schedules a repaint before the window is captured.
    update();
    CWindowCapture capture;
    const std::string path = CapturePath();
    // The capture counts as a success only when it returns 0.
    const bool ok = capture.CaptureWindowToFile(this, path, TRUE) == 0;
    auto* status = m_controls.Get<QLabel>(IDC_SCOPE_STATUS);
    // Where the file went: its name whole, its folder shortened in the
    // middle to the line's room; the whole path is the line's tip.
    const QString said = QString::fromLatin1(ok ? kCaptureOkText : kCaptureFailedText) +
                         QString::fromLatin1(ok ? " saved as " : " could not write ");
    const QString name = QString::fromLatin1(kCaptureFile);
    // The folder is the path without the file name's length, so the path has to end in
    // kCaptureFile.
    const QString folder = Q(path.substr(0, path.size() - name.size()));
    const QFontMetrics fm(status->font());
    // The room left for the folder is the line's inner width less the message and file name; a
    // negative room becomes 0, and the folder is then elided completely.
    const int room = status->contentsRect().width() - status->margin() * 2 - fm.horizontalAdvance(said + name);
    status->setText(said + fm.elidedText(folder, Qt::ElideMiddle, std::max(room, 0)) + name);
    status->setToolTip(Q(path));
    m_bSettingsNote = false;
}

std::string COscilloscopeDlg::CapturePath() const
{
    return CWindowCapture::CapturePathIn(m_host.profile.spectra_directory, kCaptureFile);
}

std::string COscilloscopeDlg::StatusText() const
{
    return m_controls.GetText(IDC_SCOPE_STATUS);
}

void COscilloscopeDlg::mousePressEvent(QMouseEvent* event)
{
    // Buttons other than the left go to QDialog's handling.
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window has no caption: it is dragged by its body. The window
    // system moves it where it can, else the window follows the mouse.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    m_bDragging = true;
    // The offset between the cursor and the frame's corner is kept, so the window does not jump to
    // the cursor.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void COscilloscopeDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void COscilloscopeDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends a drag.
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void COscilloscopeDlg::paintEvent(QPaintEvent*)
{
    // Only the face and the panel are painted here; the screen itself is the COscilloscope child
    // on top.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), ui::GetSysColor(ui::COLOR_BTNFACE));
    // The instrument: a dark bezel around the screen.
    const QRectF panel(kPanelLeft, kPanelTop, kPanelSize, kPanelSize);
    QLinearGradient bezel(panel.topLeft(), panel.bottomRight());
    bezel.setColorAt(0, QColor(96, 104, 112));
    bezel.setColorAt(1, QColor(40, 44, 50));
    p.setPen(QPen(QColor(24, 26, 30), 2));
    p.setBrush(bezel);
    p.drawRoundedRect(panel, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 22, 26));
    // A dark surround 8 pixels wide around the 268-pixel screen.
    p.drawRoundedRect(QRectF(kViewLeft - 8, kViewTop - 8, 268 + 16, 268 + 16), 6, 6);
    p.setPen(QColor(220, 224, 228));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(9);
    p.setFont(font);
    p.drawText(QRectF(kPanelLeft, kPanelTop + 8, kPanelSize, 20), Qt::AlignHCenter, QStringLiteral("OSCILLOSCOPE"));
}

void COscilloscopeDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 opens this window's help page.
    if (event->key() == Qt::Key_F1) {
        m_frame.ShowHelp(HIDD_OSCILLOSCOPE);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter in a setting takes it and moves on, as Tab does.
        QWidget* focus = focusWidget();
        const int id = focus ? ui::GetDlgCtrlID(focus) : 0;
        for (const Row& row : Rows()) {
            if (id != 0 && (id == row.edit || id == row.combo)) {
                // In an edit, Enter sends what was typed; in a combo it only moves the focus.
                if (id == row.edit)
                    OnEditFinished(row.entry);
                focusNextChild();
                event->accept();
                return;
            }
        }
        // Enter anywhere else is swallowed, so it does not press a default button.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Esc does not close the window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void COscilloscopeDlg::accept()
{
    // While a noise collection runs, the window refuses to close and says why.
    if (m_view->NoiseMode() && m_noiseCalc.running) {
        AfxMessageBox(CNoiseTest::kStopText);
        return;
    }
    // The window is hidden through DestroyWindow; QDialog::accept is not called.
    DestroyWindow();
}

// Does nothing, so nothing closes the window through reject.
void COscilloscopeDlg::reject()
{
}

void COscilloscopeDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window hides it through DestroyWindow, which also stops a running collection.
    DestroyWindow();
    event->accept();
}

// ---------------------------------------------------------------------------
// The noise test

void COscilloscopeDlg::RunNoiseTest()
{
    m_noiseTest.RunNoiseTest();
}

bool COscilloscopeDlg::NoiseRunStarted()
{
    // The start time is stamped on the first call of a running collection only, and kept by later
    // calls.
    if (!m_noiseCalc.running)
        return false;
    if (m_noiseCalc.start == 0)
        m_noiseCalc.start = m_noiseCalc.GetTimeMs();
    return true;
}

void COscilloscopeDlg::SetNoiseMode()
{
    // The noise test checks the settings it sets itself.
    m_hold.Stop();
    m_view->SetNoiseMode(true);
    // Noise traces are drawn in green; the controls are refreshed only while the window is open.
    m_view->SetTraceColor(COscilloscope::kNoiseTraceColor);
    if (m_bWindowOpen)
        RefreshNoiseControls();
}

void COscilloscopeDlg::ClearNoiseMode()
{
    m_view->SetNoiseMode(false);
    m_view->SetTraceColor(COscilloscope::kTraceColor);
    if (m_bWindowOpen)
        RefreshNoiseControls();
}

void COscilloscopeDlg::SetNoiseParameters(double evPerChannel, bool calibrationEnabled, double channels,
                                          const std::string& unit)
{
    m_noiseCalc.calibration = evPerChannel;
    // The calibration flag is kept as 1 or 0.
    m_noiseCalc.energy = calibrationEnabled ? 1 : 0;
    m_noiseCalc.channels = channels;
    m_noiseCalc.unit = unit;
    if (m_bWindowOpen)
        ShowCalibrationTexts();
}

void COscilloscopeDlg::ShowCalibrationTexts()
{
    // Without calibration the result unit shows as "Channels".
    m_controls.SetText(IDC_NOISE_UNIT, m_noiseCalc.energy ? m_noiseCalc.unit : std::string("Channels"));
    // An uncalibrated spectrum has no eV per channel to show.
    m_controls.SetText(IDC_NOISE_CAL, m_noiseCalc.calibration > 0 ? FixedText(m_noiseCalc.calibration + 0.0005, 3)
                                                                  : std::string(kNoCalibrationCalText));
}

bool COscilloscopeDlg::NoiseTestActive()
{
    return m_frame.NoiseTestActive();
}

void COscilloscopeDlg::SetNoiseTestActive(bool active)
{
    m_frame.SetNoiseTestActive(active);
}

CNoiseCalibration COscilloscopeDlg::ActiveCalibration()
{
    return m_frame.ActiveCalibration();
}

void COscilloscopeDlg::EnterNoiseMode(const CNoiseCalibration& calibration, const std::string& unit)
{
    SetNoiseMode();
    // Noise mode is set before the parameters, so the calibration texts show on an open window.
    SetNoiseParameters(calibration.evPerChannel, calibration.enabled, calibration.channels, unit);
}

void COscilloscopeDlg::LeaveNoiseMode()
{
    ClearNoiseMode();
}

void COscilloscopeDlg::NoiseSettingsSent()
{
    // The test sent them through its own door: only what follows a send of
    // the window's own is left to do.
    OwnSent(false);
}

void COscilloscopeDlg::OpenScopeWindow()
{
    // Open before the test (DPP > Digital Oscilloscope), the window still
    // shows what it showed then: the noise settings just sent and the
    // test's defaults (Continuous Mode among them) are filled in now.
    if (m_bWindowOpen) {
        FillControls();
        ShowTimebase();
        RefreshNoiseControls();
        ShowCalibrationTexts();
    }
    OpenWindow();
}

void COscilloscopeDlg::CloseScopeWindow()
{
    DestroyWindow();
}

void COscilloscopeDlg::SetNoiseDefaults()
{
    // Defaults are FWHM, plain noise and a Fano value of 119.0; Continuous Mode is ticked only
    // while the frame's noise test is active.
    m_controls.Get<QRadioButton>(IDC_NOISE_FWHM)->setChecked(true);
    OnResultKind(false);
    m_controls.Get<QRadioButton>(IDC_NOISE_PLAIN)->setChecked(true);
    OnFanoKind(false);
    m_controls.SetText(IDC_NOISE_FANO_VALUE, "119.0");
    ShowCalibrationTexts();
    if (m_frame.NoiseTestActive()) {
        m_controls.Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->setChecked(true);
        OnContinuous();
    }
}

void COscilloscopeDlg::OnResultKind(bool rms)
{
    // Both buttons are set here, as auto-exclusion is off; the FWHM flag is the opposite of the
    // RMS one.
    m_controls.Get<QRadioButton>(IDC_NOISE_FWHM)->setChecked(!rms);
    m_controls.Get<QRadioButton>(IDC_NOISE_RMS)->setChecked(rms);
    m_bRms = rms ? 1 : 0;
    m_noiseCalc.fwhm = rms ? 0 : 1;
    m_controls.SetText(IDC_NOISE_RESULT_LABEL, rms ? "RMS" : "FWHM");
    SetEditBackground(IDC_NOISE_RESULT, rms ? kRmsColor : kFwhmColor);
    RefreshNoiseControls();
    // Changing the result kind starts the counts over.
    m_noiseCalc.Reset();
}

void COscilloscopeDlg::OnFanoKind(bool fano)
{
    m_controls.Get<QRadioButton>(IDC_NOISE_PLAIN)->setChecked(!fano);
    m_controls.Get<QRadioButton>(IDC_NOISE_FANO)->setChecked(fano);
    m_bFano = fano ? 1 : 0;
    // The Fano choice also decides whether the Fano value can be edited, through
    // RefreshNoiseControls.
    m_noiseCalc.fano = m_bFano;
    RefreshNoiseControls();
    m_noiseCalc.Reset();
}

void COscilloscopeDlg::OnNoiseClear()
{
    // The inputs are read again before the counts reset.
    m_noiseTest.ReadNoiseInputs(*this);
    m_noiseCalc.Reset();
}

void COscilloscopeDlg::OnContinuous()
{
    const bool on = m_controls.Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->isChecked();
    m_noiseCalc.continuous = on ? 1 : 0;
    // Continuous mode collects 8 blocks per pass, otherwise 1.
    m_noiseCalc.blocksPerPass = on ? 8 : 1;
}

void COscilloscopeDlg::OnCollect(bool preview)
{
    m_noiseCalc.showTraces = preview ? 1 : 0;
    // The screen is cleared only when no collection is running, so one under way keeps its traces.
    if (!m_noiseCalc.running)
        m_view->Clear();
    m_noiseTest.CollectNoiseTraces(*this, preview, m_bFano != 0, m_bRms != 0,
                                   m_controls.Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->isChecked());
}

void COscilloscopeDlg::RefreshNoiseControls()
{
    // All noise controls follow whether the frame's noise test is active; the mean and standard
    // deviation stay hidden either way.
    const bool shown = m_frame.NoiseTestActive();
    for (int id : {IDC_NOISE_GROUP, IDC_NOISE_FWHM, IDC_NOISE_RMS, IDC_NOISE_PLAIN, IDC_NOISE_FANO, IDC_NOISE_PREVIEW,
                   IDC_NOISE_CALCULATE, IDC_NOISE_CLEAR, IDC_NOISE_CONTINUOUS, IDC_NOISE_RESULT_LABEL,
                   IDC_NOISE_RESULT, IDC_NOISE_CAL_LABEL, IDC_NOISE_CAL, IDC_NOISE_FANO_LABEL, IDC_NOISE_FANO_VALUE,
                   IDC_NOISE_UNIT, IDC_NOISE_STATUS, IDC_NOISE_FRAME})
        m_controls.Show(id, shown);
    for (int id : {IDC_NOISE_MEAN_LABEL, IDC_NOISE_MEAN, IDC_NOISE_STDDEV_LABEL, IDC_NOISE_STDDEV})
        m_controls.Show(id, false);
    m_controls.Enable(IDC_NOISE_FANO_VALUE, m_bFano != 0);
    // The busy dot shows only while a collection runs in an active test.
    m_controls.Show(IDC_NOISE_BUSY, shown && m_noiseCalc.running);
    m_noiseTest.ReadNoiseInputs(*this);
}

// ---- the collection view ----

void COscilloscopeDlg::Poll(std::function<void()> then)
{
    // The follow-up is always stored, replacing an earlier one, but no new poll starts while one
    // is under way or the window is closed; the stored follow-up then runs when the current poll
    // ends.
    m_pollThen = std::move(then);
    if (m_bPollUnderWay || !m_bWindowOpen)
        return;
    m_bPollUnderWay = true;
    // Each poll gets a new number, so a late callback of an earlier poll ends nothing.
    const std::uint64_t poll = ++m_nPoll;
    m_scope.PollScope();
    // The trigger and its trace are asked in their turn, behind what was
    // queued before them: once the device has carried them out, the trace
    // has come or its replies can no longer come.
    if (m_bPollUnderWay)
        m_host.device.WhenCarriedOut([window = QPointer<COscilloscopeDlg>(this), poll] {
            if (window && window->m_nPoll == poll)
                window->EndPoll();
        });
}

void COscilloscopeDlg::EndPoll()
{
    // A poll that is not under way has nothing to end, and no follow-up runs.
    if (!m_bPollUnderWay)
        return;
    DropPoll();
    // What follows the poll runs from the message loop: a trace handed over
    // while the poll is asked ends it before it has been asked whole.
    if (auto then = std::exchange(m_pollThen, nullptr))
        platform::PostCall([window = QPointer<COscilloscopeDlg>(this), then = std::move(then)] {
            if (window)
                then();
        });
}

void COscilloscopeDlg::DropPoll()
{
    m_bPollUnderWay = false;
    // The device's carrying out of this poll ends no later one.
    ++m_nPoll;
}

void COscilloscopeDlg::ReadNoiseInputs(double& fano, int& gainIndex)
{
    double value = 0;
    // A Fano text that does not parse counts as 0.
    if (!numtext::ParseDouble(m_controls.GetText(IDC_NOISE_FANO_VALUE), value))
        value = 0;
    fano = value;
    // The gain index is the Scope Gain combo's, or -1 with nothing chosen.
    gainIndex = m_controls.Get<QComboBox>(IDC_SCOG_COMBO)->currentIndex();
}

void COscilloscopeDlg::ShowFigures(const std::string& result, const std::string& mean, const std::string& stdDev,
                                   const std::string& status)
{
    m_controls.SetText(IDC_NOISE_RESULT, result);
    // The mean and standard deviation go into edits that RefreshNoiseControls keeps hidden.
    m_controls.SetText(IDC_NOISE_MEAN, mean);
    m_controls.SetText(IDC_NOISE_STDDEV, stdDev);
    m_controls.SetText(IDC_NOISE_STATUS, status);
}

void COscilloscopeDlg::ShowBusy(bool busy)
{
    // The busy dot never shows while the frame's noise test is inactive.
    m_controls.Show(IDC_NOISE_BUSY, busy && m_frame.NoiseTestActive());
}

void COscilloscopeDlg::ShowTrace(const std::uint8_t* trace, bool good)
{
    // A good trace is drawn in the noise green, any other in the plain trace red.
    m_view->SetTraceColor(good ? COscilloscope::kNoiseTraceColor : COscilloscope::kTraceColor);
    m_view->SetTrace(trace);
}

void COscilloscopeDlg::ShowError(const std::string& text)
{
    AfxMessageBox(text);
}
