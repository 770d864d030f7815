/*
 * Turns combo boxes into lists of code-page strings and back. ComboItems reads the items.
 * FillCombo compares the combo against such a list and rebuilds it only when they differ.
 * SelectComboText leaves the choice of index to PageRules.
 */
#include "dppconfig/pages/ComboText.h"

#include "dppconfig/PageRules.h"
#include "platform/CodePage.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace cfgpages {

std::vector<std::string> ComboItems(const QComboBox* combo)
{
    std::vector<std::string> items;
    if (!combo)
        return items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(platform::ToCodePage(combo->itemText(i)));
    return items;
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int index)
{
    if (!combo)
        return;
    // Blocks signals for the whole refill and selection, so that neither emits a change signal the
    // page would take as the operator's choice.
    const QSignalBlocker quiet(combo);
    // Comparing first keeps an unchanged list from being cleared and rebuilt.
    if (ComboItems(combo) != items) {
        combo->clear();
        for (const std::string& item : items)
            combo->addItem(platform::FromCodePage(item));
    }
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void SelectComboText(QComboBox* combo, const std::string& text)
{
    if (combo && combo->count() > 0)
        combo->setCurrentIndex(PageRules::SelectComboText(ComboItems(combo), text));
}

} // namespace cfgpages
