#pragma once
// The compiled form of an expression over spectra, such as (S1-S2)*2 or
// SM5(LIVE_DATA), and its evaluator.
//
// The compiler (CToken) turns the text into postfix code words: the low 16
// bits of a word are the operation, the high 16 bits its operand (the
// constant index of a number). Operations 17 and up push the count of an
// operand spectrum, 17 + n for entry n of the operand table. SM3 and SM5
// smooth everything computed before them across the channels, so the
// evaluator runs the code in segments split at the smoothing words: a
// segment runs over all channels into the result, the smoothing works on the
// whole result, and the next segment starts by pushing the smoothed value.
//
// Everything that decides memory is settled at compile time: the code and
// constant counts are bounded, the deepest stack is known, and the compiler
// refuses an expression whose smoothing would not see exactly its own
// argument on the stack (B+SM3(A)), and STEP, which has no evaluation. The
// evaluator works through the channels in blocks of kBlock, one array per
// stack entry, so each operation runs as a tight loop over a block; numbers,
// channel numbers and operands are read by the operation that uses them
// rather than copied onto the stack first, two arithmetic operations in a
// row run as one pass (S1*2+S2), and the last operation writes the result
// itself.
//
// Threads: Compile runs on the UI thread; Evaluate on the display update
// thread, one thread at a time per expression (the spectrum's lock).
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class CSpectrum;

// The operations of the code words.
enum ExprOperation : int {
    EXPR_NUMBER = 0,
    EXPR_PLUS = 1,
    EXPR_NEGATE = 2,
    EXPR_ADD = 3,
    EXPR_SUBTRACT = 4,
    EXPR_MULTIPLY = 5,
    EXPR_DIVIDE = 6,
    EXPR_SIN = 7,
    EXPR_COS = 8,
    EXPR_TAN = 9,
    EXPR_SQRT = 10,
    EXPR_LOG = 11,
    EXPR_EXP = 12,
    EXPR_STEP = 13,
    EXPR_SM3 = 14,
    EXPR_SM5 = 15,
    EXPR_CHAN = 16,
    EXPR_OPERAND = 17, // 17 + n: operand n
};

// One entry of the operand table: the channel values of a spectrum. Reads
// at and beyond channels give 0. source is the spectrum the values belong
// to (null for a plain array): the spectrum's evaluation reads it under its
// lock and the spectra list forgets it when the spectrum closes.
struct ExprOperand {
    int channels = 0;
    double* data = nullptr;
    CSpectrum* source = nullptr;
};

// A limit of the compiler passed: "Code size overflow" or "Data size
// overflow". Carries the offending token's value: its operation in the low
// half, its start position in the text in the high half.
class CExprException : public std::exception {
public:
    CExprException(int tokenValue, std::string message)
        : m_nTokenValue(tokenValue), m_strMessage(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_strMessage.c_str(); }
    int Position() const { return static_cast<int>(static_cast<unsigned>(m_nTokenValue) >> 16); }

    int m_nTokenValue = 0;
    std::string m_strMessage;
};

class CExpression {
public:
    static constexpr int kCodeMax = 150;
    static constexpr int kConstantMax = 100;
    static constexpr int kTokenMax = 100;
    static constexpr int kParserStackMax = 150;
    static constexpr int kBlock = 512;

    CExpression() = default;
    virtual ~CExpression();
    CExpression(const CExpression&) = delete;
    CExpression& operator=(const CExpression&) = delete;

    // What the next Compile reads: the text and the operand table (one
    // entry per name).
    void SetText(const std::string& text) { m_strText = text; }
    void SetOperands(const std::vector<ExprOperand>& table);

    // Compiles the text against the operand names (compared without case,
    // the first match wins). 0 on success; nonzero on a syntax error, a name
    // not in the list, a token over kTokenMax characters, a parser stack
    // deeper than kParserStackMax, STEP, or a smoothing whose argument is
    // not all there is on the stack; ErrorText and ErrorPosition tell which
    // and where. Throws CExprException past kCodeMax code words or
    // kConstantMax numbers. A failed compilation leaves the expression as it
    // was.
    int Compile(const std::vector<std::string>& names);

    // Runs the code for channels first..last, writing channel i's value to
    // result[i]. 1 on success; 0 (result partly written) when the code holds
    // an operation it cannot run or refers to an operand that has no
    // values, when cancel is nonzero, or when nothing was compiled.
    int Evaluate(int first, int last, double* result, int cancel);

    // Releases the stack, code, constant and operand buffers.
    void Free();

    // Whether the code reads operand n.
    bool ReadsOperand(int n) const;
    // Empties the table entries that the code does not read, so the table
    // keeps no pointer it has no use for.
    void KeepReadOperandsOnly();
    // The spectrum went away: its entries lose their values, and an
    // evaluation that needs them fails.
    void ForgetOperand(const CSpectrum* source);

    // Why the last Compile failed (one of the texts below, or "STEP cannot
    // be evaluated", ...), where (the offset in the text) and the token
    // there as written (empty at the end of the text, and where the error
    // concerns more than the token under it).
    const std::string& ErrorText() const { return m_strError; }
    int ErrorPosition() const { return m_nErrorPosition; }
    const std::string& ErrorToken() const { return m_strErrorToken; }

    static constexpr const char* kUnknownName = "Unknown name";
    static constexpr const char* kSyntaxError = "Syntax error";
    static constexpr const char* kTokenTooLong = "Token too long";
    static constexpr const char* kParserStackOverflow = "Parser stack overflow";
    static constexpr const char* kCodeOverflow = "Code size overflow";
    static constexpr const char* kDataOverflow = "Data size overflow";

    // The names in text as written, in order, repeats included: what the
    // text would bind to operands. Function names and CHAN are no names.
    static std::vector<std::string> NamesIn(const std::string& text);

    // The smoothing kernels, in place over y[first..last], left to right.
    // SM3 needs at least three channels, SM5 five; fewer are left alone.
    static void Smooth3(double* y, int first, int last);
    static void Smooth5(double* y, int first, int last);

    int m_nMaxDepth = 0;
    int m_nCode = 0;
    int m_nStackCapacity = 0;    // stack entries (blocks of kBlock values)
    int m_nCodeCapacity = 0;
    int m_nConstantCapacity = 0;
    int m_nOperands = 0;
    std::vector<double> m_stack;
    std::vector<std::uint32_t> m_code;
    std::vector<double> m_constants;
    std::string m_strText;
    std::vector<ExprOperand> m_operands;

private:
    friend class CToken;
    // Installs the compiler's code and constants.
    void Take(const std::uint32_t* code, int codeCount, const double* constants, int constantCount, int maxDepth);
    // Whether the code can run as it stands: known operations, readable
    // operands, a stack that never runs dry nor past its capacity, and one
    // value left at each segment's end.
    bool Runnable() const;
    // Runs code words [begin, end) for channels first..last; with
    // fromResult the segment starts by pushing result[i].
    void RunSegment(int begin, int end, bool fromResult, int first, int last, double* result);

    std::string m_strError;
    int m_nErrorPosition = -1;
    std::string m_strErrorToken;
};
