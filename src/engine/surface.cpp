#include "engine/surface.h"

namespace ostrel::engine {

namespace {

std::string DisplayType(const fieldFlag& f) { return f.Type == "array" ? "[]" + f.Items : f.Type; }

void AppendParams(std::vector<ParamInfo>& out, const std::vector<fieldFlag>& flags, const char* kind) {
  for (const auto& f : flags) out.push_back({f.Name, kind, DisplayType(f), f.Required, f.Desc});
}

}  // namespace

std::vector<ParamInfo> paramsOf(const opDescriptor& d) {
  std::vector<ParamInfo> out;
  for (const auto& p : d.PathParams) out.push_back({p, "path", "string", true, ""});
  AppendParams(out, d.QueryFlags, "query");
  AppendParams(out, d.BodyFlags, "body");
  AppendParams(out, d.FormFlags, "form");
  return out;
}

std::string authSourceDisplay(const policy::Auth& auth) {
  if (auth.Scheme != "query-param") return auth.Value.String();
  std::string out;
  for (const auto& p : auth.Params) {
    if (!out.empty()) out += ", ";
    out += p.Name + "=" + p.Value.String();
  }
  return out;
}

Surface buildSurface(const policy::Trelkfile& file, std::string BaseURLText, const std::vector<opDescriptor>& verbs,
                     std::vector<ActionInfo> actions) {
  Surface s;
  s.Group = file.Group;
  s.BaseURL = std::move(BaseURLText);
  s.Auth = {file.Auth.Scheme, file.Auth.Header, authSourceDisplay(file.Auth)};
  for (const auto& d : verbs) {
    s.Verbs.push_back({d.VerbName, d.Group, d.Leaf, d.Method, d.Path, d.Destructive, d.Grant, d.Describe, paramsOf(d),
                       d.FixedBody, d.Omitted});
  }
  s.Actions = std::move(actions);
  for (auto& deny : denyDescriptors(file)) s.Denied.push_back({deny.VerbName, deny.Group, deny.Leaf, deny.Message});
  for (const auto& r : file.Restrict) s.Restrict.push_back({r.Param, r.Globs});
  s.DocLinks = file.DocLinks;
  return s;
}

}  // namespace ostrel::engine
