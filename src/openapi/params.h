// What an operation takes as input, read from the index: its JSON body
// schema, its scalar query parameters, its form fields and its path parameters.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/document.h"
#include "openapi/spec.h"

namespace ostrel::openapi {

struct param {
  std::string Name;
  bool Required = false;
  std::string Type;  // string, number, integer, boolean, or file (binary form field)
  std::string Description;
  // A form field whose schema says format password or writeOnly.
  bool secret = false;
  // Where it was read from, for those who present the input (its enum,
  // default and format); nullptr when the parameter has no schema. Not part
  // of its value.
  const Schema* schema = nullptr;
  bool operator==(const param& o) const {
    return Name == o.Name && Required == o.Required && Type == o.Type && Description == o.Description &&
           secret == o.secret;
  }
};

// A path parameter the operation (or its path item) declares, or nullptr.
const Parameter* pathParam(const operation& op, std::string_view name);

// Request-body media types read as JSON, in order of preference. Keys match
// exactly: a key with parameters ("application/json; charset=utf-8") does not.
inline constexpr std::array<std::string_view, 4> jsonMediaTypes = {"application/json", "application/hujson",
                                                                   "application/json5", "*/*"};
inline constexpr std::array<std::string_view, 2> formMediaTypes = {"multipart/form-data",
                                                                   "application/x-www-form-urlencoded"};

// True for string, number, integer and boolean.
bool IsScalarType(std::string_view type);

// The JSON request-body schema, or nullptr when there is none.
const Schema* bodySchema(const spec& s, const operation& op);
// Scalar query parameters, path-level ones first, not de-duplicated.
std::vector<param> queryParamsOf(const operation& op);
// Scalar and binary form fields, sorted by name.
std::vector<param> formParamsOf(const operation& op);
std::optional<param> formParam(const std::string& name, const SchemaRef* property, bool required);
// The `{name}` segments of a template, left to right.
std::vector<std::string> pathParamsInOrder(std::string_view path);

}  // namespace ostrel::openapi
