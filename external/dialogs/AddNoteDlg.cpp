#include "external/dialogs/AddNoteDlg.h"

#include "external/dialogs/WizardControls.h"
#include "res/resource.h"
#include "ui/layout/DialogUnits.h"
#include "ui/layout/WindowFit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

struct NoteBox {
    int box;
    int update;
    int clear;
    const char* caption;
};

constexpr NoteBox kBoxes[] = {
    {IDC_HUT_GENERAL_NOTES, IDC_HUT_UPDATE_GENERAL, IDC_HUT_CLEAR_GENERAL, "General:"},
    {IDC_HUT_SYSTEM_NOTES, IDC_HUT_UPDATE_SYSTEM, IDC_HUT_CLEAR_SYSTEM, "Type of System:"},
    {IDC_HUT_PERFORMANCE_NOTES, IDC_HUT_UPDATE_PERFORMANCE, IDC_HUT_CLEAR_PERFORMANCE, "Performance and Other"},
};

// The frame the pages are laid out in: it asks for the page template's
// size, or its page's where that is larger, and needs only its page's least.
class PageFrame : public QFrame {
public:
    PageFrame(const QSize& pageSize, QWidget* parent) : QFrame(parent), m_pageSize(pageSize)
    {
        setFrameStyle(QFrame::Box | QFrame::Sunken);
        auto* pages = new QVBoxLayout(this);
        const int frame = frameWidth();
        pages->setContentsMargins(frame, frame, frame, frame);
        pages->setSpacing(0);
    }
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return QFrame::sizeHint().expandedTo(m_pageSize + QSize(frame, frame));
    }

private:
    QSize m_pageSize;
};

} // namespace

CAddNoteDlg::CAddNoteDlg(QWidget* parent, const CProductionFiles& files, platform::ProfileStore& profile)
    : CWizardDialog(parent), m_data(files, profile)
{
    SetTitle(kCaption);
    BuildControls();
}

CAddNoteDlg::~CAddNoteDlg() = default;

void CAddNoteDlg::BuildControls()
{
    ui::CControlMap& c = Controls();
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);

    // The notes beside the pages: as wide as the page template has them
    // where the screen has room, narrower where it has not; as tall as the
    // page area, their boxes sharing what their captions and buttons leave.
    auto* notes = new QVBoxLayout;
    body->addLayout(notes);
    const int notesWidth = ui::MapDialogRect(font(), QRect(0, 0, kNotesWidth, 0)).width();
    notes->addSpacerItem(new QSpacerItem(notesWidth, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    for (const NoteBox& b : kBoxes) {
        notes->addWidget(new QLabel(QString::fromLatin1(b.caption), this));
        auto* box = new QPlainTextEdit(this);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        box->setMinimumSize(ui::MapDialogRect(font(), QRect(0, 0, kLeastNotesWidth, 0)).width(),
                            box->fontMetrics().lineSpacing() * 3);
        wizard::KeepPlaceWhenHidden(box);
        c.Add(b.box, box);
        notes->addWidget(box, 1);
        auto* row = new QHBoxLayout;
        QPushButton* update = wizard::Button(QStringLiteral("Update"), this);
        QPushButton* clear = wizard::Button(QStringLiteral("Clear"), this);
        c.Add(b.update, update);
        c.Add(b.clear, clear);
        row->addStretch(1);
        row->addWidget(update);
        row->addWidget(clear);
        notes->addLayout(row);
        const int id = b.box;
        connect(update, &QPushButton::clicked, this, [this, id] { OnUpdate(id); });
        connect(clear, &QPushButton::clicked, this, [this, id] { OnClear(id); });
    }

    // The page area: the template's size where the screen has room; a page
    // that has less scrolls, the buttons staying in view below it.
    auto* placeholder =
        new PageFrame(ui::MapDialogRect(font(), QRect(0, 0, kPageWidth, kPageHeight)).size(), this);
    c.Add(IDC_HUT_PLACEHOLDER, placeholder);
    // (Without a stretch of its own: where the screen is too narrow for
    // both, the notes and the page area give up alike.)
    body->addWidget(new ui::CFitScrollArea(placeholder, this));

    auto* status = new QLabel(this);
    c.Add(IDC_HUT_DESIGNATOR_STATUS, status);
    top->addWidget(status);
    top->addLayout(ButtonRow());
}

BOOL CAddNoteDlg::OnInitDialog()
{
    SetPlaceholderID(IDC_HUT_PLACEHOLDER);
    const std::string status = m_data.GetDesignatorStatusText();
    Controls().SetText(IDC_HUT_DESIGNATOR_STATUS, status);
    // Without a current designator file nothing can be finished.
    if (status.find("Error", 1) != std::string::npos) {
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH})
            Controls().Show(id, false);
        for (const NoteBox& b : kBoxes) {
            Controls().Show(b.box, false);
            Controls().Show(b.update, false);
            Controls().Show(b.clear, false);
        }
    }
    return CWizardDialog::OnInitDialog();
}

void CAddNoteDlg::OnClear(int box)
{
    wizard::SetText(Controls(), box, std::string());
}

void CAddNoteDlg::OnUpdate(int box)
{
    const std::string text = wizard::GetText(Controls(), box);
    if (box == IDC_HUT_GENERAL_NOTES)
        m_data.m_strHardwareNotes = text;
    else if (box == IDC_HUT_SYSTEM_NOTES)
        m_data.m_strSystemNotes = text;
    else if (box == IDC_HUT_PERFORMANCE_NOTES)
        m_data.m_strPerformanceNotes = text;
}
