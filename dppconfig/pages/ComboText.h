#pragma once
// Combo boxes of the configuration pages as lists of the program's texts:
// reading their items, filling them without counting as the operator's
// choice, and choosing an item by its text.
#include <string>
#include <vector>

class QComboBox;

namespace cfgpages {

std::vector<std::string> ComboItems(const QComboBox* combo);
// Refills the combo when its items differ; selects index (-1 or an index
// outside the list: no selection).
void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int index);
// Selects the item of text: exactly, else by prefix, else the first.
void SelectComboText(QComboBox* combo, const std::string& text);

} // namespace cfgpages
