#include "json/parse.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ostrel::json {

namespace {

// Builds Values straight from parser events, without an intermediate
// nlohmann::json tree.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Put(Value()); }
  bool boolean(bool b) override { return Put(Value(b)); }
  bool number_integer(number_integer_t v) override { return Put(Value(static_cast<double>(v))); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Value(static_cast<double>(v))); }
  bool number_float(number_float_t v, const string_t&) override { return Put(Value(v)); }
  bool string(string_t& s) override { return Put(Value(std::move(s))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (!Enter()) return false;
    stack_.push_back(Frame{Value(Object()), {}});
    return true;
  }
  bool key(string_t& k) override {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.back().value.as_object().Normalize();
    return Leave();
  }
  bool start_array(std::size_t) override {
    if (!Enter()) return false;
    stack_.push_back(Frame{Value(Array()), {}});
    return true;
  }
  bool end_array() override { return Leave(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    // nlohmann's texts start with "[json.exception.parse_error.101] parse error at ...".
    if (auto pos = error_.find("] "); pos != std::string::npos) error_ = error_.substr(pos + 2);
    (void)position;
    return false;
  }

  Value TakeRoot() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value value;
    std::string key;
  };

  bool Enter() {
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      error_ = "exceeded max depth of " + std::to_string(kMaxDepth);
      return false;
    }
    return true;
  }
  bool Leave() {
    Value done = std::move(stack_.back().value);
    stack_.pop_back();
    return Put(std::move(done));
  }
  bool Put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (top.value.is_array()) {
      top.value.as_array().push_back(std::move(v));
    } else {
      top.value.as_object().AppendUnsorted(std::move(top.key), std::move(v));
    }
    return true;
  }

  std::vector<Frame> stack_;
  Value root_;
  std::string error_;
};

}  // namespace

Result<Value> Parse(std::string_view text) {
  Builder builder;
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) {
    return Fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return builder.TakeRoot();
}

}  // namespace ostrel::json
