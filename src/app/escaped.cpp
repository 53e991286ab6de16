#include "app/escaped.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "guard/exit_status.h"

namespace ostrel::app {

int ReportEscaped(std::exception_ptr thrown, std::string_view program) noexcept {
  // Fixed texts and stdio: after an allocation failure, the line must be
  // printable without allocating.
  const char* what = "internal failure";
  const char* detail = nullptr;
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::length_error&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    detail = e.what();  // kept alive by `thrown`
  } catch (...) {
  }
  std::fprintf(stderr, "%.*s: %s%s%s\n", static_cast<int>(program.size()), program.data(), what, detail ? ": " : "",
               detail ? detail : "");
  return guard::kExitFailure;
}

}  // namespace ostrel::app
