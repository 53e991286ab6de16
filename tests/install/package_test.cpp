// The Debian package of a deployer's build: a Release tree of its own,
// configured with settings of its own, packed with cpack, read back with
// dpkg-deb and checked by lintian, Debian's own package checker.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ostrel::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A deployer's variant: every value differs from the defaults.
constexpr const char* kVersion = "v7.6.5+acme.1";
constexpr const char* kDebianVersion = "7.6.5+acme.1";
constexpr const char* kForgeHost = "forge.acme.example";
constexpr const char* kMaintainer = "Acme Fleet <fleet@acme.example>";
// A synopsis that opens with the package name is an error to lintian.
constexpr const char* kDescription = "guarded API command line for the Acme fleet";

// The build runs in the test's own environment, so the compiler and its
// cache find their settings where the developer or CI put them.
std::map<std::string, std::string> InheritedEnv() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

ProcessResult Step(std::vector<std::string> argv, std::map<std::string, std::string> env, std::string cwd,
                  std::chrono::minutes timeout) {
  ProcessOptions options;
  options.argv = std::move(argv);
  options.env = std::move(env);
  options.cwd = std::move(cwd);
  options.timeout = timeout;
  return RunProcess(options);
}

// What a failed step printed last, enough to see why.
std::string Tail(const ProcessResult& r) {
  std::string text = r.start_error + r.out + r.err;
  return text.size() > 4000 ? "..." + text.substr(text.size() - 4000) : text;
}

// "Field: value" lines of `dpkg-deb --info`, which indents them by one blank.
std::map<std::string, std::string> ControlFields(const std::string& info) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    size_t colon = line.find(": ");
    if (line.size() < 2 || line[0] != ' ' || line[1] == ' ' || colon == std::string::npos) continue;
    fields[line.substr(1, colon - 1)] = line.substr(colon + 2);
  }
  return fields;
}

// The package names in a Depends field, versions dropped.
std::vector<std::string> DependedNames(const std::string& depends) {
  std::vector<std::string> names;
  std::istringstream items(depends);
  for (std::string item; std::getline(items, item, ',');) {
    std::istringstream words(item);
    std::string name;
    words >> name;
    names.push_back(name);
  }
  return names;
}

// Mode and path of every entry of `dpkg-deb --contents` that is not a
// folder, the leading "./" dropped.
std::map<std::string, std::string> PackedFiles(const std::string& contents) {
  std::map<std::string, std::string> files;
  std::istringstream lines(contents);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;
    std::string path = line.substr(line.rfind(' ') + 1);
    files[path.starts_with("./") ? path.substr(2) : path] = line.substr(0, line.find(' '));
  }
  return files;
}

bool StartsWithAny(const std::vector<std::string>& names, const std::string& prefix) {
  for (const auto& name : names) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

TEST(Package, DebianPackageOfADeployersBuild) {
  TempDir work;
  const std::string build = work.Join("build");
  const auto env = InheritedEnv();
  const auto jobs = std::to_string(std::max(1u, std::thread::hardware_concurrency()));

  auto configure = Step({OSTREL_CMAKE, "-S", OSTREL_SOURCE_DIR, "-B", build, "-G", OSTREL_CMAKE_GENERATOR,
                        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_COMPILER=" OSTREL_CXX_COMPILER,
                        std::string("-DOSTREL_VERSION=") + kVersion, std::string("-DOSTREL_FORGE_HOST=") + kForgeHost,
                        std::string("-DOSTREL_PACKAGE_MAINTAINER=") + kMaintainer,
                        std::string("-DOSTREL_PACKAGE_DESCRIPTION=") + kDescription},
                       env, work.path(), std::chrono::minutes(5));
  ASSERT_EQ(configure.exit_code, 0) << Tail(configure);
  auto compile = Step({OSTREL_CMAKE, "--build", build, "--parallel", jobs}, env, work.path(), std::chrono::minutes(30));
  ASSERT_EQ(compile.exit_code, 0) << Tail(compile);
  auto pack = Step({OSTREL_CPACK, "-G", "DEB", "-B", work.Join("out")}, env, build, std::chrono::minutes(10));
  ASSERT_EQ(pack.exit_code, 0) << Tail(pack);

  auto arch = Step({"dpkg", "--print-architecture"}, env, work.path(), std::chrono::minutes(1));
  ASSERT_EQ(arch.exit_code, 0) << Tail(arch);
  const std::string architecture = arch.out.substr(0, arch.out.find('\n'));
  const std::string deb =
      work.Join("out/ostrel-kdl-write_" + std::string(kDebianVersion) + "_" + architecture + ".deb");
  ASSERT_TRUE(std::filesystem::is_regular_file(deb)) << Tail(pack);

  auto info = Step({"dpkg-deb", "--info", deb}, env, work.path(), std::chrono::minutes(1));
  ASSERT_EQ(info.exit_code, 0) << Tail(info);
  auto fields = ControlFields(info.out);
  const std::map<std::string, std::string> want = {
      {"Package", "ostrel-kdl-write"}, {"Version", kDebianVersion},   {"Architecture", architecture},
      {"Maintainer", kMaintainer},     {"Description", kDescription}, {"Section", "utils"},
  };
  for (const auto& [field, value] : want) EXPECT_EQ(fields[field], value) << field << "\n" << info.out;
  // The C library, computed from what the binaries link, and libcurl, which
  // the programs open only when they send a request and the package names
  // itself. Nothing links a crypto library (Debian ships libcrypto in
  // libssl): the digests are the program's own, and the TLS library comes
  // with libcurl's package. A Release build links the C++ runtime in and no
  // sanitizer runtime.
  auto depends = DependedNames(fields["Depends"]);
  for (const char* needed : {"libcurl", "libc6"}) {
    EXPECT_TRUE(StartsWithAny(depends, needed)) << needed << " in " << fields["Depends"];
  }
  for (const char* absent : {"libssl", "libstdc++", "libasan", "libubsan", "libyaml-cpp"}) {
    EXPECT_FALSE(StartsWithAny(depends, absent)) << absent << " in " << fields["Depends"];
  }

  auto contents = Step({"dpkg-deb", "--contents", deb}, env, work.path(), std::chrono::minutes(1));
  ASSERT_EQ(contents.exit_code, 0) << Tail(contents);
  const std::map<std::string, std::string> files = {
      {"usr/bin/ostrel-kdl-write", "-rwxr-xr-x"},
      {"usr/bin/loomwright", "-rwxr-xr-x"},
      {"usr/share/bash-completion/completions/ostrel-kdl-write", "-rw-r--r--"},
      {"usr/share/zsh/site-functions/_ostrel-kdl-write", "-rw-r--r--"},
      {"usr/share/fish/vendor_completions.d/ostrel-kdl-write.fish", "-rw-r--r--"},
      {"usr/share/doc/ostrel-kdl-write/README.md", "-rw-r--r--"},
      {"usr/share/doc/ostrel-kdl-write/copyright", "-rw-r--r--"},
      {"usr/share/doc/ostrel-kdl-write/changelog.gz", "-rw-r--r--"},
      {"usr/share/man/man1/ostrel-kdl-write.1.gz", "-rw-r--r--"},
      {"usr/share/man/man1/loomwright.1.gz", "-rw-r--r--"},
  };
  EXPECT_EQ(PackedFiles(contents.out), files) << contents.out;
  // The synopsis is the deployer's, followed by the extended description.
  EXPECT_THAT(info.out, HasSubstr(" Description: " + std::string(kDescription) + "\n  A policy file written in KDL"));

  // Debian's checker finds nothing to object to: no error, no warning.
  auto lintian = Step({"lintian", "--fail-on", "error,warning", deb}, env, work.path(), std::chrono::minutes(5));
  EXPECT_EQ(lintian.exit_code, 0) << Tail(lintian);

  // The packed program is the deployer's variant.
  const std::string root = work.Join("root");
  auto extract = Step({"dpkg-deb", "--extract", deb, root}, env, work.path(), std::chrono::minutes(1));
  ASSERT_EQ(extract.exit_code, 0) << Tail(extract);
  TempDir home;
  auto version = Step({root + "/usr/bin/ostrel-kdl-write", "--version"}, BaseEnv(home.path()), home.path(),
                     std::chrono::minutes(1));
  EXPECT_EQ(version.out, "ostrel-kdl-write version " + std::string(kVersion) + "\n") << version.err;
  auto describe = Step({root + "/usr/bin/ostrel-kdl-write", "ops", "forgejo", "describe"}, BaseEnv(home.path()),
                      home.path(), std::chrono::minutes(1));
  EXPECT_EQ(describe.exit_code, 0) << describe.err;
  EXPECT_THAT(describe.out, HasSubstr("https://" + std::string(kForgeHost) + "/api/v1"));

  // The changelog's one entry is the deployer's build, signed by its maintainer.
  auto changelog = Step({"gzip", "-dc", root + "/usr/share/doc/ostrel-kdl-write/changelog.gz"}, env, work.path(),
                        std::chrono::minutes(1));
  EXPECT_THAT(changelog.out, StartsWith("ostrel-kdl-write (" + std::string(kDebianVersion) + ") unstable;"));
  EXPECT_THAT(changelog.out, HasSubstr("forge host: " + std::string(kForgeHost) + "\n"));
  EXPECT_THAT(changelog.out, HasSubstr("\n -- " + std::string(kMaintainer) + "  "));
}

}  // namespace
}  // namespace ostrel::test
