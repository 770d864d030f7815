#include "ui/print/ScreenCaptureDlg.h"

#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/bitmap/BitmapCtrl.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/layout/WindowFit.h"
#include "ui/print/PrinterSettings.h"
#include "ui/print/WindowCapture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPrinter>
#include <QPushButton>

namespace {

// The template: 492 x 316 dialog units; a 480 x 280 frame for the view,
// an etched line, and the buttons along the bottom.
constexpr int kCaptureWidthUnits = 492;
constexpr int kCaptureHeightUnits = 316;
constexpr int kButtonTop = 296;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

} // namespace

CScreenCaptureDlg::CScreenCaptureDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    const auto du = [&font](int x, int y, int w, int h) { return ui::MapDialogRect(font, QRect(x, y, w, h)); };
    // The template's size where the screen has room for it; on a smaller
    // screen the view is smaller (it scrolls) and the buttons stay along
    // the bottom.
    const QSize full = du(0, 0, kCaptureWidthUnits, kCaptureHeightUnits).size();
    const QSize size = full.boundedTo(ui::WindowRoom(this));
    const int dx = size.width() - full.width();
    const int dy = size.height() - full.height();
    setFixedSize(size);

    m_frame = new QFrame(this);
    m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame->setGeometry(du(6, 6, 480, 280).adjusted(0, 0, dx, dy));
    ui::SetDlgCtrlID(m_frame, IDC_CAPTURE_FRAME);
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(du(6, 290, 480, 2).adjusted(0, dy, dx, dy));

    const auto button = [&](int id, const char* text, int x, UINT tip) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        QRect r = du(x, kButtonTop, kButtonWidth, kButtonHeight).translated(0, dy);
        // Close keeps to the right-hand edge.
        if (id == IDOK)
            r.translate(dx, 0);
        b->setGeometry(r);
        b->setAutoDefault(false);
        ui::SetDlgCtrlID(b, id);
        if (tip)
            b->setToolTip(platform::FromCodePage(res::LoadString(tip)));
        return b;
    };
    m_save = button(IDC_CAPTURE_SAVE, "Save...", 6, IDS_CAPTURE_TIP_SAVE);
    m_clipboard = button(IDC_CAPTURE_CLIPBOARD, "Clipboard", 62, IDS_CAPTURE_TIP_CLIPBOARD);
    m_print = button(IDC_CAPTURE_PRINT, "Print", 118, IDS_CAPTURE_TIP_PRINT);
    m_setup = button(IDC_CAPTURE_SETUP, "Setup...", 174, IDS_CAPTURE_TIP_SETUP);
    m_close = button(IDOK, "Close", kCaptureWidthUnits - 6 - kButtonWidth, 0);
    m_close->setDefault(true);
    // Offered by the template, never by the dialog.
    for (QPushButton* hidden : {m_clipboard, m_print, m_setup}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    connect(m_save, &QPushButton::clicked, this, &CScreenCaptureDlg::OnSave);
    connect(m_clipboard, &QPushButton::clicked, this, &CScreenCaptureDlg::OnClipboard);
    connect(m_print, &QPushButton::clicked, this, &CScreenCaptureDlg::OnPrint);
    connect(m_setup, &QPushButton::clicked, this, &CScreenCaptureDlg::OnSetup);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

CScreenCaptureDlg::~CScreenCaptureDlg() = default;

BOOL CScreenCaptureDlg::OnInitDialog()
{
    if (!m_view) {
        m_view = new CBitmapCtrl(this);
        m_view->Create(m_frame->geometry());
        m_view->show();
    }
    if (!m_strFileName.empty())
        m_view->LoadBitmapFile(CWindowCapture::ResolveCapturePath(m_strFileName));
    return TRUE;
}

int CScreenCaptureDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

QPushButton* CScreenCaptureDlg::Button(int id) const
{
    for (QPushButton* b : {m_save, m_clipboard, m_print, m_setup, m_close})
        if (ui::GetDlgCtrlID(b) == id)
            return b;
    return nullptr;
}

std::string CScreenCaptureDlg::SaveStartFolder(const std::string& folder)
{
    if (folder == "." || folder == "./" || folder == ".\\")
        return {};
    if (folder.empty() || !QFileInfo(platform::FromCodePage(folder)).isDir())
        return {};
    return folder;
}

void CScreenCaptureDlg::OnSave()
{
    platform::FileDialogRequest request;
    request.save = true;
    request.title = "Save Bitmap As";
    request.initialFolder = SaveStartFolder(m_strSpectraFolder);
    request.filter = "Windows Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*||";
    request.defaultExtension = "bmp";
    request.overwritePrompt = true;
    std::vector<std::string> paths;
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
        return;
    const std::string target = paths.front();
    QFile capture(platform::FromCodePage(CWindowCapture::ResolveCapturePath(m_strFileName)));
    if (m_strFileName.empty() || !capture.exists()) {
        AfxMessageBox(res::LoadString(IDS_NO_CAPTURE_FILE), MB_OK | MB_TOPMOST);
        return;
    }
    const bool read = capture.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? capture.readAll() : QByteArray();
    if (!read || platform::ReplaceFileContents(target, bytes.toStdString()) != 0)
        AfxMessageBox(AfxFormatString1(IDS_ERROR_SAVING_FILE, target), MB_OK | MB_TOPMOST);
}

void CScreenCaptureDlg::OnClipboard()
{
    CWindowCapture().CopyBitmapFileToClipboard(m_pOwner, m_strFileName);
    QApplication::beep();
}

void CScreenCaptureDlg::OnPrint()
{
    CWindowCapture().PrintWindowImage(m_pOwner, m_strFileName);
}

void CScreenCaptureDlg::OnSetup()
{
    QPrinter printer;
    GetPrinterDeviceDefaults();
    ApplyAppPrinter(printer);
    if (platform::GetPrompter().PrintDialog(printer, true))
        AppPrinter() = SelectionFromPrinter(printer, AppPrinter().devNames);
}
