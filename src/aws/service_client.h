// The HTTP client of the AWS calls: the program's one client (http/client.h),
// bounded per exchange by the caller's limit or the context's deadline,
// whichever ends first, and with a cap on the reply (a build setting: the
// replies are small, and anything far larger is not one of them).
#pragma once

#include <chrono>
#include <cstdint>

#include "http/client.h"

namespace ostrel::aws {

http::Client ServiceClient(std::chrono::milliseconds limit);

}  // namespace ostrel::aws
