#include "guard/audit_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "guard/contain.h"
#include "guard/rotating_file.h"
#include "guard/uuid.h"
#include "local/fs.h"

namespace ostrel::guard {
namespace {

// The log's own directory must be a real directory of this user: through a
// link, or in a directory someone else controls, the lines could be sent to
// (or hidden in) a place of another's choosing. A link is refused before
// anything is made through it, a dangling one included.
Status MakeLogDir(const std::string& path) {
  std::string dir = local::DirName(path);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    if (auto made = local::MakeDirs(dir, 0700); !made) return FailPrefix("audit: mkdir " + dir + ": ", made.error());
  }
  if (auto own = local::CheckOwnDir(dir); !own) {
    return Fail("audit: " + own.error().Text() + "; the audit log is kept only in a real directory owned by this user");
  }
  return {};
}

}  // namespace

const Error& ErrPathUnset() {
  static const Error err = Error::New("audit: log path not configured");
  return err;
}

const Error& ErrNoRoomForLine() {
  static const Error err = Error::New("audit: no room for the line");
  return err;
}

Writer::Writer(WriterOptions options) : options_(std::move(options)) {}

Writer::~Writer() = default;

int64_t Writer::MaxBytes() const {
  if (options_.max_bytes > 0) return options_.max_bytes;
  int64_t mb = options_.max_size_mb > 0 ? options_.max_size_mb : kDefaultMaxSizeMB;
  return mb * 1024 * 1024;
}

const Environment& Writer::Env() const {
  static const MapEnvironment nothing;
  return options_.env ? *options_.env : nothing;
}

std::chrono::system_clock::time_point Writer::Now() const {
  return options_.now ? options_.now() : std::chrono::system_clock::now();
}

Status Writer::Preflight() const {
  const std::string& path = options_.path;
  if (path.empty()) return Fail(ErrPathUnset());
  if (auto made = MakeLogDir(path); !made) return made;
  auto fd = RotatingFile::OpenForAppend(path, 0600);
  if (!fd) return FailPrefix("audit: open " + path + ": ", fd.error());
  if (close(*fd) != 0) return OsError("close", path, errno);
  return {};
}

RotatingFile& Writer::Log() {
  if (!log_) {
    // Once the file is open its lines go to the open descriptor; the path,
    // and so the directory, is followed again only when another process has
    // moved the file aside, and then the directory is checked again first.
    log_ = std::make_unique<RotatingFile>(
        options_.path, MaxBytes(), [this] { return Now(); },
        [this]() -> Status {
          if (auto made = MakeLogDir(options_.path); !made) {
            dir_refused_ = made.error();
            return made;
          }
          return {};
        });
  }
  return *log_;
}

Status Writer::Reserve(const Record& base, size_t lines) {
  if (lines == 0) return {};
  const std::string& path = options_.path;
  if (path.empty()) return Fail(ErrPathUnset());
  auto refuse = [](const std::string& why) {
    return Fail(Error::Wrap(why + " (a request that changes something is sent only when its line can be written)",
                            ErrNoRoomForLine()));
  };
  if (auto made = MakeLogDir(path); !made) return refuse(made.error().Text());
  const auto bytes = static_cast<int64_t>(lines) * (static_cast<int64_t>(EncodeRecord(base).size()) + kLineRoomBytes);
  std::lock_guard lock(mu_);
  if (auto reserved = Log().Reserve(bytes); !reserved) {
    return refuse("audit: reserve room for the line in " + path + ": " + reserved.error().Text());
  }
  return {};
}

Status Writer::Append(Record record) {
  const std::string& path = options_.path;
  if (path.empty()) return Fail(ErrPathUnset());
  auto now = Now();
  if (record.timestamp == 0) {
    record.timestamp = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  }
  if (record.id.empty()) {
    auto id = NewUUIDv7(now);
    if (!id) return Fail(id.error());
    record.id = std::move(*id);
  }
  std::string line = EncodeRecord(record) + "\n";

  std::lock_guard lock(mu_);
  dir_refused_.reset();
  if (auto written = Log().Write(line); !written) {
    if (dir_refused_) return Fail(*dir_refused_);
    return FailPrefix("audit: write " + path + ": ", written.error());
  }
  return {};
}

Status Writer::WrapHook(const Context& ctx, const VerbAction& action, const CompletionHook& on_complete,
                        const Record& base) {
  auto start = Now();
  auto steady_start = std::chrono::steady_clock::now();
  // The record is written however the action ends, a throw included.
  Status result = RunContained(action, ctx);
  Record record = base;
  if (record.session_id.empty()) record.session_id = ResolveSessionID(ctx, Env());
  record.decision = "accept";
  record.exit_code = 0;
  // The wall clock may be stepped while the action runs; without a clock of
  // its own the writer times the action on the monotonic clock.
  auto elapsed = options_.now ? std::chrono::duration_cast<std::chrono::nanoseconds>(Now() - start)
                              : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - steady_start);
  record.duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (!result) {
    record.exit_code = 1;
    record.error = result.error().Text();
  }
  if (on_complete) on_complete(record);
  AppendOrReport(std::move(record));
  return result;
}

void Writer::AppendOrReport(Record record) {
  Status appended;
  try {
    appended = Append(std::move(record));
  } catch (...) {
    // Encoding a record needs memory too; its loss is reported like any
    // failed append, and the verb's own outcome stands.
    appended = std::unexpected(ErrorFromException(std::current_exception(), "writing the record"));
  }
  if (appended) return;
  // The writer's own failures carry the prefix already.
  const std::string& text = appended.error().Text();
  std::fprintf(stderr, "%s%s\n", text.starts_with("audit: ") ? "" : "audit: ", text.c_str());
}

std::string ResolveSessionID(const Context&, const Environment& env) {
  return env.Get("CLAUDE_SESSION_ID").value_or("");
}

}  // namespace ostrel::guard
