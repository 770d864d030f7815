#pragma once
// "File Browse": tells the operator why a program is needed (the message)
// and lets them locate it. Browse... opens a file dialog whose first filter
// lists the files that may be run (the executable bit); a file found there
// becomes the path and the message reads "File located - " and the title.
// Cancelling the file dialog empties the path. The caller sets the message
// and the title, runs the dialog and, on OK, takes the path.
//
// The path is meant to be started with an argument list (QProcess), never
// through a shell. UI thread only.
#include "platform/WinTypes.h"

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

class CFileBrowseDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "File Browse";

    explicit CFileBrowseDlg(QWidget* parent = nullptr);
    ~CFileBrowseDlg() override;

    BOOL OnInitDialog();
    int DoModal();
    void OnBrowse();
    // The message into the edit box (the fields to the controls).
    void UpdateData();

    QPlainTextEdit* MessageEdit() const { return m_message; }
    QPushButton* BrowseButton() const { return m_browse; }

    std::string m_strMessage;
    std::string m_strPath;
    std::string m_strTitle;

private:
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_browse = nullptr;
};
