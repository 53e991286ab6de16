// The AWS Signature Version 4 test suite run through our signer: canonical
// request, string to sign and Authorization header must equal AWS's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "aws/sigv4.h"
#include "support/conformance_dir.h"

namespace ostrel::aws {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A .req file: request line, headers (a line starting with blanks continues
// the previous header), blank line, body. The target may hold raw blanks, so
// it runs from the first blank to the final " HTTP/1.1".
SigV4Request ParseReq(const std::string& text) {
  SigV4Request req;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  req.Method = line.substr(0, line.find(' '));
  std::string target = line.substr(req.Method.size() + 1, line.rfind(" HTTP/") - req.Method.size() - 1);
  auto q = target.find('?');
  req.Path = target.substr(0, q);
  if (q != std::string::npos) req.Query = target.substr(q + 1);
  while (std::getline(in, line) && !line.empty()) {
    if ((line[0] == ' ' || line[0] == '\t') && !req.Headers.empty()) {
      req.Headers.back().second += "\n" + line;
      continue;
    }
    auto colon = line.find(':');
    req.Headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  req.Body = body;
  return req;
}

std::string HeaderValue(const SigV4Request& req, std::string_view name) {
  for (const auto& [k, v] : req.Headers)
    if (k == name) return v;
  return {};
}

struct Case {
  fs::path dir;
  std::string name;
};

std::vector<Case> CasesUnder(const fs::path& root) {
  std::vector<Case> cases;
  if (!fs::exists(root)) return cases;  // the pinned counts then fail
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".req") continue;
    cases.push_back({entry.path().parent_path(), entry.path().stem().string()});
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.dir < b.dir; });
  return cases;
}

SigV4Signature SignCase(const Case& c) {
  auto req = ParseReq(ReadFile(c.dir / (c.name + ".req")));
  Credentials creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "", std::nullopt, "test"};
  return SignV4(req, creds, {HeaderValue(req, "X-Amz-Date"), "us-east-1", "service"});
}

// Cases of the main set whose expected files follow another convention or are
// stale, with the variant that replaces them (see ORIGIN.md of the suite):
// folded header lines are joined with blanks, as the AWS services verify, not
// commas; the two form cases' .sts/.authz predate the Content-Length in their
// .req/.creq, so only their canonical request is checked here.
const std::set<std::string> kMultilineCase = {"get-header-value-multiline"};
const std::set<std::string> kStaleSignatureCases = {"post-x-www-form-urlencoded",
                                                    "post-x-www-form-urlencoded-parameters"};

bool MatchesSignature(const SigV4Signature& got, const Case& c) {
  auto sts = ReadFile(c.dir / (c.name + ".sts"));
  auto authz = ReadFile(c.dir / (c.name + ".authz"));
  EXPECT_EQ(got.StringToSign, sts);
  EXPECT_EQ(got.Authorization, authz);
  return got.StringToSign == sts && got.Authorization == authz;
}

TEST(SigV4Conformance, EveryVectorMatches) {
  const fs::path suite = test::ConformanceDir("sigv4");
  if (!test::SuitePresent("SigV4 test suite", suite / "aws-sig-v4-test-suite")) return;
  auto main_cases = CasesUnder(suite / "aws-sig-v4-test-suite");
  auto variant_cases = CasesUnder(suite / "variants");
  EXPECT_EQ(main_cases.size(), 31u);

  int full = 0, creq_only = 0, replaced = 0;
  for (const auto& c : main_cases) {
    SCOPED_TRACE(c.dir.string());
    auto got = SignCase(c);
    if (kMultilineCase.contains(c.name)) {
      // The comma form of the old zip; ours is the blank-joined variant.
      EXPECT_NE(got.CanonicalRequest, ReadFile(c.dir / (c.name + ".creq")));
      ++replaced;
      continue;
    }
    bool creq = got.CanonicalRequest == ReadFile(c.dir / (c.name + ".creq"));
    EXPECT_TRUE(creq) << got.CanonicalRequest;
    if (!creq) continue;
    if (kStaleSignatureCases.contains(c.name)) {
      ++creq_only;
      continue;
    }
    if (MatchesSignature(got, c)) ++full;
  }
  int variants = 0;
  for (const auto& c : variant_cases) {
    SCOPED_TRACE(c.dir.string());
    auto got = SignCase(c);
    bool creq = got.CanonicalRequest == ReadFile(c.dir / (c.name + ".creq"));
    EXPECT_TRUE(creq) << got.CanonicalRequest;
    if (creq && MatchesSignature(got, c)) ++variants;
  }
  EXPECT_EQ(variant_cases.size(), 4u);
  std::cout << "[ sigv4    ] main set: " << full << " of " << main_cases.size()
            << " fully equal, " << creq_only << " canonical request only (stale .sts/.authz), " << replaced
            << " replaced by its blank-joined variant; variants: " << variants << " of " << variant_cases.size()
            << " fully equal\n";
}

}  // namespace
}  // namespace ostrel::aws
