#pragma once
// The arithmetic behind the plot's mouse and keys that is not drawing:
// marking a region of interest by dragging and moving one of its edges,
// growing a region with the U and Y keys, the slow threshold taken from the
// cursor (F8) and the scale toggle (L). No widgets; the regions are edited
// through the spectrum, which redraws them.
class CSpectrum;

class CPlotInput {
public:
    // One ROI drag: the region made or changed so far (-1 none), the channel
    // of the fixed end, and in edge mode which edge moves.
    struct RoiDrag {
        bool edge = false;   // moving an edge of an existing region
        int edited = -1;
        int anchor = 0;
        int endEdge = 0;     // 1: the end edge moves, 0: the start edge
    };

    // Button down in ROI marking mode at channel: a press less than 3
    // channels from an edge of a region (start edges tested first, regions
    // in list order) starts moving that edge.
    static RoiDrag BeginRoiDrag(const CSpectrum& s, int channel);
    // The drag reached channel: the region grows, shrinks, goes (an edge
    // moved past the other) or comes back.
    static void UpdateRoiDrag(CSpectrum& s, int channel, RoiDrag& drag);

    // U (grow right, with ctrl shrink from the right) and Y (grow left, with
    // ctrl shrink from the left) on the region at channel, or a new one
    // channel wide. Returns the channel the cursor moves to, or -1 when no
    // region results. The old region is deleted with its strip redrawn.
    static int GrowRoiRight(CSpectrum& s, int channel, bool ctrl);
    static int GrowRoiLeft(CSpectrum& s, int channel, bool ctrl);

    // The slow threshold of F8 from the cursor channel: false when there is
    // nothing to set (no device type, no MCA channel count, a code outside
    // 0..255). percent is of full scale, code of 1024 (at most 250).
    static bool SlowThreshold(int cursorChannel, int deviceType, int mcaChannels, double& percent, int& code);

    // L: 1 becomes 0, 0 becomes 1, anything else 0.
    static int ToggledScale(int scaleType) { return scaleType == 0 ? 1 : 0; }
};
