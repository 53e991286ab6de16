#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostrel::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  return {fds[0], fds[1]};
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::vector<std::string> EnvStrings(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Resolved before fork: the child must only call async-signal-safe functions.
std::string ResolveProgram(const std::string& name, const std::map<std::string, std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  auto path = env.find("PATH");
  std::string dirs = path == env.end() ? "/usr/bin:/bin" : path->second;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

[[noreturn]] void FailChild(int report) {
  int e = errno;
  (void)!write(report, &e, sizeof e);
  _exit(127);
}

void LimitChild(int resource, const std::optional<uint64_t>& bytes, int report) {
  if (!bytes) return;
  rlimit limit{static_cast<rlim_t>(*bytes), static_cast<rlim_t>(*bytes)};
  if (setrlimit(resource, &limit) != 0) FailChild(report);
}

[[noreturn]] void ExecChild(const std::string& program, char** argv, char** envp, const ProcessOptions& options,
                            int in, int out, int err, int report) {
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  // The test ignores SIGPIPE (see RunProcess); the child starts with the
  // default, as from a shell.
  signal(SIGPIPE, SIG_DFL);
  LimitChild(RLIMIT_AS, options.address_space_limit, report);
  LimitChild(RLIMIT_FSIZE, options.file_size_limit, report);
  const std::string& cwd = options.cwd;
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) FailChild(report);
  execve(program.c_str(), argv, envp);
  FailChild(report);
}

// Sends the planned signal once its moment has come; true once it is sent
// (or when none is planned).
bool SignalIfDue(std::optional<ProcessOptions::Signal>& plan, pid_t pid) {
  if (!plan) return true;
  if (plan->when && !plan->when()) return false;
  kill(pid, plan->number);
  plan.reset();
  return true;
}

// Feeds stdin and drains both outputs until they close or the deadline passes.
// Returns false on timeout.
bool Pump(int& in, const std::string& input, int& out, int& err, ProcessResult& result, Clock::time_point deadline,
          std::optional<ProcessOptions::Signal>& signal_plan, pid_t pid) {
  size_t written = 0;
  if (in >= 0 && input.empty()) CloseFd(in);
  char buf[65536];
  while (in >= 0 || out >= 0 || err >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (!SignalIfDue(signal_plan, pid)) left = std::min<decltype(left)>(left, 5);
    pollfd fds[3];
    int n = 0;
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    int ready = poll(fds, n, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        ssize_t w = write(in, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) CloseFd(in);
        continue;
      }
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        CloseFd(fds[i].fd == out ? out : err);
      }
    }
  }
  return true;
}

}  // namespace

ProcessResult RunProcess(const ProcessOptions& options) {
  ProcessResult result;
  if (options.argv.empty()) {
    result.start_error = "empty argv";
    return result;
  }
  std::string program = ResolveProgram(options.argv[0], options.env);
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = EnvStrings(options.env);
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);

  Pipe in = options.stdin_text ? MakePipe() : Pipe{open("/dev/null", O_RDONLY | O_CLOEXEC), -1};
  Pipe out = MakePipe(), err = MakePipe(), report = MakePipe();
  // Closed before the child exists, so that no copy of it can still read
  // when the child first writes, however the two are scheduled.
  if (options.stdout_closed) CloseFd(out.read);
  pid_t pid = fork();
  if (pid == 0) {
    ExecChild(program, argv.data(), envp.data(), options, in.read, out.write, err.write, report.write);
  }
  CloseFd(in.read);
  CloseFd(out.write);
  CloseFd(err.write);
  CloseFd(report.write);
  if (pid < 0) {
    result.start_error = std::string("fork: ") + std::strerror(errno);
    CloseFd(in.write);
    CloseFd(out.read);
    CloseFd(err.read);
    CloseFd(report.read);
    return result;
  }
  int exec_errno = 0;
  if (read(report.read, &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
    result.start_error = std::string("exec ") + program + ": " + std::strerror(exec_errno);
  }
  CloseFd(report.read);

  // A child that stops reading stdin must neither block the test nor kill it
  // with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (in.write >= 0) fcntl(in.write, F_SETFL, fcntl(in.write, F_GETFL) | O_NONBLOCK);
  std::optional<ProcessOptions::Signal> signal_plan = options.send_signal;
  bool finished = Pump(in.write, options.stdin_text.value_or(""), out.read, err.read, result,
                       Clock::now() + options.timeout, signal_plan, pid);
  if (!finished) {
    result.timed_out = true;
    kill(pid, SIGKILL);
  }
  CloseFd(in.write);
  CloseFd(out.read);
  CloseFd(err.read);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ProgramPath() { return OSTREL_BINARY_DIR "/ostrel-kdl-write"; }

std::map<std::string, std::string> BaseEnv(const std::string& home) {
  const char* path = std::getenv("PATH");
  return {
      {"PATH", path ? path : "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_AUTHOR_NAME", "test"},
      {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
      {"GIT_COMMITTER_NAME", "test"},
      {"GIT_COMMITTER_EMAIL", "test@example.invalid"},
      {"LANG", "C"},
  };
}

}  // namespace ostrel::test

namespace ostrel::test {

ProcessResult RunGit(const std::string& home, const std::string& dir, const std::vector<std::string>& args) {
  ProcessOptions o;
  o.argv = {"git", "-C", dir};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = BaseEnv(home);
  o.timeout = std::chrono::seconds(20);
  return RunProcess(o);
}

}  // namespace ostrel::test
