#pragma once
// The preferences' Analysis page: the general-purpose counter, the good
// peak level, the line library (loading at start, folder, file, match
// sensitivity), the peak search (background channels, sensitivity, FWHM),
// the ROI calculation methods and the smoothing kind.
#include "app/prefs/PrefsLogic.h"
#include "app/prefs/PrefsPage.h"

class CPropAnalysis : public CPrefsPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "  &Analysis  ";

    CPropAnalysis(CProperties& sheet, QWidget* parent = nullptr);
    ~CPropAnalysis() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void ApplyDefaults() override;

    void OnBrowseLibraryFolder();
    void OnBrowseLibraryFile();
    void OnLeaveLibraryFolder();
    void OnLeaveLibraryFile();
    void OnFwhmMethodChanged(int index);

    const CPropAnalysisValues& Values() const { return m_values; }

private:
    void BuildControls();
    void ShowValues();
    void EnableSmooths();
    int CheckedSmoothKind() const;

    CPropAnalysisValues m_values;
    FolderFile m_library;
};
