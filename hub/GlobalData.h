#pragma once
// The data hub: the one object that owns every long-lived object of the
// process (acquisition buffer, spectra list, line library, time queue, the
// modeless analysis windows, the acquisition session, the DPP parameter
// table, the private heap) and holds the values
// that several subsystems share. Subsystems that do not call each other meet
// in its members: one writes a flag or a text, another reads it. Plain
// member access, no accessors.
//
// It lives in static storage. main() builds it right after the application
// object and destroys it before that object goes (windows must not outlive
// the application); tests build it with a HubScope.
//
// The libraries below it never see it: while it exists it gives the spectrum
// model its profile pointer, heap, spectra list and line library (the
// spectrum context), the profile its screen size and the spectrum styles,
// and its members the other members they work on.
#include "core/HiResTimer.h"
#include "core/PrivateHeap.h"
#include "core/TimeQueue.h"
#include "device/Acq.h"
#include "device/AcqSession.h"
#include "dppconfig/DppParamInfo.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "dppconfig/ScaSettings.h"
#include "platform/WinTypes.h"
#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CSProfile;
class CMainFrame;
class CInfo;
class CPlotWin;
class CNavWin;
class CPlot;
class CUpdateThread;
class CSpectraListDisplay;
class CCalibrateDlg;
class COscilloscopeDlg;
class CRoiDlg;
class CRoiListDisplay;
class CCustomODMenu;

class CGlobalData {
public:
    static constexpr std::size_t kInitialHeapSize = 0x200000; // 2 MiB
    static constexpr int kDppParamCount = 100;

    // Builds g_Data: the members in order, then the start-up steps. When the
    // private heap cannot be created the operator is told and the process
    // ends.
    static void Create();
    // Destroys g_Data: the private heap first, then the members in reverse
    // order.
    static void Destroy();
    static bool Exists();

    // Builds the hub for its lifetime (tests; main()).
    class HubScope {
    public:
        HubScope() { Create(); }
        ~HubScope() { Destroy(); }
        HubScope(const HubScope&) = delete;
        HubScope& operator=(const HubScope&) = delete;
    };

    // The most the private heap of the next Create may hold (tests reach
    // the failure paths with it); CPrivateHeap::kNoLimit by default.
    static void SetHeapLimitForNextCreate(std::size_t limit);

    // A block of the private heap, zero-filled when zeroFill is non-zero;
    // null after the message "Can not allocate memory!" when there is none.
    void* Alloc(int bytes, unsigned zeroFill);
    // Returns a block to the private heap (null is ignored).
    void Free(void* block);

    // The display name of a device model code (the profile's device_type):
    // the older models below 5, the pulse-processor family 5..10, "TQ4" for
    // any other code.
    static std::string GetDeviceModelName(unsigned int code);

    // Writes the descriptive fields of dppParams entry index (0..59; other
    // indexes are ignored) and clears its editing state: empty value,
    // control texts and comments, combo index -1, unit not stripped.
    void SetDppParam(int index, const std::string& key, int comboId, int editId, int controlKind, int page,
                     const std::string& description, const std::string& unit, const std::string& limits);
    // Sets up the 60 parameters of the configuration table, discarding any
    // values loaded or edited before. Slots 60..99 stay untouched.
    void InitDppParams();

    CGlobalData(const CGlobalData&) = delete;
    CGlobalData& operator=(const CGlobalData&) = delete;

    // ---- members in declaration (= construction) order ----
    std::string strHelpFilePath;
    int nScreenWidth = 0;
    int nScreenHeight = 0;
    int nScreenWidthMm = 0;
    int nScreenHeightMm = 0;
    int nDlgBaseUnitX = 0;
    int nDlgBaseUnitY = 0;
    // Written by the display update thread's owner, read by the thread.
    std::atomic<int> bStopUpdateThread{0};
    // 1 while the spectra list adds a spectrum; read by the ROI statistics.
    std::atomic<BYTE> bAddingSpectrum{0};
    CSProfile* pProfile = nullptr;
    CMainFrame* pMainFrame = nullptr;
    HWND hMainWnd = nullptr;
    CInfo* pInfoPane = nullptr;
    CPlotWin* pPlotWin = nullptr;
    CNavWin* pNavWin = nullptr;
    CPlot* pPlot = nullptr;
    CUpdateThread* pUpdateThread = nullptr;
    CAcq acq{spectraList, pProfile};
    CSpectraList spectraList;
    // The spectrum the operator works on (none while the list is empty).
    CSpectrum* ActiveSpectrum() const { return spectraList.m_pActive; }
    CLib lib;
    CHiResTimer clock;
    CTimeQueue timeQueue{[this] { return clock.ElapsedMicroseconds(); }};
    // Windows: created by their subsystems, destroyed with the hub.
    std::shared_ptr<CSpectraListDisplay> spectraListWnd;
    std::shared_ptr<CCalibrateDlg> calibrateDlg;
    std::shared_ptr<COscilloscopeDlg> scopeDlg;
    std::shared_ptr<CRoiDlg> roiDlg;
    // The ROI list window constructed last (not owned).
    CRoiListDisplay* pRoiListWnd = nullptr;
    std::shared_ptr<CCustomODMenu> odMenu;
    int nLastShownConnState = 0;
    std::vector<std::string> commandKeys;
    CScaConfig scaConfig;
    CScaSettings scaSettings;
    int scaEnabled = 0;
    int reloadPages = 0;
    int configLoaded = 0;
    // The Misc configuration page's focus request and remembered control.
    int bFocusRequestPending = 0;
    int nRememberedControlId = 0;
    CDppParamUtil dppParamUtil;
    CDppParamInfo dppParams[kDppParamCount];
    // The device session: it owns the links, packets, status, device record
    // and connection flags, and fills the acquisition buffer and spectra
    // list above. Each window calls it through the narrow door it is given
    // (the configuration window IDeviceConfiguration, the procedures
    // IDeviceControl, the oscilloscope IDeviceScope, the panes and the about
    // box IDeviceState and IDeviceNotes, ...); only the main window, which
    // turns its own device commands into calls on it, holds IDeviceSession.
    CAcqSession acqSession{acq, spectraList, pProfile};
    // What takes the session's configuration read-back replies.
    CReadbackHandler readbackHandler{CReadbackTargets{pProfile, commandKeys, scaConfig, scaSettings}};
    // Last member, so that it is destroyed first.
    std::unique_ptr<CPrivateHeap> hHeap;

private:
    CGlobalData();
    ~CGlobalData();
};

extern CGlobalData& g_Data;
