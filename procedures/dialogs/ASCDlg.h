#pragma once
// "Automatic Sample Changer Repeat Spectrum Acquisition": the modal window
// in which the operator picks a sample-changer procedure (".dpc") and runs
// it. The window is only the controls over CAscRun, which does the work:
// it shows what the run asks it to show and hands it the operator's
// commands and its own 200 ms status timer.
#include "procedures/AscRun.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QTimer>

class CLabel;

class CASCDlg : public QDialog, public IAscView {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Automatic Sample Changer Repeat Spectrum Acquisition";

    // repeat: the repeat run that measures a run's samples.
    CASCDlg(const CProcedureHost& host, CRepeatRun& repeat, QWidget* parent = nullptr);
    ~CASCDlg() override;

    // Opening (the changer is checked and enabled on the device), then the
    // window modally; IDOK for Done, IDCANCEL for Cancel (a run under way
    // is ended first).
    int DoModal();
    // The opening steps alone, for a window shown without its own loop.
    void OnInitDialog();
    // One tick of the status timer.
    void OnStatusTimer();
    bool StatusTimerRunning() const { return m_statusTimer.isActive(); }

    ui::CControlMap& Controls() { return m_controls; }
    CAscRun& Run() { return m_run; }

    // ---- IAscView ----
    void SetStatusLine(const std::string& text) override;
    void EnableControls(bool enabled) override;
    void EnableRun(bool enabled) override;
    void EnableStop(bool enabled) override;
    void SetStatusText(const std::string& text) override;
    void SetContent(const std::string& text) override;
    void SetProcedureNames(const std::vector<std::string>& names, int selected) override;
    void ShowFolders(const std::string& procedureFolder, const std::string& spectraFolder) override;
    void StartStatusTimer() override;
    void StopStatusTimer() override;

protected:
    void accept() override;
    // The window's close (QDialog's) and Escape come here too.
    void reject() override;

private:
    void BuildControls();
    // The two folder edits' texts become the folders used.
    void TakeFolders();

    CAscRun m_run;
    ui::CControlMap m_controls;
    CLabel* m_setupHeading = nullptr;
    CLabel* m_runHeading = nullptr;
    QTimer m_statusTimer;
};
