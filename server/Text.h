#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace tessaly::server {

// Standard Base64 (RFC 4648 alphabet, "=" fill).
std::string Base64(const void* bytes, std::size_t size);
// Text from outside made safe for one log line: quoted, control characters escaped, cut at
// `limit` bytes.
std::string ForLog(const std::string& text, std::size_t limit = 160);

} // namespace tessaly::server
