#include "policy_sample.h"

#include <array>
#include <string_view>

namespace ostrel::kdl::bench {
namespace {

constexpr std::string_view kHeader = R"kdl(// Forge surface: what automated agents may do against the code forge.
wrap ostrel ops forgejo {
    spec "forgejo.json"
    base-url {
        value {
            ssm "/ostrel/forgejo/base-url"
            env FORGEJO_URL
        }
    }
    auth header-token {
        header Authorization
        prefix "token "
        value ssm "/ostrel/forgejo/api-token"
    }
    never delete * message="deleting is reserved for people (fail-closed)"
    restrict owner "ostrel-*" "infra-*"
    doc-link "../ostrel-kdl.md" "ostrel-kdl.md" desc="how the surface is authored"
)kdl";

constexpr std::array<std::string_view, 8> kResources = {"issue", "pull", "repo", "label",
                                                        "milestone", "release", "branch", "comment"};

std::string Section(std::string_view r, int i) {
  std::string s;
  std::string n = std::to_string(i);
  s += "    /* " + std::string(r) + " operations, group " + n + " */\n";
  s += "    can list " + std::string(r) + " limit=50 state=open\n";
  s += "    can get " + std::string(r) + " {\n        describe \"Show one " + std::string(r) +
       " with its metadata\"\n    }\n";
  s += "    can create " + std::string(r) + " {\n        op \"" + std::string(r) + "Create" + n +
       "\"\n        body draft=#false notify=#true retries=3 ratio=0.75\n    }\n";
  s += "    cannot edit " + std::string(r) + " message=#\"edits go through review: \"ostrel review\"\"#\n";
  s += "    override can edit " + std::string(r) + " title\n";
  s += "    action sync-" + std::string(r) + "-" + n + " {\n";
  s += "        describe \"\"\"\n            Copies every open " + std::string(r) +
       " to the mirror,\n            then waits until the mirror reports it.\n            \"\"\"\n";
  s += "        input owner required=#true help=\"repository owner\"\n";
  s += "        input limit default=100\n";
  s += "        call list " + std::string(r) + " owner=$owner limit=$limit as=items\n";
  s += "        poll get " + std::string(r) + " until=\"state == 'done'\" every=\"5s\" timeout=\"2m\"  // keep it short\n";
  s += "    }\n";
  return s;
}

}  // namespace

std::string PolicySample() {
  std::string doc(kHeader);
  for (int i = 0; doc.size() < 11 * 1024 - 600; ++i) doc += Section(kResources[i % kResources.size()], i);
  doc += "}\n";
  return doc;
}

}  // namespace ostrel::kdl::bench
