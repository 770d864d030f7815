/*
 * Moves measured values between a spectrum and the note wizard's record. FromSpectrum copies what
 * the spectrum holds into Inputs under the spectrum's lock. Prefill turns Inputs into the record's
 * starting values. ApplyToSpectrum writes the composed texts back into the spectrum header under
 * the same lock.
 */
#include "external/AddNoteRun.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "external/AddNoteData.h"
#include "spectrum/NumberText.h"
#include "spectrum/Spectrum.h"

namespace {

constexpr int kModelVn2 = 6;
constexpr int kHpgeSupplyOption = 1;
constexpr int kCurrentFamily = 5;

bool NoTemperatureMeasured(const CAddNoteRun::Inputs& in)
{
    // The test uses the caller's deviceType, not the device class stored in the file.
    return in.deviceType == kModelVn2 && in.optionCode == kHpgeSupplyOption;
}

} // namespace

void CAddNoteRun::FromSpectrum(const CSpectrum& spectrum, bool live, Inputs& in)
{
    CSingleLock<CCriticalLock> lock(spectrum.m_lock);
    in.live = live;
    in.deviceClass = spectrum.m_nDeviceClass;
    in.storedPeakingTime = spectrum.m_strDeviceText[kStoredPeakingTime];
    in.storedTemperature = spectrum.m_strDeviceText[kStoredTemperature];
    in.storedHighVoltage = spectrum.m_strDeviceText[kStoredHighVoltage];
    in.roiEvaluated = false;
    const CRoi& roi = spectrum.m_roi;
    // Only a selected ROI that exists and is rated marginal or good supplies a centroid and a
    // width, both converted from channels to energy; otherwise roiEvaluated stays false.
    if (roi.m_nSelected >= 0 && roi.m_nSelected < roi.GetSize()) {
        const CRoiEntry& entry = roi.ElementAt(roi.m_nSelected);
        if (entry.m_nStatus == ROI_STATUS_MARGINAL || entry.m_nStatus == ROI_STATUS_GOOD) {
            in.roiEvaluated = true;
            in.centroidEnergy = spectrum.ChannelToEnergy(entry.m_dCentroid);
            in.fwhmEnergy = spectrum.ChannelWidthToEnergy(entry.m_dFWHM);
        }
    }
}

std::string CAddNoteRun::FormatPeakingTime(double microseconds)
{
    // A non-positive or NaN time gives "0.0". Below 0.1, two decimals are kept: 0.05 gives
    // "0.05uS", while 2.4 gives "2.4uS".
    if (!(microseconds > 0.0))
        return "0.0";
    return CStringFormatter::Format(microseconds < 0.1 ? "%.2fuS" : "%.1fuS", microseconds);
}

void CAddNoteRun::Prefill(CAddNoteData& data, const Inputs& in)
{
    // The measured values are reset first, with HV at -1 and invalid; m_strUnit is kept unless an
    // evaluated ROI sets it.
    data.m_dCentroid = 0.0;
    data.m_dFwhm = 0.0;
    data.m_strPeakingTime = "0.0uS";
    data.m_bHvValid = false;
    data.m_dHv = -1.0;
    data.m_bTempValid = false;
    data.m_dTemperature = 0.0;

    if (in.roiEvaluated) {
        data.m_dCentroid = in.centroidEnergy;
        data.m_dFwhm = in.fwhmEnergy > 0.0 ? in.fwhmEnergy : 0.0;
        const std::string unit = TrimWhite(in.autoCalUnits);
        data.m_strUnit = unit.empty() ? "keV" : unit;
    }

    // A spectrum file that names its device speaks for itself, even while a
    // device is connected.
    const bool fromFile = !in.live && in.deviceClass >= 1;
    const bool valuesFromFile = !in.live;
    // A live run uses the connected device's type, and a file uses its stored class, with a class
    // below 1 treated as 0.
    const int deviceClass = in.live ? in.deviceType : (in.deviceClass >= 1 ? in.deviceClass : 0);

    if (fromFile)
        data.m_strPeakingTime = in.storedPeakingTime;
    else if (deviceClass >= kCurrentFamily)
        data.m_strPeakingTime = FormatPeakingTime(in.peakingTime);

    // Every file run takes temperature and HV from the stored texts and marks both valid, even
    // when the file's class is 0; the branches below serve only live devices.
    if (valuesFromFile) {
        data.m_dTemperature = numtext::AtoF(in.storedTemperature);
        data.m_dHv = numtext::AtoF(in.storedHighVoltage);
        data.m_bTempValid = true;
        data.m_bHvValid = true;
    } else if (deviceClass > 1 && deviceClass != 7 && deviceClass != 9) {
        if (!NoTemperatureMeasured(in)) {
            data.m_dTemperature = numtext::AtoF(in.tecTempText);
            data.m_bTempValid = true;
        }
        data.m_dHv = in.hvSetting;
        data.m_bHvValid = true;
    } else if (deviceClass == 7 || deviceClass == 9) {
        if (!NoTemperatureMeasured(in)) {
            data.m_dTemperature = numtext::AtoF(in.tecTempText);
            data.m_bTempValid = data.m_dTemperature > 0.0;
        }
    }
}

void CAddNoteRun::ApplyToSpectrum(CSpectrum& spectrum, const CAddNoteData& data)
{
    CSingleLock<CCriticalLock> lock(spectrum.m_lock);
    CSpectrumHeader& h = spectrum.m_header;
    h.m_strTag = data.m_strTag;
    h.m_strPath = data.m_strFileName;
    h.m_strDescription = data.m_strCustomer;
    h.m_strGenNotes = data.m_strHardwareNotes;
    h.m_strSysNotes = data.m_strSystemNotes;
    h.m_strNotes = data.m_strPerformanceNotes;
}
