// The audit log writer: appends one JSON line per record to a size-rotated
// file, times wrapped actions and completes their records.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/environment.h"
#include "base/error.h"
#include "guard/audit_record.h"

namespace ostrel::guard {

class RotatingFile;

// "audit: log path not configured"
const Error& ErrPathUnset();

// In the chain of every failure of Writer::Reserve: the line of a run that
// would change something cannot be written, so the run does not start.
const Error& ErrNoRoomForLine();

inline constexpr int64_t kDefaultMaxSizeMB = 100;

// What Writer::Reserve sets aside for a line beyond its base record: room
// for the members completed when the verb ends, an error text that quotes a
// response among them.
inline constexpr int64_t kLineRoomBytes = 16 * 1024;

struct WriterOptions {
  std::string path;
  std::function<std::chrono::system_clock::time_point()> now;  // absent: the system clock
  int64_t max_size_mb = 0;  // 0: kDefaultMaxSizeMB
  int64_t max_bytes = 0;    // when set, overrides max_size_mb (small limits in tests)
  // Where the session id and the repository root's cache come from; must
  // outlive the writer. Absent: an environment with nothing set.
  const Environment* env = nullptr;
};

using VerbAction = std::function<Status(const Context&)>;
using CompletionHook = std::function<void(Record&)>;

class Writer {
 public:
  explicit Writer(WriterOptions options);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  const std::string& Path() const { return options_.path; }
  int64_t MaxBytes() const;
  const Environment& Env() const;

  // Start-up check: the directory can be created and the file opened for append.
  Status Preflight() const;

  // Before a run that may send a request that changes something: makes sure
  // `lines` lines that start as `base` can be appended to the log (room for
  // them is allocated past its end; see RotatingFile::Reserve). Nothing to do
  // for 0 lines. Fails with "audit: reserve room for the line in PATH:
  // <cause> ..." (ErrNoRoomForLine in its chain).
  Status Reserve(const Record& base, size_t lines);

  // Fills ts and id when empty and appends the record as one line.
  Status Append(Record record);
  // Append, with a failure reported as one "audit: ..." line on stderr (the
  // prefix written once): the outcome of the verb it records stands either
  // way.
  void AppendOrReport(Record record);

  // Runs the action, completes `base` (accept, exit code, duration, error,
  // session), lets `on_complete` adjust it and appends it. An append failure
  // is reported on stderr; the action's own result is returned unchanged.
  Status WrapHook(const Context& ctx, const VerbAction& action, const CompletionHook& on_complete, const Record& base);

 private:
  std::chrono::system_clock::time_point Now() const;
  // The log file, made on first use; its directory is checked before every
  // open of its path. Called with mu_ held.
  RotatingFile& Log();

  WriterOptions options_;
  std::mutex mu_;
  std::unique_ptr<RotatingFile> log_;
  // Why the log's directory was refused the last time the path was to be
  // opened: the append's error as it stands, without the write's prefix.
  std::optional<Error> dir_refused_;
};

// The agent session id: CLAUDE_SESSION_ID of `env`, or empty. The context
// carries no session of its own in this program, so the variable decides.
std::string ResolveSessionID(const Context& ctx, const Environment& env);

}  // namespace ostrel::guard
