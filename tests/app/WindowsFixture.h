#pragma once
// The running program as the operator drives its windows: commands chosen
// from the main menu (after the popup's own rules ran), from the plot's and
// the spectra list's context menus, and by their keys; a live spectrum with
// counts and a spectrum file to work on.
#include "tests/app/DeviceFixture.h"

#include "app/plot/Plot.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/GrabWindow.h"
#include "tests/support/TempDir.h"
#include "ui/menu/Menu.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <vector>

namespace apptest {

class WindowsFrame : public DeviceFrame {
protected:
    // The program started and shown, its window active, the live spectrum
    // holding counts and its display points made.
    void StartWindows()
    {
        ASSERT_TRUE(Start());
        g_Data.pProfile->spectra_directory = m_files.Path();
        CSpectrum* live = LiveSpectrum();
        {
            CSingleLock<CCriticalLock> lock(live->m_lock);
            for (int i = 0; i < live->m_nChannels; ++i)
                live->m_pData[i] = 100 + (i % 50);
            live->m_bDataValid = 1;
        }
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        WaitForDisplay();
    }
    CSpectrum* LiveSpectrum() { return g_Data.spectraList.m_apSpectra[0]; }
    CSpectrum* Active() { return g_Data.spectraList.m_pActive; }
    CPlot& Plot() { return *g_Data.pPlot; }
    std::string FilePath(const std::string& name) const { return m_files.File(name); }

    // Opens a spectrum file of 1024 channels (written by the program) as
    // the active spectrum.
    CSpectrum* OpenFile(const std::string& name, const std::string& tag = "F1")
    {
        WriteSpectrumFile(FilePath(name), tag);
        EXPECT_EQ(LoadSpectrumFile(FilePath(name)), 0);
        WaitForDisplay();
        return Active();
    }

    // The main menu's item of a command, after the rules of the popups
    // that lead to it ran, outer ones first, as when they open.
    QAction* MenuItem(UINT id, HMENU* owner = nullptr)
    {
        HMENU menu = Frame().GetMenu();
        for (bool deeper = true; deeper;) {
            deeper = false;
            const int count = GetMenuItemCount(menu);
            for (int i = 0; i < count; ++i) {
                HMENU sub = GetSubMenu(menu, i);
                if (sub && FindMenuItem(sub, id, MF_BYCOMMAND)) {
                    emit sub->aboutToShow();
                    menu = sub;
                    deeper = true;
                    break;
                }
            }
        }
        return FindMenuItem(Frame().GetMenu(), id, MF_BYCOMMAND, owner);
    }
    // The item's state (MF_GRAYED, MF_CHECKED) as its popup shows it.
    UINT MenuState(UINT id)
    {
        HMENU owner = nullptr;
        return MenuItem(id, &owner) ? GetMenuState(owner, id, MF_BYCOMMAND) : 0xFFFFFFFFu;
    }
    bool MenuItemEnabled(UINT id)
    {
        QAction* item = MenuItem(id);
        return item && item->isEnabled();
    }
    // Chooses the command from the main menu; false when it is not there or
    // greyed.
    bool FromMenu(UINT id)
    {
        QAction* item = MenuItem(id);
        if (!item || !item->isEnabled())
            return false;
        emit Frame().menuBar()->triggered(item);
        return true;
    }

    // The main window's key (an accelerator of the frame).
    // The window is made active first, as a click on it would: a tool
    // window that was up may have had the keys.
    void FrameKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Activate();
        QTest::keyClick(&Frame(), key, modifiers);
    }
    // (Waited for as the application's active window: the main window
    // counts as active already while a tool window it owns has the keys.)
    void Activate()
    {
        if (QApplication::activeWindow() == &Frame())
            return;
        Frame().activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &Frame(); }, 5000));
    }
    // The toolbar's button of a command, pressed.
    bool FromToolbar(UINT id)
    {
        Frame().OnIdleUpdateCmdUI();
        const int index = Frame().ToolBar().CommandToIndex(id);
        QAction* button = index >= 0 ? Frame().ToolBar().GetButtonAction(index) : nullptr;
        if (!button || !button->isEnabled())
            return false;
        button->trigger();
        return true;
    }
    // A single key of the plot.
    void PlotKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Activate();
        QTest::keyClick(&Plot(), key, modifiers);
    }

    // Chooses the item of command id from the popup menu that the next call
    // opens, walking into the submenu that holds it; chosen as the keyboard
    // chooses (highlight, then Return). The menu is left with Escape when
    // the item is missing or greyed. Call before opening the menu.
    void ChooseFromNextPopup(UINT id)
    {
        m_chosen = false;
        QTimer::singleShot(50, [this, id] { ChooseIn(id, 0); });
    }
    bool Chosen() const { return m_chosen; }
    // The plot's context menu at its middle, with the command chosen.
    bool FromPlotMenu(UINT id)
    {
        ChooseFromNextPopup(id);
        Plot().OnContextMenu(Plot().mapToGlobal(Plot().rect().center()));
        // The chosen command was posted before the menu returned.
        platform::PumpPending();
        return Chosen();
    }

    // Saves a picture of a window as <name>.png into PIVLAR_GRAB_DIR, when
    // that is set.
    static void Grab(QWidget& window, const char* name) { testsupport::GrabWindow(window, name); }

    testsupport::TempDir m_files;

private:
    static bool Holds(QMenu* menu, UINT id)
    {
        for (QAction* a : menu->actions())
            if (CommandIdOf(a) == id || (a->menu() && Holds(a->menu(), id)))
                return true;
        return false;
    }
    void ChooseIn(UINT id, int depth)
    {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            if (depth < 40)
                QTimer::singleShot(25, [this, id, depth] { ChooseIn(id, depth + 1); });
            return;
        }
        for (QAction* a : popup->actions()) {
            if (CommandIdOf(a) == id) {
                if (!a->isEnabled())
                    break;
                popup->setActiveAction(a);
                m_chosen = true;
                QTest::keyClick(popup, Qt::Key_Return);
                return;
            }
            if (a->menu() && Holds(a->menu(), id)) {
                popup->setActiveAction(a);
                QTest::keyClick(popup, Qt::Key_Right);
                QTimer::singleShot(25, [this, id, depth] { ChooseIn(id, depth + 1); });
                return;
            }
        }
        // Not offered: every open popup goes.
        while (QWidget* open = QApplication::activePopupWidget())
            open->close();
    }

    bool m_chosen = false;
};

} // namespace apptest
