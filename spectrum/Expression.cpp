#include "spectrum/Expression.h"

#include "spectrum/Roi.h"
#include "spectrum/Token.h"

#include <algorithm>
#include <cmath>

namespace {

int Operation(std::uint32_t word)
{
    return static_cast<int>(word & 0xFFFFu);
}

int Argument(std::uint32_t word)
{
    return static_cast<int>(word >> 16);
}

bool IsSmoothing(int operation)
{
    return operation == EXPR_SM3 || operation == EXPR_SM5;
}

template <typename F>
void Apply(double* v, int n, F f)
{
    for (int j = 0; j < n; ++j)
        v[j] = f(v[j]);
}

} // namespace

CExpression::~CExpression()
{
    Free();
}

void CExpression::SetOperands(const std::vector<ExprOperand>& table)
{
    m_operands = table;
}

void CExpression::Free()
{
    std::vector<double>().swap(m_stack);
    std::vector<std::uint32_t>().swap(m_code);
    std::vector<double>().swap(m_constants);
    std::vector<ExprOperand>().swap(m_operands);
    m_nStackCapacity = m_nCodeCapacity = m_nConstantCapacity = 0;
    m_nCode = 0;
    m_nMaxDepth = 0;
    m_nOperands = 0;
}

int CExpression::Compile(const std::vector<std::string>& names)
{
    m_strError.clear();
    m_nErrorPosition = -1;
    CToken token(m_strText, names, *this);
    int result;
    try {
        result = token.Parse();
    } catch (const CExprException& e) {
        m_strError = e.m_strMessage;
        m_nErrorPosition = token.m_nTokenStart;
        throw;
    }
    if (result != 0) {
        m_strError = token.m_strError.empty() ? "Syntax error" : token.m_strError;
        m_nErrorPosition = token.m_nErrorPosition;
        return result;
    }
    Take(token.m_code, token.m_nCode, token.m_constants, token.m_nConstants, token.m_nMaxDepth);
    m_nOperands = static_cast<int>(names.size());
    return 0;
}

void CExpression::Take(const std::uint32_t* code, int codeCount, const double* constants, int constantCount,
                       int maxDepth)
{
    // Each buffer grows to twice what is needed, and only when too small.
    if (m_nStackCapacity < maxDepth) {
        m_nStackCapacity = 2 * maxDepth;
        m_stack.assign(static_cast<std::size_t>(m_nStackCapacity) * kBlock, 0.0);
    }
    if (m_nCodeCapacity < codeCount) {
        m_nCodeCapacity = 2 * codeCount;
        m_code.reserve(static_cast<std::size_t>(m_nCodeCapacity));
    }
    if (m_nConstantCapacity < constantCount) {
        m_nConstantCapacity = 2 * constantCount;
        m_constants.reserve(static_cast<std::size_t>(m_nConstantCapacity));
    }
    m_code.assign(code, code + codeCount);
    m_constants.assign(constants, constants + constantCount);
    m_nCode = codeCount;
    m_nMaxDepth = maxDepth;
}

bool CExpression::ReadsOperand(int n) const
{
    return std::any_of(m_code.begin(), m_code.begin() + m_nCode,
                       [n](std::uint32_t w) { return Operation(w) == EXPR_OPERAND + n; });
}

void CExpression::KeepReadOperandsOnly()
{
    for (int n = 0; n < static_cast<int>(m_operands.size()); ++n)
        if (!ReadsOperand(n))
            m_operands[static_cast<std::size_t>(n)] = ExprOperand{};
}

void CExpression::ForgetOperand(const CSpectrum* source)
{
    if (!source)
        return;
    for (ExprOperand& o : m_operands)
        if (o.source == source)
            o = ExprOperand{};
}

bool CExpression::Runnable() const
{
    if (m_nCode <= 0 || m_nCode > static_cast<int>(m_code.size()))
        return false;
    if (m_stack.size() < static_cast<std::size_t>(m_nStackCapacity) * kBlock)
        return false;
    int depth = 0;
    for (int i = 0; i < m_nCode; ++i) {
        const int op = Operation(m_code[static_cast<std::size_t>(i)]);
        const int arg = Argument(m_code[static_cast<std::size_t>(i)]);
        if (IsSmoothing(op)) {
            // The segment before ends with its one value popped into the
            // result; the next one starts by pushing it back.
            if (depth != 1)
                return false;
            continue;
        }
        switch (op) {
        case EXPR_NUMBER:
            if (arg >= static_cast<int>(m_constants.size()))
                return false;
            ++depth;
            break;
        case EXPR_CHAN: ++depth; break;
        case EXPR_PLUS:
        case EXPR_NEGATE:
        case EXPR_SIN:
        case EXPR_COS:
        case EXPR_TAN:
        case EXPR_SQRT:
        case EXPR_LOG:
        case EXPR_EXP:
            if (depth < 1)
                return false;
            break;
        case EXPR_ADD:
        case EXPR_SUBTRACT:
        case EXPR_MULTIPLY:
        case EXPR_DIVIDE:
            if (depth < 2)
                return false;
            --depth;
            break;
        default: {
            const int n = op - EXPR_OPERAND;
            if (n < 0 || n >= static_cast<int>(m_operands.size()))
                return false;
            const ExprOperand& o = m_operands[static_cast<std::size_t>(n)];
            if (!o.data || o.channels < 0)
                return false;
            ++depth;
            break;
        }
        }
        if (depth > m_nStackCapacity)
            return false;
    }
    return depth == 1;
}

int CExpression::Evaluate(int first, int last, double* result, int cancel)
{
    if (cancel || !result || first < 0 || last < first || !Runnable())
        return 0;
    int begin = 0;
    bool fromResult = false;
    for (;;) {
        int end = fromResult ? begin + 1 : begin;
        while (end < m_nCode && !IsSmoothing(Operation(m_code[static_cast<std::size_t>(end)])))
            ++end;
        RunSegment(begin, end, fromResult, first, last, result);
        int k = end;
        while (k < m_nCode && IsSmoothing(Operation(m_code[static_cast<std::size_t>(k)]))) {
            if (Operation(m_code[static_cast<std::size_t>(k)]) == EXPR_SM3)
                Smooth3(result, first, last);
            else
                Smooth5(result, first, last);
            ++k;
        }
        if (k >= m_nCode)
            return 1;
        begin = k - 1;
        fromResult = true;
    }
}

void CExpression::RunSegment(int begin, int end, bool fromResult, int first, int last, double* result)
{
    double* const base = m_stack.data();
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int len = std::min(kBlock, last - b0 + 1);
        int sp = 0;
        int w = begin;
        if (fromResult) {
            std::copy(result + b0, result + b0 + len, base);
            sp = 1;
            ++w;
        }
        for (; w < end; ++w) {
            const std::uint32_t word = m_code[static_cast<std::size_t>(w)];
            const int op = Operation(word);
            double* const next = base + static_cast<std::ptrdiff_t>(sp) * kBlock;
            double* const top = sp > 0 ? next - kBlock : next;
            switch (op) {
            case EXPR_NUMBER:
                std::fill(next, next + len, m_constants[static_cast<std::size_t>(Argument(word))]);
                ++sp;
                break;
            case EXPR_CHAN:
                for (int j = 0; j < len; ++j)
                    next[j] = b0 + j;
                ++sp;
                break;
            case EXPR_PLUS: break;
            case EXPR_NEGATE: Apply(top, len, [](double v) { return -v; }); break;
            case EXPR_ADD: {
                double* const a = top - kBlock;
                for (int j = 0; j < len; ++j)
                    a[j] += top[j];
                --sp;
                break;
            }
            case EXPR_SUBTRACT: {
                double* const a = top - kBlock;
                for (int j = 0; j < len; ++j)
                    a[j] -= top[j];
                --sp;
                break;
            }
            case EXPR_MULTIPLY: {
                double* const a = top - kBlock;
                for (int j = 0; j < len; ++j)
                    a[j] *= top[j];
                --sp;
                break;
            }
            case EXPR_DIVIDE: {
                double* const a = top - kBlock;
                for (int j = 0; j < len; ++j)
                    a[j] /= top[j];
                --sp;
                break;
            }
            case EXPR_SIN: Apply(top, len, [](double v) { return std::sin(v); }); break;
            case EXPR_COS: Apply(top, len, [](double v) { return std::cos(v); }); break;
            case EXPR_TAN: Apply(top, len, [](double v) { return std::tan(v); }); break;
            case EXPR_SQRT: Apply(top, len, [](double v) { return std::sqrt(v); }); break;
            case EXPR_LOG: Apply(top, len, [](double v) { return std::log(v); }); break;
            case EXPR_EXP: Apply(top, len, [](double v) { return std::exp(v); }); break;
            default: {
                // An operand: its values, 0 at and beyond its channel count.
                const ExprOperand& o = m_operands[static_cast<std::size_t>(op - EXPR_OPERAND)];
                const int have = std::clamp(o.channels - b0, 0, len);
                std::copy(o.data + b0, o.data + b0 + have, next);
                std::fill(next + have, next + len, 0.0);
                ++sp;
                break;
            }
            }
        }
        std::copy(base, base + len, result + b0);
    }
}

void CExpression::Smooth3(double* y, int first, int last)
{
    if (!y || last - first < 2)
        return;
    y[first] = (y[first] + y[first + 1] / 2.0) / 2.0;
    for (int i = first + 1; i < last; ++i)
        y[i] = (y[i] + (y[i - 1] + y[i + 1]) / 2.0) / 2.0;
    y[last] = (y[last] + y[last - 1] / 2.0) / 2.0;
}

void CExpression::Smooth5(double* y, int first, int last)
{
    // The five-point kernel is the one the region statistics smooth with.
    if (!y || first < 0 || last - first < 4)
        return;
    CRoiEntry::Smooth5(y, last + 1, first, last);
}
