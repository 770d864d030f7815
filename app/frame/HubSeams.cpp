/*
 * Builds, from the data hub, the callback sets that the spectrum dialogs, the shared windows and
 * the add-note wizard read, and installs them in those libraries or clears them. Every callback in
 * these three sets captures the hub by reference and checks CGlobalData::Exists() before touching
 * it. When the hub is gone, a callback returns null or an empty value, or does nothing.
 * InstallHubSeams must run before those libraries ask for their parts. Device() and
 * DeviceConnection() both return the hub's acquisition session, seen through two interfaces.
 */
#include "app/frame/HubSeams.h"

#include "app/frame/DeviceDoor.h"

#include "core/SProfile.h"
#include "device/IDeviceSession.h"
#include "hub/GlobalData.h"

specdlg::CDialogParts SpectrumDialogPartsOf(CGlobalData& hub)
{
    specdlg::CDialogParts parts;
    parts.profile = [&hub]() -> CSProfile* { return CGlobalData::Exists() ? hub.pProfile : nullptr; };
    parts.activeSpectrum = [&hub]() -> CSpectrum* {
        return CGlobalData::Exists() ? hub.spectraList.m_pActive : nullptr;
    };
    parts.lib = [&hub]() -> CLib* { return CGlobalData::Exists() ? &hub.lib : nullptr; };
    parts.spectraList = [&hub]() -> CSpectraList* { return CGlobalData::Exists() ? &hub.spectraList : nullptr; };
    parts.mainWindow = [&hub]() -> HWND { return CGlobalData::Exists() ? hub.hMainWnd : nullptr; };
    // Showing a table records it. Hiding one clears the record only when the hub still holds that
    // same table, so hiding an older table leaves a newer one's record in place.
    parts.roiTable = [&hub](CRoiListDisplay* table, bool shown) {
        if (!CGlobalData::Exists())
            return;
        if (shown)
            hub.pRoiListWnd = table;
        else if (hub.pRoiListWnd == table)
            hub.pRoiListWnd = nullptr;
    };
    parts.keptWindows = [&hub] {
        if (!CGlobalData::Exists())
            return specdlg::CKeptWindows{};
        return specdlg::CKeptWindows{&hub.calibrateDlg, &hub.roiDlg, &hub.spectraListWnd};
    };
    return parts;
}

ui::CUiParts UiPartsOf(CGlobalData& hub)
{
    ui::CUiParts parts;
    parts.profile = [&hub]() -> const CSProfile* { return CGlobalData::Exists() ? hub.pProfile : nullptr; };
    parts.dialogBaseUnits = [&hub] {
        return CGlobalData::Exists() ? QSize(hub.nDlgBaseUnitX, hub.nDlgBaseUnitY) : QSize();
    };
    return parts;
}

void ReadDeviceForNotes(const CGlobalData& hub, CAddNoteRun::Inputs& in)
{
    // The profile's fields are filled only when a profile exists; the device readings below are
    // taken either way.
    if (const CSProfile* profile = hub.pProfile) {
        in.autoCalUnits = profile->AutoCalUnits;
        in.deviceType = profile->device_type;
    }
    const CDeviceDataRecord& device = Device().DeviceData();
    in.peakingTime = device.dPeakingTime;
    in.tecTempText = device.strDetectorTemp;
    in.hvSetting = device.dHvSetting;
    in.optionCode = Device().Status().OptionCode;
}

CAddNoteWizardRun::Parts AddNotePartsOf(CGlobalData& hub)
{
    CAddNoteWizardRun::Parts parts;
    parts.spectraList = [&hub]() -> CSpectraList* { return CGlobalData::Exists() ? &hub.spectraList : nullptr; };
    parts.readDevice = [&hub](CAddNoteRun::Inputs& in) {
        if (CGlobalData::Exists())
            ReadDeviceForNotes(hub, in);
    };
    parts.writeDeviceNotes = [](const std::string& notes) {
        if (CGlobalData::Exists())
            Device().PostWriteDeviceNotes(notes);
    };
    return parts;
}

CRepeatClock RepeatClockOf(CGlobalData& hub)
{
    // Unlike the installed parts, this stopwatch callback has no existence check, so the returned
    // clock must not be used after the hub is gone.
    return CRepeatClock{[&hub] { return hub.clock.ElapsedMicroseconds(); }, &hub.timeQueue};
}

CFpModel FpModelOf(CGlobalData& hub)
{
    return CFpModel{hub.spectraList, hub.lib, *hub.pProfile};
}

void InstallHubSeams(CGlobalData& hub)
{
    specdlg::Install(SpectrumDialogPartsOf(hub));
    ui::InstallParts(UiPartsOf(hub));
    CAddNoteWizardRun::Install(AddNotePartsOf(hub));
}

void UninstallHubSeams()
{
    // Installing an empty set removes the callbacks, so no library can reach the hub through them
    // afterwards.
    specdlg::Install({});
    ui::InstallParts({});
    CAddNoteWizardRun::Install({});
}

IDeviceSession& Device()
{
    return g_Data.acqSession;
}

IDeviceConnection& DeviceConnection()
{
    return g_Data.acqSession;
}
