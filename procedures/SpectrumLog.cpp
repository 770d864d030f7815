/*
 * Holds the rules of a repeat run over references to a profile, the last device read-back and a
 * measured-spectrum summary, plus a plan copied at construction. RepeatObstacle decides whether a
 * run may start. RunFolder and the plan's prefix and loop count give each step's file name. The
 * header and row builders write columns in matching order. Both depend on the same device-model
 * test and on the number of regions in the summary, so a header and its rows line up only while
 * those stay the same.
 */
#include "procedures/SpectrumLog.h"

#include "core/DeviceDataRecord.h"
#include "core/FileIO.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "procedures/ProcedureText.h"
#include "spectrum/Roi.h"

CRepeatPlan CRepeatPlan::FromProfile(const CSProfile& profile)
{
    CRepeatPlan plan;
    plan.folder = profile.RepeatMeasDirectory;
    plan.prefix = profile.RepeatMeasFilename;
    plan.loops = profile.RepeatMeasLoops;
    plan.delay = profile.RepeatMeasDelay;
    // Any nonzero stored value means a resolution test.
    plan.resolutionTest = profile.m_bResolutionTest != 0;
    plan.firstPeakingTime = profile.SpectrumResStartInt;
    return plan;
}

CSpectrumLog::CSpectrumLog(const CSProfile& profile, const CDeviceDataRecord& deviceData,
                           const CLogSpectrum& measured)
    : CSpectrumLog(profile, deviceData, measured, CRepeatPlan::FromProfile(profile))
{
}

CSpectrumLog::CSpectrumLog(const CSProfile& profile, const CDeviceDataRecord& deviceData,
                           const CLogSpectrum& measured, const CRepeatPlan& plan)
    : m_profile(profile), m_device(deviceData), m_measured(measured), m_plan(plan)
{
}

CSpectrumLog::Obstacle CSpectrumLog::RepeatObstacle() const
{
    // Checks run in this order, and the first that applies is returned. Any one positive preset is
    // enough to pass.
    if (m_profile.device_type < MODEL_FIRST_DPP)
        return Obstacle::OldModel;
    if (m_device.bDeltaMode)
        return Obstacle::DeltaMode;
    const bool preset = m_device.nPresetCounts > 0 || m_device.dPresetRealTime > 0 ||
                        m_device.dPresetLiveTime > 0 || m_device.dPresetTime > 0;
    return preset ? Obstacle::None : Obstacle::NoPreset;
}

std::string CSpectrumLog::ObstacleText(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::OldModel: return "this device model does not make repeat runs";
    case Obstacle::DeltaMode:
        return "DELTA mode is on, in which every reading clears the device's spectrum, so no step would be "
               "saved whole";
    case Obstacle::NoPreset:
        return "the device has no preset (preset time, real time, live time and counts are all 0), so no "
               "acquisition of the run would end by itself";
    case Obstacle::None: break;
    }
    return "";
}

std::string CSpectrumLog::RunFolder() const
{
    return RunFolderSetting(m_profile, m_plan.folder);
}

std::string CSpectrumLog::MakeSequenceFileName(unsigned step) const
{
    return SequenceFileName(RunFolder(), m_plan.prefix, m_plan.loops, step);
}

std::string CSpectrumLog::SequenceFileName(const std::string& folder, const std::string& prefix, int loops,
                                           unsigned step)
{
    // The width comes from the loop count's decimal digits. With loops 100, step 7 becomes "007",
    // while step 1000 keeps all four digits. Loops 0 gives a width of 1.
    const std::size_t digits = std::to_string(loops).size();
    std::string number = std::to_string(step);
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return folder + prefix + number + ".mca";
}

bool CSpectrumLog::HasDeviceColumns() const
{
    // The header and every row both skip the four device columns for this model, which keeps them
    // aligned.
    return m_profile.device_type != MODEL_ORVELD;
}

std::string CSpectrumLog::BuildRepeatTestHeader() const
{
    std::string line = "Filename,Date Time Stamp,Total Counts";
    if (HasDeviceColumns())
        line += ",Peak Time,Flattop,Fast Count,TEC Monitor";
    static const char* const kRoiColumns[] = {"Centroid", "FWHM", "Net Area", "Uncertainty", "Net Rate",
                                              "Gross Area"};
    // Six columns per region, numbered from 0: "Centroid0" up to "Gross Area0", then "Centroid1",
    // and so on.
    for (std::size_t i = 0; i < m_measured.rois.size(); ++i)
        for (const char* column : kRoiColumns)
            line += std::string(",") + column + std::to_string(i);
    return line;
}

std::string CSpectrumLog::BuildRepeatTestRow(const std::string& fileName) const
{
    std::string row = CsvField("file://" + fileName);
    row += "," + CsvField(m_measured.startTime);
    row += "," + AutoText(m_measured.totalCounts);
    if (HasDeviceColumns()) {
        const double peaking = m_device.dPeakingTime;
        // A peaking time below 0.1 gets two decimals: 0.05 gives "0.05uS", and 1.6 gives "1.6uS".
        row += "," + FixedText(peaking, peaking < 0.1 ? 2 : 1) + "uS";
        row += "," + FixedText(m_device.dFlatTopTime, 3) + "uS";
        row += "," + FixedText(m_device.dFastCount, 0);
        row += "," + FixedText(m_device.dDetectorTemp, 1) + "K";
    }
    for (const CLogRoi& roi : m_measured.rois) {
        if (roi.status != ROI_STATUS_MARGINAL && roi.status != ROI_STATUS_GOOD) {
            // A region not marginal or good still fills its six columns, as empty fields.
            row += ",,,,,,";
            continue;
        }
        const double centroid = roi.centroidEnergy;
        // A negative width is written as 0.
        const double width = roi.widthEnergy > 0 ? roi.widthEnergy : 0.0;
        row += "," + AutoText(centroid);
        if (m_profile.m_nFWHMCalcMethod == 2)
            row += "," + FixedText(centroid > 0 ? width / centroid * 100.0 : 0.0, 2);
        else
            row += "," + FixedText(width, 4);
        row += "," + FixedText(roi.netArea, 0);
        row += "," + AutoText(roi.uncertainty);
        row += ",";
        // With zero live time, the Net Rate field stays empty instead of dividing by zero.
        if (m_measured.liveTime != 0)
            row += AutoText(roi.netArea / m_measured.liveTime);
        row += "," + AutoText(roi.grossArea);
    }
    return row;
}

std::string CSpectrumLog::Append(const std::string& line) const
{
    // A new file object is made for each line, and each call appends to the same file in the run
    // folder.
    CFileIO log;
    log.SetTitle(kTitle);
    return log.AppendLineInFolder(RunFolder(), kFileName, line);
}

std::string CSpectrumLog::WriteRepeatTestHeader() const
{
    return Append(BuildRepeatTestHeader());
}

std::string CSpectrumLog::LogRepeatSpectrumTest(const std::string& fileName) const
{
    return Append(BuildRepeatTestRow(fileName));
}
