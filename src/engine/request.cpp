#include "engine/request.h"

#include "base/number_text.h"
#include "base/quote.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "http/multipart.h"
#include "http/url.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::engine {

namespace {

constexpr char kBodyFile[] = "body-file";

std::string NumberText(double d) {
  std::string out;
  AppendShortestNumber(out, d);
  return out;
}

template <class T, class F>
std::string JoinWith(const std::vector<T>& items, F format) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += format(items[i]);
  }
  return out;
}

std::string FileBaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string stringifyFlag(const cli::Invocation& inv, const fieldFlag& f) {
  if (f.Type == "number") return NumberText(inv.Float(f.Name));
  if (f.Type == "integer") return std::to_string(inv.Int(f.Name));
  if (f.Type == "boolean") return inv.Bool(f.Name) ? "true" : "false";
  if (f.Type == "array") {
    if (f.Items == "number") return JoinWith(inv.Floats(f.Name), NumberText);
    if (f.Items == "integer") return JoinWith(inv.Ints(f.Name), [](int64_t i) { return std::to_string(i); });
    return Join(inv.Strings(f.Name), ",");
  }
  return inv.String(f.Name);
}

json::Value flagValue(const cli::Invocation& inv, const fieldFlag& f) {
  if (f.Type == "number") return inv.Float(f.Name);
  // The integer itself, not a double: past 2^53 a double would send another id.
  if (f.Type == "integer") return json::Value(inv.Int(f.Name));
  if (f.Type == "boolean") return inv.Bool(f.Name);
  if (f.Type == "array") {
    json::Array items;
    if (f.Items == "number") {
      for (double d : inv.Floats(f.Name)) items.emplace_back(d);
    } else if (f.Items == "integer") {
      for (int64_t i : inv.Ints(f.Name)) items.emplace_back(i);
    } else {
      for (auto& s : inv.Strings(f.Name)) items.emplace_back(std::move(s));
    }
    return items;
  }
  return inv.String(f.Name);
}

http::QueryParams InvocationQuery(const cli::Invocation& inv, const std::vector<fieldFlag>& flags) {
  http::QueryParams params;
  for (const auto& f : flags) {
    if (inv.IsSet(f.Name)) params.emplace_back(f.Name, stringifyFlag(inv, f));
  }
  return params;
}

std::string assembleQuery(const cli::Invocation& inv, const std::vector<fieldFlag>& flags) {
  auto params = InvocationQuery(inv, flags);
  if (params.empty()) return "";
  return "?" + http::EncodeQuery(std::move(params));
}

Result<json::Object> bodyObject(const cli::Invocation& inv, const std::vector<fieldFlag>& flags) {
  if (!inv.IsSet(kBodyFile)) {
    json::Object body;
    for (const auto& f : flags) {
      if (inv.IsSet(f.Name)) body.Set(f.Name, flagValue(inv, f));
    }
    return body;
  }
  for (const auto& f : flags) {
    if (inv.IsSet(f.Name)) return Fail(std::string("--") + kBodyFile + " and --" + f.Name + " are mutually exclusive");
  }
  // Parsed whole, so read whole: only a regular file, and only up to the
  // input limit (a device or a FIFO would never end or never start).
  auto content = ReadInputFile(inv.String(kBodyFile));
  if (!content) return FailPrefix(std::string("read --") + kBodyFile + ": ", content.error());
  auto decoded = json::Parse(*content);
  if (decoded && decoded->is_null()) return json::Object();
  if (!decoded || !decoded->is_object()) {
    Error cause = decoded ? Error::New("not an object but " + std::string(json::KindName(decoded->kind())))
                          : decoded.error();
    return FailPrefix(std::string("--") + kBodyFile + " must hold a JSON object: ", cause);
  }
  return std::move(decoded->as_object());
}

Result<std::optional<std::string>> assembleBody(const cli::Invocation& inv, const std::vector<fieldFlag>& flags) {
  if (flags.empty()) return std::optional<std::string>();
  auto body = bodyObject(inv, flags);
  if (!body) return std::unexpected(body.error());
  for (const auto& f : flags) {
    if (f.Required && !body->Find(f.Name)) {
      return Fail("required body field " + Quote(f.Name) + " is missing (set --" + f.Name + " or supply it via --" +
                  kBodyFile + ")");
    }
  }
  if (body->empty()) return std::optional<std::string>();
  auto encoded = json::Encode(json::Value(std::move(*body)));
  if (!encoded) return std::unexpected(encoded.error());
  return std::optional<std::string>(std::move(*encoded));
}

void RedactSecrets(json::Object& shown, const std::vector<fieldFlag>& flags) {
  for (const auto& f : flags) {
    if (auto* member = f.secret ? shown.Find(f.Name) : nullptr) *member = json::Value("<redacted>");
  }
}

Result<MultipartBody> assembleMultipart(const cli::Invocation& inv, const std::vector<fieldFlag>& flags, bool dryRun) {
  if (dryRun) {
    json::Object preview;
    for (const auto& f : flags) {
      if (!inv.IsSet(f.Name)) continue;
      preview.Set(f.Name, f.Type == "file" ? "@" + inv.String(f.Name) : stringifyFlag(inv, f));
    }
    return MultipartBody{std::nullopt, "multipart/form-data", std::move(preview)};
  }
  auto writer = http::MultipartWriter::New();
  if (!writer) return std::unexpected(writer.error());
  for (const auto& f : flags) {
    if (!inv.IsSet(f.Name)) continue;
    if (f.Type != "file") {
      writer->AddField(f.Name, stringifyFlag(inv, f));
      continue;
    }
    // Opened now, so a missing or unfit file fails before anything is sent;
    // read only while the form is sent, so its size costs no memory.
    const std::string path = inv.String(f.Name);
    auto file = RegularFile::Open(path);
    if (!file) return FailPrefix("open --" + f.Name + ": ", file.error());
    writer->AddFile(f.Name, FileBaseName(path), std::make_shared<const RegularFile>(std::move(*file)));
  }
  return MultipartBody{writer->Finish(), writer->ContentType(), std::nullopt};
}

}  // namespace ostrel::engine
