#include "app/dispatcher.h"

#include <utility>

#include "cli/dispatch.h"

namespace ostrel::app {

Status Dispatcher::Dispatch(const std::vector<std::string>& argv, const Context& ctx, std::ostream& out,
                            std::ostream& err) {
  struct Restore {
    std::vector<std::string>& line;
    std::vector<std::string> previous;
    ~Restore() { line = std::move(previous); }
  } restore{line_, std::exchange(line_, argv)};
  return cli::Dispatch(root_, argv, ctx, out, err);
}

}  // namespace ostrel::app
