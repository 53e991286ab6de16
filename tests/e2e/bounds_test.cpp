// Memory and time stay bounded whatever a server sends or a path names: the
// response size limit against hostile bodies, files that are not regular
// files or too large to read into memory, and uploads streamed from disk.
// Where memory is the point, the program runs under an address-space limit,
// except in sanitizer builds, whose shadow memory needs terabytes of address
// space; there the lowered response limit shows the same clean failure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/byte_size.h"
#include "base/regular_file.h"
#include "e2e_harness.h"
#include "support/gzip.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// Room for the program itself, but not for a body of kBombBytes.
constexpr uint64_t kAddressSpace = 768 * kMiB;
// What a bomb inflates to: past the address-space limit where one applies.
constexpr uint64_t kBombBytes = test::kAddressSpaceLimitWorks ? 1024 * kMiB : 64 * kMiB;

// A sparse file of `size` bytes: large on paper, nothing on disk.
void SparseFile(const std::string& path, uint64_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

class Bounds : public E2E {
 protected:
  // Runs the program under the address-space limit where one can apply, and
  // with a time-out that a blocked read would run into.
  test::ProcessResult RunBounded(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    test::ProcessOptions options;
    options.argv.push_back(OSTREL_E2E_PROGRAM);
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = env;
    options.cwd = home_.path();
    options.timeout = std::chrono::seconds(20);
    if (test::kAddressSpaceLimitWorks) options.address_space_limit = kAddressSpace;
    return test::RunProcess(options);
  }

  // One verb failed with `message`, printed and in its one audit line.
  void ExpectVerbFailure(const test::ProcessResult& r, const std::string& verb, const std::string& message) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ostrel-kdl-write: " + message + "\n");
    auto record = SingleAuditRecord();
    EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.shop.item." + verb);
    EXPECT_EQ(Num(record, "exit_code"), 1);
    EXPECT_EQ(Str(record, "error"), message);
  }
};

// ---- Responses ----

struct ResponseCase {
  const char* name;
  Reply (*reply)();
};
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class HostileResponse : public Bounds, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(HostileResponse, FailsAtTheLimitWithItsAuditLine) {
  server_.Handle("GET", "/items/acme-1/n", GetParam().reply());
  auto env = Env();
  env["OSTREL_MAX_RESPONSE_BYTES"] = std::to_string(kMiB);
  auto r = RunBounded({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  ExpectVerbFailure(r, "get",
                    "GET \"" + server_.url() + "/items/acme-1/n\": response body larger than the limit of 1 MiB");
  EXPECT_EQ(server_.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, HostileResponse,
    ::testing::Values(
        // About a thousandth of its size on the wire, inflated by the client.
        ResponseCase{"GzipBomb",
                     [] {
                       return Reply{200, {{"Content-Encoding", "gzip"}}, test::GzipOfZeros(kBombBytes),
                                    "application/octet-stream"};
                     }},
        ResponseCase{"PlainBodyPastTheLimit",
                     [] { return Reply{200, {}, std::string(2 * kMiB, 'x'), "application/octet-stream"}; }},
        // An error status does not make a body past the limit readable.
        ResponseCase{"ErrorBodyPastTheLimit",
                     [] { return Reply{500, {}, std::string(2 * kMiB, 'e'), "application/octet-stream"}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bounds, ResponseLimitFromTheEnvironmentIsInclusive) {
  const std::string body = "\"" + std::string(1000, 'x') + "\"";
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, body, "application/json"});
  auto env = Env();
  env["OSTREL_MAX_RESPONSE_BYTES"] = std::to_string(body.size());
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n", "--output", "json"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, body + "\n");
  env["OSTREL_MAX_RESPONSE_BYTES"] = std::to_string(body.size() - 1);
  r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("response body larger than the limit of 1001 bytes"));
}

TEST_F(Bounds, MalformedResponseLimitStopsStartUp) {
  for (const char* bad : {"12MB", "0", "-5", "1e6"}) {
    auto env = Env();
    env["OSTREL_MAX_RESPONSE_BYTES"] = bad;
    auto r = RunWith({"--version"}, env);
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("ostrel-kdl-write: OSTREL_MAX_RESPONSE_BYTES: \"") + bad +
                         "\" is not a whole number of bytes (decimal digits, 1 to 2^62)\n");
  }
  // Empty counts as unset, as for the other variables.
  auto env = Env();
  env["OSTREL_MAX_RESPONSE_BYTES"] = "";
  EXPECT_EQ(RunWith({"--version"}, env).exit_code, 0);
  EXPECT_TRUE(AuditLines().empty());
  // The audit preflight still decides first.
  home_.WriteFile("plain", "x");
  env["HOME"] = home_.Join("plain");
  env["OSTREL_MAX_RESPONSE_BYTES"] = "12MB";
  auto r = RunWith({"--version"}, env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, ::testing::StartsWith("ostrel-kdl-write: fatal: audit: mkdir "));
}

// ---- Local inputs ----

enum class Input { kDevZero, kFifo, kTooLarge };
enum class Use { kBodyFile, kFileFlag, kOverride };

struct InputCase {
  const char* name;
  Input input;
  Use use;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public Bounds, public ::testing::WithParamInterface<InputCase> {
 protected:
  // The path of the input, made in the home, and why it is refused.
  std::pair<std::string, std::string> Make(Input input) {
    switch (input) {
      case Input::kDevZero:
        return {"/dev/zero", "open /dev/zero: a character device, not a regular file"};
      case Input::kFifo: {
        // No writer ever comes: reading it would wait for ever.
        std::string path = home_.Join("fifo");
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return {path, "open " + path + ": a FIFO, not a regular file"};
      }
      case Input::kTooLarge: {
        std::string path = home_.Join("large.json");
        SparseFile(path, MaxInputBytes() + 1);
        return {path, "read " + path + ": larger than " + ByteSizeText(MaxInputBytes()) +
                          ", the limit on files read into memory"};
      }
    }
    return {};
  }
};

TEST_P(HostileInput, IsRefusedAtOnceAndNothingIsSent) {
  const auto& c = GetParam();
  server_.Handle("*", "*", Reply{201, {}, "{}"});
  auto [path, cause] = Make(c.input);
  auto env = Env();
  switch (c.use) {
    case Use::kBodyFile:
      ExpectVerbFailure(RunBounded({"ops", "shop", "item", "create", "--body-file", path}, env), "create",
                        "read --body-file: " + cause);
      break;
    case Use::kFileFlag:
      ExpectVerbFailure(
          RunBounded({"ops", "shop", "item", "upload-attachment", "acme-1", "n", "--file", path}, env),
          "upload-attachment", "open --file: " + cause);
      break;
    case Use::kOverride: {
      // Read at start-up, even for help: a start-up failure, with no verb
      // and so no audit line.
      env["OSTREL_E2E_BEAR_SPEC"] = path;
      auto r = RunBounded({"--help"}, env);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ostrel-kdl-write: resolve spec: " + cause + "\n");
      EXPECT_TRUE(AuditLines().empty());
      break;
    }
  }
  EXPECT_TRUE(server_.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(E2E, HostileInput,
                         ::testing::Values(InputCase{"BodyFileDevZero", Input::kDevZero, Use::kBodyFile},
                                           InputCase{"BodyFileFifo", Input::kFifo, Use::kBodyFile},
                                           InputCase{"BodyFileTooLarge", Input::kTooLarge, Use::kBodyFile},
                                           InputCase{"FileFlagDevZero", Input::kDevZero, Use::kFileFlag},
                                           InputCase{"FileFlagFifo", Input::kFifo, Use::kFileFlag},
                                           InputCase{"OverrideDevZero", Input::kDevZero, Use::kOverride},
                                           InputCase{"OverrideFifo", Input::kFifo, Use::kOverride},
                                           InputCase{"OverrideTooLarge", Input::kTooLarge, Use::kOverride}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Uploads ----

// Answers one request with 201 after reading its body to the announced end,
// keeping only the head and the count: it holds none of the upload.
class DrainServer {
 public:
  DrainServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DrainServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request head and the number of body bytes, once the request is over.
  std::pair<std::string, uint64_t> Received() {
    if (thread_.joinable()) thread_.join();
    return {head_, body_bytes_};
  }

 private:
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20000) > 0;
  }

  void Serve() {
    if (!Readable(listener_)) return;
    int conn = ::accept(listener_, nullptr, nullptr);
    if (conn < 0) return;
    std::string data;
    char buffer[65536];
    while (data.find("\r\n\r\n") == std::string::npos && Readable(conn)) {
      ssize_t n = ::read(conn, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      head_ = data.substr(0, end);
      body_bytes_ = data.size() - end - 4;
      size_t at = head_.find("Content-Length: ");
      uint64_t want = at == std::string::npos ? 0 : std::strtoull(head_.c_str() + at + 16, nullptr, 10);
      while (body_bytes_ < want && Readable(conn)) {
        ssize_t n = ::read(conn, buffer, sizeof buffer);
        if (n <= 0) break;
        body_bytes_ += static_cast<uint64_t>(n);
      }
    }
    const std::string reply =
        "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
        "{\"ok\":true}";
    (void)!::write(conn, reply.data(), reply.size());
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
  }

  int listener_ = -1;
  int port_ = 0;
  std::string head_;
  uint64_t body_bytes_ = 0;
  std::thread thread_;
};

// A file past the limit on what is read into memory still uploads: it is
// streamed from disk, and under the address-space limit it is larger than
// the memory the program may take.
TEST_F(Bounds, UploadLargerThanMemoryIsStreamedFromDisk) {
  const uint64_t size = std::max<uint64_t>(MaxInputBytes() + 1, test::kAddressSpaceLimitWorks ? 1024 * kMiB : 0);
  SparseFile(home_.Join("large.bin"), size);
  DrainServer drain;
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = drain.url();
  auto r = RunBounded({"ops", "shop", "item", "upload-attachment", "acme-1", "n", "--file", home_.Join("large.bin")},
                      env);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: true\n");
  auto [head, bytes] = drain.Received();
  EXPECT_THAT(head, HasSubstr("Content-Type: multipart/form-data; boundary="));
  // The file and the part's framing around it.
  EXPECT_GT(bytes, size);
  EXPECT_LT(bytes, size + 1024);
  EXPECT_THAT(head + "\r\n", HasSubstr("Content-Length: " + std::to_string(bytes) + "\r\n"));
}

}  // namespace
}  // namespace ostrel::e2e
