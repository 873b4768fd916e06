#include "engine/platform/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <mutex>

#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {
std::mutex gPathMutex;
std::filesystem::path gDataPath;

std::string ErrnoText() { return std::strerror(errno); }

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteEvery(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// A name in the target's folder that no other writer (thread or process) uses at the same time:
// "<file>.tmp-<pid>-<counter>".
std::filesystem::path TemporaryNameFor(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = file;
    tmp += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return tmp;
}

// The writer's process id in a name TemporaryNameFor made for `file`, or 0 for any other name.
pid_t WriterOf(const std::string& name, const std::string& file) {
    const std::string prefix = file + std::string(kTemporaryMark);
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* const end = name.data() + name.size();
    const char* const pidAt = name.data() + prefix.size();
    pid_t pid = 0;
    unsigned long counter = 0;
    auto [afterPid, pidError] = std::from_chars(pidAt, end, pid);
    if (pidError != std::errc() || afterPid == pidAt || afterPid == end || *afterPid != '-') return 0;
    auto [afterCounter, counterError] = std::from_chars(afterPid + 1, end, counter);
    if (counterError != std::errc() || afterCounter == afterPid + 1 || afterCounter != end) return 0;
    return pid;
}

bool IsRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The data folder in the current folder when the platform has none: "<app name in lower case>-data".
std::string FallbackFolderName(const std::string& appName) {
    std::string name;
    for (char c : appName) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "data" : name + "-data";
}
} // namespace

const std::filesystem::path& Files::PersistentDataPath() {
    std::lock_guard lock(gPathMutex);
    if (gDataPath.empty()) {
        const HostOptions options = HostOptions::Get();
        const std::string named = HostOptions::Variable(options.dataDirVariable);
        char* pref = named.empty() && !options.appName.empty()
                         ? SDL_GetPrefPath(options.appName.c_str(), options.appName.c_str())
                         : nullptr;
        if (!named.empty()) {
            gDataPath = named;
        } else if (pref) {
            gDataPath = pref;
            SDL_free(pref);
        } else {
            gDataPath = std::filesystem::current_path() / FallbackFolderName(options.appName);
        }
        CreateDirectories(gDataPath);
    }
    return gDataPath;
}

void Files::SetPersistentDataPath(const std::filesystem::path& path) {
    std::lock_guard lock(gPathMutex);
    gDataPath = path;
    if (!gDataPath.empty()) CreateDirectories(gDataPath);
}

bool Files::CreateDirectories(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::Error("cannot create folder " + dir.string() + ": " + ec.message());
    return !ec;
}

bool Files::Exists(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

std::optional<std::string> Files::ReadAll(const std::filesystem::path& file) {
    int fd = OpenRetrying(file.c_str(), O_RDONLY);
    if (fd < 0) {
        if (errno != ENOENT) Log::Error("cannot open " + file.string() + ": " + ErrnoText());
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Log::Error("cannot read " + file.string() + ": not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Log::Error("cannot read " + file.string() + ": " + ErrnoText());
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool Files::WriteAll(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!CreateDirectories(folder)) return false;

    const std::filesystem::path tmp = TemporaryNameFor(file);
    int fd = OpenRetrying(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        Log::Error("cannot write " + file.string() + ": " + ErrnoText());
        return false;
    }
    auto fail = [&](const char* step) {
        Log::Error(std::string("cannot write ") + file.string() + " (" + step + "): " + ErrnoText());
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    if (!WriteEvery(fd, bytes)) return fail("write");
    if (::fsync(fd) != 0) return fail("fsync");
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("close");
    if (::rename(tmp.c_str(), file.c_str()) != 0) return fail("rename");

    // The rename itself lives in the folder: sync it so the new name survives a power cut.
    int dirFd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0) Log::Warning("cannot sync folder " + folder.string() + ": " + ErrnoText());
        ::close(dirFd);
    }
    return true;
}

int Files::RemoveUnfinishedWrites(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string own = file.filename().string();
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t writer = WriterOf(name, own);
        if (writer <= 0 || (writer != ::getpid() && IsRunning(writer))) continue;
        std::error_code removeError;
        if (std::filesystem::remove(entry.path(), removeError)) {
            ++removed;
        } else if (removeError) {
            Log::Warning("cannot remove the unfinished write " + entry.path().string() + ": " + removeError.message());
        }
    }
    if (removed > 0)
        Log::Info("removed " + std::to_string(removed) + " unfinished write(s) of " + file.string());
    return removed;
}

} // namespace engine
