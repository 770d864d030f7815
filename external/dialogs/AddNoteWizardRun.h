#pragma once
// One run of the hardware-under-test wizard on the current spectrum: the
// wizard and its pages are built and prefilled with the measured values
// (from the spectrum when it came from a file, else from the connected
// device); after Finish the spectrum gets its tag, path, description and
// notes (and the title, info pane and spectra list show them), a device
// that can store notes gets the filtered notes (posted to the main
// window), and the summary is shown. Any other end changes nothing. UI
// thread.
#include "external/ProductionFiles.h"

class QWidget;

namespace platform {
class ProfileStore;
}

class CAddNoteWizardRun {
public:
    // The wizard's result (ID_WIZFINISH after a finish); 0 without a
    // current spectrum.
    static int Run(QWidget* parent, const CProductionFiles& files, platform::ProfileStore& profile);
    // The same with the application's own settings store.
    static int Run(QWidget* parent, const CProductionFiles& files);
};
