/*
 * Turns expression text into a list of tokens in one pass from left to right. Run skips whitespace
 * and hands the start of each token to Next, which picks the token type from that character and a
 * little lookahead; the helpers then append one token and move the shared position past it, or
 * return a syntax error that ends the pass. Literals and quoted names are decoded here, partly by
 * the JSON parser, so the tokens carry finished values and own their text. Describe words a token
 * for error messages.
 */
#include "jmespath/lexer.h"

#include <charconv>

#include "base/quote.h"
#include "jmespath/errors.h"
#include "json/parse.h"

namespace ostrel::jmespath {

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Works once per Lexer, as the tokens are moved out. The Eof token sits at the length of the
  // text, so the error for `a.` is reported at position 2.
  Result<std::vector<Token>> Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
        continue;
      }
      if (auto status = Next(c); !status) return std::unexpected(status.error());
    }
    tokens_.push_back(Token{Tok::Eof, text_.size(), {}, 0, {}});
    return std::move(tokens_);
  }

 private:
  // Every way out either moves pos_ or returns an error; a case that did neither would make Run
  // loop forever.
  Status Next(char c) {
    size_t start = pos_;
    if (IsIdentStart(c)) return Identifier(Tok::Identifier, start);
    // A minus directly before a digit belongs to the number: `[-1]` gives LBracket, Number -1,
    // RBracket.
    if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return Number();
    switch (c) {
      case '.': return Simple(Tok::Dot, 1);
      case '*': return Simple(Tok::Star, 1);
      case ']': return Simple(Tok::RBracket, 1);
      case '{': return Simple(Tok::LBrace, 1);
      case '}': return Simple(Tok::RBrace, 1);
      case '(': return Simple(Tok::LParen, 1);
      case ')': return Simple(Tok::RParen, 1);
      case ',': return Simple(Tok::Comma, 1);
      case ':': return Simple(Tok::Colon, 1);
      case '@': return Simple(Tok::Current, 1);
      case '?': return Simple(Tok::Question, 1);
      case '+': return Simple(Tok::Plus, 1);
      case '-': return Simple(Tok::Minus, 1);
      case '%': return Simple(Tok::Modulo, 1);
      // The two characters must touch: `[]` is one Flatten token, `[ ]` is LBracket and RBracket.
      case '[': return Peek(1) == ']' ? Simple(Tok::Flatten, 2) : Peek(1) == '?' ? Simple(Tok::Filter, 2) : Simple(Tok::LBracket, 1);
      case '|': return Peek(1) == '|' ? Simple(Tok::Or, 2) : Simple(Tok::Pipe, 1);
      case '&': return Peek(1) == '&' ? Simple(Tok::And, 2) : Simple(Tok::Expref, 1);
      case '/': return Peek(1) == '/' ? Simple(Tok::IntDivide, 2) : Simple(Tok::Divide, 1);
      case '<': return Peek(1) == '=' ? Simple(Tok::Le, 2) : Simple(Tok::Lt, 1);
      case '>': return Peek(1) == '=' ? Simple(Tok::Ge, 2) : Simple(Tok::Gt, 1);
      case '!': return Peek(1) == '=' ? Simple(Tok::Ne, 2) : Simple(Tok::Not, 1);
      case '=': return Peek(1) == '=' ? Simple(Tok::Eq, 2) : Simple(Tok::Assign, 1);
      case '$':
        // The name starts after the `$`, but the token keeps the position of the `$` itself. A `$`
        // with no name after it is the root.
        if (IsIdentStart(Peek(1))) {
          ++pos_;
          return Identifier(Tok::Variable, start);
        }
        return Simple(Tok::Root, 1);
      case '\'': return RawString();
      case '`': return JsonLiteral();
      case '"': return QuotedIdentifier();
      default: break;
    }
    // The arithmetic operators also have typographic forms: − × ÷.
    if (text_.substr(pos_, 3) == "\u2212") return Simple(Tok::Minus, 3);
    // Lengths count UTF-8 bytes. Near the end substr returns a shorter piece, which then fails to
    // match.
    if (text_.substr(pos_, 2) == "\u00d7") return Simple(Tok::Multiply, 2);
    if (text_.substr(pos_, 2) == "\u00f7") return Simple(Tok::Divide, 2);
    return std::unexpected(SyntaxError(start, "unexpected character " + Quote(Character(start))));
  }

  // Past the end gives '\0', which none of the lookahead tests match.
  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  // The whole UTF-8 sequence at `at`, for messages.
  std::string Character(size_t at) const {
    // The lead byte tells the length: 0xE2 gives 3. A stray continuation byte (0x80 to 0xBF)
    // counts as 1, and substr shortens a sequence that the end of the text cuts off.
    size_t len = 1;
    auto lead = static_cast<unsigned char>(text_[at]);
    if (lead >= 0xC0) len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return std::string(text_.substr(at, len));
  }

  Status Simple(Tok type, size_t len) {
    tokens_.push_back(Token{type, pos_, {}, 0, {}});
    pos_ += len;
    return {};
  }

  Status Identifier(Tok type, size_t start) {
    size_t begin = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    tokens_.push_back(Token{type, start, std::string(text_.substr(begin, pos_ - begin)), 0, {}});
    return {};
  }

  // The sign is converted along with the digits, so the whole int64 range is accepted:
  // -9223372036854775808 fits, 9223372036854775808 is out of range.
  Status Number() {
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (ec != std::errc() || end != text_.data() + pos_) {
      return std::unexpected(SyntaxError(start, "number " + std::string(text_.substr(start, pos_ - start)) + " is out of range"));
    }
    tokens_.push_back(Token{Tok::Number, start, {}, value, {}});
    return {};
  }

  // The text between `delim` and the next unescaped `delim`. A backslash
  // escapes the character after it; both are kept, for the caller to decode.
  Result<std::string_view> Delimited(char delim) {
    // Leaves pos_ after the closing delimiter. Stepping over the character behind a backslash
    // keeps 'a\'b' open at its middle quote and lets 'a\\' close at its last one.
    size_t start = pos_++;
    for (; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
        ++pos_;
      } else if (text_[pos_] == delim) {
        std::string_view body = text_.substr(start + 1, pos_ - start - 1);
        ++pos_;
        return body;
      }
    }
    return std::unexpected(SyntaxError(start, std::string("unclosed ") + delim + " delimiter"));
  }

  // 'text': only \' and \\ are escapes; any other backslash is kept.
  Status RawString() {
    size_t start = pos_;
    auto body = Delimited('\'');
    if (!body) return std::unexpected(body.error());
    std::string out;
    out.reserve(body->size());
    for (size_t i = 0; i < body->size(); ++i) {
      char c = (*body)[i];
      // Taking both characters of the pair at once turns `\\n` into a backslash and an n; the
      // second backslash is not read again as the start of an escape.
      if (c == '\\' && i + 1 < body->size() && ((*body)[i + 1] == '\'' || (*body)[i + 1] == '\\')) c = (*body)[++i];
      out += c;
    }
    tokens_.push_back(Token{Tok::Literal, start, {}, 0, json::Value(std::move(out))});
    return {};
  }

  // `json`: strict JSON once \` is turned into a backtick.
  Status JsonLiteral() {
    size_t start = pos_;
    auto body = Delimited('`');
    if (!body) return std::unexpected(body.error());
    std::string json;
    json.reserve(body->size());
    for (size_t i = 0; i < body->size(); ++i) {
      // Dropping this backslash leaves a plain backtick; other escapes such as `\n` stay as they
      // are for the JSON parser.
      if ((*body)[i] == '\\' && i + 1 < body->size() && (*body)[i + 1] == '`') ++i;
      json += (*body)[i];
    }
    auto value = json::Parse(json);
    if (!value) return std::unexpected(SyntaxError(start, "invalid JSON literal `" + json + "`: " + value.error().Text()));
    tokens_.push_back(Token{Tok::Literal, start, {}, 0, std::move(*value)});
    return {};
  }

  // "name": the body is read as a JSON string.
  Status QuotedIdentifier() {
    size_t start = pos_;
    auto body = Delimited('"');
    if (!body) return std::unexpected(body.error());
    std::string quoted;
    quoted.reserve(body->size() + 2);
    // With its quotes put back, the body is decoded by the JSON rules: "a\"b" gives the name a"b.
    quoted.append(1, '"').append(*body).append(1, '"');
    auto value = json::Parse(quoted);
    if (!value || !value->is_string()) {
      return std::unexpected(SyntaxError(start, "invalid quoted identifier \"" + std::string(*body) + "\""));
    }
    tokens_.push_back(Token{Tok::QuotedIdentifier, start, std::move(value->as_string()), 0, {}});
    return {};
  }

  // Borrowed: the text must last until Run returns, but not longer, since the tokens hold copies.
  std::string_view text_;
  size_t pos_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> Tokenize(std::string_view text) { return Lexer(text).Run(); }

// Multiply is shown as × because the lexer makes it from that character alone; a `*` becomes Star.
std::string Describe(const Token& token) {
  switch (token.type) {
    case Tok::Eof: return "end of expression";
    case Tok::Identifier: return "identifier " + Quote(token.text);
    case Tok::QuotedIdentifier: return "quoted identifier " + Quote(token.text);
    case Tok::Variable: return "variable $" + token.text;
    case Tok::Number: return "number " + std::to_string(token.number);
    case Tok::Literal: return "literal";
    case Tok::Dot: return "\".\"";
    case Tok::Star: return "\"*\"";
    case Tok::Filter: return "\"[?\"";
    case Tok::Flatten: return "\"[]\"";
    case Tok::LBracket: return "\"[\"";
    case Tok::RBracket: return "\"]\"";
    case Tok::LBrace: return "\"{\"";
    case Tok::RBrace: return "\"}\"";
    case Tok::LParen: return "\"(\"";
    case Tok::RParen: return "\")\"";
    case Tok::Comma: return "\",\"";
    case Tok::Colon: return "\":\"";
    case Tok::Current: return "\"@\"";
    case Tok::Root: return "\"$\"";
    case Tok::Pipe: return "\"|\"";
    case Tok::Or: return "\"||\"";
    case Tok::And: return "\"&&\"";
    case Tok::Expref: return "\"&\"";
    case Tok::Not: return "\"!\"";
    case Tok::Question: return "\"?\"";
    case Tok::Assign: return "\"=\"";
    case Tok::Eq: return "\"==\"";
    case Tok::Ne: return "\"!=\"";
    case Tok::Lt: return "\"<\"";
    case Tok::Le: return "\"<=\"";
    case Tok::Gt: return "\">\"";
    case Tok::Ge: return "\">=\"";
    case Tok::Plus: return "\"+\"";
    case Tok::Minus: return "\"-\"";
    case Tok::Multiply: return "\"×\"";
    case Tok::Divide: return "\"/\"";
    case Tok::IntDivide: return "\"//\"";
    case Tok::Modulo: return "\"%\"";
  }
  // Reached only by a token type that has no case above.
  return "token";
}

}  // namespace ostrel::jmespath
