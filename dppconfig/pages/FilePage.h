#pragma once
// The File page, the first page of the configuration window: it moves whole
// configurations in and out of the parameter table. It opens and saves
// configuration files and the files of the detector configurations listed
// in "VelmorDC_NP.ini", reads the connected device's configuration (500 ms
// after the window opened, and after a typed command), sends the table on
// OK and Apply Now, sends a typed command and reads a typed setting back.
// While disconnected it chooses the model the configuration is edited for
// and, for a TQ4, the options it has.
//
// Every load ends the same way: the table was filled in this window, the
// page buttons come on and every page reloads from the table. The table is
// sent only when it was filled in this window; otherwise the operator is
// told that nothing was sent. OK and Cancel stop a read-back under way.
#include "dppconfig/ConfigWindowState.h"
#include "dppconfig/HardwareReadback.h"
#include "dppconfig/ScaSettings.h"
#include "dppconfig/pages/CfgDeviceLink.h"
#include "dppconfig/pages/CfgPropPage.h"
#include "platform/MsgTarget.h"
#include "ui/dialogs/WaitDialog.h"

#include <functional>
#include <string>
#include <vector>

class CLabel;
class QComboBox;
class QPlainTextEdit;

class CFilePage : public CCfgPropPage, public platform::MsgTarget, private IReadbackHost {
    Q_OBJECT
public:
    static constexpr UINT kReadbackTimerId = 4;
    static constexpr UINT kReadbackDelayMs = 500;
    static constexpr const char* kDetectorConfigFile = "VelmorDC_NP.ini";

    explicit CFilePage(ICfgDeviceLink& link, QWidget* parent = nullptr);
    ~CFilePage() override;

    void BuildControls() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnApply() override;
    void OnCancel() override;
    UINT HelpContext() const override;

    void UpdateControls();
    void EnableFileControls(BOOL enable);
    void EnableDeviceTypeRadios(BOOL enable);
    void SetDeviceType(int model);
    void SetDeviceTypeValue(int model);
    void UpdatePowerBoardCheck();
    void OnPowerBoardPresent();
    void UpdateExtendedGainsCheck();
    void OnExtendedGains();
    std::string GetDetectorConfigSection() const;
    void LoadDetectorConfigurations();
    void OnSelectDetectorConfiguration();
    void OnAdvancedResetCommand();
    void OnResetCommandChanged();
    void OnSendCommand();
    void OnReadCommandSetting();

    // ---- configuration files ----
    void OnOpenConfiguration();
    // Loads a file by path; the "Configuration:" text shows displayName.
    void OpenConfigurationFile(const std::string& path, const std::string& displayName);
    void OnSaveConfiguration();

    // ---- the device ----
    // Reads the device's configuration into the table (after the read-back
    // under way, when one is); ended, when given, runs once it has ended,
    // however, unless the window has gone.
    void OnReadHardwareConfiguration(std::function<void()> ended = {});
    void OnSendConfiguration();
    void OnTimer(UINT id);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    const CConfigWindowState& WindowState() const { return m_state; }
    const std::string& ConfigPath() const { return m_strConfigPath; }
    const std::string& SavePath() const { return m_strSavePath; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows each part's refusal in the sheet's status bar, and a later
    // accepted part clears it.
    ConfigPartAnswer RefusalShower() const;
    // IReadbackHost: the answers reach the page only while it is there.
    void AskConfiguration(Answer answer) override;
    void AskScaSettings(Answer answer) override;
    void ShowBusy(const std::string& text) override;
    void HideBusy() override;
    Answer WhileHere(Answer answer);

    void OnReadbackEnded(const HardwareReadback::Ending& ending);
    // A typed command's button and the command box, while its request is
    // under way (off) and after.
    void EnableCommand(int button, bool enable);
    // What Read COMMAND Setting shows of the answer to typed (nothing
    // typed: nothing was asked).
    void ShowSettingAnswer(const std::string& typed, const CReadbackAnswer& answer);

    // A file into the table (with the SCA settings when sca is given); the
    // operator is told when it cannot be loaded, and nothing changes then.
    void LoadFile(const std::string& path, const std::string& displayName, CScaSettings* sca);
    // The end of every load.
    void EndLoad(const std::string& name, bool markModified);
    std::string DetectorConfigPath() const;

    ICfgDeviceLink& m_link;
    CConfigWindowState m_state;
    cWaitDialog m_wait;
    CLabel* m_lblGeneral = nullptr;
    CLabel* m_lblAdvanced = nullptr;
    CLabel* m_lblStandard = nullptr;
    std::string m_strConfigPath;
    std::string m_strSavePath;
    QComboBox* m_cboDetectorConfig = nullptr;
    QComboBox* m_cboReset = nullptr;
    QPlainTextEdit* m_editCommand = nullptr;
    UINT m_nTimer = 0;
    int m_nTimerId = kReadbackTimerId;
    int m_nTimerPeriod = kReadbackDelayMs;
    // A read-back is under way; another is to follow it; what waits for
    // their end.
    bool m_bReading = false;
    bool m_bReadAgain = false;
    std::vector<std::function<void()>> m_readEnded;
};
