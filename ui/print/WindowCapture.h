#pragma once
// A window's picture to a bitmap file, to the clipboard and to the printer.
//
// The picture is what the window draws (QWidget::grab): the window system's
// frame and title bar are not the program's to read, the same way on every
// desktop, so they are not part of it. Files are written as 32-bit BI_RGB
// bitmaps and replace an old file only once complete.
//
// Capture files named without a folder go to the program's runtime folder
// (the data folder when there is none), never to the current folder, where
// anyone could have put a file or link of that name first.
//
// All operations return 0 for success and -1 for failure.
#include "ui/bitmap/BitmapAPI.h"

#include <QImage>

#include <string>

class QWidget;

class CWindowCapture {
public:
    virtual ~CWindowCapture() = default;

    // The path a capture file name stands for: unchanged when it names a
    // folder, else in the program's runtime folder.
    static std::string ResolveCapturePath(const std::string& path);
    // Where the program's own capture of the given name goes: the spectra
    // folder of a folder setting (platform::FolderSetting), where its user
    // looks for what the program wrote; the folder is made when missing.
    static std::string CapturePathIn(const std::string& spectraSetting, const std::string& name);

    // Writes the window's picture to path (ResolveCapturePath); with
    // clipboard set, also puts it on the clipboard.
    int CaptureWindowToFile(QWidget* window, const std::string& path, BOOL clipboard);
    // Reads a bitmap file and puts it on the clipboard.
    int CopyBitmapFileToClipboard(QWidget* owner, const std::string& path);
    // Prints the window's current picture over as many pages as its width
    // needs, after the print dialog (the pages chosen there are printed).
    // fileName is not used.
    int PrintWindowImage(QWidget* window, const std::string& fileName);
    int CopyBitmapToClipboard(QWidget* owner, const QImage& bitmap, const CPalette* palette = nullptr);
    int CopyDibToClipboard(QWidget* owner, const CDib& dib, const CPalette* palette = nullptr);
    int CopyClientToClipboard(QWidget* window);
    int CopyWindowToClipboard(QWidget* window);

    CBitmapAPI m_api;
};
