#pragma once
// "Capture Preview": the last window capture (a bitmap file) in a
// scrollable view, and Save to keep it under another name. The caller sets
// the file name (a bare name stands for the capture folder, as
// CWindowCapture::ResolveCapturePath says), the spectra folder and the
// captured window, then
// runs the dialog modally. Clipboard, Print and Setup exist but are not
// offered. UI thread only.
#include "platform/WinTypes.h"

#include <QDialog>

#include <string>

class CBitmapCtrl;
class QFrame;
class QPushButton;

class CScreenCaptureDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Capture Preview";

    explicit CScreenCaptureDlg(QWidget* parent = nullptr);
    ~CScreenCaptureDlg() override;

    // Creates the view over the frame and loads the file; TRUE.
    BOOL OnInitDialog();
    int DoModal();

    void OnSave();
    void OnClipboard();
    void OnPrint();
    void OnSetup();
    // The folder the Save dialog starts in: the spectra folder when it
    // exists, else none.
    static std::string SaveStartFolder(const std::string& spectraFolder);

    CBitmapCtrl* View() const { return m_view; }
    QPushButton* Button(int id) const;

    // ---- fields ----
    std::string m_strFileName;
    // The profile's spectra folder, set by the caller.
    std::string m_strSpectraFolder;
    QWidget* m_pOwner = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A rectangle of the template in the dialog's pixels.
    QRect TemplateRect(int x, int y, int w, int h) const;
    // The view, the line and the buttons at the dialog's size.
    void LayOut();

    CBitmapCtrl* m_view = nullptr;
    QFrame* m_frame = nullptr;
    QFrame* m_line = nullptr;
    QPushButton* m_clipboard = nullptr;
    QPushButton* m_setup = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
};
