#pragma once
// A modeless tool window of the analysis tools: shown by ShowModeless
// unless it is up, placed at the top-left corner that a pair of profile
// values remembers, and put away by OK, Cancel, Escape or the close box,
// each of which stores the corner again. The object outlives its showings
// (the data hub keeps it).
#include "core/SProfile.h"

#include <QDialog>

class CToolDialog : public QDialog {
    Q_OBJECT
public:
    using Position = int CSProfile::*;

    CToolDialog(const char* title, Position left, Position top, QWidget* parent);
    ~CToolDialog() override;

    // Up: brought to the front. Otherwise OnInitDialog, then shown at the
    // remembered place.
    void ShowModeless();
    bool IsUp() const { return m_bUp; }

protected:
    // The window's start, before it is shown.
    virtual void OnInitDialog() = 0;
    // The window goes (its place is stored after this).
    virtual void OnDestroy() {}
    // Ends a showing: OnDestroy, the place into the profile, hidden.
    void DestroyWindow();

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    Position m_left;
    Position m_top;
    bool m_bUp = false;
};
