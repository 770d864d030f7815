/*
 * Puts the sample-changer run window on screen and passes every command to m_run, which calls back
 * through the IAscView methods to fill the boxes, list the procedures, enable controls and start
 * or stop the status timer. BuildControls registers each control in m_controls under its resource
 * id, and that is how those methods and kRunControls reach them. Commands that depend on the
 * folders first copy both folder edits into m_run through TakeFolders. DoModal shows the window,
 * runs the opening (heading styles, then m_run.Open()) and only then enters the loop. Done and
 * Cancel both leave through m_run, and Cancel leaves only once m_run.Close calls back.
 */
#include "procedures/dialogs/ASCDlg.h"

#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "procedures/ProcedureText.h"
#include "procedures/dialogs/ProcedureButton.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using procdlg::Button;

// The program's texts end their lines with CR LF; the boxes show plain
// line breaks.
QString BoxText(const std::string& text)
{
    // The text is converted from the code page first, then each CR LF pair becomes one line break;
    // a lone CR is left as it is, so "A\r\nB" shows as two lines.
    QString q = platform::FromCodePage(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

// The controls that a run or an unconfirmed changer disables.
constexpr int kRunControls[] = {IDC_ASC_RUN,           IDC_ASC_DEFAULTS,        IDC_ASC_PROCEDURES,
                                IDC_ASC_CREATE_LIST,   IDC_ASC_CLEAR_LIST,      IDC_ASC_PROCEDURES_LABEL,
                                IDC_ASC_CONTENT_PICTURE, IDC_ASC_STATUS_PICTURE, IDC_ASC_SETUP_HEADING,
                                IDC_ASC_RUN_HEADING,   IDC_ASC_SPECTRA_LABEL,   IDC_ASC_SPECTRA_FOLDER,
                                IDC_ASC_SPECTRA_BROWSE, IDC_ASC_PROCEDURE_LABEL, IDC_ASC_PROCEDURE_FOLDER,
                                IDC_ASC_PROCEDURE_BROWSE, IDOK};

} // namespace

// The run is built with this window as its view; the controls and the timer it will call into are
// all set up in this body, before DoModal or OnInitDialog lets it open.
CASCDlg::CASCDlg(const CProcedureHost& host, CRepeatRun& repeat, QWidget* parent)
    : QDialog(parent), m_run(host, *this, repeat)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    // The run's own period is used, so the run and its timer agree; each tick reaches
    // m_run.OnTimer through OnStatusTimer, and the timer runs only between the run's
    // StartStatusTimer and StopStatusTimer calls or until the window ends.
    m_statusTimer.setInterval(CAscRun::kStatusTimerMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &CASCDlg::OnStatusTimer);
    BuildControls();
    // Nothing runs yet to be stopped.
    EnableStop(false);
    // An empty spectra folder is the spectra folder in use: the box says which.
    m_controls.Get<QLineEdit>(IDC_ASC_SPECTRA_FOLDER)
        ->setPlaceholderText(platform::FromCodePage(EmptyRunFolderText(host.profile)));
}

CASCDlg::~CASCDlg() = default;

void CASCDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);

    m_setupHeading = new CLabel;
    m_setupHeading->SetText("Setup");
    c.Add(IDC_ASC_SETUP_HEADING, m_setupHeading);
    top->addWidget(m_setupHeading);

    auto* setup = new QGridLayout;
    // Each folder row holds a label, an edit at least as wide as 56 'x' characters of its font,
    // and a browse button just wide enough for "...." plus 16 pixels, in columns 0, 1 and 2.
    const auto folderRow = [&](int row, int labelId, const char* text, int editId, int browseId) {
        auto* label = new QLabel(QString::fromLatin1(text));
        auto* edit = new QLineEdit;
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(56, QLatin1Char('x'))));
        auto* browse = Button("...");
        browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
        c.Add(labelId, label);
        c.Add(editId, edit);
        c.Add(browseId, browse);
        setup->addWidget(label, row, 0);
        setup->addWidget(edit, row, 1);
        setup->addWidget(browse, row, 2);
    };
    folderRow(0, IDC_ASC_SPECTRA_LABEL, "ASC Acquisition Spectra Directory:", IDC_ASC_SPECTRA_FOLDER,
              IDC_ASC_SPECTRA_BROWSE);
    folderRow(1, IDC_ASC_PROCEDURE_LABEL, "ASC Procedure Directory:", IDC_ASC_PROCEDURE_FOLDER,
              IDC_ASC_PROCEDURE_BROWSE);
    auto* proceduresLabel = new QLabel(QStringLiteral("ASC Procedures:"));
    auto* procedures = new QComboBox;
    // Up to 16 names show in the dropped list before it scrolls.
    procedures->setMaxVisibleItems(16);
    c.Add(IDC_ASC_PROCEDURES_LABEL, proceduresLabel);
    c.Add(IDC_ASC_PROCEDURES, procedures);
    setup->addWidget(proceduresLabel, 2, 0);
    // Spans columns 1 and 2, under both the folder edits and their browse buttons.
    setup->addWidget(procedures, 2, 1, 1, 2);
    auto* listButtons = new QHBoxLayout;
    const struct {
        int id;
        const char* text;
    } lists[] = {{IDC_ASC_CREATE_LIST, "Create Procedure List From ASC Folder"},
                 {IDC_ASC_CLEAR_LIST, "Clear ASC Procedure List"},
                 {IDC_ASC_DEFAULTS, "Defaults"}};
    for (const auto& b : lists) {
        auto* button = Button(b.text);
        c.Add(b.id, button);
        listButtons->addWidget(button);
    }
    listButtons->addStretch(1);
    // The list buttons start under column 1, and the stretch keeps them packed to the left.
    setup->addLayout(listButtons, 3, 1, 1, 2);
    top->addLayout(setup);

    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    c.Add(IDC_ASC_FRAME, rule);
    top->addWidget(rule);

    m_runHeading = new CLabel;
    m_runHeading->SetText("Run Automatic Sample Changer Procedure");
    c.Add(IDC_ASC_RUN_HEADING, m_runHeading);
    top->addWidget(m_runHeading);

    auto* boxes = new QGridLayout;
    const auto box = [&](int col, int pictureId, QStyle::StandardPixmap icon, int labelId, const char* text,
                         int editId, bool readOnly) {
        auto* picture = new QLabel;
        picture->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
        auto* label = new QLabel(QString::fromLatin1(text));
        auto* edit = new QPlainTextEdit;
        edit->setReadOnly(readOnly);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * 10);
        c.Add(pictureId, picture);
        c.Add(labelId, label);
        c.Add(editId, edit);
        auto* caption = new QHBoxLayout;
        caption->addWidget(picture);
        caption->addWidget(label);
        caption->addStretch(1);
        boxes->addLayout(caption, 0, col);
        boxes->addWidget(edit, 1, col);
    };
    // The content box is read-only; the status box in the right-hand column is left writable.
    box(0, IDC_ASC_CONTENT_PICTURE, QStyle::SP_FileIcon, IDC_ASC_CONTENT_LABEL, "ASC Procedure Content:",
        IDC_ASC_CONTENT, true);
    box(1, IDC_ASC_STATUS_PICTURE, QStyle::SP_MessageBoxInformation, IDC_ASC_STATUS_LABEL,
        "ASC Repeat Measure Status:", IDC_ASC_STATUS_TEXT, false);
    // Stretch 1 gives the two boxes the height the window gains.
    top->addLayout(boxes, 1);

    auto* statusLine = new QLabel(QString::fromLatin1(CAscRun::kReadyText));
    statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A failure's reason is a sentence or two: it wraps instead of widening
    // the window past its screen.
    statusLine->setWordWrap(true);
    c.Add(IDC_ASC_STATUS_LINE, statusLine);
    top->addWidget(statusLine);

    auto* buttons = new QHBoxLayout;
    auto* runButton = Button("Run ASC Procedure");
    auto* stopButton = Button("Stop ASC Procedure");
    auto* done = Button("Done");
    auto* cancel = Button("Cancel");
    // Done is the default button, so Enter in a folder edit presses it; accept() still refuses
    // while Done is disabled.
    done->setDefault(true);
    c.Add(IDC_ASC_RUN, runButton);
    c.Add(IDC_ASC_STOP, stopButton);
    c.Add(IDOK, done);
    c.Add(IDCANCEL, cancel);
    buttons->addWidget(runButton);
    buttons->addWidget(stopButton);
    buttons->addStretch(1);
    buttons->addWidget(done);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // Each id given here was registered as a button made by Button(), and this cast relies on
    // that.
    const auto clicked = [&](int id, auto fn) {
        connect(static_cast<QPushButton*>(c.Get(id)), &QPushButton::clicked, this, fn);
    };
    // The folders are taken before the run starts, so it uses what the edits show now rather than
    // what was last taken.
    clicked(IDC_ASC_RUN, [this] {
        TakeFolders();
        m_run.RunProcedure();
    });
    clicked(IDC_ASC_STOP, [this] { m_run.StopByOperator(); });
    clicked(IDOK, [this] { accept(); });
    clicked(IDCANCEL, [this] { reject(); });
    // Defaults clears the procedure list in the same way Clear ASC Procedure List does.
    clicked(IDC_ASC_DEFAULTS, [this] { m_run.ClearProcedureList(); });
    clicked(IDC_ASC_CLEAR_LIST, [this] { m_run.ClearProcedureList(); });
    clicked(IDC_ASC_CREATE_LIST, [this] {
        TakeFolders();
        m_run.CreateProcedureList();
        // The entry the new list shows selected is the procedure loaded, as
        // if it had been picked: its content shows and Run follows it.
        if (m_controls.Get<QComboBox>(IDC_ASC_PROCEDURES)->currentIndex() >= 0)
            m_run.SelectProcedure(m_controls.GetText(IDC_ASC_PROCEDURES));
    });
    // Browsing starts from the folder text the edit holds at the moment of the click.
    clicked(IDC_ASC_SPECTRA_BROWSE, [this] { m_run.BrowseSpectraFolder(m_controls.GetText(IDC_ASC_SPECTRA_FOLDER)); });
    clicked(IDC_ASC_PROCEDURE_BROWSE,
            [this] { m_run.BrowseProcedureFolder(m_controls.GetText(IDC_ASC_PROCEDURE_FOLDER)); });
    // activated fires only on the operator's choice, so the refills in SetProcedureNames select no
    // procedure; the folders are taken first, as for Run.
    connect(procedures, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) {
                TakeFolders();
                m_run.SelectProcedure(m_controls.GetText(IDC_ASC_PROCEDURES));
            });
}

void CASCDlg::TakeFolders()
{
    // The procedure folder goes first and the spectra folder second; an empty spectra edit is
    // passed as it is, and the constructor's placeholder only shows the operator what it stands
    // for.
    m_run.TakeFolders(m_controls.GetText(IDC_ASC_PROCEDURE_FOLDER), m_controls.GetText(IDC_ASC_SPECTRA_FOLDER));
}

int CASCDlg::DoModal()
{
    // The opening's waits let the window paint meanwhile. Modal from the
    // first show: a window already shown does not become modal in exec(),
    // and the main window's commands would reach a run under way.
    setWindowModality(Qt::ApplicationModal);
    // The window is shown before the opening so that the opening's waits happen with it on screen;
    // exec() then only enters the loop, and Accepted maps to IDOK while anything else maps to
    // IDCANCEL.
    show();
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CASCDlg::OnInitDialog()
{
    // Both headings get the same font and colour; only their background colours differ.
    for (CLabel* heading : {m_setupHeading, m_runHeading}) {
        heading->SetFontName("Arial").SetFontSize(18).SetFontItalic(true).SetFontBold(false);
        heading->SetTextColor(RGB(0, 70, 213));
        // This is set after the font, so the minimum height follows the 18-size font just chosen.
        heading->setMinimumHeight(heading->LabelFont().pixelSize() + 12);
    }
    m_setupHeading->SetBkColor(RGB(248, 248, 246));
    m_runHeading->SetBkColor(RGB(252, 252, 253));
    // The run opens only after the window is styled, so its first view calls land on finished
    // controls.
    m_run.Open();
}

void CASCDlg::OnStatusTimer()
{
    m_run.OnTimer();
}

void CASCDlg::SetStatusLine(const std::string& text)
{
    m_controls.SetText(IDC_ASC_STATUS_LINE, text);
    // A window does not follow the height its wrapped line needs by itself:
    // the line asks for it, so that the boxes above make room instead of
    // being drawn over it.
    auto* line = m_controls.Get<QLabel>(IDC_ASC_STATUS_LINE);
    // Resetting to 0 first lets the line shrink again for a shorter text; a hidden line has no
    // width to measure, so it keeps 0 until a text arrives while it is shown.
    line->setMinimumHeight(0);
    if (line->isVisible())
        line->setMinimumHeight(line->heightForWidth(line->width()));
}

void CASCDlg::EnableControls(bool enabled)
{
    // Stop, the two boxes and the status line are not in the list: Stop follows EnableStop alone,
    // so a run can still be stopped while the rest is locked.
    for (int id : kRunControls)
        m_controls.Enable(id, enabled);
}

void CASCDlg::EnableRun(bool enabled)
{
    m_controls.Enable(IDC_ASC_RUN, enabled);
}

void CASCDlg::EnableStop(bool enabled)
{
    m_controls.Enable(IDC_ASC_STOP, enabled);
}

void CASCDlg::SetStatusText(const std::string& text)
{
    m_controls.Get<QPlainTextEdit>(IDC_ASC_STATUS_TEXT)->setPlainText(BoxText(text));
}

void CASCDlg::SetContent(const std::string& text)
{
    m_controls.Get<QPlainTextEdit>(IDC_ASC_CONTENT)->setPlainText(BoxText(text));
}

void CASCDlg::SetProcedureNames(const std::vector<std::string>& names, int selected)
{
    auto* combo = m_controls.Get<QComboBox>(IDC_ASC_PROCEDURES);
    // Signals stay blocked while the list is cleared and refilled, and the selection is set
    // afterwards; a selected value of -1 leaves no entry selected.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& name : names)
        combo->addItem(platform::FromCodePage(name));
    combo->setCurrentIndex(selected);
}

void CASCDlg::ShowFolders(const std::string& procedureFolder, const std::string& spectraFolder)
{
    // The folders are only shown here: m_run works with these texts once TakeFolders, Done or a
    // command hands them over.
    m_controls.SetText(IDC_ASC_PROCEDURE_FOLDER, procedureFolder);
    m_controls.SetText(IDC_ASC_SPECTRA_FOLDER, spectraFolder);
}

void CASCDlg::StartStatusTimer()
{
    m_statusTimer.start();
}

void CASCDlg::StopStatusTimer()
{
    m_statusTimer.stop();
}

void CASCDlg::accept()
{
    // Done is disabled while a run is active.
    if (!m_controls.IsEnabled(IDOK))
        return;
    // The edits' folders go to m_run before the timer stops and the dialog closes; Enter on the
    // default button comes here too, so the guard above covers it as well.
    m_run.Done(m_controls.GetText(IDC_ASC_PROCEDURE_FOLDER), m_controls.GetText(IDC_ASC_SPECTRA_FOLDER));
    m_statusTimer.stop();
    QDialog::accept();
}

void CASCDlg::reject()
{
    // Cancel, the window's close and Escape all come here. A run under way
    // ends first, as Stop ASC Procedure ends it: the window goes once the
    // device has carried the stop out, and nothing of the run is left.
    m_run.Close([this] {
        // The timer stops inside the callback, so ticks keep reaching the run while its stop is
        // being carried out.
        m_statusTimer.stop();
        QDialog::reject();
    });
}
