// Whether a page of a listing says that more items follow it. A page shorter
// than the size asked for usually ends a listing, but a server that caps its
// pages below that size answers short pages all the way; what tells the two
// apart is what the response says about the rest: a Link header with
// rel="next" (RFC 8288), or a total count (X-Total-Count, X-Total) above the
// items seen so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http/message.h"

namespace ostrel::engine {

// What in `headers` says that more than `itemsSoFar` items exist, as a short
// text for messages ("Link rel=\"next\"", "X-Total-Count: 120, 50 item(s) so
// far"); nothing when the response says no such thing.
std::optional<std::string> MoreToCome(const http::Headers& headers, uint64_t itemsSoFar);

}  // namespace ostrel::engine
