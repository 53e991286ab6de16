// An outline of a JSON text, made once (when the program is built, or the
// first time a file is loaded) so that later loads of the same text reach
// any member without parsing the whole. Containers near the root and large
// ones are listed member by member; every other container is a piece, the
// stretch of text between its brackets, parsed (and so checked) on its own
// the first time anything inside it is asked for. The tree read from an
// outline answers every question as the tree parsed from the text does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi/dom.h"

namespace ostrel::openapi::dom {

struct OutlineOptions {
  // Containers this deep or less are listed (the root is at depth 0).
  int listed_depth = 2;
  // So is any container whose text, brackets included, is longer.
  uint32_t piece_bytes = 8192;
  // Members of piece objects that the outline holds, so that Peek finds
  // them without parsing the piece.
  std::vector<std::string> peek_keys;
  // The most bytes the outline may take (0: no bound); a text that would
  // need more is not outlined.
  uint64_t max_bytes = 0;
};

// The outline of a tree parsed from text (Parse, ParseKeeping); "not a
// parsed tree" for one built from a value, which has no text to point into,
// and "larger than N bytes" past options.max_bytes.
Result<std::string> MakeOutline(const Tree& tree, const OutlineOptions& options);

// The text an outline was made from, as a tree read from the outline reads
// it: a piece at a time, so that a text kept in a file need not be read
// whole.
class OutlinedText {
 public:
  virtual ~OutlinedText() = default;
  virtual uint64_t Size() const = 0;
  // The `size` bytes from `offset`, into `out`; false when they cannot be
  // read as they were when the outline was made.
  virtual bool Read(uint64_t offset, size_t size, std::string& out) const = 0;
};

// A text in memory, which must outlive the source.
std::shared_ptr<const OutlinedText> TextInMemory(std::string_view text);

// The tree `outline` describes over `text`, the text it was made from.
// Only the outline's frame is checked here (and that it was made for a text
// of this length); a piece is read and parsed when first asked for, and one
// that cannot be read, or does not parse, reads as empty. The outline must
// live as long as the tree: `owner` keeps it (null when it is static).
Result<Tree> ReadOutline(std::shared_ptr<const OutlinedText> text, std::string_view outline,
                         std::shared_ptr<const void> owner);

}  // namespace ostrel::openapi::dom
