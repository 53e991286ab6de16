// A handle on a value during evaluation: either borrowed from the searched data
// (or the expression's literals, or the caller's variables), which outlive the
// evaluation, or owned by values that the evaluation computed. A part of an
// owned value keeps its whole owner alive, so field access and projections
// never copy; only Take() copies, and only what is borrowed or shared.
#pragma once

#include <memory>
#include <utility>

#include "json/value.h"

namespace ostrel::jmespath {

class Ref {
 public:
  Ref() : ptr_(&NullValue()) {}
  explicit Ref(const json::Value& borrowed) : ptr_(&borrowed) {}

  static Ref Own(json::Value value) {
    Ref ref;
    ref.owner_ = std::make_shared<json::Value>(std::move(value));
    ref.ptr_ = ref.owner_.get();
    return ref;
  }
  static Ref Bool(bool b) { return Ref(b ? TrueValue() : FalseValue()); }

  // A part of this value, sharing its lifetime.
  Ref Part(const json::Value& part) const {
    Ref ref(part);
    ref.owner_ = owner_;
    return ref;
  }

  const json::Value& operator*() const { return *ptr_; }
  const json::Value* operator->() const { return ptr_; }

  // The value for in-place changes when no one else can see it, else nullptr.
  json::Value* MutableIfUnique() const {
    return owner_ && owner_.use_count() == 1 ? const_cast<json::Value*>(ptr_) : nullptr;
  }

  // The value itself: moved out when this handle is its only owner, copied otherwise.
  json::Value Take() && {
    if (json::Value* mine = MutableIfUnique()) return std::move(*mine);
    return *ptr_;
  }

 private:
  static const json::Value& NullValue() {
    static const json::Value value;
    return value;
  }
  static const json::Value& TrueValue() {
    static const json::Value value(true);
    return value;
  }
  static const json::Value& FalseValue() {
    static const json::Value value(false);
    return value;
  }

  std::shared_ptr<json::Value> owner_;
  const json::Value* ptr_;
};

}  // namespace ostrel::jmespath
