#pragma once
// The modal "Additional Notes" window: the general, system and other notes
// of a spectrum and the two print options.
#include "spectrum/dialogs/NotesLogic.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

class CNotes : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Additional Notes";

    explicit CNotes(QWidget* parent = nullptr);
    ~CNotes() override;

    // Shows notes; on OK they hold what was entered. True for OK.
    bool Run(CNotesLogic& notes);

    ui::CControlMap& Controls() { return m_controls; }

private:
    void BuildControls();

    ui::CControlMap m_controls;
};
