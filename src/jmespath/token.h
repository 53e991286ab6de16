// The tokens of an expression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "json/value.h"

namespace ostrel::jmespath {

enum class Tok : uint8_t {
  Eof,
  Identifier,        // unquoted: foo
  QuotedIdentifier,  // "foo"
  Variable,          // $foo
  Number,            // an integer inside brackets: 1, -1
  Literal,           // `json` or 'raw string'
  Dot, Star, Filter, Flatten, LBracket, RBracket, LBrace, RBrace, LParen, RParen,
  Comma, Colon, Current, Root, Pipe, Or, And, Expref, Not, Question, Assign,
  Eq, Ne, Lt, Le, Gt, Ge,
  Plus, Minus, Multiply, Divide, IntDivide, Modulo,
};

struct Token {
  Tok type = Tok::Eof;
  size_t pos = 0;
  std::string text;       // identifier or variable name
  int64_t number = 0;     // Number
  json::Value literal;    // Literal
};

// How a token appears in messages: `"]"`, `identifier "foo"`, `end of expression`.
std::string Describe(const Token& token);

}  // namespace ostrel::jmespath
