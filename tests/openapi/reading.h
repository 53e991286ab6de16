// Everything an operation takes as input, read through the index and printed
// as text: two loads of a description read alike exactly when these texts are
// equal. Shared by the loading tests and the description fuzz target, so it
// includes no test framework.
#pragma once

#include <string>
#include <vector>

#include "openapi/params.h"
#include "openapi/spec.h"

namespace ostrel::openapi::testing {

// A schema as the surface reads it, `depth` levels of properties and items
// down ("none" for nullptr).
void DescribeSchema(const Schema* s, int depth, std::string& out);

// One operation: its query, form and body inputs as mounting reads them, and
// every parameter and media type of the path item and the operation.
std::string Inputs(const spec& s, const operation& op);

// Every operation's inputs in index order, read front to back or back to
// front.
std::vector<std::string> EveryInput(const spec& s, bool reversed);

}  // namespace ostrel::openapi::testing
