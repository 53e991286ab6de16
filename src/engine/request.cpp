#include "engine/request.h"

#include <algorithm>

#include "base/quote.h"
#include "base/regular_file.h"
#include "engine/descriptor.h"
#include "http/multipart.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::engine {

namespace {

std::string FileBaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<json::Object> bodyObject(const RequestInput& input, const std::vector<fieldFlag>& flags) {
  if (!input.body_file) return input.body;
  for (const auto& f : flags) {
    if (input.body.Find(f.Name)) {
      return Fail(std::string("--") + kBodyFileFlag + " and --" + f.Name + " are mutually exclusive");
    }
  }
  // Parsed whole, so read whole: only a regular file, and only up to the
  // input limit (a device or a FIFO would never end or never start).
  auto content = ReadInputFile(*input.body_file);
  if (!content) return FailPrefix(std::string("read --") + kBodyFileFlag + ": ", content.error());
  auto decoded = json::Parse(*content);
  if (decoded && decoded->is_null()) return json::Object();
  if (!decoded || !decoded->is_object()) {
    Error cause = decoded ? Error::New("not an object but " + std::string(json::KindName(decoded->kind())))
                          : decoded.error();
    return FailPrefix(std::string("--") + kBodyFileFlag + " must hold a JSON object: ", cause);
  }
  return std::move(decoded->as_object());
}

}  // namespace

Result<json::Object> bodyMembers(const RequestInput& input, const std::vector<fieldFlag>& flags) {
  auto body = bodyObject(input, flags);
  if (!body) return body;
  for (const auto& name : input.required_members) {
    if (!body->Find(name)) {
      return Fail("required body field " + Quote(name) + " is missing (set --" + name + " or supply it via --" +
                  kBodyFileFlag + ")");
    }
  }
  return body;
}

Result<std::string> encodeMembers(json::Object members) { return json::Encode(json::Value(std::move(members))); }

void RedactSecrets(json::Object& shown, const std::vector<fieldFlag>& flags) {
  for (const auto& f : flags) {
    if (auto* member = f.secret ? shown.Find(f.Name) : nullptr) *member = json::Value("<redacted>");
  }
}

Result<MultipartBody> assembleMultipart(const std::vector<FormField>& form, bool dryRun) {
  if (dryRun) {
    json::Object preview;
    for (const auto& field : form) preview.Set(field.name, field.file ? "@" + field.value : field.value);
    return MultipartBody{std::nullopt, "multipart/form-data", std::move(preview)};
  }
  auto writer = http::MultipartWriter::New();
  if (!writer) return std::unexpected(writer.error());
  for (const auto& field : form) {
    if (!field.file) {
      writer->AddField(field.name, field.value);
      continue;
    }
    // Opened now, so a missing or unfit file fails before anything is sent;
    // read only while the form is sent, so its size costs no memory.
    auto file = RegularFile::Open(field.value);
    if (!file) return FailPrefix("open --" + field.name + ": ", file.error());
    writer->AddFile(field.name, FileBaseName(field.value), std::make_shared<const RegularFile>(std::move(*file)));
  }
  return MultipartBody{writer->Finish(), writer->ContentType(), std::nullopt};
}

}  // namespace ostrel::engine
