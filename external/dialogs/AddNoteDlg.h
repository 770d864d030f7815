#pragma once
// The hardware-under-test wizard "Hardware Under Test": the hardware,
// system and performance data pages on the right, and on the left the three
// note boxes ("General:", "Type of System:", "Performance and Other") that
// the pages fill, each with "Update" (the box's text into the record) and
// "Clear" (the box only). A status line names the designator file; when
// that file is missing or outdated only Cancel remains.
#include "external/AddNoteData.h"
#include "external/dialogs/WizardDialog.h"

namespace platform {
class ProfileStore;
}

class CAddNoteDlg : public CWizardDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Hardware Under Test";
    // Dialog units of the page area and of the notes beside it, which a
    // small screen may make narrower down to the least width.
    static constexpr int kPageWidth = 368;
    static constexpr int kPageHeight = 248;
    static constexpr int kNotesWidth = 165;
    static constexpr int kLeastNotesWidth = 100;

    // Builds the record (which may report an unloadable part-number table).
    CAddNoteDlg(QWidget* parent, const CProductionFiles& files, platform::ProfileStore& profile);
    ~CAddNoteDlg() override;

    BOOL OnInitDialog() override;
    // "Clear" of a note box, and "Update" into the record.
    void OnClear(int box);
    void OnUpdate(int box);

    CAddNoteData m_data;

private:
    void BuildControls();
};
