// The wizard's navigation: button rules, page hooks and refusals.
#include "external/WizardNavigator.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct FakePage : CWizardPageBase {
    BOOL create = TRUE, kill = TRUE, queryCancel = TRUE, finish = TRUE;
    int back = 0, next = 0;
    int created = 0, setActive = 0, destroyed = 0, finishAsked = 0, cancelAsked = 0;

    // The comma operator counts the call first and then returns the answer the case set, so a
    // refusal is still recorded as asked.
    BOOL OnCreatePage() override { return ++created, create; }
    void OnDestroyPage() override { ++destroyed; }
    BOOL OnKillActive() override { return kill; }
    void OnSetActive() override { ++setActive; }
    BOOL OnQueryCancel() override { return ++cancelAsked, queryCancel; }
    // With 0 the cases expect the plain step to the neighbouring page. With -1 they expect the
    // move to be refused, and any other value is looked up as a page id, so 99 stays put and 30
    // jumps.
    int OnWizardBack() override { return back; }
    int OnWizardNext() override { return next; }
    BOOL OnWizardFinish() override { return ++finishAsked, finish; }
};

// Records what the navigator asks of its host: button states by id, the set of shown pages, the
// saves and the result passed to EndWizard. Pages put in refuseWindow fail window creation.
struct FakeHost : CWizardHost {
    std::map<int, bool> buttons;
    std::set<const CWizardPageBase*> refuseWindow, shown;
    int ended = 0, saved = 0, windowsDestroyed = 0;

    bool CreatePageWindow(CWizardPageBase& p) override { return refuseWindow.count(&p) == 0; }
    void ShowPageWindow(CWizardPageBase& p) override { shown.insert(&p); }
    void HidePageWindow(CWizardPageBase& p) override { shown.erase(&p); }
    // Destroying also counts, so a test can tell how many page windows went, apart from pages
    // merely hidden.
    void DestroyPageWindow(CWizardPageBase& p) override { shown.erase(&p), ++windowsDestroyed; }
    void EnableButton(int id, bool on) override { buttons[id] = on; }
    void SaveData() override { ++saved; }
    void EndWizard(int result) override { ended = result; }

    // "b", "n", "f" for the three buttons, upper case when enabled.
    std::string Buttons()
    {
        // operator[] inserts false for a button never touched, so it reads as disabled (lower
        // case). For example, only Next enabled gives "bNf".
        return std::string(1, buttons[ID_WIZBACK] ? 'B' : 'b') + (buttons[ID_WIZNEXT] ? 'N' : 'n') +
               (buttons[ID_WIZFINISH] ? 'F' : 'f');
    }
};

struct Wizard {
    // Members are built in declaration order (host, pages, nav), so host exists before nav takes
    // it. The vector is sized once and never grows, so the page pointers handed to AddPage stay
    // valid. Ids run 10, 20, 30 for three pages.
    explicit Wizard(int count) : pages(static_cast<std::size_t>(count)), nav(host)
    {
        for (int i = 0; i < count; ++i)
            nav.AddPage(&pages[static_cast<std::size_t>(i)], 10 * (i + 1));
    }
    // I start, N next, B back, F finish, C cancel, E a page enables Finish.
    void Run(const std::string& actions)
    {
        // Characters other than the six listed are ignored.
        for (char a : actions) {
            switch (a) {
            case 'I': nav.InitPages(); break;
            case 'N': nav.OnWizardNext(); break;
            case 'B': nav.OnWizardBack(); break;
            case 'F': nav.OnWizardFinish(); break;
            case 'C': nav.OnCancel(); break;
            // Sets the host's button directly, as a page would. The navigator is bypassed, so
            // later steps show whether it turns Finish off again.
            case 'E': host.EnableButton(ID_WIZFINISH, true); break;
            }
        }
    }
    FakePage& Page(int i) { return pages[static_cast<std::size_t>(i)]; }

    FakeHost host;
    std::vector<FakePage> pages;
    CWizardNavigator nav;
};

} // namespace

TEST(WizardNavigator, ButtonRulesAndRefusals)
{
    // Each case has a page count, an optional setup run on the fresh wizard before the actions,
    // the actions, the expected active index, the button string and the EndWizard result. That
    // result is 0 when the wizard was never ended.
    const struct {
        const char* name;
        int pages;
        std::function<void(Wizard&)> setup;
        const char* actions;
        int active;
        const char* buttons;
        int ended;
    } cases[] = {
        {"one page starts with Finish", 1, nullptr, "I", 0, "bnF", 0},
        {"two pages start with Next", 2, nullptr, "I", 0, "bNf", 0},
        {"next to a middle page", 3, nullptr, "IN", 1, "BNf", 0},
        {"next onto the last page leaves Finish off", 3, nullptr, "INN", 2, "Bnf", 0},
        {"back onto the first page", 3, nullptr, "INB", 0, "bNf", 0},
        {"back always disables Finish", 3, nullptr, "INNEB", 1, "BNf", 0},
        {"next answering -1 stays", 3, [](Wizard& w) { w.Page(0).next = -1; }, "IN", 0, "bNf", 0},
        {"next to an unknown page id stays", 3, [](Wizard& w) { w.Page(0).next = 99; }, "IN", 0, "bNf", 0},
        {"next to a page id", 3, [](Wizard& w) { w.Page(0).next = 30; }, "IN", 2, "Bnf", 0},
        {"back to a page id", 3, [](Wizard& w) { w.Page(2).back = 10; }, "INNB", 0, "bNf", 0},
        {"a page refusing to be left blocks Next", 2, [](Wizard& w) { w.Page(0).kill = FALSE; }, "IN", 0, "bNf", 0},
        {"a page refusing to be left blocks Back", 2, [](Wizard& w) { w.Page(1).kill = FALSE; }, "INB", 1, "Bnf",
         0},
        {"a page refusing to be left blocks Finish", 1, [](Wizard& w) { w.Page(0).kill = FALSE; }, "IF", 0, "bnF",
         0},
        {"a page window that cannot be made", 2,
         [](Wizard& w) { w.host.refuseWindow.insert(&w.Page(1)); }, "IN", 0, "bNf", 0},
        {"a page refusing its creation", 2, [](Wizard& w) { w.Page(1).create = FALSE; }, "IN", 0, "bNf", 0},
        {"finish", 2, nullptr, "INEF", 1, "BnF", ID_WIZFINISH},
        {"finish refused by a shown page", 2, [](Wizard& w) { w.Page(0).finish = FALSE; }, "INEF", 1, "BnF", 0},
        {"finish does not ask pages never shown", 3, [](Wizard& w) { w.Page(2).finish = FALSE; }, "INEF", 1, "BNF",
         ID_WIZFINISH},
        {"cancel", 2, nullptr, "IC", 0, "bNf", IDCANCEL},
        {"cancel refused by a shown page", 2, [](Wizard& w) { w.Page(0).queryCancel = FALSE; }, "INC", 1, "Bnf", 0},
        {"cancel does not ask pages never shown", 2, [](Wizard& w) { w.Page(1).queryCancel = FALSE; }, "IC", 0,
         "bNf", IDCANCEL},
    };
    // A fresh Wizard per case keeps counters and refusals from carrying into the next case.
    for (const auto& c : cases) {
        Wizard w(c.pages);
        if (c.setup)
            c.setup(w);
        w.Run(c.actions);
        EXPECT_EQ(w.nav.GetActiveIndex(), c.active) << c.name;
        EXPECT_EQ(w.host.Buttons(), c.buttons) << c.name;
        EXPECT_EQ(w.host.ended, c.ended) << c.name;
        // Every case, refused moves included, must leave exactly one page shown, and that page
        // must be the active one.
        EXPECT_EQ(w.host.shown.size(), 1u) << c.name << ": one page shown";
        EXPECT_TRUE(w.host.shown.count(w.nav.GetActivePage())) << c.name;
    }
}

TEST(WizardNavigator, PagesAreCreatedOnceAndAskedInOrder)
{
    Wizard w(3);
    // "INBN" goes page 0, 1, 0, 1, so page 1 is activated twice but created once, and page 2 is
    // never reached.
    w.Run("INBN");
    EXPECT_EQ(w.Page(0).created, 1);
    EXPECT_EQ(w.Page(1).created, 1) << "a page shown again is not created again";
    EXPECT_EQ(w.Page(1).setActive, 2);
    EXPECT_FALSE(w.Page(2).m_bCreated);

    w.Run("EF");
    EXPECT_EQ(w.host.ended, ID_WIZFINISH);
    EXPECT_EQ(w.host.saved, 1);
    // Only the two pages that were shown are asked about Finish. The host saves once before ending
    // with ID_WIZFINISH.
    EXPECT_EQ(w.Page(0).finishAsked + w.Page(1).finishAsked, 2);
    EXPECT_EQ(w.Page(2).finishAsked, 0);

    // The window goes: the created pages that let go are destroyed; the
    // active flag stays.
    w.Page(0).kill = FALSE;
    // Page 0 now refuses to be left. Only page 1's window is destroyed, which is why
    // windowsDestroyed is 1, and page 2, never created, gets no destroy call.
    w.nav.OnDestroy();
    EXPECT_TRUE(w.Page(0).m_bCreated) << "a page refusing is left alone";
    EXPECT_EQ(w.Page(0).destroyed, 0);
    EXPECT_FALSE(w.Page(1).m_bCreated);
    EXPECT_EQ(w.Page(1).destroyed, 1);
    EXPECT_TRUE(w.Page(1).m_bActive);
    EXPECT_EQ(w.Page(2).destroyed, 0);
    EXPECT_EQ(w.host.windowsDestroyed, 1);
}

TEST(WizardNavigator, PagesByIndexAndId)
{
    Wizard w(3);
    // With ids 10, 20 and 30, id 20 is index 1, while id 5 and index 3 name no page of the three.
    w.Run("I");
    EXPECT_EQ(w.nav.GetPageCount(), 3);
    EXPECT_EQ(w.nav.GetFirstPage(), &w.Page(0));
    EXPECT_EQ(w.nav.GetLastPage(), &w.Page(2));
    EXPECT_EQ(w.nav.FindPageByID(20), &w.Page(1));
    EXPECT_EQ(w.nav.FindPageByID(5), nullptr);
    EXPECT_EQ(w.nav.GetPage(3), nullptr);
    EXPECT_FALSE(w.nav.SetActivePageByIndex(3));
    EXPECT_FALSE(w.nav.SetActivePageByID(5));
    EXPECT_TRUE(w.nav.SetActivePageByID(30));
    EXPECT_EQ(w.nav.GetActiveIndex(), 2);
    EXPECT_EQ(w.nav.GetPageIndex(&w.Page(1)), 1);

    w.nav.GoToNextPage();
    EXPECT_EQ(w.nav.GetActiveIndex(), 2) << "nothing after the last page";
    w.nav.SetActivePageByIndex(0);
    // Back is forced off first, so the check below shows that the step from page 0 to page 1
    // turned it on again.
    w.host.buttons[ID_WIZBACK] = false;
    w.nav.GoToNextPage();
    EXPECT_EQ(w.nav.GetActiveIndex(), 1);
    EXPECT_TRUE(w.host.buttons[ID_WIZBACK]);
}
