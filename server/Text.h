#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::server {

// Standard Base64 (RFC 4648 alphabet, "=" fill).
std::string Base64(const void* bytes, std::size_t size);
// Appends `text` with " and \ escaped by a backslash, a line break as \n and other control
// characters as \xNN, so that it stays on one log line.
void AppendEscaped(std::string& out, std::string_view text);
// Text from outside made safe for one log line: quoted, escaped as above, cut at `limit` bytes.
std::string ForLog(const std::string& text, std::size_t limit = 160);

} // namespace tessaly::server
