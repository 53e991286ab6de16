// The JSON form of the surface record: lower snake case keys, with the
// members marked optional left out when empty. A doc link is the policy's own
// record and carries no keys of its own: its members appear under their
// record names.
#include "engine/surface.h"

namespace ostrel::engine {

namespace {

json::Value Strings(const std::vector<std::string>& list) {
  json::Array out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

void SetIfNonEmpty(json::Object& o, const char* key, const std::string& value) {
  if (!value.empty()) o.Set(key, value);
}

json::Value ParamJson(const ParamInfo& p) {
  json::Object o;
  o.Set("name", p.Name);
  o.Set("kind", p.Kind);
  o.Set("type", p.Type);
  o.Set("required", p.Required);
  SetIfNonEmpty(o, "desc", p.Desc);
  return o;
}

json::Value VerbJson(const VerbInfo& v) {
  json::Object o;
  o.Set("name", v.Name);
  o.Set("group", v.Group);
  o.Set("leaf", v.Leaf);
  o.Set("method", v.Method);
  o.Set("path", v.Path);
  o.Set("destructive", v.Destructive);
  o.Set("grant", v.Grant);
  SetIfNonEmpty(o, "describe", v.Describe);
  if (!v.Params.empty()) {
    json::Array params;
    for (const auto& p : v.Params) params.push_back(ParamJson(p));
    o.Set("params", std::move(params));
  }
  if (v.FixedBody) o.Set("fixed_body", *v.FixedBody);
  if (!v.Omitted.empty()) {
    json::Array omitted;
    for (const auto& m : v.Omitted) omitted.emplace_back(m);
    o.Set("omitted", std::move(omitted));
  }
  return o;
}

json::Object LeafRef(const std::string& method, const std::string& path, const std::string& grant) {
  json::Object o;
  o.Set("method", method);
  o.Set("path", path);
  o.Set("grant", grant);
  return o;
}

json::Value ActionJson(const ActionInfo& a) {
  json::Object o = LeafRef(a.Method, a.Path, a.Grant);
  o.Set("name", a.Name);
  o.Set("leaf", a.Leaf);
  SetIfNonEmpty(o, "describe", a.Describe);
  o.Set("every", a.Every);
  o.Set("timeout", a.Timeout);
  o.Set("until", a.Until);
  SetIfNonEmpty(o, "fail_when", a.FailWhen);
  if (!a.Defaults.empty()) {
    json::Array defaults;
    for (const auto& d : a.Defaults) {
      json::Object e;
      e.Set("input", d.Input);
      e.Set("jmespath", d.JMESPath);
      defaults.push_back(std::move(e));
    }
    o.Set("defaults", std::move(defaults));
  }
  SetIfNonEmpty(o, "mount_verb", a.MountVerb);
  SetIfNonEmpty(o, "mount_resource", a.MountResource);
  if (!a.Calls.empty()) {
    json::Array calls;
    for (const auto& c : a.Calls) {
      json::Object e = LeafRef(c.Method, c.Path, c.Grant);
      SetIfNonEmpty(e, "as", c.As);
      if (c.Compensate) e.Set("compensate", LeafRef(c.Compensate->Method, c.Compensate->Path, c.Compensate->Grant));
      calls.push_back(std::move(e));
    }
    o.Set("calls", std::move(calls));
  }
  if (a.Collect) {
    const auto& c = *a.Collect;
    json::Object e = LeafRef(c.Method, c.Path, c.Grant);
    e.Set("page_param", c.PageParam);
    e.Set("limit_param", c.LimitParam);
    e.Set("default_limit", static_cast<double>(c.DefaultLimit));
    e.Set("as", c.As);
    SetIfNonEmpty(e, "cache", c.Cache);
    o.Set("collect", std::move(e));
  }
  if (a.Canary) {
    const auto& c = *a.Canary;
    json::Object e = LeafRef(c.Method, c.Path, c.Grant);
    e.Set("every", c.Every);
    e.Set("window", c.Window);
    e.Set("degraded_when", c.DegradedWhen);
    SetIfNonEmpty(e, "healthy_when", c.HealthyWhen);
    e.Set("as", c.As);
    o.Set("canary", std::move(e));
  }
  return o;
}

}  // namespace

json::Value SurfaceToJson(const Surface& s) {
  json::Object o;
  o.Set("group", Strings(s.Group));
  o.Set("base_url", s.BaseURL);
  json::Object auth;
  auth.Set("scheme", s.Auth.Scheme);
  auth.Set("header", s.Auth.Header);
  auth.Set("source", s.Auth.Source);
  o.Set("auth", std::move(auth));
  json::Array verbs;
  for (const auto& v : s.Verbs) verbs.push_back(VerbJson(v));
  o.Set("verbs", std::move(verbs));
  if (!s.Actions.empty()) {
    json::Array actions;
    for (const auto& a : s.Actions) actions.push_back(ActionJson(a));
    o.Set("actions", std::move(actions));
  }
  if (!s.Denied.empty()) {
    json::Array denied;
    for (const auto& d : s.Denied) {
      json::Object e;
      e.Set("name", d.Name);
      e.Set("group", d.Group);
      e.Set("leaf", d.Leaf);
      e.Set("message", d.Message);
      denied.push_back(std::move(e));
    }
    o.Set("denied", std::move(denied));
  }
  if (!s.Restrict.empty()) {
    json::Array restrict;
    for (const auto& r : s.Restrict) {
      json::Object e;
      e.Set("param", r.Param);
      e.Set("globs", Strings(r.Globs));
      restrict.push_back(std::move(e));
    }
    o.Set("restrict", std::move(restrict));
  }
  if (!s.DocLinks.empty()) {
    json::Array links;
    for (const auto& l : s.DocLinks) {
      json::Object e;
      e.Set("Href", l.Href);
      e.Set("Text", l.Text);
      e.Set("Desc", l.Desc);
      links.push_back(std::move(e));
    }
    o.Set("doc_links", std::move(links));
  }
  return o;
}

}  // namespace ostrel::engine
