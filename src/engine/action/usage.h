// What an action's leaf says of itself: its one-line usage and the long
// description of its help text, the surface reference and the MCP tool.
#pragma once

#include <string>

#include "engine/action/action.h"

namespace ostrel::engine {

std::string actionUsage(const actionDescriptor& d);
std::string actionDescription(const actionDescriptor& d);

}  // namespace ostrel::engine
