#include "http/curl_table.h"

#include <dlfcn.h>

#include <string>

namespace ostrel::http {

namespace {

// CURLOPT_PROTOCOLS_STR, which keeps every transfer to http and https, came
// with 7.85.0; an older library would ignore it without a word.
constexpr unsigned kOldestVersion = 0x075500;

std::string VersionText(unsigned num) {
  return std::to_string(num >> 16) + "." + std::to_string((num >> 8) & 0xff) + "." + std::to_string(num & 0xff);
}

Status CheckVersion(const CurlTable& curl, const char* soname) {
  const curl_version_info_data* info = curl.version_info(CURLVERSION_NOW);
  if (info == nullptr || info->version_num < kOldestVersion) {
    std::string found = info == nullptr ? "an unknown version" : "version " + VersionText(info->version_num);
    return Fail(std::string(soname) + " is " + found + "; requests need libcurl " + VersionText(kOldestVersion) +
                " or later");
  }
  return {};
}

Result<const CurlTable*> LoadOnce() {
  static CurlTable table;
  auto opened = OpenCurlLibrary(OSTREL_CURL_LIBRARY);
  if (!opened) return std::unexpected(opened.error());
  if (auto ok = CheckVersion(*opened, OSTREL_CURL_LIBRARY); !ok) return std::unexpected(ok.error());
  CURLcode rc = opened->global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    return Fail(std::string(OSTREL_CURL_LIBRARY) + " failed to start: " + opened->easy_strerror(rc));
  }
  table = *opened;
  const curl_version_info_data* info = opened->version_info(CURLVERSION_NOW);
  table.async_dns = (info->features & CURL_VERSION_ASYNCHDNS) != 0;
  return &table;
}

}  // namespace

Result<CurlTable> OpenCurlLibrary(const char* soname) {
  // Never closed once complete: handles and callbacks of the library live
  // until the end. Lazy binding, as for a linked library: the functions of
  // its thirty-odd dependencies that no request calls are never bound.
  void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return Fail("cannot load " + std::string(soname) + ", which sends HTTP requests: " +
                (why != nullptr ? why : "unknown error"));
  }
  CurlTable table;
  Status missing;
#define OSTREL_CURL_LOOKUP(name)                                                                  \
  table.name = reinterpret_cast<decltype(table.name)>(::dlsym(library, "curl_" #name));          \
  if (table.name == nullptr && missing) missing = Fail(std::string(soname) + " has no curl_" #name);
  OSTREL_CURL_FUNCTIONS(OSTREL_CURL_LOOKUP)
#undef OSTREL_CURL_LOOKUP
  if (!missing) {
    ::dlclose(library);
    return std::unexpected(missing.error());
  }
  return table;
}

Result<const CurlTable*> Curl() {
  // The first caller loads and initialises the library; the rest, on any
  // thread, wait for it and share the outcome.
  static const Result<const CurlTable*> loaded = LoadOnce();
  return loaded;
}

}  // namespace ostrel::http
