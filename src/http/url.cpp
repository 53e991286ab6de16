#include "http/url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "base/hex.h"
#include "base/strings.h"
#include "http/curl_table.h"

namespace ostrel::http {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsSubDelim(unsigned char c) {
  return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

struct UrlHandleFree {
  const CurlTable* curl;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

// Origins and redirect targets are only needed to send a request, so libcurl's
// URL parser is used, loaded like the rest of it.
Result<UrlHandle> NewUrlHandle() {
  auto curl = Curl();
  if (!curl) return std::unexpected(curl.error());
  UrlHandle u((*curl)->url(), UrlHandleFree{*curl});
  if (!u) return Fail("out of memory");
  return u;
}

Result<std::string> GetPart(const UrlHandle& u, CURLUPart part, unsigned flags) {
  const CurlTable& curl = *u.get_deleter().curl;
  char* text = nullptr;
  CURLUcode rc = curl.url_get(u.get(), part, &text, flags);
  if (rc != CURLUE_OK) return Fail(curl.url_strerror(rc));
  std::string out(text);
  curl.free(text);
  return out;
}

// Decodes the name of one "name=value" piece for comparison.
std::string PieceName(std::string_view piece) {
  auto name = QueryUnescape(piece.substr(0, piece.find('=')));
  return name ? *name : std::string(piece);
}

}  // namespace

std::string EncodePathSegment(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (IsUnreserved(c) || IsSubDelim(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string FillPath(std::string_view path_template, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < path_template.size()) {
    size_t close = path_template[i] == '{' ? path_template.find('}', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos || close == i + 1) {
      out += path_template[i++];
      continue;
    }
    if (next < values.size()) out += EncodePathSegment(values[next]);
    ++next;
    i = close + 1;
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

Result<std::string> QueryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      bool complete = i + 2 < text.size();
      int hi = complete ? HexDigitValue(text[i + 1]) : -1;
      int lo = complete ? HexDigitValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return Fail("invalid URL escape " + std::string(text.substr(i, 3)));
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

std::string EncodeQuery(QueryParams params) {
  std::stable_sort(params.begin(), params.end(),
                   [](const QueryParam& a, const QueryParam& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, value] : params) {
    if (!out.empty()) out += '&';
    out += QueryEscape(name);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

Result<QueryParams> ParseQuery(std::string_view raw) {
  QueryParams params;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view piece = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    auto name = QueryUnescape(piece.substr(0, eq));
    if (!name) return std::unexpected(name.error());
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    if (!value) return std::unexpected(value.error());
    params.emplace_back(std::move(*name), std::move(*value));
  }
  return params;
}

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  size_t hash = url.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  size_t question = url.find('?');
  parts.head = url.substr(0, question);
  if (question != std::string_view::npos) {
    parts.has_query = true;
    parts.query = url.substr(question + 1);
  }
  return parts;
}

Result<std::string> SetQueryParams(std::string_view url, const QueryParams& params) {
  UrlParts parts = SplitUrl(url);
  auto current = ParseQuery(parts.query);
  if (!current) return std::unexpected(current.error());
  for (const auto& [name, value] : params) {
    std::erase_if(*current, [&](const QueryParam& p) { return p.first == name; });
    current->emplace_back(name, value);
  }
  std::string query = EncodeQuery(std::move(*current));
  return parts.head + (query.empty() ? "" : "?" + query) + parts.fragment;
}

std::string StripQueryParams(std::string_view url, const std::vector<std::string>& names) {
  UrlParts parts = SplitUrl(url);
  if (!parts.has_query) return std::string(url);
  std::string kept;
  std::string_view raw = parts.query;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view piece = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (piece.empty() || std::ranges::find(names, PieceName(piece)) != names.end()) continue;
    if (!kept.empty()) kept += '&';
    kept += piece;
  }
  return parts.head + (kept.empty() ? "" : "?" + kept) + parts.fragment;
}

std::string NormalizeBaseURL(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return "";
  if (base.find("://") == std::string_view::npos) return "https://" + std::string(base);
  return std::string(base);
}

namespace {

// Where the authority of an absolute URL begins and ends; nothing for text
// without a scheme, so that a "://" deeper in a relative URL means nothing.
std::optional<std::pair<size_t, size_t>> AuthorityOf(std::string_view url) {
  size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return std::nullopt;
  }
  for (unsigned char c : url.substr(0, mark)) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  size_t start = mark + 3;
  size_t end = url.find_first_of("/?#", start);
  return std::pair{start, end == std::string_view::npos ? url.size() : end};
}

}  // namespace

std::string_view UserInfo(std::string_view url) {
  auto authority = AuthorityOf(url);
  if (!authority) return {};
  std::string_view text = url.substr(authority->first, authority->second - authority->first);
  size_t at = text.rfind('@');
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

std::string WithoutUserInfo(std::string_view url) {
  auto authority = AuthorityOf(url);
  if (!authority) return std::string(url);
  std::string_view text = url.substr(authority->first, authority->second - authority->first);
  size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authority->first)) + std::string(url.substr(authority->first + at + 1));
}

Result<Origin> OriginOf(std::string_view url) {
  auto u = NewUrlHandle();
  if (!u) return std::unexpected(u.error());
  const CurlTable& curl = *u->get_deleter().curl;
  CURLUcode rc = curl.url_set(u->get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (rc != CURLUE_OK) return Fail("parse " + std::string(url) + ": " + curl.url_strerror(rc));
  auto scheme = GetPart(*u, CURLUPART_SCHEME, 0);
  auto host = GetPart(*u, CURLUPART_HOST, 0);
  auto port = GetPart(*u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return Fail("parse " + std::string(url) + ": incomplete URL");
  return Origin{AsciiLower(*scheme), AsciiLower(*host), *port};
}

Result<std::string> ResolveReference(std::string_view base, std::string_view reference) {
  auto u = NewUrlHandle();
  if (!u) return std::unexpected(u.error());
  const CurlTable& curl = *u->get_deleter().curl;
  CURLUcode rc = curl.url_set(u->get(), CURLUPART_URL, std::string(base).c_str(), 0);
  if (rc == CURLUE_OK) rc = curl.url_set(u->get(), CURLUPART_URL, std::string(reference).c_str(), 0);
  if (rc != CURLUE_OK) return Fail("resolve " + std::string(reference) + ": " + curl.url_strerror(rc));
  return GetPart(*u, CURLUPART_URL, 0);
}

}  // namespace ostrel::http
