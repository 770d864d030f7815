/*
 * Builds the Calibrate window's controls and connects each button, list and combo box to the
 * CCalibrateDlgLogic in m_logic, which does every check and change. Every control is registered in
 * m_controls under its resource id, and the handlers read and write the controls' text through
 * that map. OnInitDialog copies the active spectrum's calibration under the spectrum's lock and
 * starts the logic on it. After each edit that succeeds, ShowState copies the logic's list lines,
 * coefficient text and equation state back into the widgets. OK hands the copy to the active
 * spectrum and stores the AutoCal settings in the profile, and OnDestroy stores the equation type.
 */
#include "spectrum/dialogs/CalibrateDlg.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/CalibratePlotDlg.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "ui/layout/DialogUnits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The edit accepts at most kTextLimit characters, so the logic's own truncation never cuts typed
// text. Its minimum width is the width of widthChars zeros plus 12 pixels; for example, Edit(10)
// fits "0000000000".
QLineEdit* Edit(int widthChars)
{
    auto* e = new QLineEdit;
    e->setMaxLength(CCalibrateDlgLogic::kTextLimit);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(widthChars, QLatin1Char('0'))) + 12);
    return e;
}

} // namespace

// The base class receives the title and two CSProfile member pointers for the window's position.
// All controls are built here, and they get their content only in OnInitDialog.
CCalibrateDlg::CCalibrateDlg(QWidget* parent)
    : CToolDialog(kTitle, &CSProfile::calibrate_dlg_hpos, &CSProfile::calibrate_dlg_vpos, parent)
{
    BuildControls();
}

CCalibrateDlg::~CCalibrateDlg() = default;

void CCalibrateDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);

    // The equation: its choice and its terms.
    auto* equationRow = new QHBoxLayout;
    m_equation = new QComboBox;
    m_equation->addItems({QStringLiteral("Linear"), QStringLiteral("Quadratic")});
    // The equation is drawn as separate labels. The C term and its exponent are apart from A + B*x
    // so that ShowState can hide them for the linear equation.
    auto* ab = new QLabel(QStringLiteral("A  +  B * x  "));
    auto* cTerm = new QLabel(QStringLiteral("+  C * x"));
    auto* exponent = new QLabel(QStringLiteral("2"));
    // The exponent is set at three quarters of the label's point size and aligned to the top of
    // its cell, so it reads as a superscript.
    QFont small = exponent->font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    exponent->setFont(small);
    exponent->setAlignment(Qt::AlignTop);
    equationRow->addWidget(m_equation);
    equationRow->addSpacing(8);
    equationRow->addWidget(ab);
    equationRow->addWidget(cTerm);
    equationRow->addWidget(exponent);
    equationRow->addStretch(1);
    top->addLayout(equationRow);
    // Controls are registered under resource ids, and ShowState and the handlers reach them only
    // through m_controls.
    c.Add(IDC_CALIB_EQUATION, m_equation);
    c.Add(IDC_CALIB_AB_TERMS, ab);
    c.Add(IDC_CALIB_C_TERM, cTerm);
    c.Add(IDC_CALIB_C_EXPONENT, exponent);

    // Shows m_strCoefficients. The text can be selected with the mouse but not edited.
    auto* coefficients = new QLabel;
    coefficients->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(coefficients);
    c.Add(IDC_CALIB_COEFFICIENTS, coefficients);

    // The points, and the point being typed.
    auto* middle = new QHBoxLayout;
    m_list = new QListWidget;
    // Each list line holds the channel, value and deviation separated by tabs; the delegate sets
    // those fields at the tab stops 30 and 74.
    m_list->setItemDelegate(new specdlg::CTabStopDelegate({30, 74}, m_list));
    // The minimum width is 118 dialog units converted with the list's own font, and the minimum
    // height has room for eight lines.
    m_list->setMinimumWidth(ui::MapDialogRect(m_list->font(), QRect(0, 0, 118, 0)).width());
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * 8);
    middle->addWidget(m_list, 1);
    c.Add(IDC_CALIB_POINTS, m_list);

    auto* point = new QGridLayout;
    auto* channel = Edit(10);
    auto* value = Edit(10);
    auto* units = Edit(10);
    auto* cursor = specdlg::Button("C&ursor");
    auto* centroid = specdlg::Button("&Centroid");
    point->addWidget(new QLabel(QStringLiteral("Channel:")), 0, 0);
    point->addWidget(channel, 0, 1);
    point->addWidget(cursor, 0, 2);
    point->addWidget(centroid, 0, 3);
    point->addWidget(new QLabel(QStringLiteral("Value:")), 1, 0);
    point->addWidget(value, 1, 1);
    point->addWidget(new QLabel(QStringLiteral("Units:")), 2, 0);
    point->addWidget(units, 2, 1);
    auto* buttons = new QGridLayout;
    auto* add = specdlg::Button("&Add");
    // Add is made the default push button of the window.
    add->setDefault(true);
    auto* replace = specdlg::Button("&Replace");
    auto* remove = specdlg::Button("R&emove");
    auto* removeAll = specdlg::Button("Re&move All");
    auto* plot = specdlg::Button("&Plot...");
    buttons->addWidget(add, 0, 0);
    buttons->addWidget(replace, 0, 1);
    buttons->addWidget(remove, 1, 0);
    buttons->addWidget(removeAll, 1, 1);
    buttons->addWidget(plot, 2, 0);
    auto* right = new QVBoxLayout;
    right->addLayout(point);
    right->addLayout(buttons);
    right->addStretch(1);
    middle->addLayout(right);
    top->addLayout(middle);
    c.Add(IDC_CALIB_CHANNEL, channel);
    c.Add(IDC_CALIB_VALUE, value);
    c.Add(IDC_CALIB_UNITS, units);
    c.Add(IDC_CALIB_CURSOR, cursor);
    c.Add(IDC_CALIB_CENTROID, centroid);
    c.Add(IDC_CALIB_ADD, add);
    c.Add(IDC_CALIB_REPLACE, replace);
    c.Add(IDC_CALIB_REMOVE, remove);
    c.Add(IDC_CALIB_REMOVE_ALL, removeAll);
    c.Add(IDC_CALIB_PLOT, plot);

    // AutoCal.
    auto* autoCal = new QGroupBox(QStringLiteral("Auto Calibration (Ctrl+F5)"));
    auto* a = new QGridLayout(autoCal);
    m_method = new QComboBox;
    m_method->addItems({QStringLiteral("Centroid"), QStringLiteral("Cursor"), QStringLiteral("2 Peak Centroid")});
    auto* autoUnits = Edit(8);
    auto* autoValue = Edit(8);
    auto* autoValue2 = Edit(8);
    auto* peak2 = new QLabel(QStringLiteral("Peak 2 Value"));
    a->addWidget(new QLabel(QStringLiteral("Method:")), 0, 0);
    a->addWidget(m_method, 0, 1);
    a->addWidget(new QLabel(QStringLiteral("Units:")), 0, 2);
    a->addWidget(autoUnits, 0, 3);
    a->addWidget(new QLabel(QStringLiteral("Value:")), 1, 0);
    a->addWidget(autoValue, 1, 1);
    a->addWidget(peak2, 1, 2);
    a->addWidget(autoValue2, 1, 3);
    top->addWidget(autoCal);
    c.Add(IDC_AUTOCAL_METHOD, m_method);
    c.Add(IDC_AUTOCAL_UNITS, autoUnits);
    c.Add(IDC_AUTOCAL_VALUE, autoValue);
    c.Add(IDC_AUTOCAL_VALUE2, autoValue2);
    c.Add(IDC_AUTOCAL_VALUE2_LABEL, peak2);

    auto* end = new QHBoxLayout;
    auto* ok = specdlg::Button("OK");
    auto* cancel = specdlg::Button("Cancel");
    end->addStretch(1);
    end->addWidget(ok);
    end->addWidget(cancel);
    top->addLayout(end);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    specdlg::SetToolTips(c, {IDC_CALIB_UNITS, IDC_CALIB_REPLACE, IDC_CALIB_PLOT, IDC_CALIB_REMOVE_ALL, IDC_CALIB_VALUE,
                             IDC_CALIB_CURSOR, IDC_CALIB_CHANNEL, IDC_CALIB_CENTROID, IDC_CALIB_ADD, IDC_CALIB_REMOVE,
                             IDC_CALIB_EQUATION, IDC_AUTOCAL_UNITS, IDC_AUTOCAL_VALUE, IDC_AUTOCAL_VALUE2,
                             IDC_AUTOCAL_METHOD});

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(cursor, &QPushButton::clicked, this, [this] { OnCursor(); });
    connect(centroid, &QPushButton::clicked, this, [this] { OnCentroid(); });
    connect(plot, &QPushButton::clicked, this, [this] { OnPlot(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { OnSelectLine(row); });
    // The activated signal comes only from a user's choice. setCurrentIndex in ShowState and
    // OnInitDialog therefore does not call these handlers back.
    connect(m_equation, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnEquation(i); });
    connect(m_method, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnAutoCalMethod(i); });
}

// The calibration is copied into a local under the spectrum's lock, so the logic edits a copy and
// the spectrum is unchanged until OK. With no active spectrum the logic starts on an empty
// calibration, which Begin forces to linear. Without a profile the window shows the defaults:
// quadratic, keV, 5.89 and 6.49.
void CCalibrateDlg::OnInitDialog()
{
    const CSProfile* p = specdlg::Profile();
    const CSpectrum* s = specdlg::ActiveSpectrum();
    CCalibrate calibration;
    if (s) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        calibration.Copy(s->m_calibrate);
    }
    m_controls.SetText(IDC_CALIB_UNITS, calibration.m_strLabel);
    m_controls.SetText(IDC_CALIB_CHANNEL, "");
    m_controls.SetText(IDC_CALIB_VALUE, "");
    m_logic.Begin(calibration, p ? p->m_nCalibEquationType : CCalibrateDlgLogic::EQUATION_QUADRATIC);
    m_controls.SetText(IDC_AUTOCAL_UNITS, p ? p->AutoCalUnits : std::string("keV"));
    m_controls.SetText(IDC_AUTOCAL_VALUE, p ? p->AutoCalValue : std::string("5.89"));
    m_controls.SetText(IDC_AUTOCAL_VALUE2, p ? p->AutoCalValue2 : std::string("6.49"));
    const int method = p ? p->AutoCalMethod : 0;
    // A stored method outside the combo's three entries falls back to index 0, Centroid.
    m_method->setCurrentIndex(method >= 0 && method < m_method->count() ? method : 0);
    // Called directly because setCurrentIndex does not emit activated; this is what sets the Peak
    // 2 controls to match the stored method.
    OnAutoCalMethod(m_method->currentIndex());
    ShowState();
}

// Every control bound to the logic is rewritten from its state. This runs after each change, so
// the widgets never keep their own copy of the points.
void CCalibrateDlg::ShowState()
{
    specdlg::FillList(m_list, m_logic.m_lines, m_logic.m_nSelected);
    m_controls.SetText(IDC_CALIB_COEFFICIENTS, m_logic.m_strCoefficients);
    m_controls.Enable(IDC_CALIB_PLOT, m_logic.m_bPlotEnabled);
    {
        // Signals are blocked so that setting the index does not reach OnEquation and refit a
        // second time.
        const QSignalBlocker block(m_equation);
        m_equation->setCurrentIndex(m_logic.m_nEquation);
    }
    // The equation combo is disabled by ForceLinear, which runs when the copy is left with one
    // point or none. InsertPoint enables it again once the copy has more than two points.
    m_equation->setEnabled(m_logic.m_bEquationEnabled);
    m_controls.Show(IDC_CALIB_C_TERM, m_logic.CTermShown());
    m_controls.Show(IDC_CALIB_C_EXPONENT, m_logic.CTermShown());
}

void CCalibrateDlg::SetChannel(double channel)
{
    m_controls.SetText(IDC_CALIB_CHANNEL, CCalibrateDlgLogic::ChannelText(channel));
}

// With no active spectrum nothing happens. Otherwise the spectrum's channel count bounds the typed
// channel. The logic reports a refused point with a message box, and the window is redrawn only
// when the point is added.
void CCalibrateDlg::OnAdd()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s)
        return;
    if (m_logic.Add(Text(IDC_CALIB_CHANNEL), Text(IDC_CALIB_VALUE), s->m_nChannels))
        ShowState();
}

// With no selection the logic shows its message and returns FALSE, and nothing is redrawn.
void CCalibrateDlg::OnRemove()
{
    if (m_logic.Remove())
        ShowState();
}

void CCalibrateDlg::OnRemoveAll()
{
    m_logic.RemoveAll();
    ShowState();
}

// Checked as OnAdd checks, but against the selected point; a refused edit leaves the list as it
// was.
void CCalibrateDlg::OnReplace()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s)
        return;
    if (m_logic.Replace(Text(IDC_CALIB_CHANNEL), Text(IDC_CALIB_VALUE), s->m_nChannels))
        ShowState();
}

// The logic gets the row first and clips it to -1 when it is outside the points. A row of -1
// leaves the edits unchanged. Any other row fills them from its line; for example, "100\t5.89\t0"
// gives "100" and "5.89".
void CCalibrateDlg::OnSelectLine(int row)
{
    m_logic.Select(row);
    std::string channel;
    std::string value;
    m_logic.LineFields(row, channel, value);
    if (row < 0)
        return;
    m_controls.SetText(IDC_CALIB_CHANNEL, channel);
    m_controls.SetText(IDC_CALIB_VALUE, value);
}

// The Channel edit changes only when the active spectrum has a selected region. Otherwise it keeps
// its text.
void CCalibrateDlg::OnCentroid()
{
    double channel = 0.0;
    if (const CSpectrum* s = specdlg::ActiveSpectrum(); s && CCalibrateDlgLogic::CentroidChannel(*s, channel))
        SetChannel(channel);
}

// The plot view's cursor position is converted to a channel of the active spectrum. The result is
// an int, so the edit shows a whole channel.
void CCalibrateDlg::OnCursor()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s)
        return;
    CPlotView view;
    GetPlotView(view);
    SetChannel(CCalibrateDlgLogic::CursorChannel(*s, view.cursor));
}

// The logic refits the copy with the chosen equation, and ShowState shows the new coefficients,
// the deviations and the C term when it applies.
void CCalibrateDlg::OnEquation(int index)
{
    m_logic.SetEquation(index);
    ShowState();
}

// The Peak 2 label and edit are enabled only for index 2, "2 Peak Centroid".
void CCalibrateDlg::OnAutoCalMethod(int index)
{
    const bool two = CCalibrateDlgLogic::PeakTwoEnabled(index);
    m_controls.Enable(IDC_AUTOCAL_VALUE2_LABEL, two);
    m_controls.Enable(IDC_AUTOCAL_VALUE2, two);
}

// A modal plot of the current copy, including points not yet applied. With no active spectrum the
// plot is given 0 channels.
void CCalibrateDlg::OnPlot()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    CCalibratePlotDlg plot(m_logic.m_copy, s ? s->m_nChannels : 0, this);
    plot.exec();
}

// The copy goes to the spectrum as it stands, labelled with the Units edit's text. The AutoCal
// texts are stored in the profile without any check.
void CCalibrateDlg::OnOK()
{
    if (CSpectrum* s = specdlg::ActiveSpectrum())
        m_logic.Apply(*s, Text(IDC_CALIB_UNITS));
    if (CSProfile* p = specdlg::Profile()) {
        p->AutoCalUnits = Text(IDC_AUTOCAL_UNITS);
        p->AutoCalValue = Text(IDC_AUTOCAL_VALUE);
        p->AutoCalValue2 = Text(IDC_AUTOCAL_VALUE2);
        p->AutoCalMethod = m_method->currentIndex();
    }
    DestroyWindow();
}

// The edited copy is discarded, and the spectrum keeps its calibration.
void CCalibrateDlg::OnCancel()
{
    DestroyWindow();
}

// The equation is stored as its combo index: 0 for linear, 1 for quadratic.
void CCalibrateDlg::OnDestroy()
{
    if (CSProfile* p = specdlg::Profile())
        p->m_nCalibEquationType = m_logic.m_nEquation;
}
