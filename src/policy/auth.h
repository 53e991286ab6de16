// Parser of the `auth` node of a trelkfile's `wrap` body.
// Each returns its record or the first error; the caller appends the record
// only on success.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Auth> ParseAuth(const kdl::Node& node);

}  // namespace ostrel::policy
