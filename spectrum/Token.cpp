/*
 * Compiles expression text into postfix code for a CExpression. Scan cuts the text into
 * upper-cased tokens, and Parse drives a recursive descent (Expression, Unary, Term, Primary) that
 * emits each operand before its operator. m_nDepth follows the evaluation stack as words are
 * emitted, and m_nMaxDepth keeps its peak. The first parse error is kept with its text position
 * and later ones are dropped, while overflow of the code or constants throws CExprException
 * instead. Names are matched case-insensitively against the caller's list, and an operand's index
 * becomes part of its operation code.
 */
#include "spectrum/Token.h"

#include "spectrum/NumberText.h"

#include <algorithm>

namespace {

// ASCII only and independent of locale, so the token and name comparisons give the same result
// everywhere.
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only capitals are tested because Scan upper-cases every character first, so lowercase names are
// still accepted.
bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c);
}

// The one-argument functions in the order of their operations 7..15.
constexpr const char* kFunctions[] = {"SIN", "COS", "TAN", "SQRT", "LOG", "EXP", "STEP", "SM3", "SM5"};

// An operand's operation 17 + n must fit the low half of a code word.
constexpr int kOperandsMax = 0xFFFF - EXPR_OPERAND;

} // namespace

CToken::CToken(const std::string& text, const std::vector<std::string>& names, CExpression& target)
    : m_names(names), m_expression(target), m_text(text)
{
}

CToken::~CToken() = default;

// Packs the operation into the low 16 bits and the start position into the high 16 bits, clamped
// to 0xFFFF. For example, '+' at position 5 gives (5 << 16) | EXPR_ADD. m_nTokenStart keeps the
// unclamped start.
void CToken::SetValue(int operation, int start)
{
    const unsigned high = static_cast<unsigned>(std::min(start, 0xFFFF));
    m_nValue = static_cast<int>((high << 16) | static_cast<unsigned>(operation & 0xFFFF));
    m_nTokenStart = start;
}

int CToken::NextToken()
{
    const int n = static_cast<int>(m_text.size());
    while (m_nPosition < n && (m_text[static_cast<std::size_t>(m_nPosition)] == ' ' ||
                               m_text[static_cast<std::size_t>(m_nPosition)] == '\t'))
        ++m_nPosition;
    return Scan();
}

int CToken::Scan()
{
    const int n = static_cast<int>(m_text.size());
    // The text ends at its end or at a NUL, as a C string would.
    auto at = [&](int i) { return i < n ? Upper(m_text[static_cast<std::size_t>(i)]) : '\0'; };
    for (;;) {
        const int p = m_nPosition;
        const char c = at(p);
        int q = p;
        int type = PT_ERROR;
        int operation = 0;
        if (c == '\0') {
            type = PT_EOL;
        } else if (IsDigit(c) || (c == '.' && IsDigit(at(p + 1)))) {
            while (IsDigit(at(q)))
                ++q;
            if (at(q) == '.') {
                ++q;
                while (IsDigit(at(q)))
                    ++q;
            }
            if (at(q) == 'E') {
                int r = q + 1;
                if (at(r) == '+' || at(r) == '-')
                    ++r;
                if (IsDigit(at(r))) {
                    while (IsDigit(at(r)))
                        ++r;
                    q = r;
                }
            }
            type = PT_NUMBER;
        } else if (c == ')' || c == '(') {
            q = p + 1;
            type = c == ')' ? PT_RPAREN : PT_LPAREN;
        } else if (c == '+' || c == '-') {
            q = p + 1;
            type = PT_ADD_OPS;
            operation = c == '+' ? EXPR_ADD : EXPR_SUBTRACT;
        } else if (c == '*' || c == '/') {
            q = p + 1;
            type = PT_MULTIPLY_OPS;
            operation = c == '*' ? EXPR_MULTIPLY : EXPR_DIVIDE;
        } else if (IsNameStart(c)) {
            while (IsNameChar(at(q)))
                ++q;
            type = PT_NAME;
        } else {
            // No token starts here: pass the character over.
            m_nPosition = p + 1;
            continue;
        }

        m_nLength = q - p;
        m_nPosition = q;
        // m_nPosition has already moved past the long token, and the error is recorded here, so
        // Primary gives up on PT_ERROR without a second message.
        if (m_nLength > CExpression::kTokenMax) {
            SetValue(0, p);
            m_strToken.clear();
            Fail("Token too long", p);
            return m_nType = PT_ERROR;
        }
        m_strToken.assign(m_text, static_cast<std::size_t>(p), static_cast<std::size_t>(m_nLength));
        std::transform(m_strToken.begin(), m_strToken.end(), m_strToken.begin(), Upper);
        if (type == PT_NAME) {
            // Functions map in table order onto consecutive operations, so "SQRT", at index 3,
            // becomes EXPR_SIN + 3.
            for (int f = 0; f < static_cast<int>(std::size(kFunctions)); ++f)
                if (m_strToken == kFunctions[f]) {
                    type = PT_FUNCTION1;
                    operation = EXPR_SIN + f;
                }
            // CHAN is a channel item and never an operand name, even when the name list contains
            // it.
            if (m_strToken == "CHAN") {
                type = PT_ITEM;
                operation = EXPR_CHAN;
            }
        } else if (type == PT_NUMBER) {
            m_dNumber = 0.0;
            numtext::ParseDouble(m_strToken, m_dNumber);
        }
        SetValue(operation, p);
        return m_nType = type;
    }
}

// depthChange follows the evaluation stack: operands push 1, binary operators pop 1, and functions
// and signs leave it as it is. "A+B*C" emits A B C * + at depths 1, 2, 3, 2, 1, so the peak is 3.
// The exception carries the current token's value.
void CToken::Emit(std::uint32_t word, int depthChange)
{
    if (m_nCode >= CExpression::kCodeMax)
        throw CExprException(m_nValue, "Code size overflow");
    m_code[m_nCode++] = word;
    m_nDepth += depthChange;
    m_nMaxDepth = std::max(m_nMaxDepth, m_nDepth);
}

// The constant's index goes into the high half of the word, and the constant counts as one operand
// on the stack.
void CToken::EmitConstant(std::uint32_t word, double value)
{
    if (m_nConstants >= CExpression::kConstantMax)
        throw CExprException(m_nValue, "Data size overflow");
    const int index = m_nConstants;
    m_constants[m_nConstants++] = value;
    Emit((word & 0xFFFFu) | (static_cast<std::uint32_t>(index) << 16), 1);
}

bool CToken::Fail(const char* message, int position)
{
    // Only the first error is kept, because the failures of the enclosing rules would otherwise
    // overwrite it with a vaguer message.
    if (m_strError.empty()) {
        m_strError = message;
        m_nErrorPosition = position;
    }
    return false;
}

// Every successful Enter is paired with a Leave. A failure ends the whole parse, so the count is
// simply reset by the next Parse.
bool CToken::Enter()
{
    if (++m_nStack > CExpression::kParserStackMax)
        return Fail("Parser stack overflow", m_nTokenStart);
    return true;
}

int CToken::FindName(const std::string& name) const
{
    // Only the first kOperandsMax names can match, so EXPR_OPERAND + n fits in 16 bits. With
    // duplicate names, the first one wins.
    const int count = std::min(static_cast<int>(m_names.size()), kOperandsMax);
    for (int i = 0; i < count; ++i) {
        const std::string& candidate = m_names[static_cast<std::size_t>(i)];
        // The token is already upper case, so only the candidate needs to be upper-cased for the
        // comparison.
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) { return Upper(a) == b; }))
            return i;
    }
    return -1;
}

// Returns 0 on success and 1 on failure, with the message in m_strError. CExprException from Emit
// is not caught here.
int CToken::Parse()
{
    m_nStack = 0;
    NextToken();
    if (!Expression())
        return 1;
    // Any token left after a complete expression, such as the 3 in "2 3", is a syntax error at
    // that token.
    if (m_nType != PT_EOL)
        return Fail("Syntax error", m_nTokenStart), 1;
    return 0;
}

// expression: unary { (+|-) unary }
bool CToken::Expression()
{
    if (!Enter())
        return false;
    if (!Unary())
        return false;
    // The operators are left-associative: "A-B-C" emits A B - C -.
    while (m_nType == PT_ADD_OPS) {
        const int operation = m_nValue & 0xFFFF;
        NextToken();
        if (!Unary())
            return false;
        Emit(static_cast<std::uint32_t>(operation), -1);
    }
    Leave();
    return true;
}

// unary: (+|-) unary | term. The sign takes the whole product after it.
bool CToken::Unary()
{
    if (m_nType != PT_ADD_OPS)
        return Term();
    if (!Enter())
        return false;
    const int operation = m_nValue & 0xFFFF;
    NextToken();
    if (!Unary())
        return false;
    // A sign maps to the operation two codes below its binary one and leaves the depth unchanged.
    // "-2*3" emits 2 3 * followed by the sign, since the sign takes the whole product.
    Emit(static_cast<std::uint32_t>(operation - 2), 0);
    Leave();
    return true;
}

// term: primary { (*|/) (primary | (+|-) unary) }
bool CToken::Term()
{
    if (!Primary())
        return false;
    while (m_nType == PT_MULTIPLY_OPS) {
        const int operation = m_nValue & 0xFFFF;
        NextToken();
        // A sign may follow * or /, as in "A*-B", which parses B with its sign before the
        // multiplication.
        if (!(m_nType == PT_ADD_OPS ? Unary() : Primary()))
            return false;
        Emit(static_cast<std::uint32_t>(operation), -1);
    }
    return true;
}

bool CToken::Primary()
{
    switch (m_nType) {
    case PT_NUMBER:
        EmitConstant(EXPR_NUMBER, m_dNumber);
        NextToken();
        return true;
    case PT_ITEM:
        Emit(EXPR_CHAN, 1);
        NextToken();
        return true;
    case PT_NAME: {
        const int n = FindName(m_strToken);
        if (n < 0)
            return Fail("Unknown name", m_nTokenStart);
        // Operand n is emitted as EXPR_OPERAND + n, which FindName keeps within the low 16 bits.
        Emit(static_cast<std::uint32_t>(EXPR_OPERAND + n), 1);
        NextToken();
        return true;
    }
    case PT_LPAREN:
        NextToken();
        if (!Expression())
            return false;
        if (m_nType != PT_RPAREN)
            return Fail("Syntax error", m_nTokenStart);
        NextToken();
        return true;
    case PT_FUNCTION1: {
        const int operation = m_nValue & 0xFFFF;
        // The start of the function name is kept so that the STEP and smoothing errors point at
        // the function, not at its parenthesis.
        const int start = m_nTokenStart;
        NextToken();
        if (m_nType != PT_LPAREN)
            return Fail("Syntax error", m_nTokenStart);
        NextToken();
        if (!Expression())
            return false;
        if (m_nType != PT_RPAREN)
            return Fail("Syntax error", m_nTokenStart);
        // STEP has no evaluation; refused here rather than failing later.
        if (operation == EXPR_STEP)
            return Fail("STEP cannot be evaluated", start);
        // A smoothing works on everything computed before it, so it must
        // see its own argument and nothing else.
        if ((operation == EXPR_SM3 || operation == EXPR_SM5) && m_nDepth != 1)
            return Fail("Smoothing must come before any other operand", start);
        Emit(static_cast<std::uint32_t>(operation), 0);
        NextToken();
        return true;
    }
    // The scanner has already recorded the message and its position.
    case PT_ERROR:
        return false;
    default:
        return Fail("Syntax error", m_nTokenStart);
    }
}
