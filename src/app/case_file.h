// The case files of `loomwright test`: what a policy must allow and refuse,
// one case per KDL node. The node's name says what must happen, its first
// argument is the command line under the surface:
//
//   sends "repo get ostrel-a r" GET "/repos/ostrel-a/r"
//   sends "issue list ostrel-a r --state open" GET "/repos/ostrel-a/r/issues" query.state=open
//   sends "milestone close ostrel-a r 3" PATCH "/repos/ostrel-a/r/milestones/3" body.state=closed
//   denied "repo archive ostrel-a r" "web interface"
//   restricted "repo get acme r"
//   gated "repo get \"a;b\" r"
//   usage "repo edit ostrel-a r --archived" "archived"
//   plan "issue view ostrel-a r 1" GET "/repos/ostrel-a/r/issues/1" GET "/repos/ostrel-a/r/issues/1/comments"
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::app {

struct CaseRequest {
  std::string method, path;
};

struct PolicyCase {
  std::string file;
  int line = 0, column = 0;
  std::string kind;     // sends, denied, restricted, gated, usage, plan
  std::string command;  // as written
  std::vector<std::string> words;  // the command line split as a shell would, without expansion
  CaseRequest request;                                    // sends
  std::vector<std::pair<std::string, std::string>> query; // sends: query.NAME=VALUE
  std::vector<std::pair<std::string, json::Value>> body;  // sends: body.NAME=VALUE
  std::string part;                                       // refusals: text the message must hold
  std::vector<CaseRequest> plan;                          // plan: the requests in order

  // "cases.kdl:12:3"
  std::string Where() const;
};

// Every case of the file, in order; the first malformed case fails the read
// with its position.
Result<std::vector<PolicyCase>> ReadCaseFile(const std::string& path);

}  // namespace ostrel::app
