#pragma once
// Two-point energy calibrations made without the calibration editor:
// AutoCal (Ctrl+F5 in the plot), from one known line at the selected
// region's centroid or the cursor, or two known lines at the centroids of
// exactly two regions; and the device's own calibration values (device
// model 8), which arrive as eight values, two groups of {energy 1 (mV),
// channel 1, energy 2 (mV), channel 2} on an 8,192-channel scale.
//
// The acquisition session holds one of these for the device values (it
// remembers what was applied last, so that a request is skipped when
// nothing changed); it sends the requests and, when the reply comes, hands
// the values to ApplyPaCalibration with the spectrum they were asked for:
// the live spectrum, whichever spectrum is active by then.
//
// UI thread; a spectrum's calibration is replaced under its lock.
#include "platform/WinTypes.h"

#include <string>

class CSpectrum;

// The profile's AutoCal settings.
struct CAutoCalSettings {
    int method = 0;                 // 0 "Centroid", 1 "Cursor", 2 "2 Peak Centroid"
    std::string value = "5.89";     // energy of the (first) line
    std::string value2 = "6.49";    // energy of the second line (method 2)
    std::string units = "keV";
    int equationType = 0;           // the profile's m_nCalibEquationType

    static CAutoCalSettings FromProfile();
};

// What decides whether the device is asked for its calibration values.
struct CPaCalDevice {
    bool connected = false;
    int deviceType = 0;    // the profile's device_type
    int optionCode = 0;    // the device status's OptionCode
    int usePaCal = 0;      // the profile's use_orveld_pa_cal
    int channelCount = 0;  // the device's channel count
    std::string gainA;     // the device's gain readback text ("1V", "10V")
};

class CAutoCalibration {
public:
    static constexpr int kDeviceScaleChannels = 8192;
    static constexpr int kPaCalDeviceType = 8;

    // AutoCal on spectrum s with the profile's settings and the plot's
    // cursor. TRUE when s got a new calibration; otherwise the reason was
    // shown ("Invalid calibration channel!", "Cannot AutoCal - Wrong Number
    // of Valid ROIs", "Invalid calibration value!") or there was nothing to
    // do, and the calibration is unchanged.
    static BOOL AutoCalibrate(CSpectrum& s);
    // The same with the settings and the cursor position (plot space) given.
    static BOOL AutoCalibrate(CSpectrum& s, const CAutoCalSettings& settings, double cursor);

    // The group a gain readback text selects, for the skip test: its leading
    // number, 10 counting as 2, any other number as itself (0 without one).
    static int GainGroup(const std::string& gainText);
    // The first of the four values a reply applies for that gain text: 0
    // for 1, 4 for 10, -1 (apply nothing) for any other number.
    static int GroupOffset(const std::string& gainText);

    // Whether the device is to be asked for its values: connected, device
    // model 8, option code 1 and the profile's use_orveld_pa_cal set; with
    // checkFirst, not when the channel count and the gain group are those of
    // the values applied last.
    bool ShouldRequestPaCalibration(bool checkFirst, const CPaCalDevice& device) const;

    // Applies the group at groupOffset (0 or 4) of the eight device values to
    // target: channels scaled by deviceChannels/8192, label "mV", fitted
    // with equationType. Values out of range (a channel outside
    // 0..deviceChannels-1, both channels equal, an energy beyond +-1e100)
    // apply nothing and show nothing. Remembers what was applied.
    BOOL ApplyPaCalibration(CSpectrum* target, int groupOffset, const double values[8], int deviceChannels,
                            int equationType);

    int m_nPaCalChannels = 0; // device channel count of the values applied last
    int m_nPaCalGroup = 0;    // value group applied last (1 or 2)
};
