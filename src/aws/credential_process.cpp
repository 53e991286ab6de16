#include "aws/credential_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "aws/json_member.h"
#include "aws/timestamp.h"
#include "base/quote.h"
#include "json/parse.h"

extern char** environ;

namespace ostrel::aws {
namespace {

constexpr size_t kMaxOutputBytes = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2];
};

std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended abnormally";
}

// Reads the child's output until it closes stdout, the output grows too
// large, or time runs out. Returns an empty error on success.
Error ReadOutput(const Context& ctx, int fd, Context::Clock::time_point deadline, std::string& out) {
  char buf[4096];
  for (;;) {
    if (ctx.Cancelled()) return Error::New("context canceled");
    auto now = Context::Clock::now();
    if (now >= deadline) return Error::New("timed out");
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(wait, 50)));
    if (ready < 0 && errno != EINTR) return Error::New(std::string("poll: ") + std::strerror(errno));
    if (ready <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::New(std::string("read: ") + std::strerror(errno));
    if (n == 0) return Error();
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxOutputBytes) return Error::New("output larger than 1 MiB");
  }
}

}  // namespace

Result<std::vector<std::string>> SplitCommandLine(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (IsBlank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos) return Fail("no closing quotation");
      word.append(command.substr(i + 1, close - i - 1));
      i = close;
      in_word = true;
    } else if (c == '"') {
      in_word = true;
      for (++i;; ++i) {
        if (i >= command.size()) return Fail("no closing quotation");
        if (command[i] == '"') break;
        if (command[i] == '\\' && i + 1 < command.size() && std::strchr("\"\\$`\n", command[i + 1])) ++i;
        word += command[i];
      }
    } else if (c == '\\') {
      if (i + 1 >= command.size()) return Fail("no escaped character");
      word += command[++i];
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) return Fail("empty command");
  return words;
}

Result<Credentials> ParseProcessCredentials(std::string_view output, std::chrono::system_clock::time_point now) {
  // The parser's own message may quote the input, which holds the secret.
  auto doc = json::Parse(output);
  if (!doc || !doc->is_object()) return Fail("output is not a JSON object");
  const json::Value* version = doc->Find("Version");
  if (version == nullptr || !version->is_number() || version->as_number() != 1)
    return Fail("unsupported Version (want 1)");
  Credentials creds;
  creds.AccessKeyId = TextMember(*doc, "AccessKeyId");
  creds.SecretAccessKey = TextMember(*doc, "SecretAccessKey");
  creds.SessionToken = TextMember(*doc, "SessionToken");
  creds.Source = "credential_process";
  if (creds.AccessKeyId.empty()) return Fail("output has no AccessKeyId");
  if (creds.SecretAccessKey.empty()) return Fail("output has no SecretAccessKey");
  if (auto expiration = TextMember(*doc, "Expiration"); !expiration.empty()) {
    auto when = ParseTimestamp(expiration);
    if (!when) return Fail("Expiration " + Quote(expiration) + " is not an RFC 3339 time");
    if (*when <= now) return Fail("returned expired credentials (Expiration " + expiration + ")");
    creds.Expires = when;
  }
  return creds;
}

Result<Credentials> RunCredentialProcess(const Context& ctx, std::string_view command, std::chrono::milliseconds limit) {
  auto argv_words = SplitCommandLine(command);
  if (!argv_words) return FailPrefix("credential_process: ", argv_words.error());
  std::vector<char*> argv;
  for (auto& w : *argv_words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Pipe out;
  if (!out.ok()) return Fail(std::string("credential_process: pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
  // The helper starts with the default SIGPIPE and SIGXFSZ: this process
  // ignores them for its own writes, and an ignored signal is inherited.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail("credential_process: run " + Quote((*argv_words)[0]) + ": " + std::strerror(rc));
  out.CloseWrite();

  auto deadline = Context::Clock::now() + limit;
  if (auto d = ctx.Deadline(); d && *d < deadline) deadline = *d;
  std::string output;
  Error read_error = ReadOutput(ctx, out.read_end(), deadline, output);
  if (read_error) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (read_error) return FailPrefix("credential_process: ", read_error);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("credential_process: " + ExitText(status));
  auto creds = ParseProcessCredentials(output, std::chrono::system_clock::now());
  if (!creds) return FailPrefix("credential_process: ", creds.error());
  return creds;
}

}  // namespace ostrel::aws
