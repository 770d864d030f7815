/*
 * Tests the spectrum-properties editor for plain spectra and expression spectra.
 * CSpectrumDlgLogic::Edit takes a listed spectrum, or null for a new expression, and shows its
 * header copy m_headerCopy through the runDialog hook. When input is refused it shows the dialog
 * again with what was entered. The fixture queues one Showing per expected display, records each
 * title and copy, and counts compilations through the compile hook. On OK the logic compiles only
 * a changed expression text. It asks first when the named spectra's channel counts differ from the
 * chosen one, then updates the list through the rebuild, redraw and title hooks. CSpectrumDlg and
 * CNotes are also driven through DialogAnswerer callbacks.
 */
#include "spectrum/Expression.h"
#include "spectrum/dialogs/Notes.h"
#include "spectrum/dialogs/SpectrumDlg.h"
#include "tests/spectrum_dialogs/DialogFixture.h"
#include "tests/support/DialogAnswerer.h"

#include "res/resource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include <deque>
#include <functional>

namespace {

// Types text at the end of edit, key by key, as the operator does.
void Type(QLineEdit* edit, const char* text)
{
    edit->setFocus();
    // Moves the cursor to the end, so a second call appends. The last test relies on this: "S1"
    // then "+TG" gives "S1+TG".
    edit->end(false);
    for (const QChar ch : QString::fromUtf8(text)) {
        // QLineEdit inserts the event's text whatever the key code is. A key press, unlike
        // setText, also passes through the edit's validator.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

// What the operator does in one showing of the dialog: edits the header
// copy, then OK (true) or Cancel (false).
using Showing = std::function<bool(CSpectrumHeader&)>;

// Each test queues its showings before calling Edit. The vectors record what every showing was
// given, so a test can check the order of displays and compilations.
class SpectrumProperties : public DialogTestBase {
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        live = AddLive();
        s1 = AddPlain(2, "S1");
        // With no showing left, the dialog answers as Cancel. An unexpected extra display
        // therefore ends Edit instead of repeating forever.
        logic.runDialog = [this](CSpectrumDlgLogic& l) {
            titles.push_back(l.Title());
            seen.push_back(l.m_headerCopy);
            if (showings.empty())
                return false;
            Showing next = showings.front();
            showings.pop_front();
            return next(l.m_headerCopy);
        };
        // Records the text, then really compiles it, so the tests see both the count of
        // compilations and their effect on the spectrum.
        logic.compile = [this](CSpectrum& s, const std::string& text) {
            compiled.push_back(text);
            return s.SetExpression(text);
        };
        SpectrumHooks().invalidatePlot = [this] { ++plotRedraws; };
        SpectrumHooks().rebuildSpectraList = [this] { ++listRebuilds; };
    }

    // Wraps an edit of the header copy as a showing that ends with OK.
    static Showing Ok(std::function<void(CSpectrumHeader&)> edit)
    {
        return [edit](CSpectrumHeader& h) {
            edit(h);
            return true;
        };
    }

    CSpectrum* live = nullptr;
    CSpectrum* s1 = nullptr;
    CSpectrumDlgLogic logic{List()};
    std::deque<Showing> showings;
    std::vector<std::string> titles;
    std::vector<CSpectrumHeader> seen;
    std::vector<std::string> compiled;
    int plotRedraws = 0;
    int listRebuilds = 0;
};

} // namespace

TEST_F(SpectrumProperties, ANewExpressionIsCompiledOnceAndAddedWithoutBecomingActive)
{
    showings = {Ok([](CSpectrumHeader& h) {
        h.m_strTag = "diff";
        h.m_strExpression = "LIVE_DATA-S1";
        // Gain 3 is the 2048 channels checked below. Live_data has 16384 channels and S1 has 1024,
        // so the counts differ and the operator is asked.
        h.m_nGain = 3;
    })};
    // Neither operand has 2048 channels: asked, the operator keeps them.
    m_prompter.messageAnswers = {IDYES};
    ASSERT_TRUE(logic.Edit(nullptr));
    EXPECT_EQ(titles, (std::vector<std::string>{"Define Expression"}));
    EXPECT_EQ(compiled, (std::vector<std::string>{"LIVE_DATA-S1"}));
    ASSERT_EQ(List().m_nCount, 3);
    // The new spectrum is appended after live_data and S1.
    CSpectrum* e = List().m_apSpectra[2];
    EXPECT_EQ(e->m_header.m_strTag, "diff");
    EXPECT_EQ(e->m_header.m_bExpression, 1);
    EXPECT_EQ(e->m_nChannels, 2048);
    EXPECT_EQ(e->m_bEvaluate, 1) << "due for evaluation";
    // The expression links to each operand, and S1 gains one link back to it.
    EXPECT_EQ(e->m_links.m_nCount, 2) << "both operands";
    EXPECT_EQ(s1->m_links.m_nCount, 1);
    EXPECT_EQ(List().m_pActive, live);
    EXPECT_EQ(listRebuilds, 1) << "its row, once";
    // The tags in the text are matched regardless of case: LIVE_DATA names live_data.
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The channel counts differ: MCA Channels 2048; live_data 16384, S1 1024.\n"
                                       "Channel i of the expression is computed from channel i of each spectrum it "
                                       "names.\n\nDefine it with 2048 channels?"});
}

TEST_F(SpectrumProperties, RefusedInputBringsTheDialogBackWithWhatWasEntered)
{
    showings = {
        Ok([](CSpectrumHeader& h) {
            h.m_strTag = "bad tag";
            h.m_strExpression = "S1*";
        }),
        Ok([](CSpectrumHeader& h) { h.m_strTag = "twice"; }),
        Ok([](CSpectrumHeader& h) { h.m_strExpression = "S1*3"; }),
    };
    // First showing: the tag with a blank is refused before anything compiles. Second showing: the
    // tag is fixed, but "S1*" carried over from the first compiles and fails. Third showing:
    // "S1*3" compiles and the spectrum is added.
    ASSERT_TRUE(logic.Edit(nullptr));
    const std::vector<std::string> told = {"Invalid Tag!",
                                           "Invalid expression! Syntax error: the expression ends before it is "
                                           "complete."};
    EXPECT_EQ(m_prompter.Texts(), told);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].m_strTag, "bad tag") << "shown again as entered";
    EXPECT_EQ(seen[1].m_strExpression, "S1*");
    EXPECT_EQ(seen[2].m_strTag, "twice");
    EXPECT_EQ(compiled, (std::vector<std::string>{"S1*", "S1*3"})) << "a refused tag compiles nothing";
    EXPECT_EQ(List().m_apSpectra[2]->m_header.m_strExpression, "S1*3");
}

TEST_F(SpectrumProperties, CancelChangesNothing)
{
    showings = {Ok([](CSpectrumHeader& h) { h.m_strTag = "bad tag"; }),
                [](CSpectrumHeader& h) {
                    h.m_strTag = "E9";
                    return false;
                }};
    EXPECT_FALSE(logic.Edit(nullptr));
    EXPECT_EQ(List().m_nCount, 2) << "no new spectrum left behind";
    // Nothing was compiled, so S1 gained no link.
    EXPECT_EQ(s1->m_links.m_nCount, 0);

    showings = {[](CSpectrumHeader& h) {
        h.m_strDescription = "changed";
        return false;
    }};
    EXPECT_FALSE(logic.Edit(s1));
    EXPECT_TRUE(s1->m_header.m_strDescription.empty());
    EXPECT_TRUE(compiled.empty());
}

TEST_F(SpectrumProperties, APlainSpectrumIsNeverCompiled)
{
    // A plain spectrum's expression text is never compiled, however malformed it is.
    s1->m_header.m_strExpression = "not (an expression";
    showings = {Ok([](CSpectrumHeader& h) {
        h.m_strDescription = "calibration source";
        h.m_strPath = "/data/x.mca";
        h.m_nGain = 6; // the channel count of a listed spectrum stays
    })};
    // Makes S1 the active spectrum, so that editing it resets the main title.
    List().SetActive(1);
    // Reset after SetActive, so only redraws caused by Edit count.
    plotRedraws = 0;
    std::string title;
    SpectrumHooks().setMainTitle = [&title](const std::string& t) { title = t; };
    ASSERT_TRUE(logic.Edit(s1));
    EXPECT_EQ(titles, (std::vector<std::string>{"Modify Spectrum Properties"}));
    EXPECT_FALSE(logic.ExpressionShown());
    EXPECT_FALSE(logic.ChannelsEnabled());
    EXPECT_TRUE(compiled.empty());
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(s1->m_header.m_strDescription, "calibration source");
    EXPECT_EQ(s1->m_pExpression, nullptr);
    EXPECT_EQ(s1->m_header.m_nGain, 2) << "a listed spectrum keeps its channel count";
    // The title joins a fixed leading part, the new path and the new description, separated by
    // five spaces.
    EXPECT_EQ(title, "Velmor Pivlar     /data/x.mca     calibration source") << "the active spectrum's title";
    EXPECT_EQ(plotRedraws, 0) << "no style change";
    EXPECT_EQ(listRebuilds, 1);
}

TEST_F(SpectrumProperties, AnExpressionIsCompiledAgainOnlyWhenItsTextChanged)
{
    showings = {Ok([](CSpectrumHeader& h) {
        h.m_strTag = "E1";
        h.m_strExpression = "S1*2";
    })};
    ASSERT_TRUE(logic.Edit(nullptr));
    CSpectrum* e = List().m_apSpectra[2];
    const CExpression* first = e->m_pExpression.get();
    // Cleared, so the later edits show whether they set evaluation again.
    e->m_bEvaluate = 0;

    // Description and style: no compilation, no evaluation, a redraw.
    showings = {Ok([](CSpectrumHeader& h) {
        h.m_strDescription = "twice S1";
        h.m_crColor = RGB(200, 0, 0);
        h.m_nWidth = 4;
    })};
    ASSERT_TRUE(logic.Edit(e));
    EXPECT_EQ(titles.back(), "Modify Expression");
    EXPECT_EQ(compiled.size(), 1u);
    // An unchanged text keeps the same compiled expression object.
    EXPECT_EQ(e->m_pExpression.get(), first);
    EXPECT_EQ(e->m_bEvaluate, 0);
    EXPECT_EQ(plotRedraws, 1);
    EXPECT_EQ(e->m_pen.m_crColor, RGB(200, 0, 0)) << "the line follows the new style";
    EXPECT_EQ(e->m_pen.m_nWidth, 4);

    showings = {Ok([](CSpectrumHeader& h) { h.m_strExpression = "S1*3"; })};
    ASSERT_TRUE(logic.Edit(e));
    EXPECT_EQ(compiled.back(), "S1*3");
    EXPECT_EQ(e->m_header.m_strExpression, "S1*3");
    // A changed text compiles again and marks the spectrum for evaluation.
    EXPECT_EQ(e->m_bEvaluate, 1) << "evaluated again";
}

// An expression computed over other channel counts than those of the
// spectra it names takes channel i of each for its channel i: over fewer
// channels it keeps only their first part, drawn over the whole axis. OK
// says so before anything is defined; No brings the dialog back as it was.
TEST_F(SpectrumProperties, ChannelCountsThatDifferAreToldBeforeAnythingIsDefined)
{
    AddPlain(3, "TG"); // 2048 channels; S1 has 1024
    // NamedGain gives the gain shared by every spectrum the text names, matched regardless of case
    // ("s1" finds S1). It gives -1 when the gains differ, when no spectrum is named (CHAN), or
    // when a name is unknown.
    EXPECT_EQ(logic.NamedGain("TG*2"), 3);
    EXPECT_EQ(logic.NamedGain("s1 - 0.5*S1"), 2);
    EXPECT_EQ(logic.NamedGain("S1+TG"), -1) << "they differ";
    EXPECT_EQ(logic.NamedGain("CHAN*2"), -1) << "no spectrum named";
    EXPECT_EQ(logic.NamedGain("NoSuch"), -1);

    // First showing: gain 2 (1024) against TG's 2048, so the operator is asked. No answer is
    // queued, and the dialog comes back unchanged. Second showing: gain 3 agrees with TG and
    // compiles.
    showings = {Ok([](CSpectrumHeader& h) {
                    h.m_strTag = "twice";
                    h.m_strExpression = "TG*2";
                    h.m_nGain = 2;
                }),
                Ok([](CSpectrumHeader& h) { h.m_nGain = 3; })};
    ASSERT_TRUE(logic.Edit(nullptr));
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, "The channel counts differ: MCA Channels 1024; TG 2048.\n"
                                        "Channel i of the expression is computed from channel i of each spectrum it "
                                        "names.\n\nDefine it with 1024 channels?");
    // A Yes/No question kept above other windows.
    EXPECT_EQ(m_prompter.shown[0].style & MB_TYPEMASK, MB_YESNO);
    EXPECT_TRUE(m_prompter.shown[0].style & MB_TOPMOST);
    ASSERT_EQ(seen.size(), 2u) << "No: the dialog again";
    EXPECT_EQ(seen[1].m_strExpression, "TG*2") << "as entered";
    EXPECT_EQ(seen[1].m_nGain, 2);
    EXPECT_EQ(compiled, std::vector<std::string>{"TG*2"}) << "compiled once, when the counts agreed";
    ASSERT_EQ(List().m_nCount, 4);
    CSpectrum* e = List().m_apSpectra[3];
    EXPECT_EQ(e->m_nChannels, 2048);

    // An expression spectrum keeps its channel count: a text over spectra of
    // another is told too, and Yes defines it so.
    m_prompter.shown.clear();
    // Editing e keeps its 2048 channels. "S1*2" names a 1024-channel spectrum, so the operator is
    // asked, and Yes keeps 2048.
    m_prompter.messageAnswers = {IDYES};
    showings = {Ok([](CSpectrumHeader& h) { h.m_strExpression = "S1*2"; })};
    ASSERT_TRUE(logic.Edit(e));
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The channel counts differ: MCA Channels 2048; S1 1024.\n"
                                       "Channel i of the expression is computed from channel i of each spectrum it "
                                       "names.\n\nDefine it with 2048 channels?"});
    EXPECT_EQ(e->m_header.m_strExpression, "S1*2");
    EXPECT_EQ(e->m_nChannels, 2048);
    EXPECT_EQ(e->m_bEvaluate, 1);

    // Counts that agree, or no spectrum named, ask nothing.
    m_prompter.shown.clear();
    // TG matches the 2048 channels, and CHAN names no spectrum, so nothing is asked.
    showings = {Ok([](CSpectrumHeader& h) { h.m_strExpression = "TG-TG+CHAN"; })};
    ASSERT_TRUE(logic.Edit(e));
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(SpectrumProperties, AModifiedTagMustBeNoOtherSpectrumsTag)
{
    CSpectrum* s2 = AddPlain(2, "S2");
    showings = {Ok([](CSpectrumHeader& h) {
                    // The tag clash is found regardless of case. The description typed alongside
                    // it survives the refusal.
                    h.m_strTag = "s1";
                    h.m_strDescription = "typed";
                }),
                Ok([](CSpectrumHeader& h) { h.m_strTag = "S2"; })};
    ASSERT_TRUE(logic.Edit(s2));
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"The tag s1 is already used by another spectrum!"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].m_strTag, "s1") << "shown again as entered";
    EXPECT_EQ(seen[1].m_strDescription, "typed");
    EXPECT_EQ(s2->m_header.m_strTag, "S2") << "its own tag is no clash";
    EXPECT_EQ(s2->m_header.m_strDescription, "typed");
}

TEST_F(SpectrumProperties, AFullListRefusesTheNewSpectrumAndItsLinks)
{
    // Fills the list, so the new expression has no slot. The message's count of 20 is the fill
    // reached here.
    while (List().m_nCount < SPECTRA_MAX)
        AddPlain(0);
    showings = {Ok([](CSpectrumHeader& h) { h.m_strExpression = "S1+1"; })};
    EXPECT_FALSE(logic.Edit(nullptr));
    EXPECT_EQ(List().m_nCount, SPECTRA_MAX);
    // The link that compiling made on S1 is undone along with the spectrum.
    EXPECT_EQ(s1->m_links.m_nCount, 0) << "S1 keeps no link to the spectrum that went";
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"Can not open another spectrum: 20 spectra are open!"}));
}

TEST_F(SpectrumProperties, NotesGoBackUnlessCancelled)
{
    // EditNotes fills CNotesLogic from the copy: general notes as they stand, and m_bPrintNotes as
    // m_bIncludeNotes.
    logic.m_headerCopy.m_strGenNotes = "old\r\nnotes";
    logic.m_headerCopy.m_bPrintNotes = 1;
    BYTE dppPrintConfig = 0;
    logic.EditNotes(
        [](CNotesLogic& n) {
            EXPECT_EQ(n.m_strGenNotes, "old\r\nnotes");
            EXPECT_EQ(n.m_bIncludeNotes, 1);
            n.m_strGenNotes = "new";
            n.m_bIncludeNotes = 0;
            n.m_bIncludeSettings = 1;
            return false;
        },
        dppPrintConfig);
    // A false return leaves both the header copy and the print configuration as they were.
    EXPECT_EQ(logic.m_headerCopy.m_strGenNotes, "old\r\nnotes");
    EXPECT_EQ(logic.m_headerCopy.m_bPrintNotes, 1);
    EXPECT_EQ(dppPrintConfig, 0);

    logic.EditNotes(
        [](CNotesLogic& n) {
            n.m_strSysNotes = "sys";
            n.m_bIncludeNotes = 0;
            n.m_bIncludeSettings = 1;
            return true;
        },
        dppPrintConfig);
    // On OK the notes go back to the copy, the include-notes flag becomes m_bPrintNotes, and
    // include-settings is written to dppPrintConfig.
    EXPECT_EQ(logic.m_headerCopy.m_strSysNotes, "sys");
    EXPECT_EQ(logic.m_headerCopy.m_bPrintNotes, 0);
    EXPECT_EQ(dppPrintConfig, 1);

    // The text edits separate lines with LF; the notes keep CR LF.
    EXPECT_EQ(CNotesLogic::ToEditText("a\r\n\r\nb\rc"), "a\n\nb\nc");
    // CR LF and a lone CR each become LF for the edit. Going back, LF becomes CR LF and an
    // existing CR LF stays single.
    EXPECT_EQ(CNotesLogic::FromEditText("a\n\nb\r\nc"), "a\r\n\r\nb\r\nc");
}

// The windows, once, as the operator uses them.
TEST_F(SpectrumProperties, TheWindowsDefineAnExpressionWithNotes)
{
    Profile().DppPrintConfig = 0;
    // Answers the color chooser opened by the Color button.
    m_prompter.colorAnswers = {RGB(10, 20, 30)};
    {
        CSpectrumDlg dlg;
        // Answers the notes dialog when the Notes button opens it inside the properties dialog.
        testsupport::DialogAnswerer<CNotes> notes([](CNotes& n) {
            EXPECT_EQ(n.windowTitle(), QStringLiteral("Additional Notes"));
            n.Controls().SetText(IDC_NOTES_GENERAL, "first line\nsecond line");
            n.Controls().Get<QCheckBox>(IDC_NOTES_INCLUDE_SETTINGS)->setChecked(true);
            Grab(n, "notes");
            n.Controls().Get<QPushButton>(IDOK)->click();
        });
        testsupport::DialogAnswerer<CSpectrumDlg> answer([](CSpectrumDlg& d) {
            ui::CControlMap& c = d.Controls();
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Define Expression"));
            EXPECT_TRUE(c.IsEnabled(IDC_SPECTRUM_CHANNELS));
            EXPECT_TRUE(c.IsShown(IDC_SPECTRUM_EXPRESSION));
            EXPECT_EQ(c.Get(IDC_SPECTRUM_TAG)->toolTip(), QStringLiteral("Spectrum identifier"));
            c.SetText(IDC_SPECTRUM_TAG, "twice");
            // CHAN names no spectrum, so OK asks nothing about channel counts.
            c.SetText(IDC_SPECTRUM_EXPRESSION, "CHAN/2");
            // Channel index 1 comes back as gain 1, and width index 2 comes back as width 3, as
            // the checks after Edit show.
            c.Get<QComboBox>(IDC_SPECTRUM_CHANNELS)->setCurrentIndex(1);
            c.Get<QComboBox>(IDC_SPECTRUM_WIDTH)->setCurrentIndex(2);
            d.OnWidth(2);
            c.Get<QPushButton>(IDC_SPECTRUM_COLOR)->click();
            EXPECT_EQ(d.ColorButton()->Color(), RGB(10, 20, 30));
            EXPECT_EQ(d.ColorButton()->LineWidth(), 3);
            c.Get<QPushButton>(IDC_SPECTRUM_NOTES)->click();
            Grab(d, "spectrum-properties");
            c.Get<QPushButton>(IDOK)->click();
        });
        ASSERT_TRUE(dlg.Edit(nullptr));
        EXPECT_EQ(notes.Answered(), 1);
        ASSERT_EQ(List().m_nCount, 3);
        const CSpectrumHeader& h = List().m_apSpectra[2]->m_header;
        EXPECT_EQ(h.m_strTag, "twice");
        EXPECT_EQ(h.m_strExpression, "CHAN/2");
        EXPECT_EQ(h.m_nGain, 1);
        EXPECT_EQ(h.m_nWidth, 3);
        EXPECT_EQ(h.m_crColor, RGB(10, 20, 30));
        // The LF typed into the edit is stored as CR LF.
        EXPECT_EQ(h.m_strGenNotes, "first line\r\nsecond line");
        // Include-settings was checked in the notes dialog.
        EXPECT_EQ(Profile().DppPrintConfig, 1);
    }

    // A plain spectrum: no channel choice, no expression, Cancel.
    testsupport::DialogAnswerer<CSpectrumDlg> cancel([](CSpectrumDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Spectrum Properties"));
        EXPECT_FALSE(d.Controls().IsEnabled(IDC_SPECTRUM_CHANNELS));
        EXPECT_FALSE(d.Controls().IsShown(IDC_SPECTRUM_EXPRESSION));
        d.Controls().SetText(IDC_SPECTRUM_DESCRIPTION, "never");
        d.Controls().Get<QPushButton>(IDCANCEL)->click();
    });
    CSpectrumDlg modify;
    // Cancel drops the typed description.
    EXPECT_FALSE(modify.Edit(s1));
    EXPECT_TRUE(s1->m_header.m_strDescription.empty());
}

// Typed, a new expression takes the channel count of the spectra it names;
// once the operator picks a count, typing leaves it alone.
TEST_F(SpectrumProperties, TypingAnExpressionTakesTheChannelCountOfTheSpectraItNames)
{
    AddPlain(3, "TG"); // 2048 channels; S1 has 1024
    {
        CSpectrumDlg dlg;
        testsupport::DialogAnswerer<CSpectrumDlg> answer([](CSpectrumDlg& d) {
            auto* channels = d.Controls().Get<QComboBox>(IDC_SPECTRUM_CHANNELS);
            // A new expression starts at 1024 channels.
            EXPECT_EQ(channels->currentText(), QStringLiteral("1024"));
            Type(d.Controls().Get<QLineEdit>(IDC_SPECTRUM_EXPRESSION), "TG*2");
            // Typing "TG*2" follows TG's 2048 channels.
            EXPECT_EQ(channels->currentText(), QStringLiteral("2048"));
            Grab(d, "define-expression");
            d.Controls().Get<QPushButton>(IDOK)->click();
        });
        ASSERT_TRUE(dlg.Edit(nullptr));
        EXPECT_EQ(answer.Answered(), 1);
    }
    ASSERT_EQ(List().m_nCount, 4);
    EXPECT_EQ(List().m_apSpectra[3]->m_nChannels, 2048);
    EXPECT_TRUE(m_prompter.shown.empty());

    m_prompter.messageAnswers = {IDYES};
    {
        CSpectrumDlg dlg;
        testsupport::DialogAnswerer<CSpectrumDlg> answer([](CSpectrumDlg& d) {
            auto* channels = d.Controls().Get<QComboBox>(IDC_SPECTRUM_CHANNELS);
            auto* expression = d.Controls().Get<QLineEdit>(IDC_SPECTRUM_EXPRESSION);
            // Typing "S1" follows S1's 1024 channels.
            Type(expression, "S1");
            EXPECT_EQ(channels->currentText(), QStringLiteral("1024"));
            // The operator picks 4096 with the arrow keys.
            for (int i = 0; i < 2; ++i) {
                // Two presses move the choice from 1024 through 2048 to 4096.
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(channels, &down);
            }
            EXPECT_EQ(channels->currentText(), QStringLiteral("4096"));
            Type(expression, "+TG");
            EXPECT_EQ(channels->currentText(), QStringLiteral("4096")) << "picked, it stays";
            d.Controls().Get<QPushButton>(IDOK)->click();
        });
        ASSERT_TRUE(dlg.Edit(nullptr));
    }
    // The picked 4096 matches neither named spectrum, so OK asks, and the queued Yes defines it
    // with 4096.
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The channel counts differ: MCA Channels 4096; S1 1024, TG 2048.\n"
                                       "Channel i of the expression is computed from channel i of each spectrum it "
                                       "names.\n\nDefine it with 4096 channels?"});
    ASSERT_EQ(List().m_nCount, 5);
    EXPECT_EQ(List().m_apSpectra[4]->m_nChannels, 4096);
    EXPECT_EQ(List().m_apSpectra[4]->m_header.m_strExpression, "S1+TG");
}

TEST_F(SpectrumProperties, OnlyWhatASpectrumFileTakesBackCanBeTypedAsATag)
{
    CSpectrumDlg dlg;
    auto* tag = dlg.Controls().Get<QLineEdit>(IDC_SPECTRUM_TAG);
    struct Case {
        const char* typed;
        const char* shown;
    } const cases[] = {
        {"S_1", "S_1"},
        {"Fe 55", "Fe55"},     // no blank
        {"a-b;c", "abc"},      // no punctuation
        {"d\xc3\xa9j\xc3\xa0", "dj"}, // no letters outside ASCII
    };
    for (const Case& c : cases) {
        tag->clear();
        // Sent key by key, so the tag edit's validator drops whatever it refuses. In the cases
        // shown only ASCII letters, digits and the underscore remain.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(tag, &press);
        }
        EXPECT_EQ(tag->text().toStdString(), c.shown) << c.typed;
    }
}
