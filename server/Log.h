#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tessaly::server {

// One record per line on stderr, as key=value pairs after a UTC time stamp:
//   time=2026-01-02T03:04:05.678Z level=info msg="http 127.0.0.1:5000: answered 400"
// Values with spaces, quotes or control characters are quoted and escaped, so a line always reads
// back as its pairs. Callers never pass request bodies or credentials: a line names the peer, the
// request code and the account id at most; as a second guard, a run of 64 hex digits (the form of
// a credential) is shown as "[credential]".
void Log(std::string_view line);
// The same with a level of its own ("info", "warn", "error") and fields after the message.
void Log(std::string_view level, std::string_view message,
         std::initializer_list<std::pair<std::string_view, std::string>> fields);

// The record as it is written, without the time stamp (for tests).
std::string LogRecord(std::string_view level, std::string_view message,
                      std::initializer_list<std::pair<std::string_view, std::string>> fields);

} // namespace tessaly::server
