#include "cli/invocation.h"

#include <iostream>

namespace ostrel::cli {

Invocation::Invocation() : out_(&std::cout), err_(&std::cerr) {}

const FlagValue* Invocation::Value(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

template <class T>
T Invocation::Get(std::string_view name) const {
  const FlagValue* value = Value(name);
  if (value == nullptr) return T{};
  const T* typed = std::get_if<T>(value);
  return typed ? *typed : T{};
}

std::string Invocation::String(std::string_view name) const { return Get<std::string>(name); }
int64_t Invocation::Int(std::string_view name) const { return Get<int64_t>(name); }
double Invocation::Float(std::string_view name) const { return Get<double>(name); }
bool Invocation::Bool(std::string_view name) const { return Get<bool>(name); }
std::vector<std::string> Invocation::Strings(std::string_view name) const {
  return Get<std::vector<std::string>>(name);
}
std::vector<int64_t> Invocation::Ints(std::string_view name) const { return Get<std::vector<int64_t>>(name); }
std::vector<double> Invocation::Floats(std::string_view name) const { return Get<std::vector<double>>(name); }

Invocation& Invocation::SetArgs(std::vector<std::string> args) {
  args_ = std::move(args);
  return *this;
}

Invocation& Invocation::SetPath(std::vector<std::string> path) {
  path_ = std::move(path);
  return *this;
}

Invocation& Invocation::SetValue(std::string name, FlagValue value) {
  values_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

Invocation& Invocation::SetStreams(std::ostream& out, std::ostream& err) {
  out_ = &out;
  err_ = &err;
  return *this;
}

}  // namespace ostrel::cli
