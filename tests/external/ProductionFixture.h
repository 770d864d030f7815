/*
 * Gives each production test a temporary station folder holding copies of the designator, my-parts
 * and expected part-number-table fixtures, a temporary settings folder, a profile store and a
 * scripted prompter. SetUp points QSettings' user-scope INI path at the settings folder before it
 * makes the store, and MakeData builds a CAddNoteData over the station files and that store.
 * VectorList stands in for a drop-down list with a plain vector and a selection index.
 */
#pragma once
// A station folder with the fixture data files, a settings store of its own
// and a scripted prompter, for the production tools' tests.
#include "external/AddNoteData.h"
#include "external/ChoiceList.h"
#include "external/ProductionFiles.h"
#include "platform/ProfileStore.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A drop-down list over a vector.
class VectorList : public CChoiceList {
public:
    void ResetContent() override
    {
        // Emptying the list also clears the selection.
        items.clear();
        selected = -1;
    }
    int AddString(const std::string& text) override
    {
        items.push_back(text);
        // The new item's index, counted from 0.
        return static_cast<int>(items.size()) - 1;
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    // at() throws on an index out of range.
    std::string GetLBText(int index) const override { return items.at(static_cast<std::size_t>(index)); }
    int GetCurSel() const override { return selected; }
    // An index out of range clears the selection to -1.
    void SetCurSel(int index) override { selected = index >= 0 && index < GetCount() ? index : -1; }

    std::vector<std::string> items;
    int selected = -1;
};

class ProductionTest : public ::testing::Test {
protected:
    static std::string Fixture(const std::string& name) { return std::string(PIVLAR_EXTERNAL_FIXTURES) + name; }

    void SetUp() override
    {
        // Must come before the store is made, so that user-scope INI settings go to this test's
        // folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path()));
        m_store = std::make_unique<platform::ProfileStore>("PivlarProductionTest", "Pivlar");
        for (const char* name : {production::kDesignatorIniName, production::kMyPartsIniName})
            Install(name, name);
        // The expected INI from the conversion test serves as the station's part-number table.
        Install("M1PartNumberTable.expected.ini", production::kPartNumberTableIniName);
    }

    // Copies fixture name into the station folder as target.
    void Install(const std::string& name, const std::string& target)
    {
        // A failed ASSERT here only returns from Install; SetUp goes on with the next file.
        ASSERT_TRUE(testsupport::WriteFile(m_station.File(target), testsupport::ReadFile(Fixture(name))));
    }

    CProductionFiles Files() const { return CProductionFiles::InFolder(m_station.Path()); }
    // Every call makes a new data object over the same files and store, so the store must outlive
    // it.
    std::unique_ptr<CAddNoteData> MakeData() { return std::make_unique<CAddNoteData>(Files(), *m_store); }
    platform::ProfileStore& Store() { return *m_store; }

    testsupport::TempDir m_settings;
    testsupport::TempDir m_station;
    testsupport::ScriptedPrompter m_prompter;
    std::unique_ptr<platform::ProfileStore> m_store;
};
