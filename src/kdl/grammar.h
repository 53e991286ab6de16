// The node grammar shared by KDL 1 and KDL 2: documents, nodes, entries,
// type annotations, children blocks and slashdash comments.
#pragma once

#include <string_view>

#include "base/error.h"
#include "kdl/chars.h"
#include "kdl/document.h"

namespace ostrel::kdl {

Result<Document> ParseDocument(std::string_view bytes, std::string_view source, Dialect d);

}  // namespace ostrel::kdl
