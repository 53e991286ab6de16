// Where long work (a collection paging, a poll waiting) reports how far it
// has come, for a caller that shows it elsewhere than on a terminal: an MCP
// client that asked for progress notifications. It travels with the Context.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // `step` grows with every report of one run (pages fetched, requests
  // sent); `message` says where the work stands, for people. Called on the
  // thread that does the work: a sink that writes elsewhere must be quick.
  virtual void Report(uint64_t step, std::string_view message) const = 0;
};

}  // namespace ostrel
