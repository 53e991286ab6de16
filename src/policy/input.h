// Parser of the `input` nodes inside an `action` body.
// Its messages carry no `trelkfile: ` prefix: the action wrapper names the
// action before them.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Input> ParseInput(const kdl::Node& node);

}  // namespace ostrel::policy
