#pragma once
// A drop-down list of texts as the production pages' data code sees it: the
// windows implement it over their combo boxes, tests over a plain vector.
#include <string>

class CChoiceList {
public:
    virtual ~CChoiceList();

    virtual void ResetContent() = 0;
    // Appends text; returns its index.
    virtual int AddString(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetLBText(int index) const = 0;
    // -1 when nothing is selected.
    virtual int GetCurSel() const = 0;
    // An index outside the list leaves nothing selected.
    virtual void SetCurSel(int index) = 0;

    // The selected entry's text, "" when none.
    std::string GetWindowText() const;
};
