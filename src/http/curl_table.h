// The libcurl functions this program calls, loaded with dlopen the first time
// a request is sent. Linking libcurl would make the dynamic loader map and
// relocate it and its thirty-odd libraries (TLS, LDAP, Kerberos, SSH, ...) on
// every run, which costs several times what a help page, a describe or a dry
// run needs in all. Only <curl/curl.h>'s types and constants are compiled in;
// every call goes through this table.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace ostrel::http {

// One entry per function, named without its "curl_" prefix: the header
// defines type-checking macros under some of the full names.
#define OSTREL_CURL_FUNCTIONS(X) \
  X(global_init)                 \
  X(easy_init)                   \
  X(easy_cleanup)                \
  X(easy_reset)                  \
  X(easy_setopt)                 \
  X(easy_perform)                \
  X(easy_getinfo)                \
  X(easy_strerror)               \
  X(easy_header)                 \
  X(slist_append)                \
  X(slist_free_all)              \
  X(url)                         \
  X(url_cleanup)                 \
  X(url_set)                     \
  X(url_get)                     \
  X(url_strerror)                \
  X(free)                        \
  X(version_info)

struct CurlTable {
#define OSTREL_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
  OSTREL_CURL_FUNCTIONS(OSTREL_CURL_ENTRY)
#undef OSTREL_CURL_ENTRY
  // The library resolves names on a thread of its own, so its timeouts
  // need no signal (SIGALRM) to end a lookup.
  bool async_dns = false;
};

// The process's table: the library (OSTREL_CURL_LIBRARY, libcurl.so.4 by
// default) is opened and initialised once, on the first call, and stays open.
// When it cannot be loaded, lacks a function or is older than the options
// set here need (7.85.0), every call returns the same error saying so;
// nothing that sends no request ever calls this.
Result<const CurlTable*> Curl();

// Opens `soname` and looks every function up, without initialising the
// library; exposed so that tests can name a library that is not there.
Result<CurlTable> OpenCurlLibrary(const char* soname);

}  // namespace ostrel::http
