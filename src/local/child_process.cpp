/*
 * Runs a child process and collects its output through pipes. StartChild spawns it and hands the
 * pid and the read ends to a RunningChild; Collect drains them within the time, cancellation and
 * size bounds, then reaps the process. Wait turns every end but a normal exit into an error, and
 * WaitStdout also refuses a non-zero exit status. A child can be collected once; one that is
 * dropped or exceeds a bound is killed and reaped by Abandon.
 */
#include "local/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

extern char** environ;

namespace ostrel::local {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // Ownership moves and the source is left at -1, so a descriptor is closed once. Declaring this
  // constructor also rules out copies.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() { Close(); }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Result<Pipe> MakePipe() {
  int fds[2];
  // Without O_CLOEXEC another child started meanwhile could inherit the write end and hold back
  // the end of file that Drain waits for. The copies made by dup2 in the child do not carry the
  // flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with the default action of SIGPIPE and SIGXFSZ, which
// this process may ignore for its own writes: an ignored signal is inherited,
// and a shell script cannot take it back.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    // The signal set has no effect unless this flag is set.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// While a context is watched, how often its cancellation is looked at.
constexpr std::chrono::milliseconds kCancelCheck{50};

// An empty optional or a null context means that bound does not apply.
struct DrainBounds {
  std::optional<Clock::time_point> deadline;
  const Context* context = nullptr;
  std::optional<size_t> max_output_bytes;
};

// Reads both pipes until they close, or until a bound ends the run: the
// outcome is kExited when they closed.
ChildEnd Drain(Fd& out, Fd& err, ChildOutput& result, const DrainBounds& bounds) {
  char buf[16384];
  while (out.get() >= 0 || err.get() >= 0) {
    if (bounds.context && bounds.context->Cancelled()) return ChildEnd::kCancelled;
    int wait_ms = -1;
    if (bounds.deadline) {
      // Rounding up keeps a remainder of 0.4 ms at 1, so the run is not ended early and poll is
      // not called with a zero wait.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*bounds.deadline - Clock::now()).count();
      if (left <= 0) return ChildEnd::kTimedOut;
      wait_ms = static_cast<int>(left);
    }
    // With 2000 ms left and a context the wait is 50 ms, with 20 ms left it stays 20, and with no
    // deadline the -1 becomes 50. With neither, poll waits until a pipe is ready.
    if (bounds.context && (wait_ms < 0 || wait_ms > kCancelCheck.count())) wait_ms = kCancelCheck.count();
    pollfd fds[2];
    Fd* owners[2];
    int n = 0;
    // Closed pipes are left out, so a slot number does not tell which pipe it is; `owners` keeps
    // the link.
    for (Fd* fd : {&out, &err}) {
      if (fd->get() < 0) continue;
      fds[n] = {fd->get(), POLLIN, 0};
      owners[n++] = fd;
    }
    int ready = poll(fds, n, wait_ms);
    if (ready < 0 && errno != EINTR) return ChildEnd::kExited;
    for (int i = 0; ready > 0 && i < n; ++i) {
      // A hang-up may come without POLLIN, so any event leads to a read, and a read of 0 closes
      // the pipe.
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (owners[i] == &out ? result.out : result.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        owners[i]->Close();
      }
    }
    // Only standard output counts, and exactly the limit is allowed. The check follows the append,
    // so result.out can exceed the limit by up to one buffer.
    if (bounds.max_output_bytes && result.out.size() > *bounds.max_output_bytes) return ChildEnd::kOutputTooLarge;
  }
  return ChildEnd::kExited;
}

// A signal handler can interrupt waitpid, hence the retry. Callers clear pid_ as they pass it,
// because a reaped pid may be reused by another process.
int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

Result<RunningChild> StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) return Fail("run: no program given");
  auto out = MakePipe();
  if (!out) return Fail(out.error());
  Result<Pipe> err = options.capture_stderr ? MakePipe() : Result<Pipe>(Pipe{});
  if (!err) return Fail(err.error());

  FileActions actions;
  // Standard output is piped in every mode. An interactive child keeps this process's input and,
  // unless captured, its error stream; otherwise both are tied to /dev/null.
  if (!options.interactive) posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), 1);
  if (options.capture_stderr) {
    posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), 2);
  } else if (!options.interactive) {
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), options.dir.c_str());

  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn call; the list must end in a null
  // pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  SpawnAttributes attributes;
  int rc = posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(), args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return Fail("start " + argv[0] + ": " + std::strerror(rc));

  RunningChild child;
  child.program_ = argv[0];
  child.pid_ = pid;
  // Only the read ends are kept. The write ends close when `out` and `err` go out of scope; left
  // open here, they would keep Drain from seeing the end of output.
  child.out_ = out->read.Release();
  child.err_ = err->read.Release();
  child.timeout_ = options.timeout;
  if (options.timeout) child.deadline_ = Clock::now() + *options.timeout;
  // The context is not owned and must outlive the collecting of the child.
  child.context_ = options.context;
  child.max_output_bytes_ = options.max_output_bytes;
  return child;
}

// The assignment starts with Abandon, so the members must already stand for no descriptors and no
// process.
RunningChild::RunningChild(RunningChild&& other) noexcept { *this = std::move(other); }

RunningChild& RunningChild::operator=(RunningChild&& other) noexcept {
  if (this != &other) {
    Abandon();
    program_ = std::move(other.program_);
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
    timeout_ = other.timeout_;
    deadline_ = other.deadline_;
    context_ = other.context_;
    max_output_bytes_ = other.max_output_bytes_;
  }
  return *this;
}

RunningChild::~RunningChild() { Abandon(); }

void RunningChild::Abandon() {
  if (out_ >= 0) close(std::exchange(out_, -1));
  if (err_ >= 0) close(std::exchange(err_, -1));
  // The test matters because kill with -1 would signal every process this one may signal. Killing
  // comes before reaping, which could otherwise block on a running child.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(std::exchange(pid_, -1));
  }
}

Result<ChildOutput> RunningChild::Collect() {
  if (pid_ <= 0) return Fail("run: " + program_ + " already waited for");
  Fd out(std::exchange(out_, -1)), err(std::exchange(err_, -1));
  ChildOutput result;
  DrainBounds bounds{deadline_, context_, max_output_bytes_};
  if (context_) {
    // The earlier deadline wins: with 10 s left of the timeout and 3 s left in the context, the
    // run ends after 3 s. The timeout has been counting since StartChild.
    if (auto d = context_->Deadline(); d && (!bounds.deadline || *d < *bounds.deadline)) bounds.deadline = d;
  }
  result.end = Drain(out, err, result, bounds);
  if (result.end != ChildEnd::kExited) {
    // The output read so far is still returned, with result.end telling why the run stopped.
    Abandon();
    return result;
  }
  int status = Reap(std::exchange(pid_, -1));
  if (WIFSIGNALED(status)) {
    result.end = ChildEnd::kSignalled;
    result.signal = WTERMSIG(status);
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Result<ChildOutput> RunningChild::Wait() {
  auto result = Collect();
  if (!result) return result;
  // A non-zero exit status is still a result here, and the caller must look at exit_code.
  switch (result->end) {
    case ChildEnd::kExited: return result;
    case ChildEnd::kSignalled: return Fail(program_ + ": " + strsignal(result->signal));
    case ChildEnd::kTimedOut:
      return Fail(program_ + ": timed out" + (timeout_ ? " after " + FormatDuration(*timeout_) : std::string()));
    case ChildEnd::kCancelled: return Fail(program_ + ": cancelled");
    case ChildEnd::kOutputTooLarge:
      return Fail(program_ + ": output larger than " + std::to_string(*max_output_bytes_) + " bytes");
  }
  return result;
}

Result<std::string> RunningChild::WaitStdout() {
  auto run = Wait();
  if (!run) return Fail(run.error());
  if (run->exit_code != 0) {
    std::string text = program_ + ": exit status " + std::to_string(run->exit_code);
    // The text is empty when standard error was not captured.
    if (!run->err.empty()) text += ": " + run->err;
    return Fail(text);
  }
  // The explicit move is needed because a member of a local is not moved by a plain return.
  return std::move(run->out);
}

Result<ChildOutput> RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  auto child = StartChild(argv, options);
  if (!child) return Fail(child.error());
  return child->Wait();
}

Result<std::string> ChildStdout(const std::vector<std::string>& argv, const ChildOptions& options) {
  auto child = StartChild(argv, options);
  if (!child) return Fail(child.error());
  return child->WaitStdout();
}

}  // namespace ostrel::local
