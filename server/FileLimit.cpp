#include "server/FileLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace tessaly::server {

bool FitOpenFiles(int connections, std::string& error) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        error = std::string("cannot read the limit of open files: ") + std::strerror(errno);
        return false;
    }
    const rlim_t need = static_cast<rlim_t>(connections) + SPARE_DESCRIPTORS;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
        error = std::to_string(connections) + " socket connections (--max-connections) need " + std::to_string(need) +
                " open files, but this process may open " + std::to_string(limit.rlim_cur) +
                " (hard limit " + (limit.rlim_max == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit.rlim_max)) +
                "): raise LimitNOFILE in the systemd unit (or ulimit -n), or lower --max-connections";
        return false;
    }
    return true;
}

} // namespace tessaly::server
