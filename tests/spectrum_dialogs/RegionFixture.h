#pragma once
// Four regions of interest of a calibrated spectrum, one of each status,
// with the statistics a calculation could have left, and a line library
// with a line at the good region's centroid: what the region tables (the
// ROI report, the floating ROI table) show.
#include "spectrum/Lib.h"
#include "spectrum/dialogs/PeakReportLogic.h"
#include "tests/spectrum_dialogs/DialogFixture.h"

class RegionTables : public DialogTestBase {
protected:
    // Energy = 1 + 0.5 * channel; four regions, one of each status, with
    // the statistics a calculation could have left.
    void SetUp() override
    {
        DialogTestBase::SetUp();
        s = ActiveSpectrum(2, [](int) { return 0.0; }, 1.0, 0.5);
        s->m_header.m_strPath = "run.mca";
        Region(10, 20, ROI_STATUS_NONE, {});
        Region(100, 200, ROI_STATUS_BAD, {.gross = 345.5});
        Region(300, 400, ROI_STATUS_MARGINAL,
               {.gross = 5000, .net = 1234.6, .centroid = 350.2, .uncertainty = 2.5});
        Region(500, 600, ROI_STATUS_GOOD,
               {.gross = 20000, .net = 15000.4, .centroid = 550, .uncertainty = 0.75, .left = 545, .right = 555.5});
        lib.LoadText("276.5, Fe Ka\n300, Zz\n");
        lib.m_strFileName = "xray.lib";
    }

    struct Stats {
        double gross = 0, net = 0, centroid = 0, uncertainty = 0, left = 0, right = 0;
    };
    void Region(int start, int end, int status, const Stats& st)
    {
        CRoiEntry& r = s->m_roi.ElementAt(s->m_roi.Add(start, end));
        r.m_nStatus = status;
        r.m_dGross = st.gross;
        r.m_dNet = st.net;
        r.m_dCentroid = st.centroid;
        r.m_dUncertainty = st.uncertainty;
        r.m_dLeftEdge = st.left;
        r.m_dRightEdge = st.right;
    }

    CSpectrum* s = nullptr;
    CLib lib;
    CPeakReportSettings settings;
};
