#pragma once
// The spectrum model's context without the data hub, for the tests of the
// models: a private heap, a spectra list, a line library and a settings
// profile with the owner's pointer to it, installed for the object's
// lifetime. Whatever is left in the list is deleted at the end.
//
// The profile opens the settings store in use: point QSettings at a test
// folder first when the test loads or saves it.
#include "core/PrivateHeap.h"
#include "core/SProfile.h"
#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumContext.h"

#include <atomic>
#include <memory>

namespace testsupport {

class SpectrumModel {
public:
    SpectrumModel()
    {
        SpectrumContext() = CSpectrumContext{&profileInUse, heap.get(), &list, &lib, &adding};
    }
    ~SpectrumModel()
    {
        list.DeleteAll();
        SpectrumContext() = CSpectrumContext{};
    }
    SpectrumModel(const SpectrumModel&) = delete;
    SpectrumModel& operator=(const SpectrumModel&) = delete;

    std::unique_ptr<CPrivateHeap> heap = CPrivateHeap::Create(0x200000);
    std::unique_ptr<CSProfile> profile = std::make_unique<CSProfile>();
    // The owner's pointer to the profile in use (null: none).
    CSProfile* profileInUse = profile.get();
    CSpectraList list;
    CLib lib;
    std::atomic<BYTE> adding{0};
};

} // namespace testsupport
