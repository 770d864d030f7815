// Arbitrary bytes as the text of an expression: the compiler either fails
// with an error at a position inside the text, or produces code within its
// limits that evaluates over every channel without leaving its buffers.
#include "spectrum/Expression.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> names = {"live_data", "S1", "S2", "Peak_9", "A"};
    // Operands of different lengths, one longer than the evaluated range,
    // one shorter, one empty.
    static std::vector<double> live(300, 2.5), s1(120, -1.0), s2(1, 7.0), peak(700, 0.25);
    std::vector<ExprOperand> table = {
        {static_cast<int>(live.size()), live.data(), nullptr}, {static_cast<int>(s1.size()), s1.data(), nullptr},
        {static_cast<int>(s2.size()), s2.data(), nullptr},     {static_cast<int>(peak.size()), peak.data(), nullptr},
        {0, peak.data(), nullptr},
    };

    CExpression e;
    e.SetText(text);
    e.SetOperands(table);
    int result;
    try {
        result = e.Compile(names);
    } catch (const CExprException& x) {
        const std::string what = x.what();
        if (what != "Code size overflow" && what != "Data size overflow")
            std::abort();
        return 0;
    }
    if (result != 0) {
        if (e.ErrorText().empty() || e.ErrorPosition() < 0 || e.ErrorPosition() > static_cast<int>(size))
            std::abort();
        if (e.m_nCode != 0)
            std::abort(); // a failed first compilation leaves nothing to run
        return 0;
    }
    if (e.m_nCode < 1 || e.m_nCode > CExpression::kCodeMax ||
        e.m_constants.size() > static_cast<std::size_t>(CExpression::kConstantMax) || e.m_nMaxDepth < 1 ||
        e.m_nMaxDepth > e.m_nCode)
        std::abort();

    std::vector<double> out(600, 0.0);
    if (e.Evaluate(0, 599, out.data(), 0) != 1)
        std::abort();
    if (e.Evaluate(17, 17, out.data(), 0) != 1)
        std::abort();
    // The same text compiles to the same code.
    CExpression again;
    again.SetText(text);
    if (again.Compile(names) != 0 || again.m_code != e.m_code)
        std::abort();
    return 0;
}
