/*
 * Renders the inputs of indexed operations as plain text, so that two loads of a description can
 * be compared as strings. EveryInput walks the index and collects operations, Inputs builds the
 * text for one of them, and DescribeSchema appends schema text to the string its caller passes in.
 * Sequences are printed in the order they are stored, so a change of order shows up as a
 * difference.
 */
#include "openapi/reading.h"

namespace ostrel::openapi::testing {

namespace {

std::string Params(const std::vector<param>& params) {
  std::string out;
  for (const auto& p : params) {
    out += p.Name + ":" + p.Type + (p.Required ? "!" : "") + (p.secret ? "*" : "") + "(" + p.Description + ") ";
  }
  return out;
}

}  // namespace

void DescribeSchema(const Schema* s, int depth, std::string& out) {
  if (s == nullptr) {
    out += "none";
    return;
  }
  out += "{types:";
  for (const auto& t : s->types) out += t + ",";
  out += " format:" + s->format + " desc:" + s->description + (s->nullable ? " nullable" : "") +
         (s->write_only ? " writeOnly" : "") + " required:";
  for (const auto& r : s->required) out += r + ",";
  // The depth limit is what ends the walk on a schema that contains itself. At depth 0 a schema
  // still prints its types, format and required names, but not its properties or items.
  if (depth > 0) {
    for (const auto& [name, ref] : s->properties) {
      out += " " + name + "(" + ref.ref + ")=";
      DescribeSchema(ref.value, depth - 1, out);
    }
    if (s->items) {
      out += " items(" + s->items->ref + ")=";
      DescribeSchema(s->items->value, depth - 1, out);
    }
  }
  out += "}";
}

std::string Inputs(const spec& s, const operation& op) {
  std::string out = std::string(op.method) + " " + std::string(op.path) + " " + std::string(op.operationID) +
                    "\n  query: " + Params(queryParamsOf(op)) + "\n  form: " + Params(formParamsOf(op)) + "\n  body: ";
  DescribeSchema(bodySchema(s, op), 3, out);
  out += "\n  parameters:";
  // The path item's parameters print before the operation's own and are not merged with them, so a
  // parameter declared in both places appears twice.
  for (const auto* list : {&op.item->Parameters(), &op.op->Parameters()}) {
    for (const auto& p : *list) {
      out += " [" + p.ref + "]" + (p.value ? p.value->name + "/" + p.value->in : "unresolved");
    }
  }
  const auto& body = op.op->RequestBody();
  out += "\n  content:";
  if (body && body->value) {
    for (const auto& [type, media] : body->value->content) out += " " + type;
  }
  return out + "\n";
}

std::vector<std::string> EveryInput(const spec& s, bool reversed) {
  std::vector<const operation*> all;
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) all.push_back(&op);
  }
  std::vector<std::string> out(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    // Results are stored by index position, not by visiting order. With three operations the
    // reversed run visits 2, 1, 0, and its vector still lines up element by element with a forward
    // run.
    size_t i = reversed ? all.size() - 1 - k : k;
    out[i] = Inputs(s, *all[i]);
  }
  return out;
}

}  // namespace ostrel::openapi::testing
