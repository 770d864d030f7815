/*
 * Builds the part set from the data hub. Every part captures the hub by reference and reads its
 * members only when called.
 */
#include "spectrum/dialogs/HubDialogParts.h"

#include "hub/GlobalData.h"

namespace specdlg {

// A window may outlive the hub (closed after it at the end): each part asks
// whether the hub still stands.
CDialogParts PartsOf(CGlobalData& hub)
{
    CDialogParts parts;
    parts.profile = [&hub]() -> CSProfile* { return CGlobalData::Exists() ? hub.pProfile : nullptr; };
    parts.activeSpectrum = [&hub]() -> CSpectrum* {
        return CGlobalData::Exists() ? hub.spectraList.m_pActive : nullptr;
    };
    parts.lib = [&hub]() -> CLib* { return CGlobalData::Exists() ? &hub.lib : nullptr; };
    parts.spectraList = [&hub]() -> CSpectraList* { return CGlobalData::Exists() ? &hub.spectraList : nullptr; };
    parts.mainWindow = [&hub]() -> HWND { return CGlobalData::Exists() ? hub.hMainWnd : nullptr; };
    parts.dialogBaseUnit = [&hub](bool vertical) {
        return !CGlobalData::Exists() ? 0 : vertical ? hub.nDlgBaseUnitY : hub.nDlgBaseUnitX;
    };
    parts.roiTable = [&hub](CRoiListDisplay* table, bool shown) {
        if (!CGlobalData::Exists())
            return;
        // Only the table that is recorded is cleared, so a table going away does not erase a newer
        // table's record.
        if (shown)
            hub.pRoiListWnd = table;
        else if (hub.pRoiListWnd == table)
            hub.pRoiListWnd = nullptr;
    };
    parts.keptWindows = [&hub] {
        if (!CGlobalData::Exists())
            return CKeptWindows{};
        // These are pointers to the hub's own shared pointers, so callers can set or reset the
        // windows the hub keeps.
        return CKeptWindows{&hub.calibrateDlg, &hub.roiDlg, &hub.spectraListWnd};
    };
    return parts;
}

} // namespace specdlg
