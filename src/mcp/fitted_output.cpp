/*
 * Scans JSON as it is written to the stream, so that output of any length is judged in memory
 * bounded by the budget. Take tracks strings and nesting and drops blanks between tokens, Keep
 * stores what remains, and EndElement moves each finished element of a top-level list into the
 * kept text. Finish then chooses between the whole value, a list's leading elements, plain text or
 * a bare size. The raw bytes are kept alongside in case the text proves not to be JSON.
 */
#include "mcp/fitted_output.h"

#include "json/parse.h"

namespace ostrel::mcp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

FittedOutput::FittedOutput(size_t budget) : budget_(budget) {}

std::streamsize FittedOutput::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) Take(s[i]);
  return n;
}

FittedOutput::int_type FittedOutput::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) Take(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

void FittedOutput::Take(char c) {
  ++raw_bytes_;
  // May hold one byte more than the budget; Finish uses it only when raw_bytes_ shows that nothing
  // was left out.
  if (raw_.size() <= budget_) raw_.push_back(c);
  if (bad_) return;
  if (in_string_) {
    ++compact_bytes_;
    Keep(c);
    // The character after a backslash is passed over, so the inner quote of "a\"b" does not end
    // the string.
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
    }
    return;
  }
  if (IsBlank(c)) return;
  if (ended_) {
    bad_ = true;  // something after the value
    return;
  }
  ++compact_bytes_;
  if (top_ == Top::kNone) {
    first_ = c;
    if (c == '[') {
      top_ = Top::kList;
      depth_ = 1;
      kept_ = "[";
      return;
    }
    top_ = Top::kOther;
  }
  if (top_ == Top::kList && depth_ == 1 && (c == ',' || c == ']')) {
    EndElement(c == ']');
    return;
  }
  if (c == '"') {
    in_string_ = true;
  } else if (c == '{' || c == '[') {
    ++depth_;
  } else if (c == '}' || c == ']') {
    // A "]" that closes the list was handled above, so at depth 1 of a list only a stray "}" gets
    // here.
    if (depth_ == 0 || (top_ == Top::kList && depth_ == 1)) {
      bad_ = true;
      return;
    }
    // An object at the top closes here; a scalar has no end of its own.
    if (--depth_ == 0) ended_ = true;
  }
  Keep(c);
}

void FittedOutput::Keep(char c) {
  if (top_ != Top::kList) {
    if (kept_.size() <= budget_) kept_.push_back(c);
    return;
  }
  // Set even when the element is no longer stored, so that EndElement still counts it in the
  // total.
  element_begun_ = true;
  if (full_ || element_lost_) return;
  element_.push_back(c);
  if (element_.size() > budget_) {
    element_lost_ = true;
    // Swapping gives the memory back, which clear() need not do.
    std::string().swap(element_);
  }
}

void FittedOutput::EndElement(bool closing) {
  if (!element_begun_) {
    // "[]" is a list; "[,", ",," and ",]" are not.
    if (!closing || elements_ > 0) bad_ = true;
  } else {
    ++elements_;
    size_t comma = shown_ > 0 ? 1 : 0;
    // The closing bracket must fit too.
    if (!full_ && !element_lost_ && kept_.size() + comma + element_.size() + 1 <= budget_) {
      if (comma) kept_ += ',';
      kept_ += element_;
      ++shown_;
    } else {
      // Stays set, so a shorter element later on cannot leave a gap. With a budget of 8,
      // "[1,22,333]" keeps "[1,22" (5 bytes); the third would need 5 + 1 + 3 + 1 = 10, so 2 of 3
      // are shown.
      full_ = true;
    }
  }
  element_.clear();
  element_begun_ = false;
  element_lost_ = false;
  if (closing) {
    depth_ = 0;
    ended_ = true;
  }
}

FittedOutput::Fitted FittedOutput::Finish() const {
  Fitted out;
  // A scalar never sets ended_, so anything but a list is judged by its depth.
  bool closed = !bad_ && !in_string_ && (top_ == Top::kList ? ended_ : top_ == Top::kOther && depth_ == 0);
  if (closed && (top_ == Top::kList || compact_bytes_ <= budget_)) {
    std::string text = top_ == Top::kList ? kept_ + "]" : kept_;
    // What the scan cannot tell (a bracket of the wrong kind, a word that
    // is no literal), the parser can: what it refuses is passed as text.
    if (auto value = json::Parse(text)) {
      out.json = true;
      out.value = std::move(*value);
      out.text = std::move(text);
      out.bytes = compact_bytes_;
      if (top_ == Top::kList) {
        out.shown = shown_;
        out.total = elements_;
        if (compact_bytes_ > budget_) out.kind = Fitted::Kind::kLeading;
      }
      return out;
    }
  } else if (closed && (first_ == '{' || first_ == '"')) {
    // An object or string cannot be cut and stay valid, so only its size is reported.
    out.kind = Fitted::Kind::kTooLarge;
    out.json = true;
    out.bytes = compact_bytes_;
    return out;
  }
  out.bytes = raw_bytes_;
  if (raw_bytes_ <= budget_) {
    out.text = raw_;
  } else {
    out.kind = Fitted::Kind::kTooLarge;
  }
  return out;
}

}  // namespace ostrel::mcp
