#pragma once
// The middle page of the hardware-under-test wizard: the system's part
// number ("Get System" describes it into the wizard's "Type of System" box
// and shows its flags), customer and tag, the spectra folder, and the
// spectrum file name of six fields, which "Check Filename" must accept
// before "Next >" is enabled. The file name stored is always the six-field
// one; the file-name source only chooses what "Check Filename" checks.
#include "external/SystemSelection.h"
#include "external/dialogs/WizardPage.h"

class CAddNoteData;
class CLabel;
class CSpinButtonCtrl;
class QComboBox;

class CSystemPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Select System and Spectrum Properties";
    static constexpr const char* kBrowseTitle = "Select Folder for Output Files";
    static constexpr int kFlagLabels = 5;

    explicit CSystemPage(QWidget* parent = nullptr);
    ~CSystemPage() override;

    void BuildControls() override;
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnKillActive() override { return TRUE; }
    int OnWizardNext() override;

    // 0: the six fields, 1: the serial number, 2: typed in.
    int GetFilenameSource() const;
    void SelectFilenameSource(int source);
    BOOL BuildFileName(std::string& name, std::string& missing) const;
    BOOL CheckFileName();
    BOOL CheckSerialFileName();

    void OnPartSelected();
    void OnGetSystem();
    void OnLastPartClicked();
    void OnAddNewPart();
    void OnBrowseFolder();
    void OnReturnSpin(int position, int delta);
    void OnReturnLabelChange();
    void OnCheckFilename();
    void OnSourceClicked(int source);
    void OnCopyFilename();
    void OnTagFixClicked();

    // The six fields and the return label as the controls show them.
    CSystemSelection Fields() const;
    CLabel& FlagLabel(int index) { return *m_flags[index]; }

private:
    CAddNoteData& Record() const { return *Data<CAddNoteData>(); }
    std::string WizardNotes() const;
    void SetWizardNotes(const std::string& text);

    QComboBox* m_parts = nullptr;
    CLabel* m_flags[kFlagLabels] = {};
    CSpinButtonCtrl* m_spin = nullptr;
};
