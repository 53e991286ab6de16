// Undoing completed steps, shared by a failed call and a tripped canary.
#pragma once

#include <vector>

#include "stepflow/stepflow.h"

namespace ostrel::stepflow {

struct RollbackResult {
  int compensated = 0;  // compensations that succeeded
  Error err;            // the failed compensations, one line each; absent when none failed
};

// Compensates `executed` newest first; a failed compensation does not stop
// the walk, since the earlier steps still deserve their undo. Each
// compensation runs on a context of its own, bounded by the runner's
// CompensationTimeout(): the action's context may be the very thing that was
// cancelled.
RollbackResult rollback(const std::vector<const Step*>& executed, const Inputs& strVars, const Bindings& bindings,
                        Runner& runner);

}  // namespace ostrel::stepflow
