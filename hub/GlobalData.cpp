/*
 * Builds the single data hub in static storage and tears it down. Create placement-constructs it
 * into g_storage and sets a flag, and Destroy runs the destructor once. The constructor reads
 * screen metrics, makes the private heap, and then hands hub members to the libraries that never
 * see the hub. The destructor takes those back.
 */
#include "hub/GlobalData.h"

#include "core/SProfile.h"
#include "core/SettingsTable.h"
#include "device/DeviceModelName.h"
#include "dppconfig/DppParamTable.h"
#include "platform/Prompter.h"
#include "platform/Screen.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumStyle.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Raw aligned bytes rather than a static object, so the hub is built and destroyed only by Create
// and Destroy, not at static initialisation or exit.
alignas(CGlobalData) unsigned char g_storage[sizeof(CGlobalData)];
std::atomic<bool> g_exists{false};
// The constructor reads this, so a stored limit applies only to the next hub built.
std::atomic<std::size_t> g_heapLimit{CPrivateHeap::kNoLimit};

} // namespace

CGlobalData& g_Data = *reinterpret_cast<CGlobalData*>(g_storage);

CGlobalData::CGlobalData()
{
    const platform::ScreenMetrics m = platform::QueryScreenMetrics();
    nScreenWidth = m.width;
    nScreenHeight = m.height;
    nScreenWidthMm = m.widthMm;
    nScreenHeightMm = m.heightMm;
    nDlgBaseUnitX = m.dlgBaseUnitX;
    nDlgBaseUnitY = m.dlgBaseUnitY;

    pUpdateThread = nullptr;
    pMainFrame = nullptr;
    bStopUpdateThread = 0;
    bAddingSpectrum = 0;

    // Throwing here stops before the hook-ups below, so no library is handed members of a
    // half-built hub.
    hHeap = CPrivateHeap::Create(kInitialHeapSize, g_heapLimit.load());
    if (!hHeap) {
        AfxMessageBox(res::LoadString(IDS_HEAP_CREATE_FAILED), MB_TOPMOST | MB_TASKMODAL);
        throw std::runtime_error("Memory exception");
    }

    configLoaded = 0;
    reloadPages = 0;
    bFocusRequestPending = 0;
    nRememberedControlId = 0;
    nLastShownConnState = -1;


    acqSession.SetReadbackHandler(&readbackHandler);
    SpectrumContext() = CSpectrumContext{&pProfile, hHeap.get(), &spectraList, &lib, &bAddingSpectrum};
    SetStyleFieldsSource(&SpectrumStyleFields);
    // The lambda captures this; the destructor replaces it with an empty source before the members
    // go.
    CSProfile::SetScreenSource([this](int& width, int& height) {
        width = nScreenWidth;
        height = nScreenHeight;
    });
}

CGlobalData::~CGlobalData()
{
    acqSession.SetReadbackHandler(nullptr);
    CSProfile::SetScreenSource({});
    SetStyleFieldsSource({});
    SpectrumContext() = CSpectrumContext{};
}

void CGlobalData::Create()
{
    if (g_exists.load())
        return;
    try {
        // g_exists is set only after construction succeeds, so a failed build never marks the
        // storage live.
        new (g_storage) CGlobalData();
    } catch (const std::exception&) {
        // The operator has been told; nothing exists yet that could be
        // saved, so the process ends here.
        std::fflush(nullptr);
        // _Exit runs no atexit handlers or static destructors, hence the flush first.
        std::_Exit(EXIT_FAILURE);
    }
    g_exists.store(true);
}

void CGlobalData::Destroy()
{
    // exchange makes a second Destroy, or one before any Create, a no-op.
    if (!g_exists.exchange(false))
        return;
    // The storage itself is never freed, so a later Create can reuse it.
    g_Data.~CGlobalData();
}

bool CGlobalData::Exists()
{
    return g_exists.load();
}

void CGlobalData::SetHeapLimitForNextCreate(std::size_t limit)
{
    g_heapLimit.store(limit);
}

void* CGlobalData::Alloc(int bytes, unsigned zeroFill)
{
    return CPrivateHeap::AllocOrTell(hHeap.get(), bytes, zeroFill);
}

std::string CGlobalData::GetDeviceModelName(unsigned int code)
{
    return DeviceModelName(code);
}

void CGlobalData::Free(void* block)
{
    // With no heap the block is dropped and nothing is freed.
    if (hHeap)
        hHeap->Free(block);
}

static_assert(CGlobalData::kDppParamCount == DPP_PARAM_SLOTS);

void CGlobalData::SetDppParam(int index, const std::string& key, int comboId, int editId, int controlKind, int page,
                              const std::string& description, const std::string& unit, const std::string& limits)
{
    // The bound is DPP_PARAM_COUNT, not the array size, so higher slots are never written here.
    if (index < 0 || index >= DPP_PARAM_COUNT)
        return;
    SetDppParamEntry(dppParams[index], key, comboId, editId, controlKind, page, description, unit, limits);
}

void CGlobalData::InitDppParams()
{
    InitDppParamTable(dppParams);
}
