// The Markdown reference of a surface and the long help text of its leaves.
#include <algorithm>
#include <string>

#include "base/quote.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "engine/surface.h"
#include "json/encode.h"

namespace ostrel::engine {

namespace {

// Written by `writeActions` after the last action, which is what makes "above" true; a surface
// with no actions does not print it.
constexpr char kConditionLanguage[] =
    "The `until` and `fail-when` expressions above are "
    "[JMESPath, Community Edition](https://jmespath.site)"
    ", evaluated against the polled response as the root. A `$name` is a bound input or `as` capture, supplied "
    "through the Community Edition's variable scope - baseline JMESPath (https://jmespath.org) has no `$variable` "
    "syntax, so these expressions are not portable to an original-spec evaluator.";

// A value that cannot be encoded is shown as `null`, so one bad member does not stop the whole
// text from being rendered.
std::string CompactJson(const json::Value& v) { return json::Encode(v).value_or("null"); }

// Labels line up by code points, not bytes; a byte that begins no well-formed
// sequence counts as one.
size_t RuneCount(std::string_view s) {
  // The step is at least one byte, because a decoded length of zero would keep the loop in place
  // for good. A two-byte letter such as `é` moves `i` by 2 and `count` by 1.
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) i += std::max<size_t>(DecodeRune(s, i).len, 1);
  return count;
}

// Names where a secret is read from and never the secret itself. The query scheme has its own
// sentence because it has no header to name; every other non-empty scheme is described by its
// header.
std::string authSentence(const AuthInfo& auth) {
  if (auth.Scheme.empty()) return "No authentication is configured.";
  if (auth.Scheme == "query-param") {
    return "Authenticates with query parameters (scheme " + auth.Scheme + "), reading each secret from " + auth.Source +
           ". The secret values are never shown.";
  }
  return "Authenticates with the " + Quote(auth.Header) + " header (scheme " + auth.Scheme +
         "), reading the token from " + auth.Source + ". The token value is never shown.";
}

// Parameters of kind `path` become positional arguments and all other kinds become options, each
// group keeping the order of the input. The two lists hold pointers into `params`, so they must
// not outlive this call.
void writeParamSections(std::string& out, const std::vector<ParamInfo>& params) {
  std::vector<const ParamInfo*> positional, options;
  for (const auto& p : params) (p.Kind == "path" ? positional : options).push_back(&p);
  if (positional.empty() && options.empty()) {
    out += "\nTakes no arguments.\n";
    return;
  }
  if (!positional.empty()) {
    out += "\nPositional arguments (" + std::to_string(positional.size()) + "):\n\n";
    for (const auto* p : positional) out += "- `<" + p->Name + ">` (" + p->Type + ")\n";
  }
  if (!options.empty()) {
    out += "\nOptions (" + std::to_string(options.size()) + "):\n\n";
    for (const auto* p : options) {
      out += "- `--" + p->Name + "` (" + p->Type + ", " + (p->Required ? "required" : "optional") + ")";
      if (!p->Desc.empty()) out += ": " + p->Desc;
      out += "\n";
    }
  }
}

// Begins with a newline, as the other section writers do, so that sections stay a blank line apart
// in whatever order they follow. The sentences on fixed and omitted members come from the same
// functions as the leaf's help text, which keeps the two in step.
void WriteVerb(std::string& out, const std::string& prefix, const VerbInfo& v) {
  std::string heading = "## " + prefix + " " + v.Group + " " + v.Leaf;
  if (!v.Describe.empty()) heading += " - " + v.Describe;
  out += "\n" + heading + "\n\n";
  out += "`" + v.Method + " " + v.Path + "`\n\n";
  out += "Authorized by grant: " + v.Grant + ". " + (v.Destructive ? "Destructive - mutates irreversibly." : "Not destructive.") + "\n";
  if (v.FixedBody) out += "\n" + fixedBodySentence(*v.FixedBody) + "\n";
  if (!v.Omitted.empty()) out += "\n" + omittedSentence(v.Omitted) + "\n";
  writeParamSections(out, v.Params);
}

// An action without a mount is invoked below the word `action`; a mounted one is listed under the
// resource and verb it takes over.
std::string actionHeading(const std::string& prefix, const ActionInfo& a) {
  std::string heading = a.MountResource.empty() ? "## " + prefix + " action " + a.Leaf
                                                : "## " + prefix + " " + a.MountResource + " " + a.MountVerb;
  if (!a.Describe.empty()) heading += " - " + a.Describe;
  return heading;
}

void writeCallAction(std::string& out, const ActionInfo& a) {
  out += "Complex action. Runs " + std::to_string(a.Calls.size()) +
         " granted calls in order, threading $step.field data between them:\n\n";
  // Remembered across the loop so that the paragraph on rolling back is written once, after the
  // numbered list, and only when some step has a compensation.
  bool anyCompensation = false;
  for (size_t i = 0; i < a.Calls.size(); ++i) {
    const auto& c = a.Calls[i];
    out += std::to_string(i + 1) + ". `" + c.Method + " " + c.Path + "`";
    if (!c.As.empty()) out += " - binds the response as `" + c.As + "`";
    if (c.Compensate) {
      anyCompensation = true;
      out += " - rolls back via `" + c.Compensate->Method + " " + c.Compensate->Path + "`";
    }
    out += "\n";
  }
  if (anyCompensation) {
    out += "\nOn a mid-sequence failure the engine walks the completed steps in reverse and fires each compensation.\n";
  }
  if (a.Canary) {
    const auto& c = *a.Canary;
    out += "\nCanary. After the forward steps, samples `" + c.Method + " " + c.Path + "` every " + c.Every +
           " for up to " + c.Window + ", rolling back on:\n\n";
    // Four spaces after a blank line make a Markdown code block, so characters such as `*` or a
    // backtick inside the expression are shown as written. The other conditions in this reference
    // are set the same way.
    out += "    " + c.DegradedWhen + "\n";
    if (!c.HealthyWhen.empty()) out += "\nEnds early as healthy when:\n\n    " + c.HealthyWhen + "\n";
    out += "\nAuthorized by grant: " + c.Grant + ".\n";
  }
}

// The sentence gives the stop rule of a collection. With a limit of 100, pages of 100, 100 and 37
// items end at the third; a last page of exactly 100 needs one more request to show that nothing
// follows.
void writeCollectAction(std::string& out, const ActionCollectInfo& c) {
  out += "Complex action. Collects every page from `" + c.Method + " " + c.Path + "`, incrementing `" + c.PageParam +
         "` and appending array responses until a page returns fewer than `" + std::to_string(c.DefaultLimit) +
         "` item(s).\n\n";
  if (!c.Cache.empty()) {
    out += "Cached on disk for `" + c.Cache +
           "` per resolved request; `--no-cache` bypasses and `--refresh` refetches.\n\n";
  }
  out += "Authorized by grant: " + c.Grant + ".\n";
}

void WritePollAction(std::string& out, const ActionInfo& a) {
  out += "Complex action. Polls `" + a.Method + " " + a.Path + "` every " + a.Every + ", up to " + a.Timeout +
         ", until:\n\n";
  out += "    " + a.Until + "\n\n";
  out += "Authorized by grant: " + a.Grant + ".\n";
  if (!a.Defaults.empty()) {
    out += "\nPre-flight defaults, resolved against the polled leaf when the input is absent:\n\n";
    for (const auto& d : a.Defaults) out += "- `" + d.Input + "` <- `" + d.JMESPath + "`\n";
  }
}

void writeActions(std::string& out, const std::string& prefix, const std::vector<ActionInfo>& actions) {
  for (const auto& a : actions) {
    out += "\n" + actionHeading(prefix, a) + "\n\n";
    if (!a.MountResource.empty()) {
      out += "Shadows the generated `" + a.MountResource + " " + a.MountVerb +
             "` leaf: invoking it runs this composite in the leaf's place.\n\n";
    }
    // The kind is read from which fields are filled: calls first, then a collection. An entry with
    // neither is written as a poll, so a new kind needs its own branch before the last one.
    if (!a.Calls.empty()) {
      writeCallAction(out, a);
    } else if (a.Collect) {
      writeCollectAction(out, *a.Collect);
    } else {
      WritePollAction(out, a);
    }
    // Stands outside the branches because a failure condition can belong to an action of each
    // kind.
    if (!a.FailWhen.empty()) out += "\nExits non-zero when:\n\n    " + a.FailWhen + "\n";
  }
  out += "\n## Condition language\n\n";
  out += kConditionLanguage;
  out += "\n";
}

// Each bullet brings its own leading newline, which also separates the first one from the
// paragraph. The caller checks that the list is not empty, as otherwise the heading would stand
// over nothing.
void writeRestrictions(std::string& out, const std::vector<RestrictionInfo>& restrict) {
  out += "\n## Scope restrictions\n\n";
  out += "Every verb whose path carries one of these parameters must supply a value matching a glob below, or it "
         "fails closed.\n";
  for (const auto& r : restrict) out += "\n- `" + r.Param + "` must match: " + Join(r.Globs, ", ") + "\n";
}

void writeDenied(std::string& out, const std::string& prefix, const std::vector<DenyInfo>& denied) {
  out += "\n## Denied operations\n";
  for (const auto& d : denied) {
    out += "\n### " + prefix + " " + d.Group + " " + d.Leaf + " (denied)\n\n";
    out += d.Message + "\n";
  }
}

void writeSeeAlso(std::string& out, const std::vector<policy::DocLink>& links) {
  out += "\n## See also\n\n";
  for (const auto& l : links) {
    out += "- [" + l.Text + "](" + l.Href + ")";
    if (!l.Desc.empty()) out += " - " + l.Desc;
    out += "\n";
  }
}

}  // namespace

// Shared by the reference and the leaf's help text. A body whose member `state` is the string
// `closed` reads {"state": "closed"}, and an empty body reads {}.
std::string fixedBodySentence(const json::Object& body) {
  std::vector<std::string> members;
  for (const auto& [key, value] : body) members.push_back(Quote(key) + ": " + CompactJson(value));
  return "Always sends the fixed body {" + Join(members, ", ") + "}; takes no body flags.";
}

std::string omittedSentence(const std::vector<std::string>& members) {
  std::vector<std::string> quoted;
  for (const auto& m : members) quoted.push_back("`" + m + "`");
  return "Not settable under this grant (omitted): " + Join(quoted, ", ") +
         "; a whole body that holds one is refused before it is sent.";
}

// Puts the reference together in a fixed order: title, base address, authentication, verbs, then
// the optional sections. Those are skipped when their list is empty, so no heading is left without
// content. The group's words are joined with spaces, so `a` and `b` give commands that start with
// `a b`.
std::string renderProse(const Surface& s) {
  const std::string prefix = Join(s.Group, " ");
  std::string out = "# " + prefix + "\n\n";
  out += "Spec-driven CLI. Every verb issues an HTTP request against the API base " + s.BaseURL + ".\n\n";
  out += authSentence(s.Auth) + "\n";
  for (const auto& v : s.Verbs) WriteVerb(out, prefix, v);
  if (!s.Actions.empty()) writeActions(out, prefix, s.Actions);
  if (!s.Restrict.empty()) writeRestrictions(out, s.Restrict);
  if (!s.Denied.empty()) writeDenied(out, prefix, s.Denied);
  if (!s.DocLinks.empty()) writeSeeAlso(out, s.DocLinks);
  return out;
}

// Works in two passes, since the padding of the first line depends on the widest label of all.
// `<id> (path, string)` is 19 wide and `--page (query, integer)` is 23, so the first gets 4 spaces
// before the two that separate the columns.
std::vector<std::string> paramHelpLines(const std::vector<ParamInfo>& params) {
  std::vector<std::string> labels;
  size_t width = 0;
  for (const auto& p : params) {
    std::string display = p.Kind == "path" ? "<" + p.Name + ">" : "--" + p.Name;
    labels.push_back(display + " (" + p.Kind + ", " + p.Type + ")");
    width = std::max(width, RuneCount(labels.back()));
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < params.size(); ++i) {
    // The subtraction is unsigned and cannot wrap, because `width` is the maximum of these same
    // counts. Measuring the labels differently in the two passes would break that.
    std::string line = labels[i] + std::string(width - RuneCount(labels[i]), ' ');
    line += "  ";
    line += params[i].Required ? "required" : "optional";
    if (!params[i].Desc.empty()) line += "  " + params[i].Desc;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Plain text for a terminal rather than Markdown, with the parameters taken from `paramsOf` and
// aligned by `paramHelpLines`.
std::string leafDescription(const opDescriptor& d) {
  std::string out = d.Method + " " + d.Path + (d.Destructive ? " (destructive)" : "") + "\n\n";
  out += "Authorized by: " + d.Grant + "\n";
  if (!d.Describe.empty()) out += d.Describe + "\n";
  auto params = paramsOf(d);
  if (!params.empty()) {
    out += "\nParameters:\n";
    for (const auto& line : paramHelpLines(params)) out += "  " + line + "\n";
  }
  // Offered only where there are body flags for the file to stand in for.
  if (!d.BodyFlags.empty()) out += "\n--body-file <path> supplies the full JSON body instead of the body flags.\n";
  if (d.FixedBody) out += "\n" + fixedBodySentence(*d.FixedBody) + "\n";
  if (!d.Omitted.empty()) out += "\n" + omittedSentence(d.Omitted) + "\n";
  out += "\nUse --dry-run to print the resolved request without firing it.";
  return out;
}

}  // namespace ostrel::engine
