#pragma once
// The compiler of the expression language: the scanner and the parser, with
// the state of one compilation. Lives for one call of CExpression::Compile;
// nothing is shared between compilations.
//
// Tokens (the text is read upper-cased, blanks and tabs between tokens are
// skipped, the longest token wins and of equally long ones the earlier
// rule): a number (digits with an optional point, further digits and
// exponent, or a point and digits with an optional exponent); the end of the
// text; the parentheses; "+" "-"; "*" "/"; the functions SIN COS TAN SQRT
// LOG EXP STEP SM3 SM5; CHAN; a name (a letter or '_' and then letters,
// digits and '_'). Any other character starts no token and is passed over.
//
// Grammar, loosest first: binary + and - (left to right); a sign, which
// covers the whole product after it (-A*B is -(A*B)); * and / (left to
// right); function calls and parentheses. A sign may follow an operator
// (2*-A, A--B). The code is postfix: operands first, then the operation.
#include "spectrum/Expression.h"

#include <cstdint>
#include <string>
#include <vector>

enum ExprTokenType : int {
    PT_ERROR = 0, // a token too long for the buffer
    PT_NUMBER,
    PT_EOL,
    PT_RPAREN,
    PT_LPAREN,
    PT_ADD_OPS,
    PT_MULTIPLY_OPS,
    PT_FUNCTION1,
    PT_ITEM,
    PT_NAME,
};

class CToken {
public:
    CToken(const std::string& text, const std::vector<std::string>& names, CExpression& target);
    virtual ~CToken();
    CToken(const CToken&) = delete;
    CToken& operator=(const CToken&) = delete;

    // Parses the whole text into the code and constant buffers; 0 on
    // success, nonzero after recording the error. Throws CExprException when
    // a buffer limit is passed.
    int Parse();
    // Skips blanks and tabs and scans the next token; returns its type.
    int NextToken();
    // Scans the token at the current position.
    int Scan();
    // Appends a code word and moves the depth tracker.
    void Emit(std::uint32_t word, int depthChange);
    // Stores value as a new constant and appends word with its index.
    void EmitConstant(std::uint32_t word, double value);

    int m_nPosition = 0;   // text position after the last token
    int m_nLength = 0;     // length of the last token
    int m_nDepth = 0;      // stack depth of the code so far
    int m_nMaxDepth = 0;
    int m_nCode = 0;
    int m_nConstants = 0;
    int m_nValue = 0;      // the last token: operation low, start high
    int m_nType = PT_EOL;  // the last token's type
    int m_nTokenStart = 0; // the last token's start (the value's high half, unclipped)
    std::uint32_t m_code[CExpression::kCodeMax] = {};
    double m_constants[CExpression::kConstantMax] = {};
    std::string m_strToken;
    double m_dNumber = 0.0;
    const std::vector<std::string>& m_names;
    CExpression& m_expression;

    std::string m_strError;
    int m_nErrorPosition = -1;

private:
    int Start() const { return static_cast<int>(static_cast<unsigned>(m_nValue) >> 16); }
    void SetValue(int operation, int start);
    bool Fail(const char* message, int position);
    bool Enter();
    void Leave() { --m_nStack; }
    bool Expression();
    bool Unary();
    bool Term();
    bool Primary();
    int FindName(const std::string& name) const;

    const std::string& m_text;
    int m_nStack = 0; // parser stack entries in use
};
