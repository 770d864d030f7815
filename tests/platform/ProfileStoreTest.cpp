#include "platform/ProfileStore.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

using platform::ProfileStore;

namespace {
// Each test writes under a private configuration folder.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_dir.Path()));
    }
    testsupport::TempDir m_dir;
};
} // namespace

TEST_F(ProfileStoreTest, EveryValueKindRoundTrips)
{
    {
        ProfileStore store("Velmor", "Pivlar");
        EXPECT_TRUE(store.WriteInt("Standard", "update_interval", 1000));
        EXPECT_TRUE(store.WriteInt("Standard", "placement_left", -8));
        EXPECT_TRUE(store.WriteInt("Standard", "big", 2147483647));
        EXPECT_TRUE(store.WriteString("Standard", "spectra_directory", "/data/spectra/"));
        EXPECT_TRUE(store.WriteString("Standard", "units", std::string("\xB0" "C")));
        EXPECT_TRUE(store.WriteString("Standard", "empty", ""));
        EXPECT_TRUE(store.WriteString("Standard", "double", "0.25"));
        EXPECT_TRUE(store.WriteString("Config", "Profile", "Lab 2"));
        EXPECT_TRUE(store.Sync());
    }
    ProfileStore store("Velmor", "Pivlar");
    EXPECT_EQ(store.GetInt("Standard", "update_interval", 0), 1000);
    EXPECT_EQ(store.GetInt("Standard", "placement_left", 0), -8);
    EXPECT_EQ(store.GetInt("Standard", "big", 0), 2147483647);
    EXPECT_EQ(store.GetString("Standard", "spectra_directory", ""), "/data/spectra/");
    EXPECT_EQ(store.GetString("Standard", "units", ""), std::string("\xB0" "C"));
    EXPECT_EQ(store.GetString("Standard", "empty", "x"), "");
    EXPECT_EQ(store.GetString("Standard", "double", ""), "0.25");
    EXPECT_EQ(store.GetString("Config", "Profile", ""), "Lab 2");
    EXPECT_EQ(store.GetInt("Standard", "missing", 77), 77);
    EXPECT_EQ(store.GetString("Standard", "missing", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("Standard", "spectra_directory", 5), 0) << "a text that is not a number reads 0";
    EXPECT_EQ(store.GetInt("Other", "update_interval", 3), 3) << "sections are separate";
}

TEST_F(ProfileStoreTest, DeletingASectionRefusesNamesThatReachFurther)
{
    ProfileStore store("Velmor", "Pivlar");
    store.WriteInt("Keep", "a", 1);
    store.WriteInt("Gone", "a", 1);
    EXPECT_FALSE(store.DeleteSection(""));
    EXPECT_FALSE(store.DeleteSection("Keep/a"));
    EXPECT_FALSE(store.DeleteSection("..\\Keep"));
    EXPECT_FALSE(store.WriteInt("a/b", "k", 1));
    EXPECT_TRUE(store.HasSection("Keep"));
    EXPECT_TRUE(store.DeleteSection("Gone"));
    EXPECT_FALSE(store.HasSection("Gone"));
    EXPECT_EQ(store.GetInt("Keep", "a", 0), 1);
}

TEST_F(ProfileStoreTest, OrganisationsAreSeparateStores)
{
    ProfileStore a("Velmor", "Pivlar");
    ProfileStore b("Velmor_12", "Pivlar");
    a.WriteInt("S", "k", 1);
    b.WriteInt("S", "k", 2);
    a.Sync();
    b.Sync();
    EXPECT_NE(a.FilePath(), b.FilePath());
    EXPECT_EQ(ProfileStore("Velmor", "Pivlar").GetInt("S", "k", 0), 1);
    EXPECT_EQ(ProfileStore("Velmor_12", "Pivlar").GetInt("S", "k", 0), 2);
}
