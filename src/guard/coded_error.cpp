#include "guard/coded_error.h"

namespace ostrel::guard {

Error NewCoded(int code, std::string_view kind, Error cause, std::string_view hint) {
  return Error::FromNode(
      std::make_shared<CodedError>(code, std::string(kind), std::move(cause), std::string(hint), std::string()));
}

Error WithReason(const Error& err, std::string_view reason) {
  if (!err) return err;
  auto* coded = dynamic_cast<const CodedError*>(err.node());
  if (!coded) return err;
  return Error::FromNode(std::make_shared<CodedError>(coded->Code(), coded->Kind(), coded->cause(),
                                                      coded->HintText(), std::string(reason)));
}

}  // namespace ostrel::guard
