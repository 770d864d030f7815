/*
 * Base class of the parameter pages. It builds a headed column frame and parameter rows: a group
 * box with a combo and/or a number edit, plus units and limits labels, kept in m_rows by parameter
 * key. UpdateControls gets the page's view from PageModel::LoadPage, and Mirror puts each row's
 * visibility, items, range and text into its widgets. That happens with m_bLoading set, so the
 * edits' textChanged handlers store nothing; then the page's OnPageLoaded runs. Changes from the
 * operator go the other way: OnComboChanged and OnEditChanged store them into the hub table entry
 * at the row's index and mark the page modified. Rows must exist before loading, because Mirror
 * and the handlers skip any key that has no row.
 */
#include "dppconfig/pages/ParamPage.h"

#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/ComboText.h"
#include "dppconfig/pages/NumberValidator.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "res/StringTable.h"
#include "ui/controls/Label.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Default edit width. It is also used when an edit is hidden and its own width cannot be relied
// on.
constexpr int kEditWidth = 90;
// What stays of a combo beside its shown edit: the drop arrow.
constexpr int kComboMargin = 20;

QString Text(const std::string& bytes)
{
    return platform::FromCodePage(bytes);
}

} // namespace

CParamPage::CParamPage(int page, const Headings& headings, UINT helpContext, QWidget* parent)
    : CCfgPropPage(parent), m_nPage(page), m_headings(headings), m_nHelpContext(helpContext)
{
}

CParamPage::~CParamPage() = default;

// ---------------------------------------------------------------------------
// Building

CLabel* CParamPage::MakeLabel(int id, const char* text, QWidget* parent)
{
    // With no parent given, the label belongs to the page.
    auto* label = new CLabel(parent ? parent : this);
    label->SetText(text);
    // As tall as its text: a label paints its whole rectangle.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_controls.Add(id, label);
    return label;
}

CLabel* CParamPage::MakeWarningLabel(int id, const char* text)
{
    CLabel* label = MakeLabel(id, text);
    label->SetFontName("Arial").SetFontSize(12).SetTextColor(kWarningText).SetBkColor(kWarningBack).SetFontBold(true);
    label->setWordWrap(true);
    label->hide();
    return label;
}

CLabel* CParamPage::MakeHvWarningLabel()
{
    m_lblHvWarning = MakeWarningLabel(IDC_HV_WARNINGS, "High Voltage Warnings");
    return m_lblHvWarning;
}

std::vector<QVBoxLayout*> CParamPage::BuildFrame(int columns, int advancedColumn)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    CLabel* title = MakeLabel(m_headings.titleId, m_headings.title);
    title->SetFontName("Arial").SetFontSize(24).SetTextColor(kTitleText).SetBkColor(kTitleBack).SetFontItalic(true)
        .SetFontBold(true);
    title->setMinimumHeight(30);
    outer->addWidget(title);

    CLabel* standard = MakeLabel(m_headings.standardId, m_headings.standard);
    standard->SetFontName("Arial").SetFontSize(18).SetTextColor(kHeadingText).SetBkColor(kStandardBack)
        .SetFontItalic(true);
    CLabel* advanced = MakeLabel(m_headings.advancedId, "Advanced");
    advanced->SetFontName("Arial").SetFontSize(18).SetTextColor(kHeadingText).SetBkColor(m_headings.advancedBack)
        .SetFontItalic(true);
    auto* flow = new CPageColumns(10);
    std::vector<QVBoxLayout*> made;
    const QWidget* heading = nullptr;
    // A column without its own heading is aligned to the last heading placed. With BuildFrame(3,
    // 1), column 0 has the standard heading, column 1 the advanced one, and column 2 is passed the
    // advanced heading.
    for (int i = 0; i < columns; ++i) {
        auto* column = new QVBoxLayout();
        column->setSpacing(4);
        CLabel* own = i == 0 ? standard : i == advancedColumn ? advanced : nullptr;
        if (own) {
            column->addWidget(own);
            heading = own;
        }
        flow->AddColumn(column, own ? nullptr : heading);
        made.push_back(column);
    }
    outer->addLayout(flow);
    // m_below holds what AddBelowColumns adds; the final stretch keeps everything at the top of
    // the page.
    m_below = new QVBoxLayout();
    outer->addLayout(m_below);
    outer->addStretch(1);
    return made;
}

void CParamPage::AddBelowColumns(QWidget* widget)
{
    if (m_below)
        m_below->addWidget(widget);
}

QGroupBox* CParamPage::MakeRow(const ParamRow& spec)
{
    RowWidgets row;
    row.index = FindDppParamIndex(spec.key);
    // spec.key must name a parameter in kDppParamRows, since the index found is used directly.
    const DppParamRow& param = kDppParamRows[static_cast<std::size_t>(row.index)];
    row.box = new QGroupBox(QString::fromLatin1(spec.caption), this);
    m_controls.Add(spec.boxId, row.box);
    auto* lines = new QVBoxLayout(row.box);
    lines->setContentsMargins(6, 2, 6, 4);
    lines->setSpacing(2);
    auto* controls = new QHBoxLayout();
    lines->addLayout(controls);
    row.line = controls;
    if (param.controlKind & PARAM_COMBO) {
        row.combo = new QComboBox(row.box);
        row.combo->setMinimumWidth(kEditWidth + kComboMargin);
        m_controls.Add(param.comboId, row.combo);
        // The event filter lets Return or Enter in this combo or edit move the focus on; see
        // eventFilter.
        row.combo->installEventFilter(this);
        const int index = row.index;
        connect(row.combo, qOverload<int>(&QComboBox::activated), this, [this, index] { OnComboChanged(index); });
        controls->addWidget(row.combo);
    }
    if (param.controlKind & PARAM_EDIT) {
        row.edit = new QLineEdit(row.box);
        row.edit->setFixedWidth(kEditWidth);
        SetNumberRange(row.edit, param.range);
        m_controls.Add(param.editId, row.edit);
        row.edit->installEventFilter(this);
        const int index = row.index;
        // textChanged also fires when Mirror sets the text, so storing is skipped while m_bLoading
        // is set.
        connect(row.edit, &QLineEdit::textChanged, this, [this, index] {
            if (!m_bLoading)
                OnEditChanged(index);
        });
        controls->addWidget(row.edit);
    }
    if (spec.unitsId) {
        row.units = new QLabel(row.box);
        m_controls.Add(spec.unitsId, row.units);
        controls->addWidget(row.units);
    }
    controls->addStretch(1);
    if (spec.limitsId) {
        // The limits go on their own line below the controls, word-wrapped, at 85% of the font
        // size.
        row.limits = new QLabel(row.box);
        row.limits->setWordWrap(true);
        QFont small = row.limits->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        row.limits->setFont(small);
        m_controls.Add(spec.limitsId, row.limits);
        lines->addWidget(row.limits);
    }
    // A second row with the same key replaces the first in the map, though the first row's widgets
    // stay on the page.
    m_rows[spec.key] = row;
    return row.box;
}

void CParamPage::PlaceRows(QVBoxLayout* column, std::initializer_list<ParamRow> rows)
{
    for (const ParamRow& r : rows)
        column->addWidget(MakeRow(r));
}

void CParamPage::AddToRow(const std::string& key, QWidget* widget)
{
    const RowWidgets* r = Row(key);
    if (!r || !r->line)
        return;
    // Before the stretch at the end of the line.
    r->line->insertWidget(r->line->count() - 1, widget);
}

const CParamPage::RowWidgets* CParamPage::Row(const std::string& key) const
{
    const auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : &it->second;
}

CDppParamInfo& CParamPage::Entry(const std::string& key)
{
    return cfghub::Entry(key);
}

QComboBox* CParamPage::Combo(const std::string& key) const
{
    const RowWidgets* r = Row(key);
    return r ? r->combo : nullptr;
}

QLineEdit* CParamPage::Edit(const std::string& key) const
{
    const RowWidgets* r = Row(key);
    return r ? r->edit : nullptr;
}

// ---------------------------------------------------------------------------
// The family

BOOL CParamPage::OnInitDialog()
{
    // Tips are set before OnInitPage, and the first load of the controls comes last.
    AddToolTips();
    OnInitPage();
    UpdateControls();
    return TRUE;
}

bool CParamPage::ReloadOnActivate() const
{
    return cfghub::Parts().reloadPages != 0;
}

BOOL CParamPage::OnSetActive()
{
    // When the hub asks for reloading, the page is rebuilt from the table; otherwise only
    // OnActivated runs.
    if (ReloadOnActivate())
        UpdateControls();
    else
        OnActivated();
    return CCfgPropPage::OnSetActive();
}

BOOL CParamPage::OnKillActive()
{
    // A number typed into an edit that still has the focus is finished here
    // as leaving the edit would finish it: moved into its range, or emptied
    // when it has no digits.
    for (const auto& [key, row] : m_rows) {
        QLineEdit* edit = row.edit;
        // Skipped are edits the operator has not changed, edits already holding an acceptable
        // number, and edits with no validator to fix them.
        if (!edit || !edit->isModified() || edit->hasAcceptableInput() || !edit->validator())
            continue;
        QString text = edit->text();
        edit->validator()->fixup(text);
        if (text != edit->text())
            edit->setText(text);
    }
    return CCfgPropPage::OnKillActive();
}

void CParamPage::UpdateControls()
{
    // LoadPage may update the device facts; they are stored back in the hub before the widgets are
    // touched.
    CDeviceFacts facts = cfghub::Facts();
    m_view = PageModel::LoadPage(cfghub::Table(), m_nPage, facts);
    cfghub::KeepFacts(facts);
    m_bLoading = true;
    Mirror();
    if (m_lblHvWarning)
        ShowWarning(m_lblHvWarning, m_view.polarity.bShown, m_view.polarity.strText);
    OnPageLoaded();
    m_bLoading = false;
}

void CParamPage::Mirror()
{
    for (std::size_t i = 0; i < m_view.layout.rows.size(); ++i) {
        const CPageRow& r = m_view.layout.rows[i];
        // m_view.rows runs in step with m_view.layout.rows: entry i of one describes entry i of
        // the other.
        const CRowView& v = m_view.rows[i];
        const RowWidgets* w = Row(r.strKey);
        if (!w)
            continue;
        const CDppParamInfo& e = cfghub::Table()[static_cast<std::size_t>(r.nIndex)];
        w->box->setVisible(r.bShown);
        w->box->setEnabled(r.bEnabled);
        if (w->combo)
            cfgpages::FillCombo(w->combo, r.items, v.nSelected);
        if (w->edit) {
            SetNumberRange(w->edit, r.range);
            w->edit->setText(Text(v.strEdit));
        }
        if (w->units)
            w->units->setText(Text(e.strUnit));
        if (w->limits)
            w->limits->setText(Text(r.strLimits));
        // An edit-only parameter always shows its edit; a combo-and-edit row shows it only when
        // the view asks for it.
        ShowEditOfRow(*w, e.nControlKind == PARAM_EDIT || v.bEditShown);
    }
}

// The units and limits labels follow the edit's visibility. A row that also has a combo is resized
// for its edit instead of merely showing or hiding the edit.
void CParamPage::ShowEditOfRow(const RowWidgets& row, bool shown)
{
    if (!row.edit)
        return;
    if (row.units)
        row.units->setVisible(shown);
    if (row.limits)
        row.limits->setVisible(shown);
    if (row.combo)
        ResizeComboForEdit(ui::GetDlgCtrlID(row.combo), ui::GetDlgCtrlID(row.edit), shown);
    else
        row.edit->setVisible(shown);
}

void CParamPage::OnComboChanged(int index)
{
    // Indexes outside the parameter table, or a parameter with no combo id, are ignored.
    if (index < 0 || index >= DPP_PARAM_COUNT)
        return;
    CDppParamInfo& e = cfghub::Table()[static_cast<std::size_t>(index)];
    const RowWidgets* w = Row(e.strKey);
    if (!w || !w->combo || e.nComboId == 0)
        return;
    const int selected = w->combo->currentIndex();
    if (selected < 0)
        return;
    // StoreComboChoice stores the chosen item and says whether the row's edit should be shown.
    // Only rows that have both a combo and an edit are laid out again.
    const bool editShown = PageModel::StoreComboChoice(e, cfgpages::ComboItems(w->combo), selected);
    if (e.nControlKind == (PARAM_COMBO | PARAM_EDIT))
        ShowEditOfRow(*w, editShown);
    // The page's own hook runs before the page is marked modified.
    AfterComboChanged(e.strKey);
    SetModified();
}

void CParamPage::OnEditChanged(int index)
{
    if (index < 0 || index >= DPP_PARAM_COUNT)
        return;
    CDppParamInfo& e = cfghub::Table()[static_cast<std::size_t>(index)];
    const RowWidgets* w = Row(e.strKey);
    if (!w || !w->edit)
        return;
    // The text is stored as typed. Range fixing happens when the operator leaves the edit or the
    // page.
    e.strEditText = platform::ToCodePage(w->edit->text());
    SetModified();
}

void CParamPage::ResizeComboForEdit(int comboId, int editId, bool showEdit)
{
    auto* combo = m_controls.Get<QComboBox>(comboId);
    auto* edit = m_controls.Get<QLineEdit>(editId);
    if (!combo || !edit)
        return;
    // For example, with the edit hidden this is 90, so the combo is at least 110 wide. With the
    // edit shown, the combo is fixed at 34 and its drop-down list is at least the edit's width
    // plus 20.
    const int editWidth = edit->width() > 0 && edit->isVisible() ? edit->width() : kEditWidth;
    if (showEdit) {
        edit->setVisible(true);
        // Only the drop arrow stays: the edit stands beside it.
        combo->setFixedWidth(kComboMargin + 14);
        combo->view()->setMinimumWidth(editWidth + kComboMargin);
    } else {
        edit->setVisible(false);
        combo->setMinimumWidth(editWidth + kComboMargin);
        // setFixedWidth had fixed the maximum width as well, so it is reset here to let the combo
        // grow again.
        combo->setMaximumWidth(QWIDGETSIZE_MAX);
        combo->view()->setMinimumWidth(editWidth);
    }
    combo->update();
}

// ---------------------------------------------------------------------------
// Helpers

void CParamPage::CheckPolarity()
{
    if (!m_lblHvWarning)
        return;
    // The warning follows the current device facts, not the view made at the last load.
    const PageRules::Warning w = PageRules::PolarityWarning(cfghub::Facts());
    ShowWarning(m_lblHvWarning, w.bShown, w.strText);
}

void CParamPage::ShowWarning(CLabel* label, bool shown, const std::string& text)
{
    if (!label)
        return;
    std::string lines = text;
    // Each CR becomes a line feed, so "a\rb" shows as two lines.
    for (char& c : lines)
        if (c == '\r')
            c = '\n';
    label->SetText(lines);
    label->setVisible(shown);
}

void CParamPage::SetTip(std::initializer_list<int> ids, UINT stringId)
{
    // Rich text, so that long tips wrap.
    const QString tip = QStringLiteral("<qt>%1</qt>").arg(Text(res::LoadString(stringId)).toHtmlEscaped());
    for (int id : ids)
        if (QWidget* w = m_controls.Get(id))
            w->setToolTip(tip);
}

void CParamPage::SetRowTip(const std::string& key, UINT stringId)
{
    const RowWidgets* r = Row(key);
    if (!r)
        return;
    // Missing widgets of the row are null and skipped; each of the others gets the tip under its
    // control id.
    for (QWidget* w : {static_cast<QWidget*>(r->box), static_cast<QWidget*>(r->combo), static_cast<QWidget*>(r->edit),
                       static_cast<QWidget*>(r->limits), static_cast<QWidget*>(r->units)})
        if (w)
            SetTip({ui::GetDlgCtrlID(w)}, stringId);
}

bool CParamPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // In a row's edit, Return or Enter stores the text at once and moves the focus on; in a
        // row's combo it only moves the focus. Either way the key is consumed and goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (const auto& [name, row] : m_rows) {
                if (watched == row.edit) {
                    OnEditChanged(row.index);
                    focusNextChild();
                    return true;
                }
                if (watched == row.combo) {
                    focusNextChild();
                    return true;
                }
            }
        }
    }
    return CCfgPropPage::eventFilter(watched, event);
}
