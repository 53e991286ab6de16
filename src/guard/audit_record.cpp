#include "guard/audit_record.h"

#include "base/secret_mask.h"
#include "json/encode.h"

namespace ostrel::guard {
namespace {

// Builds one JSON object member by member, in the order they are added.
// Every text value passes the process's secret mask first: a record keeps
// what a server answered and what the user typed, and either may hold a
// credential the run resolved.
class ObjectWriter {
 public:
  ObjectWriter() { out_ = "{"; }

  void Text(std::string_view key, std::string_view value) {
    Key(key);
    json::AppendQuoted(out_, ProcessSecrets().Apply(value));
  }
  void OptionalText(std::string_view key, std::string_view value) {
    if (!value.empty()) Text(key, value);
  }
  void Integer(std::string_view key, int64_t value) {
    Key(key);
    out_ += std::to_string(value);
  }
  void TextList(std::string_view key, const std::optional<std::vector<std::string>>& values) {
    Key(key);
    if (!values) {
      out_ += "null";
      return;
    }
    out_ += '[';
    for (size_t i = 0; i < values->size(); ++i) {
      if (i > 0) out_ += ',';
      json::AppendQuoted(out_, ProcessSecrets().Apply((*values)[i]));
    }
    out_ += ']';
  }
  std::string Finish() && {
    out_ += '}';
    return std::move(out_);
  }

 private:
  void Key(std::string_view key) {
    if (out_.size() > 1) out_ += ',';
    json::AppendQuoted(out_, key);
    out_ += ':';
  }
  std::string out_;
};

}  // namespace

std::string EncodeRecord(const Record& r) {
  ObjectWriter w;
  w.OptionalText("id", r.id);
  w.Integer("ts", r.timestamp);
  w.Text("decision", r.decision);
  w.Text("verb", r.verb);
  w.TextList("argv", r.argv);
  w.Integer("exit_code", r.exit_code);
  w.OptionalText("error", r.error);
  if (r.duration_ms != 0) w.Integer("duration_ms", r.duration_ms);
  w.OptionalText("repo_root", r.repo_root);
  w.OptionalText("cwd_subprocess", r.cwd_subprocess);
  w.OptionalText("session_id", r.session_id);
  w.OptionalText("cache", r.cache);
  w.OptionalText("url", r.url);
  if (r.status != 0) w.Integer("status", r.status);
  return std::move(w).Finish();
}

}  // namespace ostrel::guard
