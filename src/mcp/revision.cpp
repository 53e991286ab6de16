#include "mcp/revision.h"

#include <cmath>

#include "base/quote.h"

namespace ostrel::mcp {

namespace {

const json::Object* Meta(const json::Object& params) {
  const json::Value* meta = params.Find("_meta");
  return meta && meta->is_object() ? &meta->as_object() : nullptr;
}

bool Speaks(std::string_view version) {
  for (std::string_view known : kStatelessVersions) {
    if (known == version) return true;
  }
  return false;
}

Envelope Malformed(std::string problem) { return Envelope{Envelope::Kind::kMalformed, "", std::move(problem)}; }

}  // namespace

std::string_view NegotiateVersion(std::string_view requested) {
  for (std::string_view version : kSessionVersions) {
    if (version == requested) return version;
  }
  return kSessionVersions[0];
}

json::Array SupportedVersions() {
  json::Array out;
  for (std::string_view v : kStatelessVersions) out.emplace_back(std::string(v));
  for (std::string_view v : kSessionVersions) out.emplace_back(std::string(v));
  return out;
}

Envelope ReadEnvelope(const json::Object& params) {
  const json::Value* rawMeta = params.Find("_meta");
  if (rawMeta && !rawMeta->is_object()) return Malformed("\"_meta\" must be an object");
  const json::Object* meta = Meta(params);
  const json::Value* version = meta ? meta->Find(kProtocolVersionKey) : nullptr;
  if (!version) return Envelope{};
  if (!version->is_string()) return Malformed("_meta " + Quote(kProtocolVersionKey) + " must be a string");
  if (!Speaks(version->as_string())) return Envelope{Envelope::Kind::kUnsupported, version->as_string(), ""};
  const json::Value* capabilities = meta->Find(kClientCapabilitiesKey);
  if (!capabilities) return Malformed("_meta " + Quote(kClientCapabilitiesKey) + " is missing");
  if (!capabilities->is_object()) return Malformed("_meta " + Quote(kClientCapabilitiesKey) + " must be an object");
  if (const json::Value* info = meta->Find(kClientInfoKey); info && !info->is_object()) {
    return Malformed("_meta " + Quote(kClientInfoKey) + " must be an object");
  }
  return Envelope{Envelope::Kind::kStateless, version->as_string(), ""};
}

json::Value ProgressToken(const json::Object& params) {
  const json::Object* meta = Meta(params);
  const json::Value* token = meta ? meta->Find("progressToken") : nullptr;
  if (!token) return json::Value();
  if (token->is_string()) return *token;
  if (token->is_number() && std::trunc(token->as_number()) == token->as_number()) return *token;
  return json::Value();
}

}  // namespace ostrel::mcp
