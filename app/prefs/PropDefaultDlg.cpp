/*
 * Implements the dialog for one default spectrum style, with a width list of 1 to 4, a colour
 * button and a tag edit. The caller sets m_nSlot, m_crColor, m_strTag and m_strWidth, then DoModal
 * fills the controls from them and runs the dialog. OnColor updates m_crColor as soon as a colour
 * is picked. accept checks the tag and the width before storing them back into m_strTag and
 * m_strWidth.
 */
#include "app/prefs/PropDefaultDlg.h"

#include "app/prefs/ColorButton.h"
#include "app/prefs/PrefsLogic.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "ui/draw/ColorRef.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CPropDefaultDlg::CPropDefaultDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* width = new QComboBox(this);
    for (const char* item : {"1", "2", "3", "4"})
        width->addItem(QString::fromLatin1(item));
    width->setToolTip(QStringLiteral("Contour width"));
    m_color = new CColorButton(this);
    auto* tag = new QLineEdit(this);
    tag->setToolTip(QStringLiteral("Tag name"));
    m_controls.Add(IDC_DEF_WIDTH, width);
    m_controls.Add(IDC_DEF_COLOR, m_color);
    m_controls.Add(IDC_DEF_TAG, tag);
    grid->addWidget(new QLabel(QStringLiteral("Contour Width:"), this), 0, 0);
    grid->addWidget(width, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Contour Color:"), this), 1, 0);
    grid->addWidget(m_color, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tag:"), this), 2, 0);
    grid->addWidget(tag, 2, 1);
    top->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPropDefaultDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPropDefaultDlg::reject);
    connect(m_color, &QPushButton::clicked, this, [this] { OnColor(); });
}

CPropDefaultDlg::~CPropDefaultDlg() = default;

int CPropDefaultDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

BOOL CPropDefaultDlg::OnInitDialog()
{
    m_controls.SetText(IDC_DEF_TAG, m_strTag);
    auto* width = m_controls.Get<QComboBox>(IDC_DEF_WIDTH);
    // For a width not in the list, findText returns -1 and the combo is left with no current item;
    // accept then keeps m_strWidth.
    width->setCurrentIndex(width->findText(platform::FromCodePage(m_strWidth)));
    m_color->SetColor(ui::ToQColor(m_crColor));
    return TRUE;
}

void CPropDefaultDlg::OnColor()
{
    COLORREF color = m_crColor;
    // Cancelling the colour dialog keeps the previous colour.
    if (!platform::GetPrompter().ColorDialog(color))
        return;
    m_crColor = color;
    m_color->SetColor(ui::ToQColor(m_crColor));
}

void CPropDefaultDlg::accept()
{
    const std::string tag = m_controls.GetText(IDC_DEF_TAG);
    // A tag that is too long or not valid keeps the dialog open with focus on the tag edit.
    if (!CPrefsFields::CheckMaxChars(tag, kMaxTag)) {
        m_controls.Get(IDC_DEF_TAG)->setFocus();
        return;
    }
    // New spectra take this tag, and a file whose tag the reader refuses
    // could not be opened again.
    if (!CSpectrumHeader::IsValidTagText(tag)) {
        AfxMessageBox(res::LoadString(IDS_INVALID_TAG), MB_OK | MB_TOPMOST);
        m_controls.Get(IDC_DEF_TAG)->setFocus();
        return;
    }
    std::string width = m_controls.GetText(IDC_DEF_WIDTH);
    // A width the list does not offer (from a settings file edited by hand)
    // stays as it was until one is chosen.
    if (width.empty())
        width = m_strWidth;
    // The width text must also fit kMaxWidthText before anything is stored, so the tag and the
    // width are only ever written together.
    if (!CPrefsFields::CheckMaxChars(width, kMaxWidthText))
        return;
    m_strTag = tag;
    m_strWidth = width;
    QDialog::accept();
}
