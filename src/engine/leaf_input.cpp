/*
 * Turns the parsed flags and arguments of one invocation into the RequestInput of its operation.
 * LeafRequestInput walks the descriptor's flag lists and takes what was set: query and form values
 * go through stringifyFlag as text, body values through flagValue as typed JSON. Both pick the
 * accessor by the flag's declared type and fall back to a string.
 */
#include "engine/leaf_input.h"

#include "base/number_text.h"
#include "base/strings.h"
#include "engine/descriptor.h"

namespace ostrel::engine {

namespace {

template <class T, class F>
std::string JoinWith(const std::vector<T>& items, F format) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += format(items[i]);
  }
  return out;
}

}  // namespace

std::string stringifyFlag(const cli::Invocation& inv, const fieldFlag& f) {
  if (f.Type == "number") return ShortestNumber(inv.Float(f.Name));
  if (f.Type == "integer") return std::to_string(inv.Int(f.Name));
  if (f.Type == "boolean") return inv.Bool(f.Name) ? "true" : "false";
  if (f.Type == "array") {
    // Values 1, 2 and 3 become "1,2,3", and an empty list becomes an empty string.
    if (f.Items == "number") return JoinWith(inv.Floats(f.Name), ShortestNumber);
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

RequestInput LeafRequestInput(const opDescriptor& d, const cli::Invocation& inv) {
  RequestInput input;
  input.path_values = inv.Args();
  for (const auto& f : d.QueryFlags) {
    // IsSet, not the value, decides: an explicit false or 0 is sent, while an untouched flag
    // leaves no trace in the query.
    if (inv.IsSet(f.Name)) input.query.emplace_back(f.Name, stringifyFlag(inv, f));
  }
  for (const auto& f : d.BodyFlags) {
    if (inv.IsSet(f.Name)) input.body.Set(f.Name, flagValue(inv, f));
    // Recorded whether or not the flag was set: the list says what the body needs, not what it
    // has.
    if (f.Required) input.required_members.push_back(f.Name);
  }
  if (!d.BodyFlags.empty() && inv.IsSet(kBodyFileFlag)) input.body_file = inv.String(kBodyFileFlag);
  // An operation with form fields always sends a form, even with none set.
  if (!d.FormFlags.empty()) {
    input.form.emplace();
    for (const auto& f : d.FormFlags) {
      if (!inv.IsSet(f.Name)) continue;
      // The last member marks a value that names a file rather than holding the text itself.
      input.form->push_back({f.Name, stringifyFlag(inv, f), f.Type == "file"});
    }
  }
  return input;
}

}  // namespace ostrel::engine
