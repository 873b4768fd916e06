#pragma once
#include <string>

namespace tessaly::server {

// Descriptors the server needs beside its socket connections: the listeners, HTTP connections,
// database connections, song files being read, the log.
constexpr int SPARE_DESCRIPTORS = 256;

// Raises the process's soft limit of open files to its hard limit, so that `connections` socket
// connections and SPARE_DESCRIPTORS more fit. False and `error` (naming the limits and how to
// change them) when even the hard limit is too low.
bool FitOpenFiles(int connections, std::string& error);

} // namespace tessaly::server
