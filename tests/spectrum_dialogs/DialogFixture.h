#pragma once
// The spectrum model's test helpers over the data hub (the windows are
// given its parts as the program gives them), with what the spectrum windows' tests add: an active file
// spectrum with a calibration, and pictures of the windows for a person to
// look at.
#include "app/frame/HubSeams.h"
#include "tests/hub/HubSpectrumFixture.h"
#include "tests/support/GrabWindow.h"

#include <QWidget>

#include <string>

class DialogTestBase : public HubSpectrumTestBase {
protected:
    void SetUp() override
    {
        HubSpectrumTestBase::SetUp();
        InstallHubSeams(g_Data);
    }
    void TearDown() override
    {
        UninstallHubSeams();
        HubSpectrumTestBase::TearDown();
    }

    // A spectrum of 256 << gain channels with the values of fill, made
    // active, its calibration energy = a + b * channel ("keV").
    template <typename Fill>
    CSpectrum* ActiveSpectrum(int gain, Fill fill, double a = 0.0, double b = 0.01, const std::string& tag = "S1")
    {
        if (List().m_nCount == 0)
            AddLive();
        CSpectrum* s = AddFilled(gain, fill, tag);
        Calibrate(*s, a, b);
        List().SetActive(List().Find(s));
        return s;
    }

    static void Calibrate(CSpectrum& s, double a, double b)
    {
        CCalibrate c;
        c.m_strLabel = "keV";
        c.InsertAt(0, CCalibrateEntry{0.0, a});
        c.InsertAt(1, CCalibrateEntry{100.0, a + 100.0 * b});
        c.Fit(0);
        s.m_calibrate.Copy(c);
    }

    // Saves a picture of window as <name>.png into the folder named by
    // PIVLAR_GRAB_DIR, when that is set.
    static void Grab(QWidget& window, const char* name) { testsupport::GrabWindow(window, name); }

};
