// A tree read from an outline must answer every question as the tree parsed
// from the same text does, whichever containers the outline lists and which
// it leaves as pieces; and an outline that does not belong to the text, or is
// not an outline at all, must never read outside what it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "openapi/dom.h"
#include "openapi/dom_outline.h"

namespace ostrel::openapi::dom {
namespace {

constexpr char kDoc[] = R"({
  "paths": {"/a": {"get": {"operationId": "getA", "x": [1, 2.5e3, {"deep": null}]},
                   "post": {"operationId": {"odd": "an object"}, "description": "long \" text"}},
            "/b": {"put": {"summary": "no id"}, "get": {"operationId": "first", "operationId": "last"}}},
  "a\u0041": "escaped key",
  "list": [[], {}, [1, [2, [3]]], "text", true, false, null, -0.5],
  "dup": 1, "dup": {"kept": "the last one"},
  "components": {"schemas": {"S": {"type": "object", "properties": {"self": {"$ref": "#/components/schemas/S"}}},
                             "T": {"type": "string", "description": "caf\u00e9 \ud83d\ude00"}}}
})";

struct Shape {
  const char* name;
  int listed_depth;
  uint32_t piece_bytes;
};

// Every container a piece, every container listed, and the mixes between.
const Shape kShapes[] = {
    {"root only", 0, 1u << 30}, {"two levels", 2, 1u << 30}, {"all listed", 99, 1u << 30},
    {"large ones listed", 0, 24},  {"tiny pieces", 1, 2},
};

Tree Outlined(std::string_view text, const OutlineOptions& options, std::string& outline) {
  auto parsed = Parse(text);
  EXPECT_TRUE(parsed);
  auto made = MakeOutline(*parsed, options);
  EXPECT_TRUE(made) << (made ? "" : made.error().Text());
  outline = made.value_or("");
  auto tree = ReadOutline(TextInMemory(text), outline, nullptr);
  EXPECT_TRUE(tree) << (tree ? "" : tree.error().Text());
  return tree ? std::move(*tree) : Tree();
}

// Looks at every node the way the loader does: members, items, Find and
// Peek of each key (and of one that is missing), in document order.
void ExpectSame(const Node& want, const Node& got, const std::string& where) {
  ASSERT_EQ(want.kind(), got.kind()) << where;
  if (want.is_object()) {
    // Peeked before the members are read, then again after.
    for (const auto& m : want.members()) {
      auto peeked = got.Peek(m.key);
      ASSERT_TRUE(peeked) << where << "/" << m.key;
      EXPECT_EQ(ToValue(*peeked), ToValue(m.value)) << where << "/" << m.key;
    }
    EXPECT_FALSE(got.Peek("missing")) << where;
    ASSERT_EQ(want.members().size(), got.members().size()) << where;
    for (size_t i = 0; i < want.members().size(); ++i) {
      EXPECT_EQ(want.members()[i].key, got.members()[i].key) << where;
      ASSERT_EQ(got.Find(want.members()[i].key), &got.members()[i].value) << where;
      ExpectSame(want.members()[i].value, got.members()[i].value, where + "/" + std::string(want.members()[i].key));
    }
  } else if (want.is_array()) {
    ASSERT_EQ(want.items().size(), got.items().size()) << where;
    for (size_t i = 0; i < want.items().size(); ++i) {
      ExpectSame(want.items()[i], got.items()[i], where + "/" + std::to_string(i));
    }
  } else {
    EXPECT_EQ(ToValue(want), ToValue(got)) << where;
  }
}

TEST(DomOutline, ReadsAsTheParsedTreeWhateverItLists) {
  auto parsed = Parse(kDoc);
  ASSERT_TRUE(parsed);
  for (const auto& shape : kShapes) {
    for (bool peeks : {false, true}) {
      OutlineOptions options{shape.listed_depth, shape.piece_bytes, {}};
      if (peeks) options.peek_keys = {"operationId", "summary"};
      std::string outline;
      Tree tree = Outlined(kDoc, options, outline);
      SCOPED_TRACE(std::string(shape.name) + (peeks ? ", with peeks" : ""));
      ExpectSame(parsed->root(), tree.root(), "");
      EXPECT_EQ(ToValue(tree.root()), ToValue(parsed->root()));
    }
  }
}

// The members an outline holds for a piece answer Peek without the piece;
// whatever is asked for beyond them parses it, and both agree.
TEST(DomOutline, PeeksAnswerWithoutParsingAndAgreeWithTheText) {
  std::string outline;
  Tree tree = Outlined(kDoc, {2, 1u << 30, {"operationId"}}, outline);
  const Node* paths = tree.root().Find("paths");
  ASSERT_NE(paths, nullptr);
  const Node* a = paths->Find("/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Peek("operationId"), std::nullopt);  // the path item itself has none
  EXPECT_EQ(a->Find("get")->Peek("operationId")->as_string(), "getA");
  auto odd = a->Find("post")->Peek("operationId");
  ASSERT_TRUE(odd);
  EXPECT_EQ(ToValue(*odd), *json::Parse(R"({"odd":"an object"})"));
  EXPECT_EQ(paths->Find("/b")->Find("get")->Peek("operationId")->as_string(), "last");
  EXPECT_FALSE(paths->Find("/b")->Find("put")->Peek("operationId"));
  constexpr std::string_view kKeys[] = {"operationId", "x"};
  std::optional<Node> both[2];
  a->Find("get")->Peek(kKeys, both);
  EXPECT_EQ(both[0]->as_string(), "getA");
  ASSERT_TRUE(both[1]);
  EXPECT_EQ(both[1]->items().size(), 3u);
}

// Nodes, members and texts keep their addresses, as in a parsed tree: the
// loader points into them.
TEST(DomOutline, AddressesHoldWhenReadAgainAndWhenMoved) {
  std::string outline;
  Tree tree = Outlined(kDoc, {1, 1u << 30, {}}, outline);
  const Node* s = tree.root().Find("components")->Find("schemas")->Find("S");
  ASSERT_NE(s, nullptr);
  std::string_view type = s->Find("type")->as_string();
  Tree moved = std::move(tree);
  EXPECT_EQ(moved.root().Find("components")->Find("schemas")->Find("S"), s);
  EXPECT_EQ(s->Find("type")->as_string().data(), type.data());
}

TEST(DomOutline, IsRefusedForATextOfAnotherLengthOrWhenItIsNoOutline) {
  auto parsed = Parse(kDoc);
  ASSERT_TRUE(parsed);
  auto outline = MakeOutline(*parsed, {});
  ASSERT_TRUE(outline);
  const std::string longer = std::string(kDoc) + " ";
  EXPECT_FALSE(ReadOutline(TextInMemory(longer), *outline, nullptr));
  EXPECT_FALSE(ReadOutline(TextInMemory(kDoc), "", nullptr));
  const std::string shorter = outline->substr(0, outline->size() - 1);
  EXPECT_FALSE(ReadOutline(TextInMemory(kDoc), shorter, nullptr));
  const std::string extended = *outline + "x";
  EXPECT_FALSE(ReadOutline(TextInMemory(kDoc), extended, nullptr));
  std::string otherMagic = *outline;
  otherMagic[0] ^= 1;
  EXPECT_FALSE(ReadOutline(TextInMemory(kDoc), otherMagic, nullptr));

  auto built = MakeOutline(FromValue(json::Value(json::Object{})), {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().Text(), "not a parsed tree");
}

// A text of many small items would make an outline many times its size.
TEST(DomOutline, StopsAtItsBound) {
  std::string many = "[";
  for (int i = 0; i < 10000; ++i) many += i ? ",1" : "1";
  many += "]";
  auto parsed = Parse(many);
  ASSERT_TRUE(parsed);
  OutlineOptions options;
  options.listed_depth = 0;
  options.max_bytes = many.size();
  auto bounded = MakeOutline(*parsed, options);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().Text(), "larger than " + std::to_string(many.size()) + " bytes");
  options.max_bytes = 0;
  EXPECT_TRUE(MakeOutline(*parsed, options));
}

// An outline over another text of the same length: pieces that are not
// where it says read as empty; nothing is read outside either.
TEST(DomOutline, AnOutlineOfAnotherTextNeverReadsOutsideIt) {
  std::string other = kDoc;
  for (char& c : other) {
    if (c == '{') c = '[';
  }
  for (const auto& shape : kShapes) {
    std::string outline;
    (void)Outlined(kDoc, {shape.listed_depth, shape.piece_bytes, {"operationId"}}, outline);
    auto tree = ReadOutline(TextInMemory(other), outline, nullptr);
    ASSERT_TRUE(tree);
    (void)ToValue(tree->root());
  }
}

// A text read piece by piece from where it is kept (a file) that can no
// longer be read as it was: the pieces not read yet read as empty, and those
// read before stay as they were.
TEST(DomOutline, PiecesThatCanNoLongerBeReadAreEmpty) {
  class Vanishing final : public OutlinedText {
   public:
    uint64_t Size() const override { return std::string_view(kDoc).size(); }
    bool Read(uint64_t offset, size_t size, std::string& out) const override {
      if (gone) return false;
      out.assign(std::string_view(kDoc).substr(offset, size));
      return true;
    }
    bool gone = false;
  };
  auto parsed = Parse(kDoc);
  ASSERT_TRUE(parsed);
  auto outline = MakeOutline(*parsed, {});
  ASSERT_TRUE(outline);
  auto text = std::make_shared<Vanishing>();
  auto tree = ReadOutline(text, *outline, nullptr);
  ASSERT_TRUE(tree);
  const Node* schemas = tree->root().Find("components")->Find("schemas");
  ASSERT_NE(schemas, nullptr);
  EXPECT_EQ(schemas->Find("S")->Find("type")->as_string(), "object");
  text->gone = true;
  EXPECT_EQ(schemas->Find("S")->Find("type")->as_string(), "object");
  EXPECT_TRUE(schemas->Find("T")->members().empty());
}

// Whatever its bytes, an outline of the right frame is read without a step
// outside them: each byte of a real outline is changed in turn, and the whole
// tree walked.
TEST(DomOutline, DamagedOutlinesAreReadWithinBounds) {
  std::string outline;
  (void)Outlined(kDoc, {1, 40, {"operationId"}}, outline);
  for (size_t i = 0; i < outline.size(); ++i) {
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string damaged = outline;
      damaged[i] = static_cast<char>(damaged[i] ^ flip);
      auto tree = ReadOutline(TextInMemory(kDoc), damaged, nullptr);
      if (!tree) continue;
      (void)ToValue(tree->root());
      (void)tree->root().Peek("paths");
    }
  }
}

}  // namespace
}  // namespace ostrel::openapi::dom
