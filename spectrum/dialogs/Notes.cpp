/*
 * Builds the notes window from three labelled multi-line edits, two check boxes, and OK and
 * Cancel, all registered by control id in m_controls. Run copies a CNotesLogic into the controls
 * in edit form and runs the dialog modally. It saves the window's position to the profile either
 * way, and copies the controls back only on OK.
 */
#include "spectrum/dialogs/Notes.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "spectrum/dialogs/DialogSupport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNotes::CNotes(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    BuildControls();
}

CNotes::~CNotes() = default;

void CNotes::BuildControls()
{
    ui::CControlMap& c = m_controls;
    // Labels, edits and boxes stack top to bottom, with the buttons in a right-aligned row at the
    // bottom.
    auto* top = new QVBoxLayout(this);
    const struct {
        int id;
        const char* label;
    } texts[] = {{IDC_NOTES_GENERAL, "General:"},
                 {IDC_NOTES_SYSTEM, "Type of System:"},
                 {IDC_NOTES_OTHER, "Performance and Other Notes:"}};
    for (const auto& t : texts) {
        auto* edit = new QPlainTextEdit;
        // Tab moves focus to the next control instead of typing a tab into the note.
        edit->setTabChangesFocus(true);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(60, QLatin1Char('x'))));
        // The height is fixed at four line spacings plus 12 pixels, whatever the window's size.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
        top->addWidget(new QLabel(QString::fromLatin1(t.label)));
        top->addWidget(edit);
        c.Add(t.id, edit);
    }
    auto* notes = new QCheckBox(QStringLiteral("Include Notes When Printing"));
    auto* settings = new QCheckBox(QStringLiteral("Include DPP Settings When Printing"));
    top->addWidget(notes);
    top->addWidget(settings);
    c.Add(IDC_NOTES_INCLUDE_NOTES, notes);
    c.Add(IDC_NOTES_INCLUDE_SETTINGS, settings);

    auto* buttons = new QHBoxLayout;
    auto* ok = specdlg::Button("OK");
    auto* cancel = specdlg::Button("Cancel");
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    specdlg::SetToolTips(c, {IDC_NOTES_INCLUDE_NOTES, IDC_NOTES_GENERAL, IDC_NOTES_SYSTEM, IDC_NOTES_OTHER});
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CNotes::Run(CNotesLogic& notes)
{
    if (const CSProfile* p = specdlg::Profile())
        specdlg::PlaceAt(this, p->notes_dlg_hpos, p->notes_dlg_vpos);
    // Stored texts use CR LF; the edits get LF.
    m_controls.SetText(IDC_NOTES_GENERAL, CNotesLogic::ToEditText(notes.m_strGenNotes));
    m_controls.SetText(IDC_NOTES_SYSTEM, CNotesLogic::ToEditText(notes.m_strSysNotes));
    m_controls.SetText(IDC_NOTES_OTHER, CNotesLogic::ToEditText(notes.m_strNotes));
    m_controls.Get<QCheckBox>(IDC_NOTES_INCLUDE_NOTES)->setChecked(notes.m_bIncludeNotes != 0);
    m_controls.Get<QCheckBox>(IDC_NOTES_INCLUDE_SETTINGS)->setChecked(notes.m_bIncludeSettings != 0);

    // exec blocks until OK or Cancel; closing the window counts as Cancel.
    const bool ok = exec() == QDialog::Accepted;
    // The place is saved after Cancel too; only the notes are left untouched then.
    if (CSProfile* p = specdlg::Profile())
        specdlg::TopLeft(this, p->notes_dlg_hpos, p->notes_dlg_vpos);
    if (!ok)
        return false;
    // Edited texts go back with CR LF line ends, and the check boxes go back as 0 or 1.
    notes.m_strGenNotes = CNotesLogic::FromEditText(m_controls.GetText(IDC_NOTES_GENERAL));
    notes.m_strSysNotes = CNotesLogic::FromEditText(m_controls.GetText(IDC_NOTES_SYSTEM));
    notes.m_strNotes = CNotesLogic::FromEditText(m_controls.GetText(IDC_NOTES_OTHER));
    notes.m_bIncludeNotes = m_controls.Get<QCheckBox>(IDC_NOTES_INCLUDE_NOTES)->isChecked() ? 1 : 0;
    notes.m_bIncludeSettings = m_controls.Get<QCheckBox>(IDC_NOTES_INCLUDE_SETTINGS)->isChecked() ? 1 : 0;
    return true;
}
