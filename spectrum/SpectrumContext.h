#pragma once
// What the spectrum model uses of the objects its owner holds: the settings
// profile in use, the private heap that holds channel data and display
// points, the one spectra list, the line library, and the flag that is up
// while the list adds a spectrum. The data hub fills it in when it is built
// and empties it before it goes; tests fill in their own objects. While a
// member is null the model does without it, as the functions below say
// (tools, fuzzing, tests that need none).
//
// Filled in before other threads start and emptied after they end; read
// from any thread.
#include "platform/WinTypes.h"

#include <atomic>

class CLib;
class CPrivateHeap;
class CSProfile;
class CSpectraList;

struct CSpectrumContext {
    // The owner's pointer to the profile, which the owner sets and clears as
    // the profile comes and goes: the profile in use is *profile.
    CSProfile* const* profile = nullptr;
    CPrivateHeap* heap = nullptr;
    CSpectraList* spectraList = nullptr;
    CLib* lib = nullptr;
    // 1 while the list adds a spectrum; the ROI statistics wait meanwhile.
    std::atomic<BYTE>* addingSpectrum = nullptr;
};

// The one context of the process.
CSpectrumContext& SpectrumContext();

// The profile in use, or null.
CSProfile* ContextProfile();
// A block of the private heap, zero-filled when zeroFill is non-zero. Null
// without a heap; null after the message "Can not allocate memory!" when
// the heap has no room.
void* ContextAlloc(int bytes, unsigned zeroFill);
// Returns a block to the private heap (null, or no heap, does nothing).
void ContextFree(void* block);
