/*
 * Builds the capture preview dialog in code from a dialog-unit template and wires up its buttons.
 * The constructor creates the frame, the line and the buttons and lays them out, but the bitmap
 * view is created only by OnInitDialog, which DoModal calls just before exec, so the file name
 * must be set before DoModal. LayOut runs from the constructor and on every resize, moving the
 * controls by what the dialog lacks against the template and re-creating the view whenever the
 * frame has moved. Save copies the capture file's bytes to a chosen path; the other handlers pass
 * the work to CWindowCapture or the application printer.
 */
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
#include "ui/print/PrinterSettings.h"
#include "ui/print/WindowCapture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>

#include <utility>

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
    // The template's size; on a screen without room for it the window rule
    // makes it smaller, and the view shrinks (it scrolls) with the buttons
    // staying along the bottom (resizeEvent).
    setFixedSize(TemplateRect(0, 0, kCaptureWidthUnits, kCaptureHeightUnits).size());

    // The frame only marks the place; the view is created over its geometry.
    m_frame = new QFrame(this);
    m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::SetDlgCtrlID(m_frame, IDC_CAPTURE_FRAME);
    m_line = new QFrame(this);
    m_line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    // A tip of 0 means no tooltip; with autoDefault off, Enter goes only to Close.
    const auto button = [&](int id, const char* text, UINT tip) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        ui::SetDlgCtrlID(b, id);
        if (tip)
            b->setToolTip(platform::FromCodePage(res::LoadString(tip)));
        return b;
    };
    m_save = button(IDC_CAPTURE_SAVE, "Save...", IDS_CAPTURE_TIP_SAVE);
    m_clipboard = button(IDC_CAPTURE_CLIPBOARD, "Clipboard", IDS_CAPTURE_TIP_CLIPBOARD);
    m_print = button(IDC_CAPTURE_PRINT, "Print", IDS_CAPTURE_TIP_PRINT);
    m_setup = button(IDC_CAPTURE_SETUP, "Setup...", IDS_CAPTURE_TIP_SETUP);
    m_close = button(IDOK, "Close", 0);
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
    LayOut();
}

QRect CScreenCaptureDlg::TemplateRect(int x, int y, int w, int h) const
{
    return ui::MapDialogRect(font(), QRect(x, y, w, h));
}

void CScreenCaptureDlg::LayOut()
{
    // What the template's size lacks comes from the view; the buttons keep
    // along the bottom, Close at the right-hand edge.
    if (!m_close)
        return;
    const QSize full = TemplateRect(0, 0, kCaptureWidthUnits, kCaptureHeightUnits).size();
    // dx and dy are negative when the dialog came out smaller than the template; 40 pixels short
    // in height makes the frame 40 shorter and moves the line and the buttons up 40.
    const int dx = width() - full.width();
    const int dy = height() - full.height();
    m_frame->setGeometry(TemplateRect(6, 6, 480, 280).adjusted(0, 0, dx, dy));
    m_line->setGeometry(TemplateRect(6, 290, 480, 2).adjusted(0, dy, dx, dy));
    const std::pair<QPushButton*, int> lefts[] = {
        {m_save, 6}, {m_clipboard, 62}, {m_print, 118}, {m_setup, 174}, {m_close, kCaptureWidthUnits - 6 - kButtonWidth}};
    for (const auto& [b, x] : lefts)
        b->setGeometry(TemplateRect(x, kButtonTop, kButtonWidth, kButtonHeight).translated(b == m_close ? dx : 0, dy));
    // Skipped until OnInitDialog has made the view; afterwards a moved frame re-creates the view
    // and sets its own picture on it again.
    if (m_view && m_view->geometry() != m_frame->geometry()) {
        m_view->Create(m_frame->geometry());
        m_view->SetBitmap(QImage(m_view->Picture()));
    }
}

void CScreenCaptureDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

CScreenCaptureDlg::~CScreenCaptureDlg() = default;

BOOL CScreenCaptureDlg::OnInitDialog()
{
    // The view is created once; calling OnInitDialog again reuses it and only reloads the file.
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
    // Finds a button by its control ID; an unknown ID gives nullptr.
    for (QPushButton* b : {m_save, m_clipboard, m_print, m_setup, m_close})
        if (ui::GetDlgCtrlID(b) == id)
            return b;
    return nullptr;
}

std::string CScreenCaptureDlg::SaveStartFolder(const std::string& folder)
{
    // The current-folder forms, an empty name and a path that is not an existing folder all give
    // no start folder.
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
    // Nothing happens on cancel or when no path comes back.
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
        return;
    const std::string target = paths.front();
    // The source is resolved the same way the view's file is, and it is checked only after the
    // target has been chosen.
    QFile capture(platform::FromCodePage(CWindowCapture::ResolveCapturePath(m_strFileName)));
    if (m_strFileName.empty() || !capture.exists()) {
        AfxMessageBox(res::LoadString(IDS_NO_CAPTURE_FILE), MB_OK | MB_TOPMOST);
        return;
    }
    // The bytes are copied unchanged. A source that cannot be opened or a non-zero result from
    // ReplaceFileContents brings up the error naming the target.
    const bool read = capture.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? capture.readAll() : QByteArray();
    if (!read || platform::ReplaceFileContents(target, bytes.toStdString()) != 0)
        AfxMessageBox(AfxFormatString1(IDS_ERROR_SAVING_FILE, target), MB_OK | MB_TOPMOST);
}

void CScreenCaptureDlg::OnClipboard()
{
    CWindowCapture().CopyBitmapFileToClipboard(m_pOwner, m_strFileName);
    // The beep sounds whatever the copy's result.
    QApplication::beep();
}

void CScreenCaptureDlg::OnPrint()
{
    CWindowCapture().PrintWindowImage(m_pOwner, m_strFileName);
}

void CScreenCaptureDlg::OnSetup()
{
    QPrinter printer;
    // Fills the application printer from the system default when it has none, then shows the
    // dialog on a printer set from it; OK replaces the application's blocks with the dialog's
    // choice.
    GetPrinterDeviceDefaults();
    ApplyAppPrinter(printer);
    if (platform::GetPrompter().PrintDialog(printer, true))
        AppPrinter() = SelectionFromPrinter(printer, AppPrinter().devNames);
}
