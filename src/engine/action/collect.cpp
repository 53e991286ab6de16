// Collections: a granted listing fetched page by page until a short page,
// joined into one list and optionally kept in the disk cache.
#include "base/byte_size.h"
#include "base/control_escape.h"
#include "base/decimal_int.h"
#include "base/quote.h"
#include "base/regular_file.h"
#include "base/str_cat.h"
#include "engine/action/progress.h"
#include "engine/action/run.h"
#include "engine/collect_bytes.h"
#include "engine/fire.h"
#include "engine/listing_more.h"
#include "http/url.h"
#include "json/encode.h"
#include "json/parse.h"
#include "local/app_dir.h"
#include "local/ttl_cache.h"
#include "render/formats.h"

namespace ostrel::engine {

namespace {

constexpr char kPageFailedHint[] = "a page in the collection failed; the accumulated result was not emitted";

// A literal as written; `$name` the input's text, absent when not supplied.
std::optional<std::string> resolveCollectArgValue(std::string_view value, const stepflow::Inputs& strVars) {
  if (!value.starts_with('$')) return std::string(value);
  auto it = strVars.find(value.substr(1));
  if (it == strVars.end()) return std::nullopt;
  return it->second;
}

Result<int64_t> collectLimit(const stepflow::Inputs& strVars, const collectStep& c) {
  std::string text = std::to_string(c.DefaultLimit);
  if (!c.Limit.empty()) {
    if (auto value = resolveCollectArgValue(c.Limit, strVars)) text = std::move(*value);
  }
  auto limit = ParseDecimalInt(text);
  if (limit && *limit > 0) return *limit;
  return std::unexpected(UserError(Error::New("collect limit " + Quote(text) + " must resolve to a positive integer"),
                                   "pass a positive --limit"));
}

// The listing's arguments bound, with the page and its size when given.
Result<argBinder> BindCollectArgs(const collectStep& c, const stepflow::Inputs& strVars) {
  argBinder binder(*c.Leaf);
  for (const auto& arg : c.Args) {
    auto value = resolveCollectArgValue(arg.Value, strVars);
    if (!value) continue;
    if (auto ok = binder.bind(arg.Name, std::move(*value)); !ok) return std::unexpected(ok.error());
  }
  return binder;
}

Result<std::string> BuildCollectURL(runtime& rt, const Context& ctx, bool dry, const collectStep& c,
                                    const stepflow::Inputs& strVars, std::optional<std::pair<int64_t, int64_t>> page) {
  auto binder = BindCollectArgs(c, strVars);
  if (!binder) return std::unexpected(binder.error());
  // Later bindings win, so an argument naming either parameter is overridden.
  if (page) {
    if (auto ok = binder->bind(c.PageParam, std::to_string(page->first)); !ok) return std::unexpected(ok.error());
    if (auto ok = binder->bind(c.LimitParam, std::to_string(page->second)); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = binder->requireAllPaths(); !ok) return std::unexpected(ok.error());
  // A page is asked for with no body: only the URL of the bound input counts.
  RequestInput input = binder->Input();
  return RequestURL(rt, ctx, dry, *c.Leaf, input.path_values, input.query);
}

Result<PreparedRequest> buildCollectRequest(runtime& rt, const Context& ctx, bool dry, const collectStep& c,
                                            const stepflow::Inputs& strVars, int64_t page, int64_t limit) {
  auto url = BuildCollectURL(rt, ctx, dry, c, strVars, std::pair{page, limit});
  if (!url) return std::unexpected(url.error());
  return PreparedRequest{c.Leaf->Method, std::move(*url), std::nullopt, "application/json", std::nullopt};
}

// Method, the base URL in its display form (no secret is resolved for it),
// path and query; the page and its size are left out, and so is the
// credential.
Result<std::string> collectCacheKey(runtime& rt, const Context& ctx, const collectStep& c,
                                    const stepflow::Inputs& strVars) {
  auto url = BuildCollectURL(rt, ctx, true, c, strVars, std::nullopt);
  if (!url) return std::unexpected(url.error());
  return c.Leaf->Method + " " + *url;
}

// The name an entry is stored under: the key that plans show, then the
// request as it is sent (the base URL resolved, without its user-info) and a
// digest of what authenticates it, so that another server, or another
// credential, never reads a list fetched for the first one. The credential
// itself is never part of it.
Result<std::string> collectEntryName(runtime& rt, const Context& ctx, const collectStep& c,
                                     const stepflow::Inputs& strVars, const std::string& key) {
  auto url = BuildCollectURL(rt, ctx, false, c, strVars, std::nullopt);
  if (!url) return std::unexpected(url.error());
  auto credential = CredentialDigest(rt, ctx, *url);
  if (!credential) return std::unexpected(credential.error());
  return key + "\n" + c.Leaf->Method + " " + http::WithoutUserInfo(*url) + "\ncredential sha256:" + *credential;
}

struct CollectCache {
  local::Cache cache;
  std::string key;  // as plans show it
  bool on = false;
  std::string entry;  // the name the list is stored under, once the cache is used
};

Status collectDryRun(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                     const stepflow::Inputs& strVars, int64_t limit, const std::optional<CollectCache>& cache) {
  const collectStep& c = *d.Collect;
  auto request = buildCollectRequest(rt, ctx, true, c, strVars, 1, limit);
  if (!request) return std::unexpected(request.error());
  json::Object collect = RequestPlan(rt, *c.Leaf, *request);
  collect.Set("page_param", c.PageParam);
  collect.Set("limit_param", c.LimitParam);
  collect.Set("limit", static_cast<double>(limit));
  collect.Set("as", c.As);
  collect.Set("stop", "short_page");
  if (cache) {
    json::Object about;
    about.Set("enabled", cache->on);
    about.Set("key", cache->key);
    about.Set("ttl", FormatDuration(c.CacheTTL));
    about.Set("dir", cache->cache.Dir());
    collect.Set("cache", std::move(about));
  }
  json::Object plan;
  plan.Set("action", d.Name);
  plan.Set("collect", std::move(collect));
  if (!d.FailWhen.empty()) plan.Set("fail_when", d.FailWhen);
  return renderPlanJSON(json::Value(std::move(plan)), inv.String("output"), inv.Out());
}

std::string StopRule(int64_t maxPages) {
  return Cat("a collection stops at a repeated page or after ", maxPages, " pages");
}

bool RepeatsPrevious(const json::Array& page, const json::Array& items, size_t previousStart) {
  return !page.empty() && items.size() - previousStart == page.size() &&
         std::equal(page.begin(), page.end(), items.begin() + static_cast<std::ptrdiff_t>(previousStart));
}

// Where a collection stands between pages: the page size asked for, which
// becomes the server's own when its first page shows that it caps pages below
// the size asked for.
struct Paging {
  int64_t size;
  bool capped = false;  // `size` is the server's cap
};

// A short page whose response says that more items follow. On page 1 its
// length is the server's cap and paging goes on at that size, since the items
// so far make exactly one page of it; anywhere else the rest cannot be fetched
// in step with the server's pages, and the collection fails rather than pass
// a part of the list off as the whole.
Status ShortPageWithMore(int64_t page, int64_t count, const std::string& evidence, Paging& paging) {
  if (page == 1 && count > 0) {
    paging = Paging{count, true};
    return {};
  }
  std::string text =
      count == 0 ? Cat("collect page ", page, " holds no items")
                 : Cat("collect page ", page, " holds ", count, " item(s), fewer than ",
                       paging.capped ? "the server's page cap of " : "the page size of ", paging.size);
  text += Cat(", yet the response says there are more (", evidence,
              "); the rest cannot be fetched in step with the server's pages");
  return std::unexpected(ActionError(guard::kind::kActionFailed, Error::New(std::move(text)), kPageFailedHint));
}

Result<json::Array> collectAllPages(runtime& rt, const Context& ctx, const cli::Invocation& inv,
                                    const actionDescriptor& d, const stepflow::Inputs& strVars, int64_t limit) {
  const collectStep& c = *d.Collect;
  const int64_t maxPages = rt.max_collect_pages;
  auto maxBytes = MaxCollectBytes(*rt.env);
  if (!maxBytes) return std::unexpected(maxBytes.error());
  json::Array items;
  uint64_t joinedBytes = 0;
  size_t previousStart = 0;
  Paging paging{limit};
  ProgressLine progress(inv, ctx);
  for (int64_t page = 1;; ++page) {
    // An API that ignores the page number would otherwise keep this loop going.
    if (page > maxPages) {
      return std::unexpected(ActionError(
          guard::kind::kActionFailed,
          Error::New(Cat("collect reached ", maxPages, " pages without a short page; ", StopRule(maxPages))),
          kPageFailedHint));
    }
    auto request = buildCollectRequest(rt, ctx, false, c, strVars, page, paging.size);
    if (!request) return std::unexpected(request.error());
    http::Headers headers;
    auto fired = fireCallAudited(rt, ctx, *c.Leaf, *request, &headers);
    if (!fired) {
      return std::unexpected(ActionError(
          guard::kind::kActionFailed,
          Error::New(Cat("collect page ", page, " (", c.Leaf->Leaf, "): ", fired.error().Text())), kPageFailedHint));
    }
    if (!fired->decoded.is_array()) {
      return std::unexpected(ActionError(guard::kind::kActionFailed,
                                         Error::New(Cat("collect page ", page, ": response is not a JSON array")),
                                         "collect actions require array responses"));
    }
    // Every page is within the response limit; a server that keeps sending
    // full ones is not, together.
    joinedBytes += fired->raw.size();
    if (joinedBytes > *maxBytes) {
      return std::unexpected(ActionError(
          guard::kind::kActionFailed,
          Error::New(Cat("collect page ", page, " takes the joined list past ", ByteSizeText(*maxBytes),
                         ", the most one collection may hold (", kMaxCollectBytesVar, ")")),
          kPageFailedHint));
    }
    json::Array& pageItems = fired->decoded.as_array();
    if (page > 1 && RepeatsPrevious(pageItems, items, previousStart)) {
      return std::unexpected(ActionError(
          guard::kind::kActionFailed,
          Error::New(Cat("collect page ", page, " repeats page ", page - 1, " exactly (the API seems to ignore ",
                         Quote(c.PageParam), "); ", StopRule(maxPages))),
          kPageFailedHint));
    }
    previousStart = items.size();
    const auto count = static_cast<int64_t>(pageItems.size());
    items.insert(items.end(), std::make_move_iterator(pageItems.begin()), std::make_move_iterator(pageItems.end()));
    progress.Show(static_cast<uint64_t>(page), Cat("collecting: ", page, " page(s), ", items.size(), " item(s)"));
    if (count >= paging.size) continue;
    auto more = MoreToCome(headers, items.size());
    if (!more) return items;
    if (auto ok = ShortPageWithMore(page, count, *more, paging); !ok) return std::unexpected(ok.error());
  }
}

// The list is printed from its decoded form: a listing can run to megabytes,
// and decoding it a second time would double the cost of a cache hit.
Status finishCollect(const cli::Invocation& inv, const actionDescriptor& d, json::Value items, BoundInputs& in) {
  if (d.FailWhen.empty()) return RenderFinalDecoded(std::move(items), inv.String("output"), inv.Out());
  if (auto ok = RenderFinalDecoded(items, inv.String("output"), inv.Out()); !ok) return ok;
  const json::Value& root = in.jmesVars[d.Collect->As] = std::move(items);
  return ApplyFailWhenTo(d, root, in.jmesVars);
}

// The cached list's text, or nothing on a miss (and always after --refresh,
// which removes the entry).
Result<std::optional<std::string>> cachedCollectText(const cli::Invocation& inv, const CollectCache& cache,
                                                     Duration ttl) {
  if (inv.Bool("refresh")) {
    if (auto ok = cache.cache.Invalidate(cache.entry); !ok) {
      return std::unexpected(InternalError(ok.error(), "could not invalidate the cached collect entry for --refresh"));
    }
    return std::nullopt;
  }
  // No entry outlives what the policy declares, whatever time to live the
  // file claims for itself.
  return cache.cache.Get(cache.entry, ttl);
}

// The list a cached text holds; nothing when it holds none, a miss like a
// truncated file: the fetch that follows replaces it.
std::optional<json::Value> decodeCachedList(std::string_view text) {
  auto decoded = json::Parse(text);
  if (!decoded) return std::nullopt;
  if (decoded->is_null()) return json::Value(json::Array());
  if (!decoded->is_array()) return std::nullopt;
  return std::move(*decoded);
}

// A cache hit printed, or nothing for an entry that holds no list. The
// entry's text is what this program encoded: printed as JSON with nothing to
// check against it, it is laid out as it stands, at the cost of writing it
// out, rather than decoded and encoded again; any text not in the encoder's
// own form is decoded as usual, so the output is the same either way.
std::optional<Status> serveCollectHit(const cli::Invocation& inv, const actionDescriptor& d, std::string_view text,
                                      BoundInputs& in) {
  if (d.FailWhen.empty() && inv.String("output") == "json" && text.starts_with('[')) {
    if (auto printed = render::RenderEncodedJson(text)) {
      inv.Out() << *printed;
      inv.Out().flush();
      return Status{};
    }
  }
  auto list = decodeCachedList(text);
  if (!list) return std::nullopt;
  return finishCollect(inv, d, std::move(*list), in);
}

// A hit printed as JSON with nothing to check against it, laid out from the
// entry as its pieces are read: a listing of megabytes is printed without the
// entry, the list or the output ever held whole. The layout runs twice, once
// to see that all of the list is in the encoder's own form, printing nothing,
// then to print it; nothing when the entry is not served this way (another
// writer's form, a list in another spelling, a stale or damaged entry), and
// the caller reads it whole, which decides what it holds.
std::optional<Status> printCollectHitInPieces(const cli::Invocation& inv, const actionDescriptor& d,
                                              const CollectCache& cache, Duration ttl) {
  if (!d.FailWhen.empty() || inv.String("output") != "json") return std::nullopt;
  auto value = cache.cache.GetInPieces(cache.entry, ttl);
  if (!value) return std::nullopt;
  // Only a list is served: any other value is no cached collection.
  auto first = value->Next();
  if (!first || !first->starts_with('[')) return std::nullopt;
  value->Rewind();
  const json::TextPieces next = [&] { return value->Next(); };
  if (!render::RenderEncodedJsonPieces(next, {})) return std::nullopt;
  value->Rewind();
  std::ostream& out = inv.Out();
  const json::LayoutPieces print = [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  };
  if (!render::RenderEncodedJsonPieces(next, print)) {
    // Part of the list is printed: the entry was changed in place while it
    // was read, which no run of this program does.
    return std::unexpected(InternalError(Error::New("cache entry " + value->Path() + " changed while it was printed")));
  }
  out.flush();
  return Status{};
}

// The cache is used only in a directory no one else controls; otherwise this
// run goes without it, and says why.
bool CacheDirUsable(const cli::Invocation& inv, const CollectCache& cache) {
  auto ok = cache.cache.CheckDir();
  if (ok) return true;
  const std::string program = inv.Path().empty() ? std::string("collect") : inv.Path().front();
  inv.Err() << program << ": cache not used: " << EscapeControls(ok.error().Text())
            << "; the cache is kept only in a real directory owned by this user that no one else can write\n";
  return false;
}

}  // namespace

Status runCollectAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                        BoundInputs in, bool& cacheHit) {
  const collectStep& c = *d.Collect;
  auto limit = collectLimit(in.strVars, c);
  if (!limit) return std::unexpected(limit.error());
  std::optional<CollectCache> cache;
  if (c.CacheTTL > Duration::zero()) {
    auto key = collectCacheKey(rt, ctx, c, in.strVars);
    if (!key) return std::unexpected(key.error());
    // A joined list may run to megabytes: its entry is bounded like any local
    // file read whole into memory.
    cache = CollectCache{local::Cache(local::CacheDir(*rt.env), MaxInputBytes()), std::move(*key),
                         !inv.Bool("no-cache"), ""};
  }
  if (inv.Bool("dry-run")) return collectDryRun(rt, ctx, inv, d, in.strVars, *limit, cache);
  const bool cacheOn = cache && cache->on && CacheDirUsable(inv, *cache);
  if (cacheOn) {
    auto entry = collectEntryName(rt, ctx, c, in.strVars, cache->key);
    if (!entry) return std::unexpected(entry.error());
    cache->entry = std::move(*entry);
    if (!inv.Bool("refresh")) {
      if (auto printed = printCollectHitInPieces(inv, d, *cache, c.CacheTTL)) {
        cacheHit = true;
        return *printed;
      }
    }
    auto cached = cachedCollectText(inv, *cache, c.CacheTTL);
    if (!cached) return std::unexpected(cached.error());
    if (*cached) {
      if (auto served = serveCollectHit(inv, d, **cached, in)) {
        cacheHit = true;
        return *served;
      }
    }
  }
  auto items = collectAllPages(rt, ctx, inv, d, in.strVars, *limit);
  if (!items) return std::unexpected(items.error());
  json::Value list(std::move(*items));
  if (cacheOn) {
    auto encoded = json::Encode(list);
    if (!encoded) return std::unexpected(InternalError(encoded.error()));
    // A cache that cannot be written only costs the next run a fetch.
    (void)cache->cache.Set(cache->entry, *encoded, c.CacheTTL);
  }
  return finishCollect(inv, d, std::move(list), in);
}

}  // namespace ostrel::engine
