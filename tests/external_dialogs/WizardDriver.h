#pragma once
// The hardware-under-test wizard driven as an operator drives it, page by
// page, on the station's fixture files (tests/external/fixtures): the
// hardware page with a VN2 in slot 1, the system page with the first part
// number, customer "Acme" and a spectra folder, and the performance page
// with the temperature, high voltage, FWHM and maker's code ticked.
#include "external/dialogs/AddNoteDlg.h"
#include "external/dialogs/HardwarePage.h"
#include "external/dialogs/PerfDataPage.h"
#include "external/dialogs/SystemPage.h"
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace wizardtest {

template <typename T>
T* Ctl(CWizardPage& page, int id)
{
    return page.Controls().Get<T>(id);
}

inline QPushButton* Nav(CAddNoteDlg& w, int id)
{
    return w.Controls().Get<QPushButton>(id);
}

// A VN2 (the second model of slot 1) with serial number "4711", then Next.
inline void FillHardware(CAddNoteDlg& w)
{
    auto& page = *dynamic_cast<CHardwarePage*>(w.GetActivePage());
    Ctl<QCheckBox>(page, IDC_HW_CHECK1)->click();
    auto* model = Ctl<QComboBox>(page, IDC_HW_MODEL1);
    model->setCurrentIndex(1);
    emit model->activated(1);
    Ctl<QLineEdit>(page, IDC_HW_SERIAL1)->setText(QStringLiteral(" 4711"));
    Nav(w, ID_WIZNEXT)->click();
}

// The first part number described, customer "Acme", folder (without its
// trailing '/') chosen through the folder browser, the file name checked,
// then Next.
inline void FillSystem(CAddNoteDlg& w, testsupport::ScriptedPrompter& prompter, const std::string& folder)
{
    auto& page = *dynamic_cast<CSystemPage*>(w.GetActivePage());
    auto* parts = Ctl<QComboBox>(page, IDC_SYS_PART_LIST);
    parts->setCurrentIndex(0);
    emit parts->activated(0);
    Ctl<QPushButton>(page, IDC_SYS_GET_SYSTEM)->click();
    Ctl<QLineEdit>(page, IDC_SYS_CUSTOMER)->setText(QStringLiteral("Acme"));
    prompter.folderAnswers.push_back(folder);
    Ctl<QPushButton>(page, IDC_SYS_BROWSE_FOLDER)->click();
    Ctl<QPushButton>(page, IDC_SYS_CHECK_FILENAME)->click();
    Nav(w, ID_WIZNEXT)->click();
}

// Temperature, high voltage, FWHM and the maker's code ticked, then Get
// Performance Data.
inline void FillPerformance(CAddNoteDlg& w)
{
    auto& page = *dynamic_cast<CPerfDataPage*>(w.GetActivePage());
    for (int id : {IDC_PERF_CHECK_TEMP, IDC_PERF_CHECK_HV, IDC_PERF_CHECK_FWHM, IDC_PERF_CHECK_CODE})
        Ctl<QCheckBox>(page, id)->click();
    Ctl<QPushButton>(page, IDC_PERF_GET_DATA)->click();
}

} // namespace wizardtest
