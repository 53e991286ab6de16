// The indices that a slice [start:stop:step] selects from a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel::jmespath {

struct SliceSpec {
  std::optional<int64_t> start, stop, step;
};

// Calls visit(i) for every selected index in order; `step` must not be 0.
template <class Visit>
auto ForEachSliceIndex(size_t length, const SliceSpec& spec, Visit&& visit) -> decltype(visit(size_t{})) {
  using Wide = __int128;  // indices plus a step near the int64 limits must not overflow
  const Wide len = static_cast<Wide>(length);
  const Wide step = spec.step.value_or(1);
  auto clamp = [&](Wide value) -> Wide {
    if (value < 0) {
      value += len;
      if (value < 0) value = step < 0 ? -1 : 0;
    } else if (value >= len) {
      value = step < 0 ? len - 1 : len;
    }
    return value;
  };
  Wide start = spec.start ? clamp(*spec.start) : (step < 0 ? len - 1 : 0);
  Wide stop = spec.stop ? clamp(*spec.stop) : (step < 0 ? -1 : len);
  for (Wide i = start; step > 0 ? i < stop : i > stop; i += step) {
    if (auto status = visit(static_cast<size_t>(i)); !status) return status;
  }
  return {};
}

}  // namespace ostrel::jmespath
