#include "spectrum/Expression.h"

#include "platform/VectorState.h"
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
    m_strErrorToken.clear();
    CToken token(m_strText, names, *this);
    // The parser stops at its first error, so the token scanned last is the
    // one an error at its start concerns.
    const auto errorToken = [&] {
        const int start = token.m_nTokenStart;
        if (m_nErrorPosition == start && start >= 0 && start < static_cast<int>(m_strText.size()))
            m_strErrorToken = m_strText.substr(static_cast<std::size_t>(start),
                                               static_cast<std::size_t>(std::max(token.m_nLength, 0)));
    };
    int result;
    try {
        result = token.Parse();
    } catch (const CExprException& e) {
        m_strError = e.m_strMessage;
        m_nErrorPosition = token.m_nTokenStart;
        errorToken();
        throw;
    }
    if (result != 0) {
        m_strError = token.m_strError.empty() ? kSyntaxError : token.m_strError;
        m_nErrorPosition = token.m_nErrorPosition;
        errorToken();
        return result;
    }
    Take(token.m_code, token.m_nCode, token.m_constants, token.m_nConstants, token.m_nMaxDepth);
    m_nOperands = static_cast<int>(names.size());
    return 0;
}

std::vector<std::string> CExpression::NamesIn(const std::string& text)
{
    std::vector<std::string> names;
    const std::vector<std::string> none;
    CExpression unused;
    CToken token(text, none, unused);
    for (int type = token.NextToken(); type != PT_EOL; type = token.NextToken())
        if (type == PT_NAME)
            names.push_back(text.substr(static_cast<std::size_t>(token.m_nTokenStart),
                                        static_cast<std::size_t>(token.m_nLength)));
    return names;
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
    platform::ClearUpperVectorState();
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

namespace {

// Where a step of a segment's plan reads its values from.
enum class SourceKind : std::uint8_t {
    Slot,     // a block of the evaluation stack
    Operand,  // an operand's values (index -1: the result, from a smoothing)
    Constant, // one number for every channel
    Chan,     // the channel numbers
};

struct Source {
    SourceKind kind = SourceKind::Constant;
    int index = 0;
};

// One pass over a block: dst = op(a, b) for the binary operations, op(a)
// for the one-argument ones, a alone for a copy (op -1). dst is a stack
// slot, or the result when kToResult.
struct Step {
    static constexpr int kCopy = -1;
    static constexpr int kToResult = -1;
    // Two binary operations in one pass: dst = (a op b) op2 c, or
    // dst = c op2 (a op b); the values come out as from two passes.
    enum Shape : std::uint8_t { Single, Left, Right };
    int op = kCopy;
    Source a, b;
    int dst = kToResult;
    Shape shape = Single;
    int op2 = 0;
    Source c;
};

Step MakeStep(int op, Source a, Source b, int dst)
{
    Step s;
    s.op = op;
    s.a = a;
    s.b = b;
    s.dst = dst;
    return s;
}

// A source resolved for one block: an array, or one value for all.
struct Values {
    const double* p = nullptr;
    double s = 0.0;
};

double Unary(int op, double v)
{
    switch (op) {
    case EXPR_NEGATE: return -v;
    case EXPR_SIN: return std::sin(v);
    case EXPR_COS: return std::cos(v);
    case EXPR_TAN: return std::tan(v);
    case EXPR_SQRT: return std::sqrt(v);
    case EXPR_LOG: return std::log(v);
    case EXPR_EXP: return std::exp(v);
    default: return v;
    }
}

template <typename F>
void UnaryPass(double* d, const double* a, int n, F f)
{
    for (int j = 0; j < n; ++j)
        d[j] = f(a[j]);
}

void UnaryBlock(int op, double* d, const double* a, int n)
{
    switch (op) {
    case EXPR_NEGATE: UnaryPass(d, a, n, [](double v) { return -v; }); break;
    case EXPR_SIN: UnaryPass(d, a, n, [](double v) { return std::sin(v); }); break;
    case EXPR_COS: UnaryPass(d, a, n, [](double v) { return std::cos(v); }); break;
    case EXPR_TAN: UnaryPass(d, a, n, [](double v) { return std::tan(v); }); break;
    case EXPR_SQRT: UnaryPass(d, a, n, [](double v) { return std::sqrt(v); }); break;
    case EXPR_LOG: UnaryPass(d, a, n, [](double v) { return std::log(v); }); break;
    case EXPR_EXP: UnaryPass(d, a, n, [](double v) { return std::exp(v); }); break;
    default:
        if (d != a)
            std::copy(a, a + n, d);
        break;
    }
}

// Either side of an operation: an array, or one value for all channels.
struct Array {
    const double* p;
    double operator[](int j) const { return p[j]; }
};
struct Scalar {
    double s;
    double operator[](int) const { return s; }
};

template <typename Fn>
void WithValues(const Values& v, Fn fn)
{
    if (v.p)
        fn(Array{v.p});
    else
        fn(Scalar{v.s});
}

struct Add {
    double operator()(double x, double y) const { return x + y; }
};
struct Subtract {
    double operator()(double x, double y) const { return x - y; }
};
struct Multiply {
    double operator()(double x, double y) const { return x * y; }
};
struct Divide {
    double operator()(double x, double y) const { return x / y; }
};

template <typename Fn>
void WithOperation(int op, Fn fn)
{
    switch (op) {
    case EXPR_ADD: fn(Add{}); break;
    case EXPR_SUBTRACT: fn(Subtract{}); break;
    case EXPR_MULTIPLY: fn(Multiply{}); break;
    default: fn(Divide{}); break;
    }
}

// d[j] = a[j] op b[j], each side an array or one value, in the order of
// the operands, so the arithmetic is the same as element by element.
void BinaryBlock(int op, double* d, const Values& a, const Values& b, int n)
{
    WithOperation(op, [&](auto f) {
        WithValues(a, [&](auto x) {
            WithValues(b, [&](auto y) {
                for (int j = 0; j < n; ++j)
                    d[j] = f(x[j], y[j]);
            });
        });
    });
}

// The two shapes of a fused step.
void FusedBlock(const Step& s, double* d, const Values& a, const Values& b, const Values& c, int n)
{
    WithOperation(s.op, [&](auto f) {
        WithOperation(s.op2, [&](auto g) {
            WithValues(a, [&](auto x) {
                WithValues(b, [&](auto y) {
                    WithValues(c, [&](auto z) {
                        if (s.shape == Step::Left) {
                            for (int j = 0; j < n; ++j)
                                d[j] = g(f(x[j], y[j]), z[j]);
                        } else {
                            for (int j = 0; j < n; ++j)
                                d[j] = g(z[j], f(x[j], y[j]));
                        }
                    });
                });
            });
        });
    });
}

bool IsBinary(int op)
{
    return op >= EXPR_ADD && op <= EXPR_DIVIDE;
}

} // namespace

void CExpression::RunSegment(int begin, int end, bool fromResult, int first, int last, double* result)
{
    // The plan: the code run on a stack of sources instead of values, so
    // that numbers, channel numbers and operands are read where an
    // operation needs them rather than copied onto the stack first, and the
    // last operation writes the result itself. Runnable has checked the
    // depths, so the stack below always holds what an operation pops.
    std::vector<Source> pending(static_cast<std::size_t>(end - begin) + 1);
    int sp = 0;
    std::vector<Step> plan;
    plan.reserve(static_cast<std::size_t>(end - begin) + 1);
    int w = begin;
    if (fromResult) {
        pending[sp++] = Source{SourceKind::Operand, -1};
        ++w;
    }
    for (; w < end; ++w) {
        const std::uint32_t word = m_code[static_cast<std::size_t>(w)];
        const int op = Operation(word);
        if (op == EXPR_NUMBER) {
            pending[sp++] = Source{SourceKind::Constant, Argument(word)};
        } else if (op == EXPR_CHAN) {
            pending[sp++] = Source{SourceKind::Chan, 0};
        } else if (op >= EXPR_OPERAND) {
            pending[sp++] = Source{SourceKind::Operand, op - EXPR_OPERAND};
        } else if (op == EXPR_PLUS) {
            // The top stays as it is.
        } else if (IsBinary(op)) {
            --sp;
            plan.push_back(MakeStep(op, pending[sp - 1], pending[sp], sp - 1));
            pending[sp - 1] = Source{SourceKind::Slot, sp - 1};
        } else {
            plan.push_back(MakeStep(op, pending[sp - 1], Source{}, sp - 1));
            pending[sp - 1] = Source{SourceKind::Slot, sp - 1};
        }
    }
    if (pending[0].kind == SourceKind::Slot)
        plan.back().dst = Step::kToResult; // the last step made the top
    else
        plan.push_back(MakeStep(Step::kCopy, pending[0], Source{}, Step::kToResult));

    // Two binary operations in a row, the second taking the first's values
    // as either operand, become one pass: S1*2+S2 is one, and so is
    // X-0.5*S3. Between two such steps only numbers and operands were
    // pushed, so the other operand of the second step is one of those or a
    // stack entry made before the first step.
    std::vector<Step> fused;
    fused.reserve(plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
        Step s = plan[k];
        if (k + 1 < plan.size() && IsBinary(s.op) && IsBinary(plan[k + 1].op) && s.dst != Step::kToResult) {
            const Step& next = plan[k + 1];
            const Source made{SourceKind::Slot, s.dst};
            auto same = [](const Source& x, const Source& y) { return x.kind == y.kind && x.index == y.index; };
            if (same(next.a, made) && !same(next.b, made)) {
                s.shape = Step::Left;
                s.c = next.b;
            } else if (same(next.b, made) && !same(next.a, made)) {
                s.shape = Step::Right;
                s.c = next.a;
            }
            if (s.shape != Step::Single) {
                s.op2 = next.op;
                s.dst = next.dst;
                ++k;
            }
        }
        fused.push_back(s);
    }
    plan.swap(fused);

    double* const base = m_stack.data();
    double chan[kBlock];
    double partial[3][kBlock];
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int len = std::min(kBlock, last - b0 + 1);
        bool chanFilled = false;
        auto resolve = [&](const Source& s, int which) {
            Values v;
            switch (s.kind) {
            case SourceKind::Slot: v.p = base + static_cast<std::ptrdiff_t>(s.index) * kBlock; break;
            case SourceKind::Constant: v.s = m_constants[static_cast<std::size_t>(s.index)]; break;
            case SourceKind::Chan:
                if (!chanFilled) {
                    for (int j = 0; j < len; ++j)
                        chan[j] = b0 + j;
                    chanFilled = true;
                }
                v.p = chan;
                break;
            case SourceKind::Operand: {
                if (s.index < 0) {
                    v.p = result + b0;
                    break;
                }
                // An operand reads 0 at and beyond its channel count.
                const ExprOperand& o = m_operands[static_cast<std::size_t>(s.index)];
                const int have = std::clamp(o.channels - b0, 0, len);
                if (have == len) {
                    v.p = o.data + b0;
                } else if (have > 0) {
                    std::copy(o.data + b0, o.data + b0 + have, partial[which]);
                    std::fill(partial[which] + have, partial[which] + len, 0.0);
                    v.p = partial[which];
                }
                break;
            }
            }
            return v;
        };
        for (const Step& s : plan) {
            double* const d = s.dst == Step::kToResult ? result + b0 : base + static_cast<std::ptrdiff_t>(s.dst) * kBlock;
            const Values a = resolve(s.a, 0);
            if (s.shape != Step::Single) {
                FusedBlock(s, d, a, resolve(s.b, 1), resolve(s.c, 2), len);
            } else if (IsBinary(s.op)) {
                BinaryBlock(s.op, d, a, resolve(s.b, 1), len);
            } else if (a.p) {
                UnaryBlock(s.op, d, a.p, len);
            } else {
                std::fill(d, d + len, Unary(s.op, a.s));
            }
        }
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
