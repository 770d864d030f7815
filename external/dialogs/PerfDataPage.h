#pragma once
// The last page of the hardware-under-test wizard: nine performance items
// to put into the notes, each a check box whose companion controls show
// while it is ticked (the measured ones prefilled from the record, the
// others typed), and the preamplifier of the detector family. "Get
// Performance Data" composes the "Performance and Other" notes and enables
// "Finish". Once this page has been shown, cancelling the wizard asks for
// confirmation.
#include "external/PerformanceNotes.h"
#include "external/dialogs/WizardPage.h"

#include <vector>

class CAddNoteData;

class CPerfDataPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Enter Performance Data";
    static constexpr const char* kCancelQuestion = "Are you sure you want to cancel?";
    static constexpr int m_nItems = CPerformanceNotes::kItems;

    explicit CPerfDataPage(QWidget* parent = nullptr);
    ~CPerfDataPage() override;

    void BuildControls() override;
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnQueryCancel() override;

    void ShowItem(int item, BOOL on, BOOL setCheck);
    void OnItemCheck(int item);
    void OnGetVelmorCode();
    void OnGetPerformanceData();
    void OnPreampClicked(int choice);
    void SetPreampCaptions(const std::string& notes);
    std::string CheckMissingData() const;
    std::string BuildPerformanceText() const;
    std::string GetPreamplifierText() const;
    // The items as the controls show them.
    CPerformanceNotes Items() const;

private:
    CAddNoteData& Record() const { return *Data<CAddNoteData>(); }
    int SelectedPreamp() const;
};
