// `input <name> { positional | flag; required; help ...; default ... }`.

#include "policy/input.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/node_rules.h"

namespace ostrel::policy {

namespace {

// Records which kind words were seen. Input.Positional can't tell this alone: it is false both
// after `flag` and when neither word was written.
struct InputKinds {
  bool positional = false;
  bool flag = false;
};

// Sets one field per child and leaves the rules between fields to ParseInput, since their order in
// the block is free. A repeated `help` or `default` replaces the earlier text.
Status ApplyInputField(const kdl::Node& field, Input& input, InputKinds& kinds) {
  const std::string& name = field.name;
  if (name == "positional") {
    kinds.positional = true;
    input.Positional = true;
  } else if (name == "flag") {
    kinds.flag = true;
    input.Positional = false;
  } else if (name == "required") {
    input.Required = true;
  } else if (name == "help" || name == "default") {
    auto text = SingleArg(field);
    if (!text) return FailPrefix(Cat("input ", Quote(input.Name), ": "), text.error());
    (name == "help" ? input.Help : input.Default) = std::move(*text);
  } else {
    return Fail(Cat("input ", Quote(input.Name), ": unknown field ", Quote(name),
                    " (want positional | flag | required | help | default; fail-closed)"));
  }
  return {};
}

}  // namespace

Result<Input> ParseInput(const kdl::Node& node) {
  auto name = SingleArg(node);
  if (!name) return Wrapped("input: ", name.error(), " (name it: `input repo { positional }`)");
  Input input;
  input.Name = std::move(*name);
  InputKinds kinds;
  for (const auto& field : node.children)
    if (auto applied = ApplyInputField(field, input, kinds); !applied) return std::unexpected(applied.error());
  // Equality covers both wrong cases at once: neither word gives false and false, both words give
  // true and true.
  if (kinds.positional == kinds.flag)
    return Fail(Cat("input ", Quote(input.Name), ": declare exactly one of `positional` or `flag`"));
  // Presence is judged by the text, so `default ""` counts as no default and may stand beside
  // `required`.
  if (input.Required && !input.Default.empty())
    return Fail(
        Cat("input ", Quote(input.Name),
            ": `required` and `default` are mutually exclusive (a default only resolves when the input is absent)"));
  return input;
}

}  // namespace ostrel::policy
