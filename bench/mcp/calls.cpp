// The MCP client of the per-call benchmark: starts the server in a
// directory, opens a session, makes CALLS sequential GET tools/calls, one
// issue each, and checks every answer (its id, no error, the issue it names).
// Compiled, so that what is timed is the server and not the client: curl, on
// the other side of the comparison, is a compiled client too.
//
//   calls PROGRAM DIRECTORY CALLS
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "calls: %s\n", why.c_str());
  std::exit(1);
}

class Server {
 public:
  Server(const char* program, const char* directory) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, directory);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("mcp"), nullptr};
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) Die("cannot start the server");
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }

  nlohmann::json Request(long id, const std::string& method, const std::string& params) {
    std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                       R"(","params":)" + params + "}\n";
    for (size_t done = 0; done < line.size();) {
      ssize_t n = write(to_, line.data() + done, line.size() - done);
      if (n <= 0) Die("write");
      done += static_cast<size_t>(n);
    }
    nlohmann::json answer = nlohmann::json::parse(ReadLine());
    if (!answer.contains("id") || answer["id"] != id || !answer.contains("result")) Die("unexpected answer: " + answer.dump());
    return answer["result"];
  }

  int Finish() {
    close(to_);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) Die("waitpid");
    return status;
  }

 private:
  std::string ReadLine() {
    for (;;) {
      size_t nl = buffer_.find('\n', start_);
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(start_, nl - start_);
        start_ = nl + 1;
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      char chunk[65536];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) Die("the server closed its output");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  std::string buffer_;
  size_t start_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Die("usage: calls PROGRAM DIRECTORY CALLS");
  long calls = std::atol(argv[3]);
  Server server(argv[1], argv[2]);
  server.Request(0, "initialize",
                 R"({"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}})");
  for (long i = 1; i <= calls; ++i) {
    nlohmann::json result = server.Request(
        i, "tools/call",
        R"({"name":"ops_forgejo_issue_get","arguments":{"owner":"ostrel-bench","repo":"tools","index":")" +
            std::to_string(i) + R"("}})");
    if (result.value("isError", true) || result["structuredContent"].value("number", -1L) != i) {
      Die("unexpected result: " + result.dump());
    }
  }
  if (server.Finish() != 0) Die("the server did not exit cleanly");
  return 0;
}
