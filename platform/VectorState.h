#pragma once
// The upper halves of the vector registers (bits 128 and up of ymm0-15 and
// zmm0-15) and the numeric code that runs after something has used them.
//
// Code built for AVX that returns without VZEROUPPER leaves the upper halves
// marked in use. Qt's string hash does so on processors with VAES, for texts
// of some lengths (which ones depends on the processor), reached from
// QSocketNotifier's constructor, queued connections and every QHash keyed by
// text. On Intel processors the mark stays until VZEROUPPER, and
// every legacy SSE instruction from then on - the program's own numeric
// loops and the C library's exp and log, whose wrappers are SSE code around
// AVX kernels - merges with the upper halves: the same code runs several
// times slower, for as long as the thread lives. Numeric work therefore
// clears the state where it starts.
namespace platform {

// Executes VZEROUPPER where the processor and the system support AVX, and
// nothing elsewhere. The low 128 bits of every register are kept.
void ClearUpperVectorState();

// Whether ClearUpperVectorState executes VZEROUPPER here.
bool HasAvxState();

// Whether the upper halves of ymm0-15 are marked in use (the processor's
// XINUSE bit 2): 1 or 0, or -1 where the processor cannot tell.
int UpperVectorStateInUse();

} // namespace platform
