#pragma once
#include <string_view>

namespace tessaly::server {

// One line on stderr with a UTC time stamp. Callers never pass request bodies or credentials:
// a log line names the peer, the request code and the account id at most.
void Log(std::string_view line);

} // namespace tessaly::server
