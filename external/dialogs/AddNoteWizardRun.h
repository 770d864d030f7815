#pragma once
// One run of the hardware-under-test wizard on the current spectrum: the
// wizard and its pages are built and prefilled with the measured values
// (from the spectrum when it came from a file, else from the connected
// device); after Finish the spectrum gets its tag, path, description and
// notes (and the title, info pane and spectra list show them), a device
// that can store notes gets the filtered notes, and the summary is shown.
// Any other end changes nothing. UI thread.
#include "external/AddNoteRun.h"
#include "external/ProductionFiles.h"

#include <functional>
#include <string>

class CSpectraList;
class QWidget;

namespace platform {
class ProfileStore;
}

class CAddNoteWizardRun {
public:
    // What a run works on, handed over by the program at its start: the
    // spectra (the active one is the wizard's), the profile's and the
    // connected device's part of the prefill, and what writes notes into
    // the device (queued behind the device requests made before, so the
    // summary box does not wait for the device). Without a spectra list a
    // run does nothing.
    struct Parts {
        std::function<CSpectraList*()> spectraList;
        std::function<void(CAddNoteRun::Inputs&)> readDevice;
        std::function<void(const std::string& notes)> writeDeviceNotes;
    };
    static void Install(Parts parts);


    // The wizard's result (ID_WIZFINISH after a finish); 0 without a
    // current spectrum.
    static int Run(QWidget* parent, const CProductionFiles& files, platform::ProfileStore& profile);
    // The same with the application's own settings store.
    static int Run(QWidget* parent, const CProductionFiles& files);
};
