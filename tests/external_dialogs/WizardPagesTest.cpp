// The three pages' controls: what they remember between runs, the file-name
// checks and the return label of the system page, and the preamplifier
// choices of the performance page.
#include "external/dialogs/AddNoteDlg.h"
#include "external/dialogs/HardwarePage.h"
#include "external/dialogs/PerfDataPage.h"
#include "external/dialogs/SystemPage.h"
#include "external/dialogs/WizardControls.h"
#include "platform/ProfileStore.h"
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/controls/SpinButtonCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A wizard with its three pages, started but not run modally.
struct OpenWizard {
    // Each page gets the wizard's own m_data before it is added, so all three share one record.
    // prefill runs after AddPage but before OnInitDialog, so its values are what the pages show at
    // start, such as the peak time in SystemPageFileNameChecks.
    OpenWizard(const CProductionFiles& files, platform::ProfileStore& store,
               const std::function<void(CAddNoteData&)>& prefill = nullptr)
        : wizard(nullptr, files, store)
    {
        for (CWizardPage* p : {static_cast<CWizardPage*>(&hardware), static_cast<CWizardPage*>(&system),
                               static_cast<CWizardPage*>(&performance)})
            p->SetData(&wizard.m_data);
        wizard.AddPage(&hardware, 1);
        wizard.AddPage(&system, 2);
        wizard.AddPage(&performance, 3);
        if (prefill)
            prefill(wizard.m_data);
        wizard.OnInitDialog();
        wizard.show();
    }
    // OnDestroy runs while every member still exists and hands the pages back before the members
    // are destroyed in reverse order: pages first, wizard last.
    ~OpenWizard() { wizard.OnDestroy(); }

    void Next() { wizard.Controls().Get<QPushButton>(ID_WIZNEXT)->click(); }
    bool NextEnabled() { return wizard.Controls().IsEnabled(ID_WIZNEXT); }

    CAddNoteDlg wizard;
    CHardwarePage hardware;
    CSystemPage system;
    CPerfDataPage performance;
};

} // namespace

class WizardPages : public ::testing::Test {
protected:
    // Points QSettings' INI-format user scope at a temporary folder before the profile store is
    // made, then fills the station folder with fixture files; the part-number table comes from the
    // fixture's expected version.
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path()));
        m_store = std::make_unique<platform::ProfileStore>("PivlarPagesTest", "Pivlar");
        // The fixture path is joined to each name by plain concatenation, so it must already end
        // with a separator.
        const std::string fixtures = PIVLAR_EXTERNAL_FIXTURES;
        for (const char* n : {"DetPnd_PIVLAR.ini", "MyParts.ini"})
            ASSERT_TRUE(testsupport::WriteFile(m_station.File(n), testsupport::ReadFile(fixtures + n)));
        ASSERT_TRUE(testsupport::WriteFile(m_station.File("M1PartNumberTable.ini"),
                                           testsupport::ReadFile(fixtures + "M1PartNumberTable.expected.ini")));
    }
    CProductionFiles Files() const { return CProductionFiles::InFolder(m_station.Path()); }

    testsupport::TempDir m_settings;
    testsupport::TempDir m_station;
    testsupport::ScriptedPrompter m_prompter;
    std::unique_ptr<platform::ProfileStore> m_store;
};

TEST_F(WizardPages, HardwareSlotsAreRestoredOnReopening)
{
    {
        // This wizard closes with the inner block, so the one below can only learn the slot
        // choices from what this one stored.
        OpenWizard w(Files(), *m_store);
        auto& c = w.hardware.Controls();
        EXPECT_FALSE(c.IsEnabled(IDC_HW_MODEL2)) << "an unticked slot is disabled";
        c.Get<QCheckBox>(IDC_HW_CHECK2)->click();
        EXPECT_TRUE(c.IsEnabled(IDC_HW_MODEL2));
        EXPECT_TRUE(c.IsEnabled(IDC_HW_SN_LABEL2));
        c.Get<QCheckBox>(IDC_HW_CHECK4)->click();
        auto* model = c.Get<QComboBox>(IDC_HW_MODEL1);
        model->setCurrentIndex(1);
        emit model->activated(1);

        // Slots 2 and 4 are ticked but have no serial yet, so Next is refused with a prompt naming
        // slot 2's device, and the wizard stays on the first page.
        w.Next();
        EXPECT_EQ(m_prompter.Texts().back(), "Please enter serial number for device KB7.");
        EXPECT_EQ(w.wizard.GetActiveIndex(), 0);
        c.Get<QLineEdit>(IDC_HW_SERIAL2)->setText(QStringLiteral("12"));
        c.Get<QLineEdit>(IDC_HW_SERIAL4)->setText(QStringLiteral("34"));
        w.Next();
        EXPECT_EQ(w.wizard.GetActiveIndex(), 1);
        // Only ticked slots are listed, in slot order; slot 1's VN2 is left out because its box is
        // unticked, and the serial name ends with slot 2's serial, 12.
        EXPECT_EQ(w.wizard.m_data.m_strHardwareNotes, "KB7 S/N: 12, PELLAM CDTE S/N: 34");
        EXPECT_EQ(w.wizard.m_data.m_strSerialName, "Quirn12");
        EXPECT_EQ(w.system.Controls().GetText(IDC_SYS_FIELD_SERIAL), "Quirn12");
    }
    OpenWizard again(Files(), *m_store);
    auto& c = again.hardware.Controls();
    // Slot 1 stays unticked yet keeps its model, so the model is remembered apart from the tick.
    EXPECT_FALSE(wizard::IsChecked(c, IDC_HW_CHECK1));
    EXPECT_TRUE(wizard::IsChecked(c, IDC_HW_CHECK2));
    EXPECT_TRUE(wizard::IsChecked(c, IDC_HW_CHECK4));
    EXPECT_TRUE(c.IsEnabled(IDC_HW_SERIAL4));
    EXPECT_EQ(c.GetText(IDC_HW_MODEL1), "VN2");
}

TEST_F(WizardPages, SystemPageFileNameChecks)
{
    OpenWizard w(Files(), *m_store, [](CAddNoteData& d) { d.m_strPeakingTime = "0.8uS"; });
    w.wizard.SetActivePage(&w.system);
    auto& c = w.system.Controls();
    EXPECT_EQ(c.GetText(IDC_SYS_FIELD_PEAK_TIME), "0.8uS");
    EXPECT_EQ(c.GetText(IDC_SYS_FIELD_TAG), "Fe55") << "the default tag fills its field";
    EXPECT_FALSE(c.IsShown(IDC_SYS_FLAG_SDD));

    // No serial name: the six-field check lists it.
    c.Get<QPushButton>(IDC_SYS_CHECK_FILENAME)->click();
    // The list names what the six-field name still lacks; "Customer " keeps its trailing space. A
    // failed check leaves Next disabled.
    EXPECT_EQ(m_prompter.shown.back().text, "Check the following items:\r\nSerial Number\r\nDetector Area\r\n"
                                            "Detector Thickness\r\nCustomer \r\n");
    EXPECT_EQ(m_prompter.shown.back().style, MB_ICONERROR);
    EXPECT_FALSE(w.NextEnabled());

    // Typed-in names pass at once; the stored name is still the six-field
    // one (checked by Next).
    c.Get<QRadioButton>(IDC_SYS_SOURCE_TYPED)->click();
    c.Get<QPushButton>(IDC_SYS_CHECK_FILENAME)->click();
    EXPECT_TRUE(w.NextEnabled());
    // The chosen file-name source is stored under "Filename Type"; the typed-in source is stored
    // as 2.
    EXPECT_EQ(m_store->GetInt("AddNote", "Filename Type", -1), 2);

    // Get System shows only the flags that apply to the part (SDD and area 7 here, not fast) and
    // names the last part.
    c.Get<QPushButton>(IDC_SYS_GET_SYSTEM)->click();
    EXPECT_TRUE(c.IsShown(IDC_SYS_FLAG_SDD));
    EXPECT_TRUE(c.IsShown(IDC_SYS_FLAG_AREA7));
    EXPECT_FALSE(c.IsShown(IDC_SYS_FLAG_FAST));
    EXPECT_EQ(c.GetText(IDC_SYS_LAST_PART), "S152-GB13AAA-0N");
    c.Get<QLineEdit>(IDC_SYS_CUSTOMER)->setText(QStringLiteral("Acme"));
    c.Get<QCheckBox>(IDC_SYS_CUSTOMER_RETURN)->setChecked(true);
    c.Get<QLineEdit>(IDC_SYS_RETURN_LABEL)->setText(QStringLiteral("3"));
    c.Get<QPushButton>(IDC_SYS_COPY_FILENAME)->click();
    // Fields joined by underscores in this order: serial name (still empty, hence the leading
    // underscore), area, thickness, peak time, tag, "Return" with the label, customer, then .mca.
    EXPECT_EQ(c.GetText(IDC_SYS_FILENAME), "_7mm2_450uM_0.8uS_Fe55_Return3_Acme.mca");

    // The serial-number name wants the prefix and digits.
    w.wizard.m_data.m_strSerialPrefix = "JQ";
    w.wizard.m_data.m_strSerialName = "JQ77";
    c.Get<QRadioButton>(IDC_SYS_SOURCE_SERIAL)->click();
    c.Get<QPushButton>(IDC_SYS_CHECK_FILENAME)->click();
    // The serial-number name keeps only the serial name and the return label.
    EXPECT_EQ(c.GetText(IDC_SYS_FILENAME), "JQ77_Return3.mca");

    // Next still finds no serial number and no spectra folder and keeps the wizard on the system
    // page.
    w.Next();
    EXPECT_EQ(m_prompter.shown.back().text,
              "Check the following items:\r\nSerial Number\r\n Please choose a spectra folder\r\n");
    EXPECT_EQ(w.wizard.GetActiveIndex(), 1);
}

TEST_F(WizardPages, ReturnLabelStaysWithinItsRange)
{
    OpenWizard w(Files(), *m_store);
    w.wizard.SetActivePage(&w.system);
    auto& c = w.system.Controls();
    auto* label = c.Get<QLineEdit>(IDC_SYS_RETURN_LABEL);
    auto* spin = c.Get<CSpinButtonCtrl>(IDC_SYS_RETURN_SPIN);
    // Each case types a label and expects the clamped text and spin position: 0 becomes 1, 25
    // becomes 20 and 7 is kept, so the label is held to 1 through 20.
    const struct {
        const char* typed;
        const char* shown;
        int spin;
    } cases[] = {{"0", "1", 1}, {"25", "20", 20}, {"7", "7", 7}};
    for (const auto& k : cases) {
        label->setText(QString::fromLatin1(k.typed));
        EXPECT_EQ(label->text(), QString::fromLatin1(k.shown)) << k.typed;
        EXPECT_EQ(spin->GetPos(), k.spin) << k.typed;
    }
    // A spin step writes the position it started from.
    spin->Step(+1);
    EXPECT_EQ(label->text(), QStringLiteral("7"));
    EXPECT_EQ(spin->GetPos(), 8);
}

TEST_F(WizardPages, PerformancePageItemsAndPreamplifiers)
{
    // Stored before the wizard opens: the fourth preamplifier choice (index 3), and performance
    // item 0 ticked.
    m_store->WriteInt("AddNote", "Preamp Type", 3);
    m_store->WriteInt("AddNote", "Enable Performance Data 0", 1);
    OpenWizard w(Files(), *m_store, [](CAddNoteData& d) {
        d.m_strHardwareNotes = "PELLAM CDTE S/N: 1";
        d.m_bHvValid = true;
        d.m_dHv = 500.0;
    });
    w.wizard.SetActivePage(&w.performance);
    auto& c = w.performance.Controls();
    // The fourth preamplifier button has no caption for this hardware and is disabled, so the
    // remembered choice falls back to the first.
    EXPECT_EQ(c.GetText(IDC_PERF_PREAMP1), "Lyt-3");
    EXPECT_EQ(c.GetText(IDC_PERF_PREAMP4), "");
    EXPECT_FALSE(c.IsEnabled(IDC_PERF_PREAMP4));
    EXPECT_TRUE(wizard::IsChecked(c, IDC_PERF_PREAMP1)) << "the remembered fourth choice has no caption here";
    EXPECT_EQ(c.GetText(IDC_PERF_HV), "500.0 Volts");
    EXPECT_EQ(c.GetText(IDC_PERF_TEMP), "") << "no valid temperature";
    // Item 0 is the temperature box, ticked from the stored value.
    EXPECT_TRUE(wizard::IsChecked(c, IDC_PERF_CHECK_TEMP)) << "the remembered item";
    EXPECT_TRUE(c.IsShown(IDC_PERF_TEMP));
    EXPECT_FALSE(c.IsShown(IDC_PERF_RESET));

    // A ticked item without data stops the collection with a prompt and leaves Finish disabled.
    c.Get<QPushButton>(IDC_PERF_GET_DATA)->click();
    EXPECT_EQ(m_prompter.Texts().back(), "Temperature Monitor Data Missing");
    EXPECT_FALSE(w.wizard.Controls().IsEnabled(ID_WIZFINISH));

    c.Get<QCheckBox>(IDC_PERF_CHECK_TEMP)->click();
    EXPECT_FALSE(c.IsShown(IDC_PERF_TEMP));
    c.Get<QCheckBox>(IDC_PERF_CHECK_PREAMP_TYPE)->click();
    c.Get<QCheckBox>(IDC_PERF_CHECK_RESET)->click();
    c.Get<QLineEdit>(IDC_PERF_RESET)->setText(QStringLiteral("9"));
    // Clear Reset empties the field; it is typed again so the reset item has a value.
    c.Get<QPushButton>(IDC_PERF_CLEAR_RESET)->click();
    EXPECT_EQ(c.GetText(IDC_PERF_RESET), "");
    c.Get<QLineEdit>(IDC_PERF_RESET)->setText(QStringLiteral("9"));
    c.Get<QRadioButton>(IDC_PERF_PREAMP2)->click();
    c.Get<QPushButton>(IDC_PERF_GET_DATA)->click();
    // The notes list the ticked items that have data, reset time before preamplifier type, and are
    // copied into the wizard's own notes box; Finish is then enabled.
    EXPECT_EQ(w.wizard.m_data.m_strPerformanceNotes, "Reset Time: 9 Seconds, BrennT-CdTe Preamp");
    EXPECT_EQ(wizard::GetText(w.wizard.Controls(), IDC_HUT_PERFORMANCE_NOTES), w.wizard.m_data.m_strPerformanceNotes);
    EXPECT_TRUE(w.wizard.Controls().IsEnabled(ID_WIZFINISH));
    // Getting the data stores the second preamplifier (index 1), clears item 0 now that
    // temperature is unticked, and sets item 8 for one of the newly ticked items.
    EXPECT_EQ(m_store->GetInt("AddNote", "Preamp Type", -1), 1);
    EXPECT_EQ(m_store->GetInt("AddNote", "Enable Performance Data 0", -1), 0);
    EXPECT_EQ(m_store->GetInt("AddNote", "Enable Performance Data 8", -1), 1);
}
