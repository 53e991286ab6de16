#include "base/error.h"

namespace ostrel {

namespace {
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}
const Error& AbsentError() {
  static const Error absent;
  return absent;
}
}  // namespace

Error Error::New(std::string text) { return Error(std::make_shared<ErrorNode>(std::move(text), Error())); }

Error Error::Wrap(std::string text, Error cause) {
  return Error(std::make_shared<ErrorNode>(std::move(text), std::move(cause)));
}

Error Error::Prefix(std::string_view prefix, Error cause) {
  std::string text(prefix);
  text += cause.Text();
  return Wrap(std::move(text), std::move(cause));
}

Error Error::FromNode(std::shared_ptr<const ErrorNode> node) { return Error(std::move(node)); }

const std::string& Error::Text() const { return node_ ? node_->text() : EmptyText(); }

const Error& Error::Unwrap() const { return node_ ? node_->cause() : AbsentError(); }

bool Error::Is(const Error& target) const {
  if (!target) return false;
  for (const Error* e = this; *e; e = &e->Unwrap()) {
    if (e->node_ == target.node_) return true;
  }
  return false;
}

}  // namespace ostrel
