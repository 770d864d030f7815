#pragma once
// The spectrum model's own context (a default settings profile, a private
// heap, a spectra list and a line library, without the data hub), a
// scripted prompter and a record of the window hooks, for the spectrum
// model's tests. Everything the test leaves in the spectra list is deleted
// at the end.
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SpectrumModel.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SpectrumTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settingsDir.Path()));
        m_model = std::make_unique<testsupport::SpectrumModel>();
        m_model->profile->LoadDefaults();
        SpectrumHooks() = CSpectrumHooks{};
    }

    void TearDown() override
    {
        SpectrumHooks() = CSpectrumHooks{};
        m_model.reset();
    }

    // Where the spectra live; the window tests put them in the data hub.
    virtual CSProfile& Profile() { return *m_model->profile; }
    virtual CSpectraList& List() { return m_model->list; }
    virtual CLib& Lib() { return m_model->lib; }
    virtual CPrivateHeap& Heap() { return *m_model->heap; }

    // A new spectrum of 256 << gain channels added to the list (not made
    // active), with the values of fill(channel).
    template <typename Fill>
    CSpectrum* AddFilled(int gain, Fill fill, const std::string& tag = std::string())
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = gain;
        if (!tag.empty())
            s->m_header.m_strTag = tag;
        EXPECT_TRUE(List().AddSpectrum(s, FALSE));
        for (int i = 0; i < s->m_nChannels; ++i)
            s->m_pData[i] = fill(i);
        s->m_bDataValid = 1;
        return s;
    }
    CSpectrum* AddPlain(int gain = 2, const std::string& tag = std::string())
    {
        return AddFilled(gain, [](int) { return 0.0; }, tag);
    }
    // The live spectrum in slot 0, made active, as the main window makes it.
    CSpectrum* AddLive()
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = 6;
        EXPECT_TRUE(List().AddSpectrum(s, FALSE));
        List().SetActive(0);
        return s;
    }

    testsupport::TempDir m_settingsDir;
    testsupport::ScriptedPrompter m_prompter;
    std::unique_ptr<testsupport::SpectrumModel> m_model;
};
