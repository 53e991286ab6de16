#include "stepflow/rollback.h"

#include <string>

namespace ostrel::stepflow {

RollbackResult rollback(const std::vector<const Step*>& executed, const Inputs& strVars, const Bindings& bindings,
                        Runner& runner) {
  RollbackResult out;
  const Resolver resolve = [&](std::string_view value) { return ResolveArg(value, strVars, bindings); };
  std::vector<Error> failures;
  for (auto it = executed.rbegin(); it != executed.rend(); ++it) {
    const Step& step = **it;
    if (!step.Compensate) continue;
    const Compensation& comp = *step.Compensate;
    // Neither the action's cancel signal nor its deadline reaches the undo;
    // its own deadline keeps one that hangs from holding the older ones back.
    const Context own = Context::Background().WithTimeout(runner.CompensationTimeout());
    auto fired = runner.Fire(own, *comp.Leaf, comp.Args, resolve);
    if (fired) {
      ++out.compensated;
      continue;
    }
    failures.push_back(Error::Prefix("compensate " + comp.Leaf->Label() + ": ", fired.error()));
  }
  if (failures.empty()) return out;
  if (failures.size() == 1) {
    out.err = failures.front();
    return out;
  }
  // A chain has one cause; the first failure stays reachable, the others
  // contribute their text.
  std::string text;
  for (const Error& failure : failures) {
    if (!text.empty()) text += '\n';
    text += failure.Text();
  }
  out.err = Error::Wrap(std::move(text), failures.front());
  return out;
}

}  // namespace ostrel::stepflow
