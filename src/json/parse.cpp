#include "json/parse.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "json/reader.h"

namespace ostrel::json {

namespace {

// The values of a document as they are read: members and elements of the
// open containers gather in two shared scratch stacks, and a finished
// container takes exactly its own, so the tree carries no spare capacity and
// building leaves no freed garbage. Both decoders below fill one.
class Tree {
 public:
  // When set, the elements of a top-level list go here instead of into the
  // list; false from it stops the decoding.
  std::function<bool(json::Value&&)> sink;
  bool sinkFailed = false;

  void Add(json::Value v) { Put(std::move(key_), std::move(v)); }
  void Key(std::string k) { key_ = std::move(k); }
  void Enter(bool object) {
    frames_.push_back(Frame{object, object ? members_.size() : elements_.size(), std::move(key_)});
  }
  int Depth() const { return static_cast<int>(frames_.size()); }
  void EndObject() {
    size_t from = frames_.back().start;
    std::vector<Object::Member> own;
    auto first = members_.begin() + static_cast<std::ptrdiff_t>(from);
    if (std::is_sorted(first, members_.end(), [](const auto& a, const auto& b) { return a.first <= b.first; })) {
      own.assign(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
    } else {
      // Sorting positions rather than the members themselves moves each
      // member once; the last of equal keys is the one kept.
      order_.resize(members_.size() - from);
      for (size_t i = 0; i < order_.size(); ++i) order_[i] = from + i;
      std::stable_sort(order_.begin(), order_.end(),
                       [&](size_t a, size_t b) { return members_[a].first < members_[b].first; });
      own.reserve(order_.size());
      for (size_t i = 0; i < order_.size(); ++i) {
        if (i + 1 < order_.size() && members_[order_[i]].first == members_[order_[i + 1]].first) continue;
        own.push_back(std::move(members_[order_[i]]));
      }
      own.shrink_to_fit();
    }
    members_.resize(from);
    Finish(json::Value(Object::FromMembers(std::move(own))));
  }
  void EndArray() {
    size_t from = frames_.back().start;
    Array own(std::make_move_iterator(elements_.begin() + from), std::make_move_iterator(elements_.end()));
    elements_.resize(from);
    Finish(json::Value(std::move(own)));
  }
  json::Value TakeRoot() { return std::move(root_); }

 private:
  struct Frame {
    bool object;
    size_t start;  // first index of this container's entries in its scratch stack
    std::string key;  // the key under which this container is stored in its parent
  };

  // Closes the innermost container and stores it in its parent.
  void Finish(json::Value container) {
    std::string key = std::move(frames_.back().key);
    frames_.pop_back();
    Put(std::move(key), std::move(container));
  }
  void Put(std::string key, json::Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
    } else if (sink && frames_.size() == 1 && !frames_.back().object) {
      sinkFailed = sinkFailed || !sink(std::move(v));
    } else if (frames_.back().object) {
      members_.emplace_back(std::move(key), std::move(v));
    } else {
      elements_.push_back(std::move(v));
    }
  }

  std::vector<Frame> frames_;
  std::vector<Object::Member> members_;
  Array elements_;
  std::vector<size_t> order_;  // scratch of EndObject
  std::string key_;
  json::Value root_;
};

// The general decoder, over nlohmann's parser: it reads streams, and its
// verdict and message stand for every text the fast reader below refuses.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Put(Value()); }
  bool boolean(bool b) override { return Put(Value(b)); }
  // Integers keep the digits a double would lose (json::Number), so a body
  // read back for a dry run or from --body-file encodes as it was written.
  bool number_integer(number_integer_t v) override { return Put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(Value(v)); }
  // Copies rather than moves: the parser's token buffer keeps its capacity
  // for the next token and each stored text is allocated at its exact size.
  bool string(string_t& s) override { return Put(Value(std::string(s))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return Enter(true); }
  bool key(string_t& k) override {
    tree_.Key(std::string(k));
    return true;
  }
  bool end_object() override {
    tree_.EndObject();
    return true;
  }
  bool start_array(std::size_t) override { return Enter(false); }
  bool end_array() override {
    tree_.EndArray();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    // nlohmann's texts start with "[json.exception.parse_error.101] parse error at ...".
    if (auto pos = error_.find("] "); pos != std::string::npos) error_ = error_.substr(pos + 2);
    return false;
  }

  Value TakeRoot() { return tree_.TakeRoot(); }
  const std::string& error() const { return error_; }

 private:
  bool Enter(bool object) {
    if (tree_.Depth() >= kMaxDepth) {
      error_ = "exceeded max depth of " + std::to_string(kMaxDepth);
      return false;
    }
    tree_.Enter(object);
    return true;
  }
  bool Put(Value v) {
    tree_.Add(std::move(v));
    return true;
  }

  Tree tree_;
  std::string error_;
};

// The fast decoder's handler. Numbers follow the general decoder: integer
// text is a signed or unsigned 64-bit integer where one holds it, else a
// double like every other number.
class FastBuilder {
 public:
  // Elements of a top-level list go to `sink`, and only a list is taken.
  explicit FastBuilder(std::function<bool(Value&&)> sink = nullptr) {
    elementsOnly_ = static_cast<bool>(sink);
    tree_.sink = std::move(sink);
  }

  bool Null() { return Put(Value()); }
  bool Bool(bool b) { return Put(Value(b)); }
  bool Number(std::string_view text, bool integer) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (integer && text.front() == '-') {
      long long i = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, i); ec == std::errc() && ptr == last) return Put(Value(i));
    } else if (integer) {
      unsigned long long u = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, u); ec == std::errc() && ptr == last) return Put(Value(u));
    }
    double d = 0;
    return reader_detail::ToDouble(text, d) && Put(Value(d));
  }
  bool String(std::string_view s) { return Put(Value(std::string(s))); }
  bool Key(std::string_view k) {
    tree_.Key(std::string(k));
    return true;
  }
  bool StartObject(size_t) {
    if (elementsOnly_ && tree_.Depth() == 0) return false;
    tree_.Enter(true);
    return true;
  }
  bool EndObject(size_t) {
    tree_.EndObject();
    return !tree_.sinkFailed;
  }
  bool StartArray(size_t) {
    tree_.Enter(false);
    return true;
  }
  bool EndArray(size_t) {
    tree_.EndArray();
    return !tree_.sinkFailed;
  }
  Value TakeRoot() { return tree_.TakeRoot(); }

 private:
  bool Put(Value v) {
    if (elementsOnly_ && tree_.Depth() == 0 && !v.is_array()) return false;
    tree_.Add(std::move(v));
    return !tree_.sinkFailed;
  }
  Tree tree_;
  bool elementsOnly_ = false;
};

// `input` is what sax_parse reads: a stream, or a pair of iterators.
template <class... Input>
Result<Value> ParseInput(Input&&... input) {
  Builder builder;
  bool ok = nlohmann::json::sax_parse(std::forward<Input>(input)..., &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return Fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return builder.TakeRoot();
}

}  // namespace

// The fast reader decodes; a text it refuses goes to the general decoder,
// whose verdict and message then stand, so both decoders answer alike.
Result<Value> Parse(std::string_view text) {
  FastBuilder builder;
  Reader<FastBuilder> reader(text, builder, ReadOptions{.max_depth = kMaxDepth, .skip_bom = true});
  if (reader.Run()) return builder.TakeRoot();
  return ParseInput(text.begin(), text.end());
}

Result<Value> Parse(std::istream& in) { return ParseInput(in); }

bool ParseElements(std::string_view text, std::function<bool(Value&&)> each) {
  FastBuilder builder(std::move(each));
  Reader<FastBuilder> reader(text, builder, ReadOptions{.max_depth = kMaxDepth, .skip_bom = true});
  return reader.Run();
}

}  // namespace ostrel::json
