/*
 * Runs the hardware-under-test wizard on the active spectrum, using the callbacks the program
 * installs once through Install. Run builds the dialog and three pages that share one record. It
 * prefills that record from the spectrum and then the device, and runs the dialog modally. Only on
 * Finish does it write the record back into the spectrum (if that spectrum is still open), hand
 * the combined notes to the device writer and show the summary. Without installed parts or an
 * active spectrum, Run returns 0.
 */
#include "external/dialogs/AddNoteWizardRun.h"

#include "core/SProfile.h"
#include "external/AddNoteRun.h"
#include "external/DeviceNotes.h"
#include "external/dialogs/AddNoteDlg.h"
#include "external/dialogs/HardwarePage.h"
#include "external/dialogs/PerfDataPage.h"
#include "external/dialogs/SystemPage.h"
#include "platform/ProfileStore.h"
#include "platform/Prompter.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

namespace {

// The ids start at 1 in page order. A page's Back or Next hook may answer with one of them to jump
// straight to that page.
enum PageId { kHardwarePage = 1, kSystemPage, kPerformancePage };

// A function-local static holds one set of parts for the whole program. Each Install replaces it
// as a whole.
CAddNoteWizardRun::Parts& Installed()
{
    static CAddNoteWizardRun::Parts parts;
    return parts;
}

} // namespace

void CAddNoteWizardRun::Install(Parts parts)
{
    Installed() = std::move(parts);
}

int CAddNoteWizardRun::Run(QWidget* parent, const CProductionFiles& files, platform::ProfileStore& profile)
{
    const Parts& parts = Installed();
    CSpectraList* list = parts.spectraList ? parts.spectraList() : nullptr;
    if (!list || !list->m_pActive)
        return 0;
    CSpectrum& spectrum = *list->m_pActive;

    CAddNoteDlg wizard(parent, files, profile);
    CHardwarePage hardware;
    CSystemPage system;
    CPerfDataPage performance;
    const struct {
        CWizardPage* page;
        int id;
    } pages[] = {{&hardware, kHardwarePage}, {&system, kSystemPage}, {&performance, kPerformancePage}};
    for (const auto& p : pages) {
        // Every page points at the dialog's record, so what one page enters is seen by the other
        // pages and by the finish.
        p.page->SetData(&wizard.m_data);
        wizard.AddPage(p.page, p.id);
    }

    CAddNoteRun::Inputs in;
    // The spectrum fills the inputs first. The device reader, when one is installed, then works on
    // the same inputs before they go into the record.
    CAddNoteRun::FromSpectrum(spectrum, spectrum.IsLive(), in);
    if (parts.readDevice)
        parts.readDevice(in);
    CAddNoteRun::Prefill(wizard.m_data, in);

    const int result = wizard.DoModal();
    // Any end other than Finish returns here, before the spectrum, the device or the summary is
    // touched.
    if (result != ID_WIZFINISH)
        return result;

    CAddNoteData& data = wizard.m_data;
    // The wizard's own event loop runs the rest of the program: the spectrum
    // may have been closed meanwhile (by an outside program's command).
    if (list->Find(&spectrum) >= 0) {
        CAddNoteRun::ApplyToSpectrum(spectrum, data);
        // What shows the spectrum shows its new tag, path and description.
        if (const CSpectrum* shown = list->m_pActive)
            shown->UpdateMainTitle();
        CallHook(SpectrumHooks().refreshInfo);
        CallHook(SpectrumHooks().rebuildSpectraList);
    }
    // The summary, the device notes and the message box follow even when the spectrum was closed
    // meanwhile. Only the spectrum's own update is skipped in that case.
    data.BuildSummaryText();
    const std::string notes = CDeviceNotes::Build(data.m_strHardwareNotes, data.m_strPerformanceNotes);
    if (!notes.empty() && parts.writeDeviceNotes)
        parts.writeDeviceNotes(notes);
    AfxMessageBox(data.m_strSummary, MB_ICONINFORMATION | MB_OK);
    return result;
}

int CAddNoteWizardRun::Run(QWidget* parent, const CProductionFiles& files)
{
    // The settings store is opened anew for each run.
    platform::ProfileStore profile(CSProfile::GetRegistryKey(), CSProfile::kApplicationName);
    return Run(parent, files, profile);
}
