/*
 * Grabs what a widget draws and sends that picture to a bitmap file, the clipboard or the printer.
 * Every clipboard path ends in CopyBitmapToClipboard, and every file name given by a caller passes
 * through ResolveCapturePath. Printing applies the application's printer when
 * GetPrinterDeviceDefaults reports one, and plans page strips with PlanWindowPrint. It then runs
 * the print dialog, plans again for the paper chosen, stores the selection back into AppPrinter
 * and paints only the pages the dialog kept.
 */
#include "ui/print/WindowCapture.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "ui/print/PrinterSettings.h"
#include "ui/print/WindowPrintPlan.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace {

// A null window yields a null QImage, which the clipboard and print paths reject as failure.
QImage Picture(QWidget* window)
{
    return window ? window->grab().toImage() : QImage();
}

} // namespace

std::string CWindowCapture::ResolveCapturePath(const std::string& path)
{
    // Any '/' counts as naming a folder, so relative paths such as "out/a.bmp" are kept as given;
    // an empty path stays empty.
    if (path.empty() || path.find('/') != std::string::npos)
        return path;
    std::string folder = platform::RuntimeFolder();
    if (folder.empty())
        folder = platform::DataFolder();
    return platform::WithTrailingSlash(folder) + path;
}

std::string CWindowCapture::CapturePathIn(const std::string& spectraSetting, const std::string& name)
{
    const std::string folder = platform::FolderSetting(spectraSetting);
    std::string ignored;
    // A folder that cannot be made fails the capture, which says so.
    (void)platform::MakeFolder(folder, ignored);
    return folder + name;
}

int CWindowCapture::CaptureWindowToFile(QWidget* window, const std::string& path, BOOL clipboard)
{
    if (!window || path.empty())
        return -1;
    const QImage picture = Picture(window);
    const CDib dib = m_api.ImageToDib(picture, 32);
    if (dib.IsNull())
        return -1;
    if (!m_api.SaveDibToFile(ResolveCapturePath(path), dib))
        return -1;
    // The clipboard result is not checked: once the file is saved the call returns 0.
    if (clipboard)
        CopyBitmapToClipboard(window, picture);
    return 0;
}

int CWindowCapture::CopyBitmapFileToClipboard(QWidget* owner, const std::string& path)
{
    if (path.empty() || !owner)
        return -1;
    const std::string file = ResolveCapturePath(path);
    // The existence check lets a missing file fail here, before the bitmap API is asked to load
    // it.
    if (!QFileInfo::exists(QString::fromStdString(file)))
        return -1;
    QImage picture;
    if (!m_api.LoadBitmapFromFile(file, picture))
        return -1;
    return CopyBitmapToClipboard(owner, picture);
}

int CWindowCapture::CopyBitmapToClipboard(QWidget*, const QImage& bitmap, const CPalette*)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || bitmap.isNull())
        return -1;
    clipboard->setImage(bitmap);
    return 0;
}

int CWindowCapture::CopyDibToClipboard(QWidget* owner, const CDib& dib, const CPalette* palette)
{
    return CopyBitmapToClipboard(owner, m_api.DibToBitmap(dib), palette);
}

int CWindowCapture::CopyClientToClipboard(QWidget* window)
{
    return CopyBitmapToClipboard(window, Picture(window));
}

int CWindowCapture::CopyWindowToClipboard(QWidget* window)
{
    return CopyBitmapToClipboard(window, Picture(window));
}

int CWindowCapture::PrintWindowImage(QWidget* window, const std::string&)
{
    const QImage picture = Picture(window);
    if (picture.isNull())
        return -1;
    QPrinter printer(QPrinter::HighResolution);
    // Without any printer the dialog still offers printing to a PDF file.
    if (GetPrinterDeviceDefaults())
        ApplyAppPrinter(printer);
    // The strips as the printer's page and resolution cut them.
    const auto plan = [&picture, window](const QPrinter& p) {
        const QRectF mm = p.pageLayout().paintRect(QPageLayout::Millimeter);
        // Millimetres become printer pixels, e.g. a 190 mm wide paint area at 600 dpi gives 190 *
        // 600 / 25.4, about 4488.
        const int pageWidth = static_cast<int>(mm.width() * p.logicalDpiX() / 25.4);
        const int pageHeight = static_cast<int>(mm.height() * p.logicalDpiY() / 25.4);
        // The max(1, …) keeps a zero screen dpi from dividing by zero; 600 printer dpi over 96
        // screen dpi gives 6.25.
        const double sx = static_cast<double>(p.logicalDpiX()) / std::max(1, window->logicalDpiX());
        const double sy = static_cast<double>(p.logicalDpiY()) / std::max(1, window->logicalDpiY());
        return PlanWindowPrint(picture.width(), picture.height(), pageWidth, pageHeight, sx, sy);
    };
    std::vector<WindowPrintPage> pages = plan(printer);
    if (pages.empty())
        return -1;
    // The planned page count becomes the dialog's page range 1 to n.
    printer.setFromTo(1, static_cast<int>(pages.size()));
    if (!platform::GetPrompter().PrintDialog(printer, false))
        return -1;
    // The paper chosen may differ from the one the pages were offered on.
    pages = plan(printer);
    if (!PrinterUsable(printer)) {
        AfxMessageBox("Can not find printer. Please check installed/default printers.", MB_OK | MB_TOPMOST);
        return -1;
    }
    // The dialog's choice is kept as the application's printer for later prints.
    AppPrinter() = SelectionFromPrinter(printer, AppPrinter().devNames);
    printer.setDocName(platform::FromCodePage(platform::AppCaption()));
    QPainter dc;
    if (!dc.begin(&printer)) {
        AfxMessageBox("Printing error occured. Unable to find printer.", MB_OK | MB_TOPMOST);
        return -1;
    }
    bool first = true;
    for (const WindowPrintPage& page : pages) {
        // first tracks whether a page has been painted yet, so newPage runs only between printed
        // pages; a failing newPage stops the loop, and dc.end() alone decides the result.
        if (!PageChosen(printer, page.number))
            continue;
        if (!first && !printer.newPage())
            break;
        first = false;
        // The strip, at the picture's full height, is scaled into the planned target rectangle at
        // the page's top left.
        dc.drawImage(QRect(0, 0, page.targetWidth, page.targetHeight), picture,
                     QRect(page.sourceX, 0, page.sourceWidth, picture.height()));
        dc.setPen(Qt::black);
        dc.drawText(QPoint(page.footerX, page.footerY), QString::fromLatin1(page.footer.c_str()));
    }
    return dc.end() ? 0 : -1;
}
