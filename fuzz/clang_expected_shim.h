// Forced into every fuzz build (clang -include). The fuzzing compiler is clang
// 14 with GCC 12's standard library, whose <expected> hides std::expected
// from compilers that report C++20 concepts below 202002. The declarations
// are usable as long as no code with a non-trivial std::expected is compiled,
// which is why fuzz targets call the expected-free cores of their modules.
// Everything else is included first, under the compiler's own settings.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#pragma push_macro("__cpp_concepts")
#undef __cpp_concepts
#define __cpp_concepts 202002L
#include <expected>
#pragma pop_macro("__cpp_concepts")
