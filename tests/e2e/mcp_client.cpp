/*
 * Starts a child program with its standard streams on three pipes and exchanges newline-ended JSON
 * messages with it from one thread. Pump moves what the child wrote into one buffer for standard
 * output and one for standard error, and ReadLine cuts whole lines from the first. Messages that
 * AnswerTo passes over wait in inbox_, which Next empties before it reads the pipe again. Closing
 * the child's input is the signal to end: CloseAndWait gives it, reaps the child and keeps the
 * status, so the destructor does this only when no caller has.
 */
#include "mcp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Leaves -1 behind, so a second call does nothing and the tests on out_ and err_ see the
// descriptor as closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

McpClient::McpClient(const std::string& program, const std::map<std::string, std::string>& env,
                     const std::string& cwd) {
  // A server that stops reading must fail a write, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  // Index 0 is the read end of each pair and 1 the write end. O_CLOEXEC closes these descriptors
  // in the child, while the dup2 copies on 0, 1 and 2 stay open. Without it the child would hold
  // the write end of its own input and never see that input end.
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> args = {program, "mcp"};
  std::vector<std::string> vars;
  for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
  // These pointers lead into the strings of args and vars, so both vectors must be complete before
  // they are taken and must outlive the spawn.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are dropped here: as long as this process held out[1] or err[1], a read could
  // never report the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // posix_spawn returns its error number instead of setting errno. With pid_ at -1 the destructor
  // waits for no child.
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "spawn " << program << ": " << std::strerror(spawned);
  }
}

McpClient::~McpClient() {
  if (pid_ > 0 && !status_) CloseAndWait();
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
}

void McpClient::SendLine(const std::string& line) {
  std::string data = line + "\n";
  // A pipe may take only part of a long line, so each write goes on from what is already done.
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(in_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ADD_FAILURE() << "write to the server: " << std::strerror(errno);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void McpClient::Send(const json::Value& message) {
  auto text = json::Encode(message);
  ASSERT_TRUE(text.has_value());
  SendLine(*text);
}

void McpClient::Notify(const std::string& method, json::Object params) {
  json::Object m;
  m.Set("jsonrpc", "2.0");
  m.Set("method", method);
  m.Set("params", std::move(params));
  Send(m);
}

// One poll watches both pipes, so a child that writes a lot to standard error does not stall while
// its answer is awaited. True does not mean that bytes arrived: a timeout returns it too.
bool McpClient::Pump(Duration timeout) {
  if (out_ < 0) return false;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int n = poll(fds, err_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  if (n <= 0) return true;
  char buf[65536];
  // Any event leads to a read, not POLLIN alone: a closed far end can show as POLLHUP, and the
  // read then returns 0.
  if (err_ >= 0 && fds[1].revents) {
    ssize_t r = read(err_, buf, sizeof buf);
    if (r > 0) errBuf_.append(buf, static_cast<size_t>(r));
    if (r == 0) CloseFd(err_);
  }
  if (fds[0].revents) {
    ssize_t r = read(out_, buf, sizeof buf);
    if (r > 0) outBuf_.append(buf, static_cast<size_t>(r));
    if (r == 0) {
      CloseFd(out_);
      return false;
    }
  }
  return true;
}

std::optional<std::string> McpClient::ReadLine(Duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    size_t nl = outBuf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = outBuf_.substr(0, nl);
      outBuf_.erase(0, nl + 1);
      return line;
    }
    // The time is looked at only after the buffer, so a line already read is returned even when
    // the timeout is zero.
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!Pump(std::min(left, Duration(200))) && outBuf_.find('\n') == std::string::npos) {
      EXPECT_EQ(outBuf_, "") << "the server's output ended inside a line";
      return std::nullopt;
    }
  }
}

std::optional<json::Value> McpClient::ReadOne(Duration timeout) {
  auto line = ReadLine(timeout);
  if (!line) return std::nullopt;
  auto parsed = json::Parse(*line);
  // A value that parses but is no object fails the test and is still returned. Text that does not
  // parse gives none, as a timeout does.
  EXPECT_TRUE(parsed && parsed->is_object()) << "the server wrote a line that is no JSON object: " << *line;
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> McpClient::NextLine(Duration timeout) {
  auto line = ReadLine(timeout);
  if (line) {
    auto parsed = json::Parse(*line);
    EXPECT_TRUE(parsed && parsed->is_object()) << "the server wrote a line that is no JSON object: " << *line;
  }
  return line;
}

std::optional<json::Value> McpClient::Next(Duration timeout) {
  if (!inbox_.empty()) {
    json::Value v = std::move(inbox_.front());
    inbox_.pop_front();
    return v;
  }
  return ReadOne(timeout);
}

json::Value McpClient::AnswerTo(const json::Value& id, Duration timeout) {
  // Notifications carry no id and match nothing, so they stay in the inbox in the order they came.
  auto matches = [&](const json::Value& m) { return m.Find("id") && *m.Find("id") == id; };
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto it = std::find_if(inbox_.begin(), inbox_.end(), matches);
    if (it != inbox_.end()) {
      json::Value answer = std::move(*it);
      inbox_.erase(it);
      return answer;
    }
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    auto next = left.count() > 0 ? ReadOne(left) : std::nullopt;
    if (!next) break;
    inbox_.push_back(std::move(*next));
  }
  auto text = json::Encode(id);
  ADD_FAILURE() << "no answer to request " << (text ? *text : "?") << "; stderr:\n" << Stderr();
  return json::Value();
}

json::Value McpClient::Request(const std::string& method, json::Object params) {
  // Ids count up from 1000, which keeps them apart from those the tests write by hand, such as 50
  // or 70.
  int id = nextId_++;
  json::Object m;
  m.Set("jsonrpc", "2.0");
  m.Set("id", id);
  m.Set("method", method);
  m.Set("params", std::move(params));
  Send(m);
  return AnswerTo(id);
}

json::Value McpClient::Initialize() {
  json::Object info;
  info.Set("name", "scripted-test-client");
  info.Set("version", "1");
  json::Object params;
  params.Set("protocolVersion", "2025-11-25");
  params.Set("capabilities", json::Object());
  params.Set("clientInfo", std::move(info));
  json::Value answer = Request("initialize", std::move(params));
  Notify("notifications/initialized", {});
  return answer;
}

json::Value McpClient::Call(const std::string& tool, json::Object arguments) {
  json::Object params;
  params.Set("name", tool);
  params.Set("arguments", std::move(arguments));
  // The result is copied out of the temporary answer before that is destroyed; a kept reference
  // would dangle.
  return Member(Request("tools/call", std::move(params)), "result");
}

int McpClient::CloseAndWait(Duration timeout) {
  if (status_) return *status_;
  CloseFd(in_);
  auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Drained meanwhile, so that a server writing at its end never blocks.
    Pump(Duration(20));
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the server did not end after its input closed";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      status_ = -1;
      return -1;
    }
  }
  // The child has ended, but the pipe may still hold its last lines.
  while (Pump(Duration(20)) && out_ >= 0) {
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *status_;
}

const std::string& McpClient::Stderr() {
  while (err_ >= 0) {
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    char buf[65536];
    ssize_t r = read(err_, buf, sizeof buf);
    if (r <= 0) {
      CloseFd(err_);
      break;
    }
    errBuf_.append(buf, static_cast<size_t>(r));
  }
  return errBuf_;
}

const json::Value& Member(const json::Value& object, const std::string& key) {
  // Static, because the returned reference must outlive the call. A member that is found is a
  // reference into object and lives no longer than it.
  static const json::Value kNull;
  const json::Value* v = object.Find(key);
  return v ? *v : kNull;
}

std::string ResultText(const json::Value& result) {
  const json::Value& content = Member(result, "content");
  if (!content.is_array() || content.as_array().size() != 1) {
    ADD_FAILURE() << "a result has exactly one content item";
    return "";
  }
  const json::Value& text = Member(content.as_array()[0], "text");
  return text.is_string() ? text.as_string() : "";
}

}  // namespace ostrel::e2e
