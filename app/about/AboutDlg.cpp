/*
 * Builds the about box in code and registers each control under its resource id in the control
 * map. OnInitDialog, ShowView and outside callers reach the controls through that map.
 * OnInitDialog fills the header from the running program's version information and fills the list
 * from the given lines. ShowView shows or hides the lower controls as CAboutInfo::ViewFor decides.
 * A diagnostics request goes through IAboutDevice and answers later through a callback. m_bAsking
 * stops a second request while one is under way, and m_bDiagnosticsShown stops any further request
 * once an answer came.
 */
#include "app/about/AboutDlg.h"

#include "Version.h"
#include "app/about/VersionInfo.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "res/resource.h"
#include "ui/controls/StaticLink.h"

#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each row gives a link's control id, its text, and the page appended to the web site address; the
// table has exactly kLinks rows.
const struct {
    int id;
    const char* text;
    const char* page;
} kLinkPages[CAboutDlg::kLinks] = {
    {IDC_ABOUT_LINK_SOFTWARE, "Pivlar Software Download", "/software"},
    {IDC_ABOUT_LINK_FIRMWARE, "Firmware and FPGA Manager Download", "/firmware"},
    {IDC_ABOUT_LINK_VERSIONS, "Pivlar, Firmware and FPGA Version", "/versions"},
};

// The box shows line ends as the platform's.
QString BoxText(const std::string& text)
{
    QString shown = platform::FromCodePage(text);
    // The stored text keeps "\r\n" while the widget gets "\n", so kNotConnectedText shows as two
    // lines.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

CAboutDlg::CAboutDlg(IAboutDevice& device, std::vector<std::string> lines, QWidget* parent)
    : QDialog(parent), m_device(device), m_lines(std::move(lines))
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* top = new QVBoxLayout(this);

    auto* head = new QGridLayout;
    auto* description = new QLabel(this);
    QFont bold = description->font();
    bold.setBold(true);
    description->setFont(bold);
    auto* version = new QLabel(this);
    auto* legal = new QLabel(this);
    auto* date = new QLabel(this);
    auto* time = new QLabel(this);
    // Registration by id is what OnInitDialog, ShowView and Controls() rely on to find these
    // widgets later.
    m_controls.Add(IDC_ABOUT_DESCRIPTION, description);
    m_controls.Add(IDC_ABOUT_VERSION, version);
    m_controls.Add(IDC_ABOUT_LEGAL, legal);
    m_controls.Add(IDC_ABOUT_BUILD_DATE, date);
    m_controls.Add(IDC_ABOUT_BUILD_TIME, time);
    head->addWidget(description, 0, 0, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 0);
    head->addWidget(version, 1, 1, 1, 2);
    head->addWidget(legal, 2, 0, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Build:"), this), 3, 0);
    head->addWidget(date, 3, 1);
    head->addWidget(time, 3, 2);
    head->setColumnStretch(2, 1);
    top->addLayout(head);

    for (int i = 0; i < kLinks; ++i) {
        m_links[i] = new CStaticLink(std::string(PIVLAR_WEB_SITE) + kLinkPages[i].page, false, this);
        m_links[i]->setText(QString::fromLatin1(kLinkPages[i].text));
        m_controls.Add(kLinkPages[i].id, m_links[i]);
        top->addWidget(m_links[i]);
    }

    auto* label = new QLabel(QStringLiteral("Additional Information:"), this);
    auto* list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    auto* box = new QPlainTextEdit(this);
    box->setReadOnly(true);
    // Diagnostics come in columns.
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_controls.Add(IDC_ABOUT_LIST_LABEL, label);
    m_controls.Add(IDC_ABOUT_LIST, list);
    m_controls.Add(IDC_ABOUT_DIAGNOSTICS, box);
    top->addWidget(label);
    top->addWidget(list, 1);
    top->addWidget(box, 1);

    auto* buttons = new QHBoxLayout;
    auto* request = new QPushButton(QStringLiteral("Request Diagnostics"), this);
    auto* additional = new QPushButton(QStringLiteral("Additional Information"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Without autoDefault, Enter goes to OK rather than to whichever side button has focus.
    request->setAutoDefault(false);
    additional->setAutoDefault(false);
    ok->setDefault(true);
    m_controls.Add(IDC_ABOUT_REQUEST_DIAGNOSTICS, request);
    m_controls.Add(IDC_ABOUT_ADDITIONAL_INFO, additional);
    m_controls.Add(IDOK, ok);
    buttons->addWidget(request);
    buttons->addWidget(additional);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    top->addLayout(buttons);
    // The box starts hidden; ShowView decides its visibility from then on.
    box->hide();

    connect(request, &QPushButton::clicked, this, [this] { OnRequestDiagnostics(); });
    connect(additional, &QPushButton::clicked, this, [this] { OnAdditionalInformation(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 420);

    // OnInitDialog runs last, because it looks up controls that must already be registered.
    OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::DoModal()
{
    // The result of exec is ignored, so the box reports IDOK however it was closed.
    exec();
    return IDOK;
}

BOOL CAboutDlg::OnInitDialog()
{
    const CVersionInfo version;
    m_controls.SetText(IDC_ABOUT_DESCRIPTION, version.FileDescription());
    m_controls.SetText(IDC_ABOUT_VERSION, version.ProductVersion());
    m_controls.SetText(IDC_ABOUT_LEGAL, version.LegalCopyright());
    m_controls.SetText(IDC_ABOUT_BUILD_DATE, CVersionInfo::BuildDate());
    m_controls.SetText(IDC_ABOUT_BUILD_TIME, CVersionInfo::BuildTime());
    // Clearing the flag lets a new box ask the device again.
    m_bDiagnosticsShown = 0;
    auto* list = m_controls.Get<QListWidget>(IDC_ABOUT_LIST);
    list->clear();
    for (const std::string& line : m_lines)
        list->addItem(platform::FromCodePage(line));
    ShowView(CAboutInfo::kModeInformation);
    return TRUE;
}

std::vector<std::string> CAboutDlg::ListLines() const
{
    std::vector<std::string> lines;
    // Items are converted back to the program's code page, mirroring the conversion OnInitDialog
    // made.
    const auto* list = m_controls.Get<QListWidget>(IDC_ABOUT_LIST);
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(platform::ToCodePage(list->item(i)->text()));
    return lines;
}

void CAboutDlg::ShowView(int mode)
{
    // Connection is checked on every call, so a disconnected device shows the list alone even in
    // diagnostics mode.
    const CAboutView v = CAboutInfo::ViewFor(m_device.IsConnected(), mode);
    m_controls.Show(IDC_ABOUT_LIST, v.list);
    m_controls.Show(IDC_ABOUT_DIAGNOSTICS, v.diagnostics);
    m_controls.Show(IDC_ABOUT_REQUEST_DIAGNOSTICS, v.requestButton);
    m_controls.Show(IDC_ABOUT_ADDITIONAL_INFO, v.additionalButton);
    // A null label, as in the disconnected view, keeps the previous text.
    if (v.label)
        m_controls.SetText(IDC_ABOUT_LIST_LABEL, v.label);
}

void CAboutDlg::SetBoxText(const std::string& text)
{
    m_strBoxText = text;
    m_controls.Get<QPlainTextEdit>(IDC_ABOUT_DIAGNOSTICS)->setPlainText(BoxText(text));
}

void CAboutDlg::OnRequestDiagnostics()
{
    // The view switches before any early return, so pressing again after an answer just shows the
    // box again.
    ShowView(CAboutInfo::kModeDiagnostics);
    if (m_bDiagnosticsShown)
        return;
    if (!m_device.IsConnected()) {
        SetBoxText(kNotConnectedText);
        return;
    }
    // A press while a request is pending does nothing more.
    if (m_bAsking)
        return;
    m_bAsking = true;
    // The previous diagnostics are forgotten before asking again.
    m_device.ClearDiagnostics();
    SetBoxText(kWaitText);
    // The box stays usable while the device answers, and is told when the
    // answer came or the request was given up (a box closed meanwhile is
    // told nothing).
    QPointer<CAboutDlg> self(this);
    m_device.RequestDiagnostics([self](bool came, const std::string& text) {
        if (self)
            self->OnDiagnostics(came, text);
    });
}

void CAboutDlg::OnDiagnostics(bool came, const std::string& text)
{
    // Cleared on both outcomes, so after a failed request another press asks again.
    m_bAsking = false;
    if (came) {
        SetBoxText(text);
        m_bDiagnosticsShown = 1;
    } else {
        // Said, not left waiting: it may be asked again.
        SetBoxText(kNoAnswerText);
    }
    // The device's notes are read again whichever way the request ended.
    m_device.ReadDeviceNotes();
}

void CAboutDlg::OnAdditionalInformation()
{
    ShowView(CAboutInfo::kModeInformation);
}
