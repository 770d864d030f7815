/*
 * Runs the ROI editor as a CToolDialog over the active spectrum: the start and end edits, the
 * region list and the buttons all act through CRoiDlgLogic, and ShowState redraws the list and the
 * Details button from it after each change. The edit a plot click fills is the logic's armed edit,
 * set by focus events on the edits and by SetPositionFromPlot itself. OK applies the logic to the
 * active spectrum before closing; Cancel only closes.
 */
#include "spectrum/dialogs/RoiDlg.h"

#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "ui/layout/DialogUnits.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CRoiDlg::CRoiDlg(QWidget* parent) : CToolDialog(kTitle, &CSProfile::roi_dlg_hpos, &CSProfile::roi_dlg_vpos, parent)
{
    BuildControls();
    // The default runner shows the report modally over this dialog; ShowState keeps Details
    // disabled while no runner is set.
    runReport = [this](const CPeakReportRequest& request) { RunPeakReport(request, this); };
}

CRoiDlg::~CRoiDlg() = default;

void CRoiDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* edits = new QGridLayout;
    auto* start = new QLineEdit;
    auto* end = new QLineEdit;
    for (QLineEdit* e : {start, end}) {
        e->setMaxLength(CRoiDlgLogic::kTextLimit);
        // The filter only watches focus changes to arm an edit; it never consumes an event.
        e->installEventFilter(this);
    }
    edits->addWidget(new QLabel(QStringLiteral("Start:")), 0, 0);
    edits->addWidget(start, 0, 1);
    edits->addWidget(new QLabel(QStringLiteral("End:")), 1, 0);
    edits->addWidget(end, 1, 1);
    left->addLayout(edits);
    m_list = new QListWidget;
    m_list->setItemDelegate(new specdlg::CTabStopDelegate({36}, m_list));
    // At least 80 dialog units wide and eight text lines high.
    m_list->setMinimumWidth(ui::MapDialogRect(m_list->font(), QRect(0, 0, 80, 0)).width());
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * 8);
    left->addWidget(m_list, 1);
    top->addLayout(left, 1);
    c.Add(IDC_ROI_START, start);
    c.Add(IDC_ROI_END, end);
    c.Add(IDC_ROI_LIST, m_list);

    auto* buttons = new QVBoxLayout;
    auto* add = specdlg::Button("&Add");
    add->setDefault(true);
    auto* replace = specdlg::Button("Re&place");
    auto* remove = specdlg::Button("&Remove");
    auto* removeAll = specdlg::Button("R&emove All");
    auto* details = specdlg::Button("&Details...");
    auto* ok = specdlg::Button("OK");
    auto* cancel = specdlg::Button("Cancel");
    for (QPushButton* b : {add, replace, remove, removeAll, details})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    c.Add(IDC_ROI_ADD, add);
    c.Add(IDC_ROI_REPLACE, replace);
    c.Add(IDC_ROI_REMOVE, remove);
    c.Add(IDC_ROI_REMOVE_ALL, removeAll);
    c.Add(IDC_ROI_DETAILS, details);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    specdlg::SetToolTips(c, {IDC_ROI_REPLACE, IDC_ROI_START, IDC_ROI_END, IDC_ROI_ADD, IDC_ROI_REMOVE,
                             IDC_ROI_REMOVE_ALL, IDC_ROI_DETAILS});

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(details, &QPushButton::clicked, this, [this] { OnDetails(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { OnSelectLine(row); });
}

bool CRoiDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Focusing an edit, by hand or through FocusEdit, arms it so the next plot position lands
    // there.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_controls.Get(IDC_ROI_START))
            m_logic.m_nArmedEdit = CRoiDlgLogic::ARMED_START;
        else if (watched == m_controls.Get(IDC_ROI_END))
            m_logic.m_nArmedEdit = CRoiDlgLogic::ARMED_END;
    }
    return QDialog::eventFilter(watched, event);
}

void CRoiDlg::OnInitDialog()
{
    // Without an active spectrum the logic is reset to a fresh one, so no regions from an earlier
    // use remain.
    if (const CSpectrum* s = specdlg::ActiveSpectrum())
        m_logic.Begin(*s);
    else
        m_logic = CRoiDlgLogic();
    m_controls.SetText(IDC_ROI_START, "");
    m_controls.SetText(IDC_ROI_END, "");
    ShowState();
    // Nothing is armed until the operator goes to an edit.
    if (QWidget* add = m_controls.Get(IDC_ROI_ADD))
        add->setFocus();
    m_logic.m_nArmedEdit = CRoiDlgLogic::ARMED_NONE;
}

void CRoiDlg::ShowState()
{
    specdlg::FillList(m_list, m_logic.m_lines, m_logic.m_nSelected);
    m_controls.Enable(IDC_ROI_DETAILS, m_logic.DetailsEnabled() && runReport != nullptr);
}

void CRoiDlg::FocusEdit(int id)
{
    if (QWidget* w = m_controls.Get(id))
        w->setFocus();
}

void CRoiDlg::SetPositionFromPlot(int channel)
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!IsUp() || !s)
        return;
    std::string text;
    int next = CRoiDlgLogic::ARMED_NONE;
    // PositionFromPlot gives the text for the armed edit and the edit to arm next; false leaves
    // the edits and the arming alone.
    if (!m_logic.PositionFromPlot(*s, channel, text, next))
        return;
    // The text goes into the edit armed before this call, so this must come before FocusEdit,
    // whose focus event can change the arming.
    m_controls.SetText(m_logic.m_nArmedEdit == CRoiDlgLogic::ARMED_START ? IDC_ROI_START : IDC_ROI_END, text);
    FocusEdit(next == CRoiDlgLogic::ARMED_START ? IDC_ROI_START : IDC_ROI_END);
    // The focus may not move while another window is active: the arming
    // follows the edit that was meant.
    m_logic.m_nArmedEdit = next;
}

void CRoiDlg::OnAdd()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s)
        return;
    if (m_logic.Add(*s, Text(IDC_ROI_START), Text(IDC_ROI_END))) {
        ShowState();
        // After a region is added the focus returns to Start, which arms it for the next region.
        FocusEdit(IDC_ROI_START);
    }
}

void CRoiDlg::OnRemove()
{
    if (m_logic.Remove())
        ShowState();
}

void CRoiDlg::OnRemoveAll()
{
    m_logic.RemoveAll();
    ShowState();
}

void CRoiDlg::OnReplace()
{
    const CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s)
        return;
    if (m_logic.Replace(*s, Text(IDC_ROI_START), Text(IDC_ROI_END)))
        ShowState();
}

void CRoiDlg::OnSelectLine(int row)
{
    m_logic.Select(row);
    // A cleared selection still reaches the logic but leaves the edits as they are.
    if (row < 0)
        return;
    std::string start;
    std::string end;
    m_logic.LineFields(row, start, end);
    m_controls.SetText(IDC_ROI_START, start);
    m_controls.SetText(IDC_ROI_END, end);
}

void CRoiDlg::OnDetails()
{
    CSpectrum* s = specdlg::ActiveSpectrum();
    if (s && runReport)
        m_logic.ReportEdited(*s, runReport);
}

void CRoiDlg::OnOK()
{
    // Only OK calls Apply; without an active spectrum it closes without applying.
    if (CSpectrum* s = specdlg::ActiveSpectrum())
        m_logic.Apply(*s);
    DestroyWindow();
}

void CRoiDlg::OnCancel()
{
    DestroyWindow();
}
