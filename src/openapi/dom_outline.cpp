/*
 * Writes a parsed tree as a compact binary outline, and reads such an outline back as a tree
 * beside the same text. OutlineWriter walks the tree from its root: containers near the top or
 * large in text are listed entry by entry, and the others become pieces, kept as a range of the
 * text plus a few peeked members. ReadOutline checks the header and the frame before it builds an
 * OutlinedTree, which answers Members, Items and Peek. That class reads listed containers from the
 * outline and parses a piece from the text when its contents are needed, keeping both results for
 * later calls.
 */
#include "openapi/dom_outline.h"

#include <bit>
#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "openapi/dom_tree.h"

namespace ostrel::openapi::dom {

namespace {

// The outline's layout, in the byte order of the machine that made it (the
// header says which): a header, the containers, the entries, the peek keys,
// then a pool of texts.
constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'D', 'O', 'M', '1'};
// Written in the machine's own order, so a machine of the opposite order reads 0x04030201 and
// ReadOutline refuses the outline.
constexpr uint32_t kByteOrder = 0x01020304;

// A listed container's members (or items) are `count` entries from `first`;
// a piece spans [open, close] of the text, and its peeked members are
// `peeks` entries from `first_peek`.
struct RawContainer {
  // All zeros describe an empty listed array, which is what ContainerAt answers for a place
  // outside the table.
  uint8_t object = 0;
  uint8_t piece = 0;
  uint16_t peeks = 0;
  uint32_t a = 0;  // first entry, or open
  uint32_t b = 0;  // count, or close
  uint32_t first_peek = 0;
};

// One member or item. Texts are in the pool; for a string `a` is where and
// `b` the length, for a number `b` holds the double's bits, for a bool `a`
// the value, for a container `a` is its place in the container table.
struct RawEntry {
  uint32_t key_at = 0;
  uint32_t key_size = 0;
  uint32_t kind = 0;  // Node::Kind
  uint32_t a = 0;
  uint64_t b = 0;
};

struct RawHeader {
  char magic[8] = {};
  uint32_t byte_order = 0;
  uint32_t text_size = 0;
  uint32_t containers = 0;
  uint32_t entries = 0;
  uint32_t peek_keys = 0;  // each a RawText
  uint32_t pool = 0;
  RawEntry root;
};

struct RawText {
  uint32_t at = 0;
  uint32_t size = 0;
};

// Records are written and read as raw bytes, so these sizes are part of the format, and they leave
// no padding. An outline with another record layout needs another kMagic to be told apart.
static_assert(std::is_trivially_copyable_v<RawHeader> && sizeof(RawContainer) == 16 && sizeof(RawEntry) == 24 &&
              sizeof(RawText) == 8 && sizeof(RawHeader) == 56);

template <class T>
void Append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Read with memcpy: neither the program's data nor a file read into a string
// promises the alignment of the records.
template <class T>
T At(std::string_view bytes, uint64_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Serves one Write. The containers, entries and pool grow together during the recursion, and
// records name each other by place because the vectors may move. It keeps references to the tree
// and the options, which must outlive it.
class OutlineWriter {
 public:
  OutlineWriter(const TreeData& parsed, const OutlineOptions& options) : parsed_(parsed), options_(options) {}

  // Nothing past options.max_bytes.
  std::optional<std::string> Write() {
    RawHeader header;
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byte_order = kByteOrder;
    header.text_size = static_cast<uint32_t>(parsed_.source.size());
    // This call walks the whole tree. The root's entry lives in the header since no container
    // holds it, and the counts below are final only once the walk is over.
    header.root = EntryFor({}, parsed_.root, 0);
    if (TooLarge()) return std::nullopt;
    std::vector<RawText> peekKeys;
    for (const auto& key : options_.peek_keys) peekKeys.push_back(Pooled(key));
    header.containers = static_cast<uint32_t>(containers_.size());
    header.entries = static_cast<uint32_t>(entries_.size());
    header.peek_keys = static_cast<uint32_t>(peekKeys.size());
    header.pool = static_cast<uint32_t>(pool_.size());

    std::string out;
    out.reserve(sizeof header + containers_.size() * sizeof(RawContainer) + entries_.size() * sizeof(RawEntry) +
                peekKeys.size() * sizeof(RawText) + pool_.size());
    Append(out, header);
    for (const auto& c : containers_) Append(out, c);
    for (const auto& e : entries_) Append(out, e);
    for (const auto& k : peekKeys) Append(out, k);
    out += pool_;
    return out;
  }

 private:
  // Texts that repeat (keys above all) are kept once.
  RawText Pooled(std::string_view text) {
    constexpr size_t kShared = 64;
    // Only texts of up to 64 bytes are looked up; a longer one is appended again even when it
    // repeats. With 10 bytes in the pool, a first "get" is put at 10 and the pool grows to 13; the
    // next "get" answers {10, 3} and adds nothing.
    if (text.size() <= kShared) {
      auto [it, added] = shared_.try_emplace(std::string(text), static_cast<uint32_t>(pool_.size()));
      if (added) pool_ += text;
      return {it->second, static_cast<uint32_t>(text.size())};
    }
    RawText out{static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(text.size())};
    pool_ += text;
    return out;
  }

  // Checked as the outline grows, since a text of many small items would
  // make one many times its size.
  bool TooLarge(size_t moreEntries = 0) {
    // Once true it stays true, so the recursion unwinds without adding more. A max_bytes of 0 sets
    // no limit. `moreEntries` counts a block about to be added, so the check comes before the
    // memory is taken.
    too_large_ = too_large_ || (options_.max_bytes != 0 &&
                                sizeof(RawHeader) + containers_.size() * sizeof(RawContainer) +
                                        (entries_.size() + moreEntries) * sizeof(RawEntry) + pool_.size() >
                                    options_.max_bytes);
    return too_large_;
  }

  RawEntry EntryFor(std::string_view key, const Node& node, int depth) {
    RawEntry e;
    // The null entry returned here is never seen, as Write drops the whole outline.
    if (TooLarge()) return e;
    RawText k = Pooled(key);
    e.key_at = k.at;
    e.key_size = k.size;
    e.kind = static_cast<uint32_t>(node.kind());
    switch (node.kind()) {
      case Node::Kind::Null: break;
      case Node::Kind::Bool: e.a = node.as_bool() ? 1 : 0; break;
      case Node::Kind::Number: e.b = std::bit_cast<uint64_t>(node.as_number()); break;
      case Node::Kind::String: {
        RawText t = Pooled(node.as_string());
        e.a = t.at;
        e.b = t.size;
        break;
      }
      case Node::Kind::Array:
      case Node::Kind::Object: e.a = ContainerFor(node, depth); break;
    }
    return e;
  }

  uint32_t ContainerFor(const Node& node, int depth) {
    const auto id = static_cast<uint32_t>(containers_.size());
    // The place is taken before any child is visited, so a container's number is lower than those
    // of the containers inside it. NodeOf relies on this order.
    containers_.emplace_back();
    const TreeData::Container& span = parsed_.containers[TreeData::IndexOf(node)];
    RawContainer raw;
    raw.object = node.is_object() ? 1 : 0;
    // Size is measured in text, brackets included, so no piece is longer than piece_bytes. With
    // listed_depth 2 and piece_bytes 4096, a container at depth 3 spanning 100 to 4195 has 4096
    // bytes and becomes a piece; one byte more and it is listed.
    if (depth <= options_.listed_depth || span.close - span.open + 1 > options_.piece_bytes) {
      raw.a = static_cast<uint32_t>(entries_.size());
      if (node.is_object()) {
        auto members = node.members();
        if (TooLarge(members.size())) return id;
        raw.b = static_cast<uint32_t>(members.size());
        // The whole block is set aside before the recursion, because children add blocks of their
        // own and this one must stay contiguous. For {"a":{"x":1},"b":[2,3]}, all listed, the root
        // takes entries 0 and 1, "a" takes 2, and "b" takes 3 and 4.
        entries_.resize(entries_.size() + members.size());
        for (size_t i = 0; i < members.size(); ++i) {
          // Finished before its slot is looked up, since EntryFor may grow entries_ and move it.
          RawEntry e = EntryFor(members[i].key, members[i].value, depth + 1);
          entries_[raw.a + i] = e;
        }
      } else {
        auto items = node.items();
        if (TooLarge(items.size())) return id;
        raw.b = static_cast<uint32_t>(items.size());
        entries_.resize(entries_.size() + items.size());
        for (size_t i = 0; i < items.size(); ++i) {
          RawEntry e = EntryFor({}, items[i], depth + 1);
          entries_[raw.a + i] = e;
        }
      }
    } else {
      raw.piece = 1;
      raw.a = span.open;
      raw.b = span.close;
      if (node.is_object()) AddPeeks(node, depth, raw);
    }
    // Stored by place at the end, as containers_ may have moved while the children were written.
    containers_[id] = raw;
    return id;
  }

  // Copies the members named in peek_keys into the outline, so that asking for them later needs no
  // text. A peeked value that is itself a container is smaller than this piece and deeper, so it
  // becomes a piece too, with peeks of its own.
  void AddPeeks(const Node& node, int depth, RawContainer& raw) {
    std::vector<std::pair<std::string_view, const Node*>> found;
    for (const auto& key : options_.peek_keys) {
      if (const Node* v = node.Find(key)) found.emplace_back(key, v);
    }
    raw.first_peek = static_cast<uint32_t>(entries_.size());
    raw.peeks = static_cast<uint16_t>(found.size());
    entries_.resize(entries_.size() + found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      RawEntry e = EntryFor(found[i].first, *found[i].second, depth + 1);
      entries_[raw.first_peek + i] = e;
    }
  }

  const TreeData& parsed_;
  const OutlineOptions& options_;
  std::vector<RawContainer> containers_;
  std::vector<RawEntry> entries_;
  std::string pool_;
  std::unordered_map<std::string, uint32_t> shared_;
  bool too_large_ = false;
};

}  // namespace

// What a tree read from an outline holds: the outline's containers, the
// members of those read so far, and the pieces parsed so far.
class OutlinedTree {
 public:
  // `tree` is the TreeData that will own this object, and container nodes point to it. `owner`
  // keeps the outline's bytes alive, since keys and strings are views into them. Fits must have
  // passed already, because the peek keys are read here.
  OutlinedTree(const TreeData& tree, std::shared_ptr<const OutlinedText> text, std::string_view outline,
               const RawHeader& header, std::shared_ptr<const void> owner)
      : tree_(tree), text_(std::move(text)), outline_(outline), header_(header), owner_(std::move(owner)) {
    // The parts follow one another without gaps. With 2 containers, 3 entries and 1 peek key, they
    // start at 56, 88 and 160, and the pool at 168.
    containers_at_ = sizeof(RawHeader);
    entries_at_ = containers_at_ + uint64_t{header.containers} * sizeof(RawContainer);
    peek_keys_at_ = entries_at_ + uint64_t{header.entries} * sizeof(RawEntry);
    pool_at_ = peek_keys_at_ + uint64_t{header.peek_keys} * sizeof(RawText);
    for (uint32_t i = 0; i < header.peek_keys; ++i) {
      auto key = At<RawText>(outline_, peek_keys_at_ + uint64_t{i} * sizeof(RawText));
      peek_keys_.push_back(PoolText(key.at, key.size));
    }
  }

  // The outline's frame is sound: its parts fill it exactly.
  static bool Fits(std::string_view outline, const RawHeader& header) {
    // Summed in 64 bits, so that large counts cannot wrap round to a matching size.
    uint64_t size = sizeof(RawHeader) + uint64_t{header.containers} * sizeof(RawContainer) +
                    uint64_t{header.entries} * sizeof(RawEntry) + uint64_t{header.peek_keys} * sizeof(RawText) +
                    header.pool;
    return size == outline.size();
  }

  // `holder` is the container the entry belongs to (-1 for the root). A
  // container always comes after those that hold it, so an entry naming
  // one that does not is refused: no outline, however damaged, makes a
  // cycle for a walk to go round.
  Node NodeOf(const RawEntry& e, int64_t holder) const {
    switch (static_cast<Node::Kind>(e.kind)) {
      case Node::Kind::Null: return TreeData::Scalar(Node::Kind::Null);
      case Node::Kind::Bool: return TreeData::Bool(e.a != 0);
      case Node::Kind::Number: return TreeData::Number(std::bit_cast<double>(e.b));
      case Node::Kind::String: return TreeData::Text(PoolText(e.a, e.b));
      case Node::Kind::Array:
      case Node::Kind::Object:
        if (e.a < header_.containers && int64_t{e.a} > holder) {
          return tree_.ContainerNode(e.kind == uint32_t(Node::Kind::Object), e.a);
        }
        break;
    }
    return TreeData::Scalar(Node::Kind::Null);
  }

  Node Root() const { return NodeOf(header_.root, -1); }

  std::span<const Member> Members(uint32_t index) const {
    // An empty result is remembered as well, so a container that could not be read is not tried
    // again.
    if (auto it = read_.find(index); it != read_.end()) return {static_cast<const Member*>(it->second.first), it->second.count};
    std::span<const Member> out;
    RawContainer c = ContainerAt(index);
    if (c.object && c.piece) {
      // These members belong to the piece's own tree, which pieces_ keeps for as long as this
      // object lives.
      if (const Tree* piece = Piece(c)) out = piece->root().members();
    } else if (c.object && ListFits(c)) {
      // ListFits has bounded the count by the entry table, so a damaged count cannot ask for more
      // members than the outline has entries. The writer stored them in key order, which the
      // lookups need, so they are not sorted here.
      Member* members = members_.Take(c.b);
      for (uint32_t i = 0; i < c.b; ++i) {
        RawEntry e = EntryAt(c.a + i);
        members[i] = Member{PoolText(e.key_at, e.key_size), NodeOf(e, index)};
      }
      out = {members, c.b};
    }
    read_[index] = {out.data(), static_cast<uint32_t>(out.size())};
    return out;
  }

  std::span<const Node> Items(uint32_t index) const {
    if (auto it = read_.find(index); it != read_.end()) return {static_cast<const Node*>(it->second.first), it->second.count};
    std::span<const Node> out;
    RawContainer c = ContainerAt(index);
    if (!c.object && c.piece) {
      if (const Tree* piece = Piece(c)) out = piece->root().items();
    } else if (!c.object && ListFits(c)) {
      Node* items = items_.Take(c.b);
      for (uint32_t i = 0; i < c.b; ++i) items[i] = NodeOf(EntryAt(c.a + i), index);
      out = {items, c.b};
    }
    read_[index] = {out.data(), static_cast<uint32_t>(out.size())};
    return out;
  }

  void Peek(uint32_t index, std::span<const std::string_view> keys, std::span<std::optional<Node>> out) const {
    RawContainer c = ContainerAt(index);
    if (!c.object) return;
    if (c.piece && !read_.contains(index)) {
      // The outline can answer only when it was made with all the keys asked for, since then a key
      // it lacks is known to be absent from the object. If it was made for "get" and "tags",
      // asking for "tags" reads no text, while asking for "tags" and "servers" parses the piece.
      if (AllPeeked(keys)) return PeekOutlined(index, c, keys, out);
      if (const Tree* piece = Piece(c)) piece->root().Peek(keys, out);
      return;
    }
    auto all = Members(index);
    for (size_t k = 0; k < keys.size(); ++k) {
      auto it = std::lower_bound(all.begin(), all.end(), keys[k],
                                 [](const Member& m, std::string_view key) { return m.key < key; });
      if (it != all.end() && it->key == keys[k]) out[k] = it->value;
    }
  }

 private:
  struct Children {
    const void* first;
    uint32_t count;
  };

  RawContainer ContainerAt(uint32_t index) const {
    if (index >= header_.containers) return {};
    return At<RawContainer>(outline_, containers_at_ + uint64_t{index} * sizeof(RawContainer));
  }
  // Past the table: an empty null entry.
  RawEntry EntryAt(uint64_t index) const {
    if (index >= header_.entries) return {};
    return At<RawEntry>(outline_, entries_at_ + index * sizeof(RawEntry));
  }
  bool ListFits(const RawContainer& c) const { return uint64_t{c.a} + c.b <= header_.entries; }
  std::string_view PoolText(uint64_t at, uint64_t size) const {
    // Compared by subtraction, since `at + size` could wrap for a damaged entry. In a pool of 100
    // bytes, a text at 90 of size 20 exceeds the 10 left and comes back empty.
    if (at > header_.pool || size > header_.pool - at) return {};
    return outline_.substr(pool_at_ + at, size);
  }

  bool AllPeeked(std::span<const std::string_view> keys) const {
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
      return std::find(peek_keys_.begin(), peek_keys_.end(), key) != peek_keys_.end();
    });
  }

  void PeekOutlined(uint32_t index, const RawContainer& c, std::span<const std::string_view> keys,
                    std::span<std::optional<Node>> out) const {
    for (uint32_t i = 0; i < c.peeks; ++i) {
      RawEntry e = EntryAt(uint64_t{c.first_peek} + i);
      auto wanted = std::find(keys.begin(), keys.end(), PoolText(e.key_at, e.key_size));
      if (wanted != keys.end()) out[static_cast<size_t>(wanted - keys.begin())] = NodeOf(e, index);
    }
  }

  // The piece's text parsed on its own, once; nullptr when it cannot be
  // read or is not the container the outline says (the text is not the one
  // the outline was made from).
  const Tree* Piece(const RawContainer& c) const {
    // The opening offset is enough of a key, as no two containers of a text start at the same
    // byte.
    if (auto it = pieces_.find(c.a); it != pieces_.end()) return it->second.get();
    const Tree* made = nullptr;
    const char open = c.object ? '{' : '[', close = c.object ? '}' : ']';
    std::string piece;
    // Both brackets are part of the range, so a piece from 100 to 149 reads 50 bytes. The range is
    // checked against the text before the read, and the length again after it.
    if (c.a < c.b && c.b < text_->Size() && text_->Read(c.a, c.b - c.a + 1, piece) &&
        piece.size() == size_t{c.b} - c.a + 1 && piece.front() == open && piece.back() == close) {
      // Matching brackets at the ends are not enough: `{"a":1},{"b":2}` has them and is no single
      // object, so the parse decides.
      if (auto parsed = ParseKeeping(piece); parsed && parsed->root().kind() ==
          (c.object ? Node::Kind::Object : Node::Kind::Array)) {
        made = pieces_.emplace(c.a, std::make_unique<Tree>(std::move(*parsed))).first->second.get();
      }
    }
    // Keeps the failure, so later calls do not read the text again.
    if (made == nullptr) pieces_.emplace(c.a, nullptr);
    return made;
  }

  const TreeData& tree_;
  std::shared_ptr<const OutlinedText> text_;
  std::string_view outline_;
  RawHeader header_;
  // Held only for its lifetime; outline_ is a view into what it owns.
  std::shared_ptr<const void> owner_;
  uint64_t containers_at_ = 0, entries_at_ = 0, peek_keys_at_ = 0, pool_at_ = 0;
  std::vector<std::string_view> peek_keys_;
  // Filled from const methods, with no lock taken here.
  mutable std::unordered_map<uint32_t, Children> read_;
  mutable std::unordered_map<uint32_t, std::unique_ptr<Tree>> pieces_;
  mutable Arena<Member> members_;
  mutable Arena<Node> items_;
};

// OutlinedTree is defined in this source alone, so code elsewhere reaches it through these
// functions.
std::span<const Member> OutlinedMembers(const OutlinedTree& tree, uint32_t index) { return tree.Members(index); }
std::span<const Node> OutlinedItems(const OutlinedTree& tree, uint32_t index) { return tree.Items(index); }
void OutlinedPeek(const OutlinedTree& tree, uint32_t index, std::span<const std::string_view> keys,
                  std::span<std::optional<Node>> out) {
  tree.Peek(index, keys, out);
}

Result<std::string> MakeOutline(const Tree& tree, const OutlineOptions& options) {
  const TreeData* data = TreeData::Of(tree);
  // Pieces are offsets into the source text and their ranges come from the table that parsing
  // filled, so a tree without text, or one itself read from an outline, is refused.
  if (data == nullptr || data->source.empty() || data->outlined) return Fail("not a parsed tree");
  auto outline = OutlineWriter(*data, options).Write();
  if (!outline) return Fail("larger than " + std::to_string(options.max_bytes) + " bytes");
  return std::move(*outline);
}

namespace {

class InMemory final : public OutlinedText {
 public:
  // Keeps a view, so the caller's text must outlive the trees that read from it.
  explicit InMemory(std::string_view text) : text_(text) {}
  uint64_t Size() const override { return text_.size(); }
  bool Read(uint64_t offset, size_t size, std::string& out) const override {
    if (offset > text_.size() || size > text_.size() - offset) return false;
    out.assign(text_.substr(offset, size));
    return true;
  }

 private:
  std::string_view text_;
};

}  // namespace

std::shared_ptr<const OutlinedText> TextInMemory(std::string_view text) { return std::make_shared<InMemory>(text); }

Result<Tree> ReadOutline(std::shared_ptr<const OutlinedText> text, std::string_view outline,
                         std::shared_ptr<const void> owner) {
  // Comes first, as At does not check its range.
  if (outline.size() < sizeof(RawHeader)) return Fail("outline: too short");
  auto header = At<RawHeader>(outline, 0);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byte_order != kByteOrder) {
    return Fail("outline: not an outline of this version and byte order");
  }
  // Only the length is compared and no text is read here, so opening stays cheap. Another text of
  // equal length passes, and a mismatch shows only when Piece finds a range that is not the
  // expected container.
  if (header.text_size != text->Size()) return Fail("outline: made for a text of another length");
  if (!OutlinedTree::Fits(outline, header)) return Fail("outline: its parts do not fill it");
  auto data = std::make_unique<TreeData>();
  // The TreeData is on the heap and Wrap passes on its pointer, so the reference taken here stays
  // good after the return.
  auto outlined = std::make_shared<OutlinedTree>(*data, std::move(text), outline, header, std::move(owner));
  data->root = outlined->Root();
  data->outlined = std::move(outlined);
  return TreeData::Wrap(std::move(data));
}

}  // namespace ostrel::openapi::dom
