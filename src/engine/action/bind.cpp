// Action inputs from the command line, and the binding of an `args` list to
// the path parameters, query flags and body members of a granted leaf.
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "base/quote.h"
#include "base/str_cat.h"
#include "engine/action/run.h"

namespace ostrel::engine {

namespace {

void SetInput(BoundInputs& in, const std::string& name, const std::string& text) {
  in.strVars[name] = text;
  in.jmesVars[name] = coerceScalar(text);
}

}  // namespace

json::Value coerceScalar(std::string_view text) {
  int64_t integer = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return static_cast<double>(integer);
  // strtod reads decimal, exponent and hexadecimal forms and the words for
  // infinity and not-a-number; it must take the whole text, blanks included.
  if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.front()))) {
    std::string copy(text);
    char* stop = nullptr;
    errno = 0;
    double number = std::strtod(copy.c_str(), &stop);
    if (stop == copy.c_str() + copy.size() && errno != ERANGE) return number;
  }
  return std::string(text);
}

Result<BoundInputs> bindInputs(const actionDescriptor& d, const cli::Invocation& inv) {
  BoundInputs in;
  const auto& positional = inv.Args();
  size_t next = 0;
  for (const auto& input : d.Inputs) {
    if (input.Positional) {
      if (next < positional.size()) {
        SetInput(in, input.Name, positional[next++]);
      } else if (input.Required) {
        return std::unexpected(UserError(Error::New("missing required argument <" + input.Name + ">"),
                                         "supply the positional arguments this action names"));
      }
    } else if (inv.IsSet(input.Name)) {
      SetInput(in, input.Name, inv.String(input.Name));
    }
  }
  if (next < positional.size()) {
    return std::unexpected(UserError(Error::New(Cat("got ", positional.size(), " positional args, this action takes ",
                                                    next)),
                                     "remove the extra arguments"));
  }
  return in;
}

std::optional<std::pair<std::string, std::string>> splitOwnerRepo(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view owner = text.substr(0, slash), repo = text.substr(slash + 1);
  if (owner.empty() || repo.empty() || repo.find('/') != std::string_view::npos) return std::nullopt;
  return std::pair{std::string(owner), std::string(repo)};
}

argBinder::argBinder(const opDescriptor& leaf) : leaf_(leaf), path_vals_(leaf.PathParams.size()) {}

Status argBinder::bind(const std::string& name, std::string value) {
  auto setPath = [&](std::string_view param, std::string v) {
    for (size_t i = 0; i < leaf_.PathParams.size(); ++i) {
      if (leaf_.PathParams[i] == param) {
        path_vals_[i] = std::move(v);
        return true;
      }
    }
    return false;
  };
  if (name == "owner-repo") {
    auto parts = splitOwnerRepo(value);
    if (!parts) {
      return std::unexpected(
          UserError(Error::New(Cat("arg ", Quote(name), " value ", Quote(value), " is not owner/name")),
                    "pass it as owner/name"));
    }
    setPath("owner", std::move(parts->first));
    setPath("repo", std::move(parts->second));
    return {};
  }
  if (setPath(name, value)) return {};
  auto named = [&](const std::vector<fieldFlag>& flags) {
    return std::any_of(flags.begin(), flags.end(), [&](const fieldFlag& f) { return f.Name == name; });
  };
  if (named(leaf_.QueryFlags)) {
    query_[name] = std::move(value);
  } else if (named(leaf_.BodyFlags) || named(leaf_.FormFlags)) {
    body_obj_.Set(name, json::Value(std::move(value)));
  }
  return {};
}

Status argBinder::requireAllPaths() const {
  for (size_t i = 0; i < path_vals_.size(); ++i) {
    if (!path_vals_[i].empty()) continue;
    return std::unexpected(UserError(Error::New("path param " + Quote(leaf_.PathParams[i]) + " was not bound by any arg"),
                                     "add an `args { ... }` binding for it"));
  }
  return {};
}

RequestInput argBinder::Input() const {
  RequestInput input;
  input.path_values = path_vals_;
  input.query.assign(query_.begin(), query_.end());
  input.body = body_obj_;
  return input;
}

Result<PreparedRequest> buildCallRequest(runtime& rt, const Context& ctx, bool dry, const opDescriptor& leaf,
                                         const stepflow::Args& args, const stepflow::Resolver& resolve) {
  argBinder binder(leaf);
  for (const auto& arg : args) {
    auto value = resolve(arg.Value);
    if (!value) {
      return std::unexpected(UserError(Error::Prefix("action arg " + Quote(arg.Name) + ": ", value.error()),
                                       "supply the input this arg references"));
    }
    if (auto ok = binder.bind(arg.Name, std::move(*value)); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = binder.requireAllPaths(); !ok) return std::unexpected(ok.error());
  return AssembleRequest(rt, ctx, dry, leaf, binder.Input());
}

Result<std::string> resolveArgValue(std::string_view value, const stepflow::Inputs& strVars) {
  if (!value.starts_with('$')) return std::string(value);
  std::string_view name = value.substr(1);
  auto it = strVars.find(name);
  if (it == strVars.end()) return Fail(Cat("$", name, " is not set (it is an optional input that was not supplied)"));
  return it->second;
}

}  // namespace ostrel::engine
