// The output of one tool call, taken as it is written and held within a
// budget of bytes. JSON is kept in its compact form (no blanks outside
// strings); a top-level list is kept element by element while the elements
// fit and only counted past that, so that a listing of any size costs the
// budget and never a partial value. Any other output is kept as written,
// up to the budget.
#pragma once

#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>

#include "json/value.h"

namespace ostrel::mcp {

class FittedOutput final : public std::streambuf {
 public:
  explicit FittedOutput(size_t budget);

  struct Fitted {
    enum class Kind {
      kWhole,     // `text` is all of it
      kLeading,   // `text` is a JSON list of the first `shown` of `total` elements
      kTooLarge,  // more than the budget, and no list to take the leading elements of
    };
    Kind kind = Kind::kWhole;
    std::string text;
    bool json = false;  // the output is JSON (`text`, when there is one, is compact)
    // `text` decoded, when it is JSON.
    std::optional<json::Value> value;
    uint64_t bytes = 0;  // of all the output: compact when JSON, else as written
    uint64_t shown = 0;
    uint64_t total = 0;
  };

  // What was written, once the writing ended.
  Fitted Finish() const;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;

 private:
  enum class Top { kNone, kList, kOther };

  void Take(char c);
  void Keep(char c);
  void EndElement(bool closing);

  size_t budget_;
  // As written, up to one byte past the budget: the text of output that is
  // no JSON.
  std::string raw_;
  uint64_t raw_bytes_ = 0;

  Top top_ = Top::kNone;
  char first_ = 0;  // the first character that is no blank
  bool bad_ = false;    // not one JSON text, as far as the scan can tell
  bool ended_ = false;  // the top-level list or object has closed
  bool in_string_ = false;
  bool escaped_ = false;
  uint64_t depth_ = 0;
  uint64_t compact_bytes_ = 0;

  // A list: "[" and the elements kept so far; anything else: its compact
  // text, up to one byte past the budget.
  std::string kept_;
  std::string element_;       // the element being read, while it may still fit
  bool element_begun_ = false;  // it has a character, kept or not
  bool element_lost_ = false;  // it outgrew the budget
  bool full_ = false;          // an element did not fit: the rest is counted only
  uint64_t elements_ = 0;
  uint64_t shown_ = 0;
};

}  // namespace ostrel::mcp
