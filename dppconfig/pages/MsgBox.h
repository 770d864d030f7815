#pragma once
// The configuration message box: a configuration text shown over two text
// fields side by side (a long text is split after its middle), with buttons
// that copy the configuration to the clipboard as a configuration file, as
// commands or as the readable description. A button is shown only when its
// text is not empty.
//
// The caller fills the texts (the read-back handler's record of the box)
// after construction and runs the box modally.
#include "dppconfig/ReadbackHandler.h"
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <string>

class QLabel;
class QScrollArea;

class CMsgBox : public QDialog, public CConfigBoxTexts {
    Q_OBJECT
public:
    explicit CMsgBox(QWidget* parent = nullptr);
    ~CMsgBox() override;

    // Runs the box modally; IDOK.
    int DoModal();
    BOOL OnInitDialog();
    // The two fields for text (see DppMenu::SplitBoxText), then the copy
    // buttons whose texts are not empty. An empty text changes nothing.
    void SetSplitText(const std::string& text, const std::string& separator, BYTE splitAtSeparator);
    static void CopyToClipboard(const std::string& text);

    void OnCopyFile();
    void OnCopyCommands();
    void OnCopyDescription();

    ui::CControlMap& Controls() { return m_controls; }
    // What the two fields show, as set (line ends "\r\n").
    const std::string& FirstText() const { return m_strFirst; }
    const std::string& SecondText() const { return m_strSecond; }

private:
    void SetField(QLabel* field, std::string& kept, const std::string& text);
    // As large as the text wants, within the screen.
    void FitToText();

    ui::CControlMap m_controls;
    QScrollArea* m_area = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
    std::string m_strFirst;
    std::string m_strSecond;
};
