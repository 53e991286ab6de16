#include "support/test_server.h"

#include <fnmatch.h>
#include <httplib.h>
#include <strings.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace ostrel::test {

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

namespace {

struct Route {
  std::string method;
  std::string path;
  ReplyFn fn;
};

RecordedRequest Record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  auto q = req.target.find('?');
  if (q != std::string::npos) r.raw_query = req.target.substr(q + 1);
  for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
  r.body = req.body;
  r.remote_port = req.remote_port;
  return r;
}

}  // namespace

struct TestServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::vector<Route> routes;
  std::vector<RecordedRequest> seen;

  void Dispatch(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = Record(req);
    ReplyFn fn;
    {
      std::lock_guard lock(mu);
      seen.push_back(recorded);
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->method == req.method && fnmatch(it->path.c_str(), req.path.c_str(), 0) == 0) {
          fn = it->fn;
          break;
        }
      }
    }
    if (!fn) {
      res.status = 404;
      res.set_content("{\"message\":\"no test handler\"}", "application/json");
      return;
    }
    Reply reply = fn(recorded);
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    res.set_content(reply.body, reply.content_type);
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { impl_->Dispatch(req, res); };
  const std::string any = ".*";
  impl_->server.Get(any, dispatch);
  impl_->server.Post(any, dispatch);
  impl_->server.Put(any, dispatch);
  impl_->server.Patch(any, dispatch);
  impl_->server.Delete(any, dispatch);
  impl_->server.Options(any, dispatch);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::yield();
}

TestServer::~TestServer() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TestServer::Handle(const std::string& method, const std::string& path_pattern, Reply reply) {
  Handle(method, path_pattern, [reply](const RecordedRequest&) { return reply; });
}

void TestServer::Handle(const std::string& method, const std::string& path_pattern, ReplyFn fn) {
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back({method, path_pattern, std::move(fn)});
}

int TestServer::port() const { return impl_->port; }

std::string TestServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

void TestServer::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->seen.clear();
}

}  // namespace ostrel::test
