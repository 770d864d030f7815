// The expression language on its own: scanner, grammar and code, errors
// with their positions, the limits, and evaluation against plain loops.
#include "spectrum/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The order of these names fixes the operand codes: Listing prints kNames[op - EXPR_OPERAND], and
// the Operands arrays use the same indices, so A is index 1, B 2, C 3 and S1 4. CHAN is not in
// this list; it compiles to an operation of its own.
const std::vector<std::string> kNames = {"live_data", "A", "B", "C", "S1", "LOGX"};

// The code of a compiled expression as text: operands by name, numbers by
// value, operations by symbol.
std::string Listing(const CExpression& e)
{
    // Indexed directly by the operation code of any word below EXPR_OPERAND, so these symbols must
    // stay in the numbering order of those codes; entry 0 is left empty.
    static const char* const kOps[] = {"", "pos", "neg", "+", "-", "*", "/", "sin", "cos", "tan",
                                       "sqrt", "log", "exp", "step", "sm3", "sm5", "chan"};
    std::string out;
    for (int i = 0; i < e.m_nCode; ++i) {
        const unsigned word = e.m_code[static_cast<std::size_t>(i)];
        // The low 16 bits of a word hold the operation; for a number, the bits above hold the
        // index of its value in m_constants, so a number word whose upper half is 2 names the
        // third constant.
        const unsigned op = word & 0xFFFF;
        if (!out.empty())
            out += ' ';
        if (op == EXPR_NUMBER) {
            char buf[32];
            // %g prints 1E5 as 100000 and .5 as 0.5, which are the forms the expected listings are
            // written in.
            std::snprintf(buf, sizeof buf, "%g", e.m_constants[word >> 16]);
            out += buf;
        } else if (op >= EXPR_OPERAND) {
            out += kNames[op - EXPR_OPERAND];
        } else {
            out += kOps[op];
        }
    }
    return out;
}

// The outcome of one compilation: result stays -1 if Compile throws, listing is filled only on
// success, and thrown holds the exception message when Compile throws instead of returning.
struct Compiled {
    int result = -1;
    std::string listing;
    std::string error;
    int position = -1;
    std::string thrown;
};

Compiled Compile(const std::string& text, const std::vector<std::string>& names = kNames)
{
    CExpression e;
    e.SetText(text);
    Compiled c;
    try {
        // The limit errors for constants and code arrive as a CExprException, but the error text
        // and position are still read back from e afterwards.
        c.result = e.Compile(names);
    } catch (const CExprException& x) {
        c.thrown = x.what();
        c.error = e.ErrorText();
        c.position = e.ErrorPosition();
        return c;
    }
    // A failed compilation leaves the listing empty, so no test compares against code left over
    // from an earlier compile.
    c.listing = c.result == 0 ? Listing(e) : std::string();
    c.error = e.ErrorText();
    c.position = e.ErrorPosition();
    return c;
}

// Evaluates text over first..last with the given operand arrays (one per
// name of kNames, empty = none).
struct Operands {
    // One array per entry of kNames, at the same index; an empty array stands for an operand with
    // no data.
    std::vector<std::vector<double>> arrays = std::vector<std::vector<double>>(kNames.size());
    std::vector<ExprOperand> Table()
    {
        std::vector<ExprOperand> t;
        for (auto& a : arrays)
            t.push_back(ExprOperand{static_cast<int>(a.size()), a.empty() ? nullptr : a.data(), nullptr});
        return t;
    }
};

// Compiles text into e over the operands; true on success.
bool CompileWith(CExpression& e, const std::string& text, Operands& ops)
{
    e.SetText(text);
    // The operand table follows kNames, so the name at index k reads arrays[k].
    e.SetOperands(ops.Table());
    return e.Compile(kNames) == 0;
}

} // namespace

TEST(ExpressionLanguage, CompilesToPostfixCode)
{
    // Each expected code is in postfix order. -A*B gives A B * neg because a leading minus takes
    // the whole product, while -A+B negates A alone. Names match in any letter case, blanks and
    // the characters % [ ] ^ are skipped, and a ; ends the text.
    const struct {
        const char* text;
        const char* code;
    } cases[] = {
        {"a-b-c", "A B - C -"},
        {"A+B*C", "A B C * +"},
        {"-A*B", "A B * neg"},
        {"-A+B", "A neg B +"},
        {"(A+B)*C", "A B + C *"},
        {"A/B/C", "A B / C /"},
        {"2*-A*B", "2 A B * neg *"},
        {"2*-A+B", "2 A neg * B +"},
        {"A--B", "A B neg -"},
        {"--A", "A neg neg"},
        {"+A", "A pos"},
        {"A*+B", "A B pos *"},
        {"SQRT(A)+LOG(B)-EXP(C)", "A sqrt B log + C exp -"},
        {"sin(cos(tan(chan)))", "chan tan cos sin"},
        {"SM5(S1)*2+B-0.5*C", "S1 sm5 2 * B + 0.5 C * -"},
        {"SM5(SM3(A))", "A sm3 sm5"},
        {"SM3(A+B)*2", "A B + sm3 2 *"},
        {"-SM3(A)", "A sm3 neg"},
        {"LIVE_DATA", "live_data"},
        {"logx", "LOGX"},
        {"A;", "A"},
        {" \tA\t+ B ", "A B +"},
        {"A%+[B]^", "A B +"},
        {"1.E5+.5+1E+05+2e-1", "100000 0.5 + 100000 + 0.2 +"},
        {"CHAN*1.5", "chan 1.5 *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Compiled r = Compile(c.text);
        // ASSERT ends the whole test at the first case that fails to compile.
        ASSERT_EQ(r.result, 0) << r.error << " at " << r.position;
        EXPECT_EQ(r.listing, c.code);
    }
}

TEST(ExpressionLanguage, ReportsErrorsWithTheirPositions)
{
    // Positions are zero-based character offsets. A+S2 fails at 2, where S2 starts, and (A+B fails
    // at 4, the end of the text, where the closing parenthesis was due.
    const struct {
        std::string text;
        const char* error;
        int position;
    } cases[] = {
        {"", "Syntax error", 0},
        {"   ", "Syntax error", 3},
        {"A;B", "Syntax error", 2},
        {"1E", "Syntax error", 1},       // the number 1, then the name E
        {"A+", "Syntax error", 2},
        {"(A+B", "Syntax error", 4},
        {"A+B)", "Syntax error", 3},
        {"SQRT A", "Syntax error", 5},   // a function needs parentheses
        {"A B", "Syntax error", 2},
        {"A*/B", "Syntax error", 2},
        {"LOG", "Syntax error", 3},      // a keyword, not a name
        {"A+S2", "Unknown name", 2},
        {"B+SM3(A)", "Smoothing must come before any other operand", 2},
        {"2*SM5(A)", "Smoothing must come before any other operand", 2},
        {"STEP(A)", "STEP cannot be evaluated", 0},
        {"A+" + std::string(101, 'X'), "Token too long", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Compiled r = Compile(c.text);
        EXPECT_NE(r.result, 0);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.position, c.position);
    }
    // A token of exactly 100 characters is still one.
    EXPECT_EQ(Compile(std::string(100, '7')).result, 0);
}

TEST(ExpressionLanguage, LimitsOfCodeConstantsAndParserStack)
{
    // Every number takes a constant of its own: the 101st is refused. Nested
    // to the right, the numbers come before their operations in the code,
    // so the constants run out before the code does.
    std::string numbers = "1";
    // The text is 1 followed by 100 copies of *-1, 301 characters in all. Each minus takes the
    // rest of the product, so all 101 numbers are emitted before any operation, and the 101st
    // number sits at offset 300.
    for (int i = 1; i < 101; ++i)
        numbers += "*-1";
    const Compiled data = Compile(numbers);
    EXPECT_EQ(data.thrown, "Data size overflow");
    EXPECT_EQ(data.position, static_cast<int>(numbers.size()) - 1) << "at the 101st number";

    // 150 code words fit: one name and its sign, then 74 times a name and
    // an addition. One more name is the 151st word.
    std::string words = "-A";
    for (int i = 1; i < 75; ++i)
        words += "+A";
    EXPECT_EQ(Compile(words).result, 0);
    EXPECT_EQ(Compile(words + "+A").thrown, "Code size overflow");

    // Nesting deeper than the parser stack fails without a code overflow.
    const Compiled deep = Compile(std::string(151, '(') + "A" + std::string(151, ')'));
    EXPECT_NE(deep.result, 0);
    EXPECT_EQ(deep.error, "Parser stack overflow");
    EXPECT_EQ(Compile(std::string(100, '(') + "A" + std::string(100, ')')).result, 0);
}

TEST(ExpressionLanguage, AFailedCompilationKeepsTheFormerCode)
{
    CExpression e;
    e.SetText("A*2");
    ASSERT_EQ(e.Compile(kNames), 0);
    e.SetText("A*");
    EXPECT_NE(e.Compile(kNames), 0);
    // Listing reads m_code directly, so it shows the code that stays in force after the failed
    // second compile.
    EXPECT_EQ(Listing(e), "A 2 *");
}

TEST(ExpressionEvaluation, MatchesAHandWrittenLoop)
{
    Operands ops;
    const int n = 700; // not a multiple of the block size
    for (int i = 0; i < n; ++i) {
        ops.arrays[1].push_back(100.0 + 3.0 * i);                // A
        ops.arrays[2].push_back(50.0 + std::sin(i * 0.1) * 10.0); // B
        ops.arrays[3].push_back(i % 7 + 1.0);                    // C
    }
    ops.arrays[4] = ops.arrays[1]; // S1
    const struct {
        const char* text;
        double (*f)(const double* a, const double* b, const double* c, int i);
    } cases[] = {
        {"A-B-C", [](const double* a, const double* b, const double* c, int i) { return a[i] - b[i] - c[i]; }},
        {"(A-B)*2", [](const double* a, const double* b, const double*, int i) { return (a[i] - b[i]) * 2; }},
        {"-A*B+C/2", [](const double* a, const double* b, const double* c, int i) { return -(a[i] * b[i]) + c[i] / 2; }},
        {"A/B/C", [](const double* a, const double* b, const double* c, int i) { return a[i] / b[i] / c[i]; }},
        {"SQRT(A)+LOG(B)*EXP(C/10)",
         [](const double* a, const double* b, const double* c, int i) {
             return std::sqrt(a[i]) + std::log(b[i]) * std::exp(c[i] / 10);
         }},
        {"SIN(CHAN)+COS(A)-TAN(C)",
         [](const double* a, const double*, const double* c, int i) {
             // CHAN yields the channel number itself.
             return std::sin(static_cast<double>(i)) + std::cos(a[i]) - std::tan(c[i]);
         }},
        {"2*-A*B", [](const double* a, const double* b, const double*, int i) { return 2 * -(a[i] * b[i]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CExpression e;
        ASSERT_TRUE(CompileWith(e, c.text, ops));
        std::vector<double> out(n, -1.0);
        // Evaluate returns 1 once the whole range is computed; the last argument is the cancel
        // flag, left at 0 here.
        ASSERT_EQ(e.Evaluate(0, n - 1, out.data(), 0), 1);
        for (int i = 0; i < n; ++i)
            ASSERT_DOUBLE_EQ(out[i], c.f(ops.arrays[1].data(), ops.arrays[2].data(), ops.arrays[3].data(), i))
                << "channel " << i;
    }
}

// The code run channel by channel on a stack of values, segment by segment
// at the smoothing words: the engine must give the same numbers however it
// arranges the work.
std::vector<double> RunCodeChannelByChannel(const CExpression& e, int first, int last, std::vector<double> result)
{
    // result arrives by value, so channels outside first..last keep the caller's fill value, which
    // the engine must leave untouched as well.
    std::vector<double> stack;
    int begin = 0;
    bool fromResult = false;
    for (;;) {
        // After a smoothing word the segment starts at begin + 1, so that word is not taken again
        // as the end of the new segment.
        int end = fromResult ? begin + 1 : begin;
        while (end < e.m_nCode && (e.m_code[end] & 0xFFFF) != EXPR_SM3 && (e.m_code[end] & 0xFFFF) != EXPR_SM5)
            ++end;
        for (int i = first; i <= last; ++i) {
            stack.clear();
            // Past a smoothing word, each channel starts from its smoothed result, as if that
            // value were the first one pushed.
            if (fromResult)
                stack.push_back(result[i]);
            for (int w = fromResult ? begin + 1 : begin; w < end; ++w) {
                const int op = static_cast<int>(e.m_code[w] & 0xFFFF);
                double none = 0.0;
                // none gives top something to bind to when the stack is empty; only the
                // single-operand cases use top.
                double& top = stack.empty() ? none : stack.back();
                switch (op) {
                case EXPR_NUMBER: stack.push_back(e.m_constants[e.m_code[w] >> 16]); break;
                case EXPR_CHAN: stack.push_back(i); break;
                case EXPR_PLUS: break;
                case EXPR_NEGATE: top = -top; break;
                case EXPR_SIN: top = std::sin(top); break;
                case EXPR_COS: top = std::cos(top); break;
                case EXPR_TAN: top = std::tan(top); break;
                case EXPR_SQRT: top = std::sqrt(top); break;
                case EXPR_LOG: top = std::log(top); break;
                case EXPR_EXP: top = std::exp(top); break;
                case EXPR_ADD:
                case EXPR_SUBTRACT:
                case EXPR_MULTIPLY:
                case EXPR_DIVIDE: {
                    const double b = stack.back();
                    stack.pop_back();
                    double& a = stack.back();
                    a = op == EXPR_ADD ? a + b : op == EXPR_SUBTRACT ? a - b : op == EXPR_MULTIPLY ? a * b : a / b;
                    break;
                }
                default: {
                    const ExprOperand& o = e.m_operands[op - EXPR_OPERAND];
                    // An operand reads 0 beyond its own channel count, which is how B and C behave
                    // past channels 600 and 40 in the test below.
                    stack.push_back(i < o.channels ? o.data[i] : 0.0);
                    break;
                }
                }
            }
            // The one value left on the stack is the channel's result.
            result[i] = stack.back();
        }
        int k = end;
        // Consecutive smoothing words, as in SM5(SM3(A)), are applied one after another to the
        // whole range before any further word runs.
        for (; k < e.m_nCode; ++k) {
            const int op = static_cast<int>(e.m_code[k] & 0xFFFF);
            if (op == EXPR_SM3)
                CExpression::Smooth3(result.data(), first, last);
            else if (op == EXPR_SM5)
                CExpression::Smooth5(result.data(), first, last);
            else
                break;
        }
        if (k >= e.m_nCode)
            return result;
        // The next segment starts at the last smoothing word, k - 1. For SM3(A)*2, coded A sm3 2
        // *, the first pass fills result with A and sm3 smooths it. The second pass then pushes
        // result[i] and 2, and multiplies them.
        begin = k - 1;
        fromResult = true;
    }
}

TEST(ExpressionEvaluation, GivesWhatTheCodeGivesChannelByChannel)
{
    // Operands that end inside a block of the engine, before a range starts,
    // and that run on; numbers, channel numbers and operands on either side
    // of every operation, alone and as arguments; deep stacks.
    Operands ops;
    const int n = 1300;
    for (int i = 0; i < n; ++i)
        ops.arrays[1].push_back(100.0 + 3.0 * i + (i * 7919 % 13)); // A
    for (int i = 0; i < 600; ++i)
        ops.arrays[2].push_back(50.0 + std::sin(i * 0.1) * 40.0);   // B: ends inside a block
    for (int i = 0; i < 40; ++i)
        ops.arrays[3].push_back(i % 7 - 3.0);                       // C: ends early, has zeros
    const char* const texts[] = {
        "A", "2", "CHAN", "-A", "-2", "+A", "2*3", "A*2", "2*A", "A*B", "B/C", "2/A", "A/2",
        "CHAN*A-CHAN", "SQRT(2)+A", "LOG(A)*-B", "EXP(C)", "-(A+B)*(C-2)/(A*B)",
        "((A+1)*(B+2))*((C+3)*(A+4))-(CHAN-(1-(A-(2-(B-C)))))", "SIN(B)*COS(CHAN)+TAN(0.5)",
        "2-A*3", "A/(2-B)", "(A-2)/3", "2/(3*A)", "2*3-A", "1-2*3", "(A-B)/(C-CHAN)", "A-B-C*B/A",
        "SM3(A)*2", "SM5(A+B)-C*2+CHAN", "SM3(SM5(A))", "SM5(B)/2", "-SM3(C)", "SM3(2)", "SM5(CHAN)*A",
    };
    const struct {
        int first, last;
    } ranges[] = {{0, n - 1}, {37, n - 1}, {700, 1250}, {3, 3}, {590, 610}};
    for (const char* text : texts) {
        CExpression e;
        if (!CompileWith(e, text, ops)) {
            ADD_FAILURE() << text << ": " << e.ErrorText();
            continue;
        }
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::string(text) + " over " + std::to_string(r.first) + ".." + std::to_string(r.last));
            std::vector<double> out(n, -7.0);
            ASSERT_EQ(e.Evaluate(r.first, r.last, out.data(), 0), 1);
            // Both sides start from the same fill of -7, so any channel written outside the range
            // shows up as a mismatch.
            const std::vector<double> expected = RunCodeChannelByChannel(e, r.first, r.last, std::vector<double>(n, -7.0));
            // NaN is accepted on both sides: past channel 600, B and C both read 0, so B/C there
            // is 0/0.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(out[i] == expected[i] || (std::isnan(out[i]) && std::isnan(expected[i])))
                    << "channel " << i << ": " << out[i] << " instead of " << expected[i];
        }
    }
}

TEST(ExpressionEvaluation, SmoothsWholeArraysInSegments)
{
    Operands ops;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        ops.arrays[1].push_back((i * 37 % 11) * 10.0); // A: jagged
        ops.arrays[2].push_back(i);                    // B
    }
    // The reference smooths in place, so each channel uses its left neighbour's new value: {4, 8,
    // 0} becomes 4, then (8 + (4 + 0) / 2) / 2 = 5, then (0 + 5 / 2) / 2 = 1.25.
    auto sm3 = [](std::vector<double> y) {
        const int l = static_cast<int>(y.size()) - 1;
        y[0] = (y[0] + y[1] / 2) / 2;
        for (int i = 1; i < l; ++i)
            y[i] = (y[i] + (y[i - 1] + y[i + 1]) / 2) / 2;
        y[l] = (y[l] + y[l - 1] / 2) / 2;
        return y;
    };
    auto sm5 = [](std::vector<double> y) {
        const int l = static_cast<int>(y.size()) - 1;
        // The first two and last two channels use cut-down 1-4-6-4-1 weights over 16, and they too
        // read neighbours that are already smoothed.
        y[0] = (6 * y[0] + 4 * y[1] + y[2]) / 16;
        y[1] = (4 * y[0] + 6 * y[1] + 4 * y[2] + y[3]) / 16;
        for (int i = 2; i <= l - 2; ++i)
            y[i] = (y[i - 2] + 4 * y[i - 1] + 6 * y[i] + 4 * y[i + 1] + y[i + 2]) / 16;
        y[l - 1] = (y[l - 3] + 4 * y[l - 2] + 6 * y[l - 1] + 4 * y[l]) / 16;
        y[l] = (y[l - 2] + 4 * y[l - 1] + 6 * y[l]) / 16;
        return y;
    };
    const std::vector<double>& a = ops.arrays[1];
    const std::vector<double>& b = ops.arrays[2];
    std::vector<double> sumAB(n);
    for (int i = 0; i < n; ++i)
        sumAB[i] = a[i] + b[i];

    auto evaluate = [&](const char* text) {
        CExpression e;
        EXPECT_TRUE(CompileWith(e, text, ops)) << text;
        std::vector<double> out(n);
        EXPECT_EQ(e.Evaluate(0, n - 1, out.data(), 0), 1) << text;
        return out;
    };
    // EXPECT_EQ on whole vectors demands bit-equal values, so the engine has to smooth in the same
    // order as these lambdas.
    EXPECT_EQ(evaluate("SM3(A)"), sm3(a));
    EXPECT_EQ(evaluate("SM5(SM3(A))"), sm5(sm3(a)));
    std::vector<double> expected = sm3(sumAB);
    for (double& v : expected)
        v *= 2;
    EXPECT_EQ(evaluate("SM3(A+B)*2"), expected);
    expected = sm5(a);
    // Only the argument of SM5 is smoothed; the later B and 0.5*A read the raw operands.
    for (int i = 0; i < n; ++i)
        expected[i] = expected[i] * 2 + b[i] - 0.5 * a[i];
    EXPECT_EQ(evaluate("SM5(A)*2+B-0.5*A"), expected);

    // Too few channels to smooth: the values stay as they are.
    CExpression e;
    // Two channels are too few for SM3 and four are too few for SM5, so both ranges come back
    // unsmoothed.
    ASSERT_TRUE(CompileWith(e, "SM3(A)", ops));
    double two[2] = {};
    ASSERT_EQ(e.Evaluate(0, 1, two, 0), 1);
    EXPECT_EQ(two[0], a[0]);
    EXPECT_EQ(two[1], a[1]);
    // Recompiling the same object keeps the operand table that CompileWith set.
    e.SetText("SM5(A)");
    ASSERT_EQ(e.Compile(kNames), 0);
    double four[4] = {};
    ASSERT_EQ(e.Evaluate(0, 3, four, 0), 1);
    EXPECT_EQ(std::vector<double>(four, four + 4), std::vector<double>(a.begin(), a.begin() + 4));
}

TEST(ExpressionEvaluation, OperandsEndAtTheirChannelsAndFailuresAreReported)
{
    Operands ops;
    ops.arrays[1] = {1, 2, 3};
    ops.arrays[2] = {10, 20, 30, 40, 50};
    CExpression e;
    ASSERT_TRUE(CompileWith(e, "A+B", ops));
    double out[6] = {};
    // A has 3 channels and B has 5, so channel 3 gives 0 + 40 and channel 5 gives 0 + 0.
    ASSERT_EQ(e.Evaluate(0, 5, out, 0), 1);
    EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{11, 22, 33, 40, 50, 0}));

    // A range from the middle writes only its own channels.
    double part[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(e.Evaluate(2, 3, part, 0), 1);
    EXPECT_EQ(std::vector<double>(part, part + 6), (std::vector<double>{-1, -1, 33, 40, -1, -1}));

    // With the last argument set to 1 the evaluation is cancelled and returns 0; a range whose
    // first channel comes after its last also returns 0.
    EXPECT_EQ(e.Evaluate(0, 5, out, 1), 0) << "cancelled";
    EXPECT_EQ(e.Evaluate(3, 2, out, 0), 0) << "no channels";

    // An operand that went away fails the evaluation; others are not needed.
    CSpectrum* const fake = reinterpret_cast<CSpectrum*>(&ops);
    std::vector<ExprOperand> table = ops.Table();
    table[2].source = fake;
    e.SetOperands(table);
    e.ForgetOperand(fake);
    EXPECT_EQ(e.Evaluate(0, 5, out, 0), 0);
    EXPECT_FALSE(e.ReadsOperand(3));
    // A*2 does not read B, so the same table evaluates again.
    e.SetText("A*2");
    ASSERT_EQ(e.Compile(kNames), 0);
    EXPECT_EQ(e.Evaluate(0, 5, out, 0), 1);

    // Nothing compiled: nothing to run.
    CExpression empty;
    EXPECT_EQ(empty.Evaluate(0, 5, out, 0), 0);
}

TEST(ExpressionEvaluation, IeeeArithmeticWithoutChecks)
{
    CExpression e;
    // Compiled with no names, the text can use only numbers and CHAN; at channel 0, 1/0 gives
    // infinity and 0*0 adds nothing.
    e.SetText("1/0 + 0*CHAN");
    ASSERT_EQ(e.Compile({}), 0);
    double out[2] = {};
    ASSERT_EQ(e.Evaluate(0, 1, out, 0), 1);
    EXPECT_EQ(out[0], std::numeric_limits<double>::infinity());
    // At channel 0 the square root of -1 is NaN and the log of 0 is minus infinity. At channel 1
    // the result is the square root of -2 plus 0. Both channels therefore give NaN.
    e.SetText("SQRT(0-1-CHAN)+LOG(CHAN)");
    ASSERT_EQ(e.Compile({}), 0);
    ASSERT_EQ(e.Evaluate(0, 1, out, 0), 1);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
}

TEST(ExpressionEvaluation, OnlyReadOperandsStayInTheTable)
{
    Operands ops;
    ops.arrays[1] = {1};
    ops.arrays[3] = {2};
    CExpression e;
    ASSERT_TRUE(CompileWith(e, "C*C", ops));
    EXPECT_TRUE(e.ReadsOperand(3));
    EXPECT_FALSE(e.ReadsOperand(1));
    // C*C does not read A, so A's data pointer is cleared while C keeps its own; evaluation still
    // gives 2 * 2.
    e.KeepReadOperandsOnly();
    EXPECT_EQ(e.m_operands[1].data, nullptr);
    EXPECT_NE(e.m_operands[3].data, nullptr);
    double out = 0;
    ASSERT_EQ(e.Evaluate(0, 0, &out, 0), 1);
    EXPECT_EQ(out, 4.0);
    // Free drops both the code and the operand table, after which Evaluate has nothing to run.
    e.Free();
    EXPECT_EQ(e.m_nCode, 0);
    EXPECT_TRUE(e.m_operands.empty());
    EXPECT_EQ(e.Evaluate(0, 0, &out, 0), 0);
}
