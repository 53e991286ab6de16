// Whole-document checks run after every body node has been applied.
#pragma once

#include "base/error.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

// spec and auth present, one base-url form at most, every override lifting a deny.
Status Validate(const Trelkfile& doc);

}  // namespace ostrel::policy
