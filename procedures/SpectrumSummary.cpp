/*
 * Copies what the procedures read of a spectrum into plain values. Each function takes the
 * spectrum's lock before reading and releases it before returning.
 */
#include "procedures/SpectrumSummary.h"

#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cstring>

CLogSpectrum DescribeSpectrum(CSpectrum& spectrum)
{
    CLogSpectrum summary;
    spectrum.Lock();
    // strnlen stops at the array's size, so a start time without a terminator is cut at the
    // buffer's end.
    summary.startTime.assign(spectrum.m_szStartTime, strnlen(spectrum.m_szStartTime, sizeof spectrum.m_szStartTime));
    summary.totalCounts = spectrum.m_dTotalCounts;
    summary.liveTime = spectrum.m_dLiveTime;
    for (int i = 0; i < spectrum.m_roi.GetSize(); ++i) {
        const CRoiEntry& e = spectrum.m_roi.ElementAt(i);
        CLogRoi roi;
        roi.status = e.m_nStatus;
        // The centroid and FWHM are stored in channels and converted with the spectrum's own
        // energy conversion.
        roi.centroidEnergy = spectrum.ChannelToEnergy(e.m_dCentroid);
        roi.widthEnergy = spectrum.ChannelWidthToEnergy(e.m_dFWHM);
        roi.netArea = e.m_dNet;
        roi.uncertainty = e.m_dUncertainty;
        roi.grossArea = e.m_dGross;
        summary.rois.push_back(roi);
    }
    spectrum.Unlock();
    return summary;
}

int CopySpectrumCounts(CSpectrum& spectrum, double* buffer, int count)
{
    spectrum.Lock();
    // Without data nothing is copied. Otherwise the copy takes the smaller of count and the
    // channel count, and a negative result becomes 0.
    const int n = spectrum.m_pData ? std::clamp(std::min(count, spectrum.m_nChannels), 0, count) : 0;
    if (n > 0)
        std::copy(spectrum.m_pData, spectrum.m_pData + n, buffer);
    spectrum.Unlock();
    return n;
}
