// Errors as values. An Error is a shared, immutable chain of nodes: each layer
// that wraps an error adds a node whose text usually prefixes the cause's text,
// while the cause stays reachable for identity and type tests.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

class ErrorNode;

class Error {
 public:
  // An absent error; only meaningful where "no error" must be representable.
  Error() = default;

  // A leaf error with the given text.
  static Error New(std::string text);
  // An error whose full text is `text` and whose cause is `cause`.
  static Error Wrap(std::string text, Error cause);
  // prefix + cause text, keeping the cause: the usual "layer: inner" form.
  static Error Prefix(std::string_view prefix, Error cause);
  // An error made from a custom node (coded errors and other annotated kinds).
  static Error FromNode(std::shared_ptr<const ErrorNode> node);

  explicit operator bool() const { return node_ != nullptr; }
  const std::string& Text() const;
  // The next error in the chain, or an absent error.
  const Error& Unwrap() const;
  // True when `target` is this error or any error in its chain (node identity).
  bool Is(const Error& target) const;
  // The first node of type T in the chain, or nullptr.
  template <class T>
  const T* As() const;

  const ErrorNode* node() const { return node_.get(); }

 private:
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}
  std::shared_ptr<const ErrorNode> node_;
};

// One link of an error chain. Subclasses carry extra data; the text and the
// cause work the same for every kind of node.
class ErrorNode {
 public:
  ErrorNode(std::string text, Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  virtual ~ErrorNode() = default;
  const std::string& text() const { return text_; }
  const Error& cause() const { return cause_; }

 private:
  std::string text_;
  Error cause_;
};

template <class T>
const T* Error::As() const {
  for (const Error* e = this; *e; e = &e->Unwrap()) {
    if (auto* hit = dynamic_cast<const T*>(e->node())) return hit;
  }
  return nullptr;
}

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error::New(std::move(text))); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }
inline std::unexpected<Error> FailPrefix(std::string_view prefix, Error cause) {
  return std::unexpected(Error::Prefix(prefix, std::move(cause)));
}

}  // namespace ostrel
