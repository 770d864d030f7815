// Expression spectra in the spectra list: definition, links both ways,
// redefinition, refusals, evaluation, and operands that change or close
// while the update thread evaluates.
#include "spectrum/Expression.h"
#include "spectrum/ExpressionSpectrum.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <atomic>
#include <thread>

namespace {

class ExpressionSpectrum : public SpectrumTestBase {
protected:
    // A new expression spectrum as the expression dialog makes one: defined,
    // flagged, then added (which asks for its evaluation).
    CSpectrum* Define(const std::string& text, int gain = 2)
    {
        auto* e = new CSpectrum();
        e->m_header.m_nGain = gain;
        if (!e->SetExpression(text)) {
            delete e;
            return nullptr;
        }
        e->m_header.m_bExpression = 1;
        EXPECT_TRUE(List().AddSpectrum(e, FALSE));
        return e;
    }
    // What the update thread does for a spectrum due for evaluation.
    static void Evaluate(CSpectrum* e)
    {
        e->Lock();
        if (e->m_bEvaluate)
            e->EvaluateExpression();
        e->Unlock();
    }
    static std::vector<CSpectrum*> Links(const CSpectrum* s)
    {
        return std::vector<CSpectrum*>(s->m_links.m_apSpectra, s->m_links.m_apSpectra + s->m_links.m_nCount);
    }
};

} // namespace

TEST_F(ExpressionSpectrum, LinksOperandsBothWaysInListOrder)
{
    CSpectrum* live = AddLive();
    CSpectrum* s1 = AddFilled(2, [](int i) { return i; }, "S1");
    CSpectrum* s2 = AddPlain(2, "S2");
    CSpectrum* e = Define("s1 + LIVE_DATA");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Links(e), (std::vector<CSpectrum*>{live, s1})) << "operands in list order, not text order";
    EXPECT_EQ(Links(live), std::vector<CSpectrum*>{e});
    EXPECT_EQ(Links(s1), std::vector<CSpectrum*>{e});
    EXPECT_TRUE(Links(s2).empty());
    EXPECT_EQ(e->m_header.m_strExpression, "s1 + LIVE_DATA");
    EXPECT_EQ(e->m_bEvaluate, 1);
    EXPECT_EQ(e->m_bDataValid, 0);
    EXPECT_TRUE(m_prompter.Texts().empty());
}

TEST_F(ExpressionSpectrum, RedefiningReplacesTheLinks)
{
    AddLive();
    CSpectrum* s1 = AddPlain(2, "S1");
    CSpectrum* s2 = AddPlain(2, "S2");
    CSpectrum* e = Define("S1+S2");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->SetExpression("2*S1"));
    EXPECT_EQ(Links(e), std::vector<CSpectrum*>{s1});
    EXPECT_EQ(Links(s1), std::vector<CSpectrum*>{e}) << "still one entry per dependant";
    EXPECT_TRUE(Links(s2).empty());
    EXPECT_EQ(e->m_header.m_strExpression, "2*S1");
}

// A refused text says why beside "Invalid expression!": the name that
// stands for no operand (and why it does not), where the syntax breaks,
// which limit it passes. The spectrum keeps its former definition.
TEST_F(ExpressionSpectrum, RefusalsSayWhyAndKeepTheFormerDefinition)
{
    AddLive();
    CSpectrum* s1 = AddPlain(2, "S1");
    CSpectrum* e1 = Define("S1*2");
    ASSERT_NE(e1, nullptr);
    ASSERT_EQ(e1->m_header.m_strTag, "S2");
    CExpression* compiled = e1->m_pExpression.get();
    CSpectrum* e2 = Define("S1+1");
    ASSERT_NE(e2, nullptr);
    ASSERT_EQ(e2->m_header.m_strTag, "S3");

    // 101 numbers, all pushed before the first operation; 76 numbers and
    // 75 operations in a row; brackets deeper than the parser goes.
    std::string numbers = "1";
    for (int i = 0; i < 100; ++i)
        numbers = "1+(" + numbers + ")";
    std::string operations = "1";
    for (int i = 0; i < 75; ++i)
        operations += "+1";
    const std::string nested = std::string(151, '(') + "S1" + std::string(151, ')');
    const std::string invalid = "Invalid expression! ";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Expression must be defined!"},
        {"S1*2+NoSuch", invalid + "No open spectrum has the tag \"NoSuch\"."},
        {"s3 - S1", invalid + "\"s3\" is an expression spectrum; an expression is computed from spectra that are not."},
        {"S2*3", invalid + "\"S2\" is the tag of this spectrum itself."},
        {"S1+", invalid + "Syntax error: the expression ends before it is complete."},
        {"(S1", invalid + "Syntax error: the expression ends before it is complete."},
        {"S1 S1", invalid + "Syntax error at \"S1\" (character 4)."},
        {"SQRT S1", invalid + "Syntax error at \"S1\" (character 6)."},
        {"SM3(1st)", invalid + "Syntax error at \"st\" (character 6)."}, // a tag no expression can name
        {"S1)*2", invalid + "Syntax error at \")\" (character 3)."},
        {"S1+SM3(S1)", invalid + "Smoothing must come before any other operand (character 4)."},
        {"STEP(S1)", invalid + "STEP cannot be evaluated (character 1)."},
        {"2*S" + std::string(120, 'x'), invalid + "A name or number of more than 100 characters (character 3)."},
        {numbers, invalid + "Data size overflow: more than 100 numbers."},
        {operations, invalid + "Code size overflow: more than 150 operations."},
        {nested, invalid + "Parser stack overflow: the expression is nested too deeply."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_prompter.shown.clear();
        EXPECT_FALSE(e1->SetExpression(c.text));
        ASSERT_EQ(m_prompter.shown.size(), 1u);
        EXPECT_EQ(m_prompter.shown[0].text, c.message);
        EXPECT_TRUE(m_prompter.shown[0].style & MB_TOPMOST);
        EXPECT_EQ(e1->m_pExpression.get(), compiled);
        EXPECT_EQ(e1->m_header.m_strExpression, "S1*2");
        EXPECT_EQ(Links(e1), (std::vector<CSpectrum*>{s1}));
    }

    // An expression spectrum is never an operand: a new one naming one is
    // refused, and nothing is linked.
    m_prompter.shown.clear();
    EXPECT_EQ(Define(e1->m_header.m_strTag + "+S1"), nullptr);
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{
                  invalid + "\"S2\" is an expression spectrum; an expression is computed from spectra that are not."});
    EXPECT_EQ(Links(s1), (std::vector<CSpectrum*>{e1, e2}));
}

// The spectra a text names, as the dialog sees them while it is typed: the
// operands its names bind to, each once, in the order named.
TEST_F(ExpressionSpectrum, TheSpectraATextNames)
{
    CSpectrum* live = AddLive();
    CSpectrum* s1 = AddPlain(2, "S1");
    CSpectrum* tg = AddPlain(3, "TG");
    CSpectrum* e = Define("S1*2");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->m_header.m_strTag, "S3");
    const struct Case {
        const char* text;
        std::vector<CSpectrum*> named;
    } cases[] = {
        {"", {}},
        {"tg*2 + TG - s1", {tg, s1}},
        {"SM3(live_data", {live}},            // not complete yet
        {"CHAN*2+SIN(3)+LOG(1)", {}},         // no names
        {"NoSuch+S1x+S", {}},                 // no tags
        {"S3+S1", {s1}},                      // S3 is an expression spectrum
        {"S1;TG", {s1, tg}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpressionOperandsNamed(&List(), nullptr, c.text), c.named) << c.text;
    EXPECT_EQ(ExpressionOperandsNamed(&List(), s1, "S1+TG"), std::vector<CSpectrum*>{tg}) << "never itself";
    EXPECT_EQ(CExpression::NamesIn("a1 + SQRT(b_2)*CHAN -  a1"), (std::vector<std::string>{"a1", "b_2", "a1"}));
}

TEST_F(ExpressionSpectrum, EvaluatesOnlyWhenAsked)
{
    int infoRefreshes = 0;
    SpectrumHooks().refreshInfo = [&] { ++infoRefreshes; };
    CSpectrum* live = AddLive();
    for (int i = 0; i < live->m_nChannels; ++i)
        live->m_pData[i] = 1.0;
    AddFilled(1, [](int i) { return i % 10; }, "S1"); // 512 channels
    CSpectrum* e = Define("(live_data-S1)*2");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->m_nChannels, 1024);
    infoRefreshes = 0;
    Evaluate(e);
    EXPECT_EQ(e->m_bEvaluate, 0);
    ASSERT_EQ(e->m_bDataValid, 1);
    double total = 0;
    for (int i = 0; i < 1024; ++i) {
        const double expected = (1.0 - (i < 512 ? i % 10 : 0)) * 2;
        ASSERT_EQ(e->m_pData[i], expected) << i;
        total += expected;
    }
    EXPECT_DOUBLE_EQ(e->m_dTotalCounts, total) << "totalled after the evaluation";
    EXPECT_EQ(infoRefreshes, 0) << "not the active spectrum";

    // The live spectrum grows: the expression keeps the values of its last
    // evaluation until it is asked again.
    for (int i = 0; i < live->m_nChannels; ++i)
        live->m_pData[i] = 5.0;
    List().RefreshAll();
    Evaluate(e);
    EXPECT_EQ(e->m_pData[600], 2.0);
    e->RequestEvaluation();
    List().SetActive(List().Find(e));
    infoRefreshes = 0;
    Evaluate(e);
    EXPECT_EQ(e->m_pData[600], 10.0);
    EXPECT_EQ(infoRefreshes, 1) << "the active spectrum's values are shown at once";

    // The live spectrum now has fewer channels: beyond them it reads 0.
    live->m_nChannels = 256;
    e->RequestEvaluation();
    Evaluate(e);
    EXPECT_EQ(e->m_pData[255], (5.0 - 5) * 2);
    EXPECT_EQ(e->m_pData[600], 0.0);
}

TEST_F(ExpressionSpectrum, AClosedOperandIsNeverReadAgain)
{
    AddLive();
    CSpectrum* s1 = AddFilled(2, [](int) { return 3.0; }, "S1");
    CSpectrum* s2 = AddFilled(2, [](int) { return 4.0; }, "S2");
    CSpectrum* e = Define("S1+S2");
    ASSERT_NE(e, nullptr);
    Evaluate(e);
    ASSERT_EQ(e->m_pData[0], 7.0);

    // Deleted without questions, the operand leaves the expression too; the
    // next evaluation fails quietly and leaves the spectrum undrawn.
    List().DeleteSpectrum(s1);
    EXPECT_EQ(Links(e), std::vector<CSpectrum*>{s2});
    m_prompter.shown.clear();
    e->RequestEvaluation();
    Evaluate(e);
    EXPECT_EQ(e->m_bDataValid, 0);
    EXPECT_EQ(e->m_pData[0], 7.0) << "nothing written";
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(ExpressionSpectrum, OperandsAreReadUnderTheirLocks)
{
    AddLive();
    CSpectrum* s1 = AddFilled(6, [](int) { return 0.0; }, "S1");
    CSpectrum* e = Define("S1*1", 6);
    ASSERT_NE(e, nullptr);

    // A writer refills the operand under its lock; every evaluation must see
    // one fill whole, never half old and half new.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (double k = 1; !stop; ++k) {
            s1->Lock();
            for (int i = 0; i < s1->m_nChannels; ++i)
                s1->m_pData[i] = k;
            s1->Unlock();
        }
    });
    for (int round = 0; round < 200; ++round) {
        e->RequestEvaluation();
        e->Lock();
        e->EvaluateExpression();
        const double first = e->m_pData[0];
        bool whole = true;
        for (int i = 1; i < e->m_nChannels && whole; ++i)
            whole = e->m_pData[i] == first;
        e->Unlock();
        ASSERT_TRUE(whole) << "round " << round;
    }
    stop = true;
    writer.join();
}

TEST_F(ExpressionSpectrum, ClosingAnOperandWaitsForARunningEvaluation)
{
    AddLive();
    std::vector<CSpectrum*> operands;
    for (int k = 0; k < 5; ++k)
        operands.push_back(AddFilled(6, [k](int) { return k + 1.0; }, "S" + std::to_string(k + 1)));
    CSpectrum* e = Define("SM5(S1+S2+S3+S4+S5)", 6);
    ASSERT_NE(e, nullptr);

    // The update thread evaluates over and over while the operands close one
    // by one (the sanitizer catches any read of a closed one).
    std::atomic<bool> stop{false};
    std::atomic<int> evaluations{0};
    std::thread update([&] {
        while (!stop) {
            e->RequestEvaluation();
            Evaluate(e);
            ++evaluations;
        }
    });
    for (CSpectrum* s : operands) {
        const int before = evaluations;
        while (evaluations < before + 2)
            std::this_thread::yield();
        List().DeleteSpectrum(s);
    }
    stop = true;
    update.join();
    EXPECT_EQ(e->m_links.m_nCount, 0);
    e->RequestEvaluation();
    Evaluate(e);
    EXPECT_EQ(e->m_bDataValid, 0);
}
