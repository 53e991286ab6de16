// Body members a grant does not let its leaf set (`omit`): the leaf offers no
// flag for them, and a whole body that holds one is refused before it is sent,
// so a member that a deny guards cannot be reached through a broader grant.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "engine/descriptor.h"
#include "json/value.h"
#include "openapi/document.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

// Records the grant's omitted members on the descriptor and drops their body
// and form flags. A member the operation's body does not have is an error
// (an `omit` with a typo would protect nothing), except under a wildcard
// grant, whose resources need not share one body.
Status applyOmit(opDescriptor& d, const policy::Grant& grant, const openapi::Schema* bodySchema);

// The first omitted member `body` holds, refused as a policy denial naming the
// member and the grant; nothing when there is none.
Status checkOmittedMembers(const opDescriptor& d, const json::Object& body);

}  // namespace ostrel::engine
