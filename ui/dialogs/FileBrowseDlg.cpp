/*
 * Builds the "File Browse" dialog at a fixed size from a layout in dialog units, shows the message
 * field in a read-only edit and lets Browse... replace the path. DoModal runs OnInitDialog before
 * exec, so the caller sets the title and message fields beforehand. UpdateData copies the message
 * into the edit each time it changes. OnBrowse asks the prompter for one program and updates the
 * path and the message from the answer.
 */
#include "ui/dialogs/FileBrowseDlg.h"

#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"

#include <QFileInfo>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The template: 212 x 46 dialog units.
constexpr int kBrowseWidthUnits = 212;
constexpr int kBrowseHeightUnits = 46;

} // namespace

CFileBrowseDlg::CFileBrowseDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    // Maps a rectangle in dialog units to pixels in the template font, so the whole layout scales
    // with that font.
    const auto du = [&font](int x, int y, int w, int h) { return ui::MapDialogRect(font, QRect(x, y, w, h)); };
    setFixedSize(du(0, 0, kBrowseWidthUnits, kBrowseHeightUnits).size());
    m_message = new QPlainTextEdit(this);
    m_message->setReadOnly(true);
    m_message->setGeometry(du(4, 4, 204, 20));
    ui::SetDlgCtrlID(m_message, IDC_FILE_BROWSE_MESSAGE);
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(du(4, 26, 204, 2));
    // Each button is 50 x 13 units on the row at y 30; at x 158 Cancel ends at 208, the right edge
    // of the message and the line (4 + 204).
    const auto button = [&](int id, const char* text, int x) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setGeometry(du(x, 30, 50, 13));
        ui::SetDlgCtrlID(b, id);
        return b;
    };
    m_browse = button(IDC_FILE_BROWSE_BUTTON, "Browse...", 4);
    QPushButton* ok = button(IDOK, "OK", 104);
    QPushButton* cancel = button(IDCANCEL, "Cancel", 158);
    // Enter in the dialog presses OK.
    ok->setDefault(true);
    connect(m_browse, &QPushButton::clicked, this, &CFileBrowseDlg::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CFileBrowseDlg::~CFileBrowseDlg() = default;

BOOL CFileBrowseDlg::OnInitDialog()
{
    // An empty title keeps kCaption.
    if (!m_strTitle.empty())
        setWindowTitle(platform::FromCodePage(m_strTitle));
    UpdateData();
    return TRUE;
}

int CFileBrowseDlg::DoModal()
{
    // exec does not call OnInitDialog, so DoModal calls it here. Anything other than Accepted,
    // such as closing the window, gives IDCANCEL.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CFileBrowseDlg::UpdateData()
{
    // The message's lines end in "\r\n"; the edit wants plain line breaks.
    QString text = platform::FromCodePage(m_strMessage);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_message->setPlainText(text);
}

void CFileBrowseDlg::OnBrowse()
{
    platform::FileDialogRequest request;
    request.save = false;
    request.title = m_strTitle.empty() ? std::string("Browse") : m_strTitle;
    request.filter = "Programs|*|All Files (*)|*||";
    request.executablesOnly = true;
    request.overwritePrompt = true;
    std::vector<std::string> paths;
    // The path is taken only when the dialog returns true with at least one path and that file
    // exists; a missing file leaves the path and message as they were. A cancelled dialog or an
    // empty list clears the path and keeps the message.
    if (platform::GetPrompter().FileDialog(request, paths) && !paths.empty()) {
        if (QFileInfo::exists(platform::FromCodePage(paths.front()))) {
            m_strPath = paths.front();
            // The message uses m_strTitle as it stands, so with no title it ends after the dash,
            // unlike the file dialog's "Browse" title.
            m_strMessage = "File located - " + m_strTitle;
        }
    } else {
        m_strPath.clear();
    }
    // Refreshes the edit in every case.
    UpdateData();
}
