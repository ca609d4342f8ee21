// A step that ends in an outcome value (a search's, a write's) and must not end in an exception:
// a failure to allocate memory anywhere inside it, and where the caller asks for it any other
// standard exception, becomes an outcome of the caller's own instead. Exceptions the caller does
// not name pass through (a delivery callback that ends a search on purpose).
#pragma once

#include <exception>
#include <new>

namespace zarnak {

// Returns `body()`, or `outOfMemory()` when it runs out of memory.
template <typename Body, typename OutOfMemory>
auto Guarded(Body&& body, OutOfMemory&& outOfMemory) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

// The same, and `failed(exception)` for any other standard exception out of `body`.
template <typename Body, typename OutOfMemory, typename Failed>
auto Guarded(Body&& body, OutOfMemory&& outOfMemory, Failed&& failed) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  } catch (const std::exception& e) {
    return failed(e);
  }
}

}  // namespace zarnak
