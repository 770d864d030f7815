#pragma once
// The about box ("About Pivlar"): the program's description, version,
// copyright and build date and time, three links to the maker's pages, and
// below them either the information list (the device, its firmware, FPGA
// and board temperature, the outside programs, the USB driver) or, on
// request, the device's diagnostics.
#include "app/about/AboutInfo.h"
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <string>
#include <vector>

class CStaticLink;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "About Pivlar";
    static constexpr const char* kNotConnectedText = "Device not connected,\r\nPlease connect an try again.";
    static constexpr const char* kWaitText = "Please wait, requesting diagnostics...";
    static constexpr const char* kNoAnswerText = "The device did not answer the request for diagnostics.";
    static constexpr int kLinks = 3;

    CAboutDlg(IAboutDevice& device, std::vector<std::string> lines, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // Runs the box modally; IDOK.
    int DoModal();
    BOOL OnInitDialog();
    // The lower area: the information list (mode 0) or the diagnostics (1).
    void ShowView(int mode);
    void OnRequestDiagnostics();
    void OnAdditionalInformation();

    ui::CControlMap& Controls() { return m_controls; }
    // The diagnostics box's text as set (line ends "\r\n").
    const std::string& DiagnosticsBoxText() const { return m_strBoxText; }
    std::vector<std::string> ListLines() const;
    CStaticLink& Link(int index) const { return *m_links[index]; }

    int m_bDiagnosticsShown = 0;

private:
    void SetBoxText(const std::string& text);
    // The request's answer came (came: with its text), or the request was
    // given up.
    void OnDiagnostics(bool came, const std::string& text);

    IAboutDevice& m_device;
    std::vector<std::string> m_lines;
    ui::CControlMap m_controls;
    CStaticLink* m_links[kLinks] = {};
    std::string m_strBoxText;
    // A request is under way: a second press waits for its answer.
    bool m_bAsking = false;
};
