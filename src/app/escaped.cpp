#include "app/escaped.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "app/program_name.h"
#include "guard/exit_status.h"

namespace ostrel::app {

int ReportEscaped(std::exception_ptr thrown) noexcept {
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
  const std::string_view name = kProgramName;
  std::fprintf(stderr, "%.*s: %s%s%s\n", static_cast<int>(name.size()), name.data(), what, detail ? ": " : "",
               detail ? detail : "");
  return guard::kExitFailure;
}

}  // namespace ostrel::app
