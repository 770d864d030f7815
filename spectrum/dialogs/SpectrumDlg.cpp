/*
 * Builds the Qt spectrum properties window and joins it to a CSpectrumDlgLogic, which owns the
 * edited header copy and the accept loop. The logic's runDialog calls RunOnce. RunOnce copies the
 * header copy into the controls, runs the window modally and, on OK, reads the controls back into
 * the copy. Width and colour choices go straight into the copy and redraw the contour button and
 * the width pictures. Typing an expression proposes a channel count until the operator picks one.
 */
#include "spectrum/dialogs/SpectrumDlg.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "spectrum/dialogs/Notes.h"
#include "ui/draw/ColorRef.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace {

// Only what a spectrum file's tag line takes back can be typed as a tag:
// letters, digits and '_'.
class CTagValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // An empty field is Intermediate, not Invalid, so the operator can clear it and type
        // again; Accepted checks the whole tag on OK.
        if (input.isEmpty())
            return Intermediate;
        return CSpectrumHeader::IsValidTagText(platform::ToCodePage(input)) ? Acceptable : Invalid;
    }
};

// The picture of width item n: a line 6 pixels below the top of a 16-pixel
// item, from x 4 to 32, n + 1 pixels wide.
QPixmap WidthPicture(int n, COLORREF color)
{
    QPixmap pixmap(36, 16);
    pixmap.fill(Qt::transparent);
    QPainter dc(&pixmap);
    // The pen is n + 1 pixels wide with flat caps, so item 0 shows a 1-pixel line whose ends stop
    // exactly at x 4 and 32.
    dc.setPen(QPen(ui::ToQColor(color), n + 1, Qt::SolidLine, Qt::FlatCap));
    dc.drawLine(4, 6, 32, 6);
    return pixmap;
}

} // namespace

CContourButton::CContourButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setMinimumWidth(60);
}

void CContourButton::SetLine(int width, COLORREF color)
{
    m_nWidth = width;
    m_crColor = color;
    update();
}

void CContourButton::paintEvent(QPaintEvent* event)
{
    // The button's own face is painted first so the line lies over it; the max draws a width of 0
    // or less as 1 pixel.
    QPushButton::paintEvent(event);
    QPainter dc(this);
    dc.setPen(QPen(ui::ToQColor(m_crColor), std::max(m_nWidth, 1), Qt::SolidLine, Qt::FlatCap));
    const int y = height() / 2;
    // The line is centred vertically and inset 4 pixels on the left and 6 on the right; a 60-pixel
    // button draws it from x 4 to 54.
    dc.drawLine(4, y, width() - 6, y);
}

CSpectrumDlg::CSpectrumDlg(QWidget* parent) : QDialog(parent), m_logic(specdlg::SpectraList())
{
    // The logic shows the window through this callback on each pass of its accept loop; runNotes
    // can be replaced the same way, so a test can answer for the notes window.
    m_logic.runDialog = [this](CSpectrumDlgLogic&) { return RunOnce(); };
    runNotes = [this](CNotesLogic& notes) {
        CNotes dialog(this);
        return dialog.Run(notes);
    };
    BuildControls();
}

CSpectrumDlg::~CSpectrumDlg() = default;

void CSpectrumDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Each edit spans columns 1 to 3 and is registered under its id. A label is registered only
    // when labelId is given, which lets the expression label be hidden together with its edit.
    auto addRow = [&](int row, const char* label, int id, QWidget* w, int labelId = 0) {
        auto* l = new QLabel(QString::fromLatin1(label));
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1, 1, 3);
        c.Add(id, w);
        if (labelId)
            c.Add(labelId, l);
    };
    auto* tag = new QLineEdit;
    tag->setValidator(new CTagValidator(tag));
    auto* file = new QLineEdit;
    auto* description = new QLineEdit;
    auto* expression = new QLineEdit;
    // Forty 'x' advances give the expression field room for a long formula.
    expression->setMinimumWidth(expression->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('x'))));
    addRow(0, "Tag:", IDC_SPECTRUM_TAG, tag);
    addRow(1, "File Name:", IDC_SPECTRUM_FILE_NAME, file);
    addRow(2, "Description:", IDC_SPECTRUM_DESCRIPTION, description);
    addRow(3, "Expression:", IDC_SPECTRUM_EXPRESSION, expression, IDC_SPECTRUM_EXPRESSION_LABEL);

    m_width = new QComboBox;
    m_width->setIconSize(QSize(36, 16));
    for (int n = 0; n < CSpectrumDlgLogic::kWidths; ++n)
        m_width->addItem(QIcon(WidthPicture(n, 0)), QString());
    m_color = new CContourButton;
    m_channels = new QComboBox;
    // Item g reads 256 << g (g 0 is 256, g 6 is 16384), so the combo index equals the header's
    // gain.
    for (int g = 0; g < CSpectrumDlgLogic::kGains; ++g)
        m_channels->addItem(QString::number(256 << g));
    grid->addWidget(new QLabel(QStringLiteral("Contour Width:")), 4, 0);
    grid->addWidget(m_width, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Contour Color:")), 4, 2);
    grid->addWidget(m_color, 4, 3);
    grid->addWidget(new QLabel(QStringLiteral("MCA Channels:")), 5, 0);
    grid->addWidget(m_channels, 5, 1);
    c.Add(IDC_SPECTRUM_WIDTH, m_width);
    c.Add(IDC_SPECTRUM_COLOR, m_color);
    c.Add(IDC_SPECTRUM_CHANNELS, m_channels);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* notes = specdlg::Button("Additional &Notes...");
    auto* ok = specdlg::Button("OK");
    auto* cancel = specdlg::Button("Cancel");
    ok->setDefault(true);
    buttons->addWidget(notes);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    c.Add(IDC_SPECTRUM_NOTES, notes);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    specdlg::SetToolTips(c, {IDC_SPECTRUM_TAG, IDC_SPECTRUM_WIDTH, IDC_SPECTRUM_DESCRIPTION, IDC_SPECTRUM_EXPRESSION,
                             IDC_SPECTRUM_FILE_NAME, IDC_SPECTRUM_CHANNELS, IDC_SPECTRUM_NOTES});

    // A new expression takes the channel count of the spectra it names as
    // it is typed, until the operator picks a count himself.
    connect(expression, &QLineEdit::textEdited, this,
            [this](const QString& text) { OnExpressionEdited(platform::ToCodePage(text)); });
    // activated fires only on the operator's own choice and not on setCurrentIndex, so the
    // proposals made in OnExpressionEdited never set this flag.
    connect(m_channels, qOverload<int>(&QComboBox::activated), this, [this] { m_bChannelsChosen = true; });
    connect(m_width, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnWidth(i); });
    connect(m_color, &QPushButton::clicked, this, [this] { OnColor(); });
    connect(notes, &QPushButton::clicked, this, [this] { OnNotes(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

BOOL CSpectrumDlg::Edit(CSpectrum* spectrum)
{
    // The flag is reset for each Edit but kept across refusals within it.
    m_bChannelsChosen = false;
    return m_logic.Edit(spectrum);
}

void CSpectrumDlg::OnExpressionEdited(const std::string& text)
{
    // Nothing changes once the operator has chosen a count, or while the combo is disabled. A -1
    // from NamedGain leaves the current count.
    if (m_bChannelsChosen || !m_logic.ChannelsEnabled())
        return;
    const int gain = m_logic.NamedGain(text);
    if (gain >= 0)
        m_channels->setCurrentIndex(gain);
}

void CSpectrumDlg::RefreshWidthItems()
{
    for (int n = 0; n < m_width->count(); ++n)
        m_width->setItemIcon(n, QIcon(WidthPicture(n, m_logic.m_headerCopy.m_crColor)));
}

void CSpectrumDlg::ShowHeader()
{
    const CSpectrumHeader& h = m_logic.m_headerCopy;
    m_controls.SetText(IDC_SPECTRUM_TAG, h.m_strTag);
    m_controls.SetText(IDC_SPECTRUM_FILE_NAME, h.m_strPath);
    m_controls.SetText(IDC_SPECTRUM_DESCRIPTION, h.m_strDescription);
    m_controls.SetText(IDC_SPECTRUM_EXPRESSION, h.m_strExpression);
    // Stored width w shows as item w - 1, clamped into range: width 0 shows item 0 and width 9
    // shows item 4. The gain is clamped the same way.
    m_width->setCurrentIndex(std::clamp(h.m_nWidth - 1, 0, CSpectrumDlgLogic::kWidths - 1));
    m_channels->setCurrentIndex(std::clamp(h.m_nGain, 0, CSpectrumDlgLogic::kGains - 1));
    m_color->SetLine(h.m_nWidth, h.m_crColor);
    RefreshWidthItems();
}

void CSpectrumDlg::ReadHeader()
{
    CSpectrumHeader& h = m_logic.m_headerCopy;
    h.m_strTag = m_controls.GetText(IDC_SPECTRUM_TAG);
    h.m_strPath = m_controls.GetText(IDC_SPECTRUM_FILE_NAME);
    h.m_strDescription = m_controls.GetText(IDC_SPECTRUM_DESCRIPTION);
    h.m_strExpression = m_controls.GetText(IDC_SPECTRUM_EXPRESSION);
    h.m_nWidth = m_width->currentIndex() + 1;
    // The gain is read back only while the combo is enabled; Edit restores a listed spectrum's own
    // gain in any case.
    if (m_logic.ChannelsEnabled())
        h.m_nGain = m_channels->currentIndex();
}

bool CSpectrumDlg::RunOnce()
{
    setWindowTitle(QString::fromLatin1(m_logic.Title().c_str()));
    m_controls.Enable(IDC_SPECTRUM_CHANNELS, m_logic.ChannelsEnabled());
    m_controls.Show(IDC_SPECTRUM_EXPRESSION, m_logic.ExpressionShown());
    m_controls.Show(IDC_SPECTRUM_EXPRESSION_LABEL, m_logic.ExpressionShown());
    // The window opens where it was last closed. Its place goes back into the profile after exec,
    // whether OK or Cancel was pressed.
    if (const CSProfile* p = specdlg::Profile())
        specdlg::PlaceAt(this, p->expression_dlg_hpos, p->expression_dlg_vpos);
    ShowHeader();
    const bool ok = exec() == QDialog::Accepted;
    if (CSProfile* p = specdlg::Profile())
        specdlg::TopLeft(this, p->expression_dlg_hpos, p->expression_dlg_vpos);
    // On Cancel the controls are not read, so the header copy keeps what it held.
    if (ok)
        ReadHeader();
    return ok;
}

void CSpectrumDlg::OnWidth(int index)
{
    // The width goes into the copy at once, so the colour button and later colour changes use it;
    // ReadHeader takes it again from the combo on OK.
    m_logic.m_headerCopy.m_nWidth = index + 1;
    m_color->SetLine(index + 1, m_logic.m_headerCopy.m_crColor);
}

void CSpectrumDlg::OnColor()
{
    COLORREF color = m_logic.m_headerCopy.m_crColor;
    // A cancelled colour dialog, or the same colour chosen again, changes nothing and skips the
    // redraw.
    if (!platform::GetPrompter().ColorDialog(color) || color == m_logic.m_headerCopy.m_crColor)
        return;
    m_logic.m_headerCopy.m_crColor = color;
    m_color->SetLine(m_logic.m_headerCopy.m_nWidth, color);
    RefreshWidthItems();
}

void CSpectrumDlg::OnNotes()
{
    // The texts typed so far stay when the window comes back from the notes.
    ReadHeader();
    // Without a profile, the notes still edit the header copy, but the settings flag lands in a
    // local byte that is then dropped.
    CSProfile* p = specdlg::Profile();
    BYTE unused = 0;
    m_logic.EditNotes(runNotes, p ? p->DppPrintConfig : unused);
}
