/*
 * Plays an issue tracker's HTTP API in memory, reached as a proxy, so clients send absolute
 * request targets. Handle takes each request through Record, which takes it apart, and Route,
 * which classifies it. Under one mutex it then logs and counts the request and picks the answer: a
 * refusal, a planned fault, or what Serve computes from the stored repositories. The public
 * methods that seed, configure or inspect this state take the same mutex, so a test may call them
 * while server threads are running.
 */
#include "fake_forge.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <thread>
#include <utility>

#include "json/encode.h"
#include "json/parse.h"
#include "json/value.h"
#include "support/httplib_server.h"

namespace ostrel::e2e {

// A missing parameter and an empty one look the same to the caller.
std::string ForgeRequest::Query(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? "" : it->second;
}

std::string ForgeRequest::Line() const { return method + " " + path; }

namespace {

// Route cuts off exactly this prefix; its final slash makes the owner the first piece of what
// remains.
constexpr const char* kApi = "/api/v1/repos/";
// The forge's own default page size, and the most it serves in one page.
constexpr int kDefaultLimit = 30;
constexpr int kMaxLimit = 50;

// Issues are only ever appended, which keeps each number tied to its index.
struct Repo {
  std::vector<ForgeIssue> issues;  // issue n at index n - 1
};

// Serves both for computed replies and for the faults planned with FailNth.
struct Answer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

Answer Message(int status, const std::string& text) {
  json::Object o;
  o.Set("message", text);
  return {status, *json::Encode(json::Value(std::move(o))), {}};
}

Answer Json(int status, json::Value value) { return {status, *json::Encode(value), {}}; }

// The comments member is a count; the texts come from the comments route.
json::Value IssueJson(const ForgeIssue& i) {
  json::Object o;
  o.Set("number", i.number);
  o.Set("title", i.title);
  o.Set("body", i.body);
  o.Set("state", i.state);
  o.Set("html_url", i.html_url);
  o.Set("comments", static_cast<int>(i.comments.size()));
  return o;
}

json::Value CommentJson(const ForgeComment& c) {
  json::Object o;
  o.Set("id", c.id);
  o.Set("body", c.body);
  o.Set("html_url", c.html_url);
  return o;
}

// Empty pieces are kept: "a//b" gives "a", "" and "b", so Route can notice an empty owner or
// repository. For the last piece the length computed from npos is huge, and substr cuts it to the
// end of the text.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// A positive decimal integer, or nullopt.
std::optional<int> Positive(const std::string& text) {
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Requiring the whole text to be consumed rejects "12x". Overflow and empty text come back as
  // errors, and "0" and "-3" fail the last test.
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

// The string member `key` of a JSON object body, when present.
std::optional<std::string> Member(const json::Value& body, const char* key) {
  // Tests for an object before looking up the key, and treats a member of another type as missing.
  const json::Value* v = body.is_object() ? body.Find(key) : nullptr;
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

}  // namespace

// The mutex guards the members declared after it. Functions here that touch them expect the caller
// to hold it; Handle is the one that locks for itself.
struct FakeForge::Impl {
  test::HttplibServer http;
  mutable std::mutex mu;
  std::map<std::string, Repo> repos;  // by "owner/repo"
  std::vector<ForgeRequest> seen;
  // Counts each arrival on a route, including those that are refused or answered with a fault.
  std::map<ForgeRoute, int> counts;
  std::map<std::pair<ForgeRoute, int>, Answer> faults;
  bool ignore_page = false;
  std::chrono::milliseconds list_delay{0};
  // Shared by all repositories, so a comment id is unique across the whole forge.
  long next_comment_id = 1000;

  static std::string Key(const std::string& owner, const std::string& repo) { return owner + "/" + repo; }

  // Uses the forge's public host name and not the local server address, as a client behind the
  // proxy would see it.
  std::string IssueURL(const std::string& key, int number) const {
    return std::string("http://") + kHost + "/" + key + "/issues/" + std::to_string(number);
  }

  // Creates the repository when it is new. The returned reference holds only until the next issue
  // is added to the same repository, since the vector may then move its elements.
  ForgeIssue& NewIssue(const std::string& key, std::string title, std::string body, std::string state) {
    Repo& repo = repos[key];
    ForgeIssue issue;
    issue.number = static_cast<int>(repo.issues.size()) + 1;
    issue.title = std::move(title);
    issue.body = std::move(body);
    issue.state = std::move(state);
    issue.html_url = IssueURL(key, issue.number);
    repo.issues.push_back(std::move(issue));
    return repo.issues.back();
  }

  ForgeComment& NewComment(ForgeIssue& issue, std::string body) {
    ForgeComment c;
    c.id = next_comment_id++;
    c.body = std::move(body);
    // The link needs the id, so it is built after the id is assigned and before the comment is
    // moved into the list.
    c.html_url = issue.html_url + "#issuecomment-" + std::to_string(c.id);
    issue.comments.push_back(std::move(c));
    return issue.comments.back();
  }

  // Takes the request apart: an absolute target loses its scheme and
  // authority (which must name this forge, as the Host header must).
  ForgeRequest Record(const httplib::Request& req, std::string* refusal) const {
    ForgeRequest r;
    r.method = req.method;
    r.target = req.target;
    r.host = req.get_header_value("Host");
    r.body = req.body;
    r.authorization = req.get_header_value("Authorization");
    std::string path = req.path;
    if (path.rfind("http://", 0) == 0) {
      size_t slash = path.find('/', 7);
      std::string authority = path.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
      path = slash == std::string::npos ? "/" : path.substr(slash);
      if (authority != kHost) *refusal = "fake forge: the request names host " + authority;
    } else {
      *refusal = "fake forge: expected an absolute request target (through the proxy), got " + req.target;
    }
    // Keeps an earlier refusal, so the first problem found is the one reported.
    if (r.host != kHost && refusal->empty()) *refusal = "fake forge: Host header is " + r.host;
    r.path = path;
    // The raw query stays encoded for tests that check the exact spelling, while the map below
    // holds the parameters as the HTTP library parsed them. If a name is repeated, a later value
    // replaces the earlier one.
    if (size_t q = req.target.find('?'); q != std::string::npos) r.raw_query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.params) r.query[k] = v;
    return r;
  }

  // Classifies the path; fills owner/repo key and the issue index.
  static ForgeRoute Route(const ForgeRequest& r, std::string* key, int* index) {
    if (r.path.rfind(kApi, 0) != 0) return ForgeRoute::kUnknown;
    auto parts = Split(r.path.substr(std::string(kApi).size()), '/');
    // An empty owner or repository is rejected here, before the outputs are filled; an unknown
    // route can therefore leave the key empty.
    if (parts.size() < 3 || parts[0].empty() || parts[1].empty() || parts[2] != "issues") return ForgeRoute::kUnknown;
    *key = Key(parts[0], parts[1]);
    if (parts.size() == 3) {
      if (r.method == "GET") return ForgeRoute::kListIssues;
      if (r.method == "POST") return ForgeRoute::kCreateIssue;
      return ForgeRoute::kUnknown;
    }
    // For "o/r/issues/12/comments" there are five pieces and the fourth gives index 12. Anything
    // but a positive number makes the route unknown.
    auto n = Positive(parts[3]);
    if (!n) return ForgeRoute::kUnknown;
    *index = *n;
    if (parts.size() == 4) {
      if (r.method == "GET") return ForgeRoute::kGetIssue;
      if (r.method == "PATCH") return ForgeRoute::kEditIssue;
      return ForgeRoute::kUnknown;
    }
    if (parts.size() == 5 && parts[4] == "comments") {
      if (r.method == "GET") return ForgeRoute::kListComments;
      if (r.method == "POST") return ForgeRoute::kCreateComment;
    }
    return ForgeRoute::kUnknown;
  }

  Answer Serve(const ForgeRequest& r, const std::string& key, int index) {
    auto repo_it = repos.find(key);
    // Tested before the missing repository, so a mistaken path gets its own wording, with the
    // method and path in it.
    if (r.route == ForgeRoute::kUnknown) return Message(404, "fake forge: no such operation: " + r.Line());
    if (repo_it == repos.end()) return Message(404, "The target couldn't be found.");
    Repo& repo = repo_it->second;
    json::Value body;
    // Bodies are parsed for writes only. A bad body is answered with 422 before the route's own
    // checks.
    if (r.method == "POST" || r.method == "PATCH") {
      auto parsed = json::Parse(r.body);
      if (!parsed || !parsed->is_object()) return Message(422, "fake forge: the body is not a JSON object");
      body = std::move(*parsed);
    }

    if (r.route == ForgeRoute::kListIssues) {
      std::string state = r.Query("state").empty() ? "open" : r.Query("state");
      int page = Positive(r.Query("page")).value_or(1);
      // A limit of 100 is served as 50; a missing or invalid one becomes 30.
      int limit = std::min(Positive(r.Query("limit")).value_or(kDefaultLimit), kMaxLimit);
      // Each request then gets the first page, whatever it asked for, and the next link keeps
      // naming page 2 while there are more issues than fit.
      if (ignore_page) page = 1;
      json::Array items;
      // Counts matching issues only, because the loop filters by state first. Page 3 with limit 2
      // skips 4 of them.
      int skip = (page - 1) * limit;
      int total = 0;
      for (const auto& issue : repo.issues) {
        if (state != "all" && issue.state != state) continue;
        ++total;
        if (skip > 0) {
          --skip;
          continue;
        }
        // The loop goes on after the page is full, since total must cover the whole listing.
        if (static_cast<int>(items.size()) < limit) items.push_back(IssueJson(issue));
      }
      // As the forge does: the count of the whole listing, and a link to the
      // next page (at the page size it used) while there is one.
      Answer answer = Json(200, std::move(items));
      answer.headers.emplace_back("X-Total-Count", std::to_string(total));
      // With 5 matches and limit 2, page 2 gets a link because 4 < 5, and page 3 gets none because
      // 6 is not.
      if (page * limit < total) {
        answer.headers.emplace_back("Link", std::string("<http://") + kHost + r.path + "?limit=" +
                                                std::to_string(limit) + "&page=" + std::to_string(page + 1) +
                                                ">; rel=\"next\"");
      }
      return answer;
    }
    // Has to come before the index check, because this route has no issue number and index is
    // still 0.
    if (r.route == ForgeRoute::kCreateIssue) {
      auto title = Member(body, "title");
      if (!title || title->empty()) return Message(422, "[Title]: Required");
      return Json(201, IssueJson(NewIssue(key, *title, Member(body, "body").value_or(""), "open")));
    }

    // Positive has already ruled out values below 1, so the upper bound is enough.
    if (index > static_cast<int>(repo.issues.size())) return Message(404, "The target couldn't be found.");
    ForgeIssue& issue = repo.issues[index - 1];
    switch (r.route) {
      case ForgeRoute::kGetIssue:
        return Json(200, IssueJson(issue));
      case ForgeRoute::kEditIssue:
        // Only string members that are present change the issue; the others leave it as it was.
        if (auto v = Member(body, "title")) issue.title = *v;
        if (auto v = Member(body, "body")) issue.body = *v;
        if (auto v = Member(body, "state")) {
          if (*v != "open" && *v != "closed") return Message(422, "fake forge: state must be open or closed");
          issue.state = *v;
        }
        return Json(201, IssueJson(issue));
      case ForgeRoute::kListComments: {
        // Comments are returned in one piece; page and limit have no effect here.
        json::Array items;
        for (const auto& c : issue.comments) items.push_back(CommentJson(c));
        return Json(200, std::move(items));
      }
      case ForgeRoute::kCreateComment: {
        auto text = Member(body, "body");
        if (!text || text->empty()) return Message(422, "[Body]: Required");
        return Json(201, CommentJson(NewComment(issue, *text)));
      }
      default:
        return Message(404, "fake forge: no such operation: " + r.Line());
    }
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::string refusal;
    ForgeRequest r = Record(req, &refusal);
    std::string key;
    int index = 0;
    r.route = Route(r, &key, &index);
    Answer answer;
    {
      // One lock covers logging, counting and answering, so with parallel requests the nth arrival
      // is the one that gets the nth fault.
      std::lock_guard lock(mu);
      seen.push_back(r);
      // Incremented first, so the first request on a route is number 1.
      int nth = ++counts[r.route];
      if (!refusal.empty()) {
        answer = Message(400, refusal);
      } else if (auto f = faults.find({r.route, nth}); f != faults.end()) {
        // Serve is not called, so a planned fault leaves the stored issues unchanged.
        answer = f->second;
      } else {
        answer = Serve(r, key, index);
      }
    }
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mu);
      // The delay is copied under the lock and slept after its release; sleeping inside would
      // block other requests and the test's own calls.
      if (r.route == ForgeRoute::kListIssues) delay = list_delay;
    }
    std::this_thread::sleep_for(delay);
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    res.set_content(answer.body, "application/json");
  }
};

// The handlers are registered before the server starts, and they use the state created in the
// initializer. They capture this, so the object must stay where it is.
FakeForge::FakeForge() : impl_(std::make_unique<Impl>()) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); };
  // An absolute target ("http://forge.test/...") is the path httplib routes on.
  const std::string any = ".*";
  // Matches any path, which leaves the decision to Route: unknown operations are logged and get
  // the forge's own 404.
  impl_->http->Get(any, handle);
  impl_->http->Post(any, handle);
  impl_->http->Put(any, handle);
  impl_->http->Patch(any, handle);
  impl_->http->Delete(any, handle);
  impl_->http.Start();
}

// Stops the server while the state its handlers use still exists.
FakeForge::~FakeForge() { impl_->http.Stop(); }

// Meant as a proxy setting; a request sent straight to it with a relative target is refused by
// Record.
std::string FakeForge::proxy_url() const { return impl_->http.URL(); }

void FakeForge::AddRepo(const std::string& owner, const std::string& repo) {
  std::lock_guard lock(impl_->mu);
  // The lookup alone creates an empty repository and leaves an existing one as it is. Until one
  // exists, Serve answers 404.
  impl_->repos[Impl::Key(owner, repo)];
}

int FakeForge::AddIssue(const std::string& owner, const std::string& repo, const std::string& title,
                        const std::string& body, const std::string& state) {
  std::lock_guard lock(impl_->mu);
  return impl_->NewIssue(Impl::Key(owner, repo), title, body, state).number;
}

void FakeForge::AddIssues(const std::string& owner, const std::string& repo, int count) {
  std::lock_guard lock(impl_->mu);
  for (int i = 0; i < count; ++i) {
    auto key = Impl::Key(owner, repo);
    // The title uses the number the issue is about to get: after two issues the next is "issue 3".
    impl_->NewIssue(key, "issue " + std::to_string(impl_->repos[key].issues.size() + 1), "", "open");
  }
}

void FakeForge::AddComment(const std::string& owner, const std::string& repo, int index, const std::string& body) {
  std::lock_guard lock(impl_->mu);
  // Both lookups throw when the repository or the issue does not exist, so a mistake in the test's
  // setup shows at once.
  impl_->NewComment(impl_->repos.at(Impl::Key(owner, repo)).issues.at(index - 1), body);
}

std::optional<ForgeIssue> FakeForge::Issue(const std::string& owner, const std::string& repo, int index) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->repos.find(Impl::Key(owner, repo));
  if (it == impl_->repos.end() || index < 1 || index > static_cast<int>(it->second.issues.size()))
    return std::nullopt;
  // Returns a copy, which stays valid after the lock is released and does not follow later edits.
  return it->second.issues[index - 1];
}

std::vector<ForgeIssue> FakeForge::Issues(const std::string& owner, const std::string& repo) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->repos.find(Impl::Key(owner, repo));
  return it == impl_->repos.end() ? std::vector<ForgeIssue>{} : it->second.issues;
}

void FakeForge::FailNth(ForgeRoute route, int nth, int status, const std::string& body) {
  std::lock_guard lock(impl_->mu);
  // The number counts from the forge's start, not from this call: after two listings, 3 hits the
  // next one. A count is reached once, so a fault fires once; planning the same pair again
  // replaces it.
  impl_->faults[{route, nth}] = Answer{status, body, {}};
}

void FakeForge::DelayListing(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  // Affects issue listings only, and holds back the reply after it has been computed.
  impl_->list_delay = delay;
}

void FakeForge::IgnorePage(bool ignore) {
  std::lock_guard lock(impl_->mu);
  impl_->ignore_page = ignore;
}

std::vector<ForgeRequest> FakeForge::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

std::vector<ForgeRequest> FakeForge::Requests(ForgeRoute route) const {
  std::vector<ForgeRequest> out;
  // Takes no lock itself, because Requests() does and locking this mutex twice in one thread is
  // not allowed. The entries can be moved since they belong to the returned copy.
  for (auto& r : Requests())
    if (r.route == route) out.push_back(std::move(r));
  return out;
}

}  // namespace ostrel::e2e
