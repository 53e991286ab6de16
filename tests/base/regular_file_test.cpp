// Files a user names: only regular ones open, and reading them whole is
// bounded.
#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/byte_size.h"
#include "support/temp_dir.h"

namespace ostrel {
namespace {

TEST(RegularFile, EverythingElseIsRefusedByKindWithoutBlocking) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);  // no writer: opening it plainly would block
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = dir.Join("sock");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string path;
    std::string kind;
  };
  for (const auto& c : {Case{"/dev/zero", "a character device"}, Case{dir.Join("fifo"), "a FIFO"},
                        Case{dir.path(), "a directory"}, Case{sockPath, "a socket"}}) {
    auto opened = RegularFile::Open(c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error().Text(), "open " + c.path + ": " + c.kind + ", not a regular file");
    auto read = ReadRegularFile(c.path, 1 << 20);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().Text(), opened.error().Text());
  }
  ::close(sock);
  EXPECT_EQ(RegularFile::Open(dir.Join("missing")).error().Text(),
            "open " + dir.Join("missing") + ": No such file or directory");
}

TEST(RegularFile, ReadWholeUpToTheLimit) {
  test::TempDir dir;
  dir.WriteFile("ten", "0123456789");
  EXPECT_EQ(ReadRegularFile(dir.Join("ten"), 10).value(), "0123456789");
  EXPECT_EQ(ReadRegularFile(dir.Join("ten"), 9).error().Text(),
            "read " + dir.Join("ten") + ": larger than 9 bytes, the limit on files read into memory");
  // A symbolic link to a regular file is that file.
  ASSERT_EQ(::symlink(dir.Join("ten").c_str(), dir.Join("link").c_str()), 0);
  EXPECT_EQ(ReadRegularFile(dir.Join("link"), 10).value(), "0123456789");
  EXPECT_EQ(ReadRegularFile(dir.Join("ten"), 100).value().size(), 10u);
  // Larger than one step of reading (and large enough that its pages are
  // mapped ahead of the read), and a file whose size says nothing of its
  // length (procfs gives 0): read whole all the same, and bounded.
  std::string big(3'000'001, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  dir.WriteFile("big", big);
  EXPECT_EQ(ReadRegularFile(dir.Join("big"), big.size()).value(), big);
  auto status = ReadRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_TRUE(status->ends_with("\n"));
  EXPECT_FALSE(ReadRegularFile("/proc/self/status", 100));
}

TEST(RegularFile, ReadAtAnOffset) {
  test::TempDir dir;
  dir.WriteFile("f", "abcdef");
  auto file = RegularFile::Open(dir.Join("f"));
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_EQ(file->Size(), 6u);
  char buffer[4];
  EXPECT_EQ(file->ReadAt(buffer, sizeof buffer, 4).value(), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(file->ReadAt(buffer, sizeof buffer, 6).value(), 0u);
}

TEST(RegularFile, TheInputLimitIsTheBuildSetting) {
  test::TempDir dir;
  // A sparse file one byte past the limit: refused from its size alone.
  int fd = ::open(dir.Join("big").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(MaxInputBytes() + 1)), 0);
  ::close(fd);
  EXPECT_EQ(ReadInputFile(dir.Join("big")).error().Text(),
            "read " + dir.Join("big") + ": larger than " + ByteSizeText(MaxInputBytes()) +
                ", the limit on files read into memory");
}

TEST(ByteSize, TextAndParsing) {
  EXPECT_EQ(ByteSizeText(256 << 20), "256 MiB");
  EXPECT_EQ(ByteSizeText(4 << 10), "4 KiB");
  EXPECT_EQ(ByteSizeText(uint64_t{3} << 30), "3 GiB");
  EXPECT_EQ(ByteSizeText(1536 << 10), "1536 KiB");
  EXPECT_EQ(ByteSizeText(1000), "1000 bytes");
  EXPECT_EQ(ByteSizeText(1), "1 byte");
  EXPECT_EQ(ParseByteCount("1048576"), 1048576u);
  EXPECT_EQ(ParseByteCount("4611686018427387904"), uint64_t{1} << 62);
  for (const char* bad : {"", "0", "-1", "+5", "12MB", "1.5", " 7", "4611686018427387905", "99999999999999999999999"}) {
    EXPECT_EQ(ParseByteCount(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace ostrel
