#pragma once
#include <cstddef>
#include <string_view>

namespace lf::sys {

// Hands all n bytes to fd, writing again after a partial write and after an
// interrupted one (EINTR). False on a failed write, errno telling why.
// Async-signal-safe: it calls write() only.
bool writeAll(int fd, const void* data, std::size_t n) noexcept;

inline bool writeAll(int fd, std::string_view text) noexcept { return writeAll(fd, text.data(), text.size()); }

} // namespace lf::sys
