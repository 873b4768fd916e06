#include "tools/SongWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <tuple>

#include <nlohmann/json.hpp>

#include "tools/Mp3.h"
#include "tools/Synth.h"

namespace tessaly::songs {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Catalog values of a song; members at their default are left out, as the game writes them.
ordered_json MetaData(const SongPlan& plan) {
    ordered_json meta;
    meta["name"] = plan.artist;
    meta["title"] = plan.title;
    meta["currency"] = plan.currency;
    if (plan.valueCurrency) meta["valueCurrency"] = plan.valueCurrency;
    return meta;
}

ordered_json Entry(const SongPlan& plan, ordered_json meta) {
    ordered_json entry;
    entry["name"] = plan.id;
    entry["type"] = "Music";
    entry["permission"] = "*";
    entry["format"] = "mp3";
    entry["metaData"] = std::move(meta);
    return entry;
}

} // namespace

MadeSong MakeSong(const SongPlan& plan) {
    MadeSong song;
    song.plan = &plan;
    song.score = Compose(plan);
    song.easy = EasyChart(song.score, plan.speed);
    song.hard = HardChart(song.score, plan.speedB);
    return song;
}

std::string SongJson(const MadeSong& song) {
    const SongPlan& plan = *song.plan;
    ordered_json meta = MetaData(plan);
    meta["timearrive"] = plan.timearrive;
    meta["count"] = EasyCount(plan, static_cast<int>(song.easy.size()));
    meta["speed"] = plan.speed;
    meta["countB"] = static_cast<int>(song.hard.size()) - 1;
    meta["timeArriveB"] = plan.timeArriveB;
    meta["speedB"] = plan.speedB;
    if (plan.unlock) meta["UnLock"] = true;
    return Entry(plan, meta).dump();
}

std::string BuiltinCatalog() {
    ordered_json list = ordered_json::array();
    for (const SongPlan& plan : Plans()) {
        if (!plan.builtIn) continue;
        std::vector<ChartEntry> easy = EasyChart(Compose(plan), plan.speed);
        ordered_json meta = MetaData(plan);
        meta["timearrive"] = plan.timearrive;
        meta["count"] = EasyCount(plan, static_cast<int>(easy.size()));
        meta["speed"] = plan.speed;
        if (plan.unlock) meta["UnLock"] = true;
        meta["notes"] = ChartText(easy);
        list.push_back(Entry(plan, meta));
    }
    return list.dump();
}

namespace {

std::string Why() { return std::strerror(errno); }

// Opens the folder `name` inside `parent` without following a link; made when missing.
int OpenStep(int parent, const std::string& name, const fs::path& shown, std::string& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno == ENOENT && attempt == 0) {
            if (::mkdirat(parent, name.c_str(), 0755) == 0 || errno == EEXIST) continue;
            error = "cannot write into " + shown.string() + ": " + Why();
            return -1;
        }
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error = "cannot write into " + shown.string() + ": it is a link, and nothing is written through a link in "
                    "the content folder";
        else if (errno == ENOTDIR || errno == ELOOP)
            error = "cannot write into " + shown.string() + ": it is not a folder";
        else
            error = "cannot write into " + shown.string() + ": " + Why();
        return -1;
    }
    error = "cannot write into " + shown.string() + ": it keeps changing";
    return -1;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<ContentFolder> ContentFolder::Open(const fs::path& root, const fs::path& relative, std::string& error) {
    if (relative.is_absolute()) {
        error = "cannot write into " + relative.string() + ": not inside the content folder";
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write into " + root.string() + ": " + Why();
        return std::nullopt;
    }
    ContentFolder folder(fd, root);
    for (const fs::path& step : relative) {
        const std::string name = step.string();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            error = "cannot write into " + (root / relative).string() + ": not inside the content folder";
            return std::nullopt;
        }
        int next = OpenStep(folder._fd, name, folder._path / name, error);
        if (next < 0) return std::nullopt;
        ::close(folder._fd);
        folder._fd = next;
        folder._path /= name;
    }
    return folder;
}

ContentFolder::ContentFolder(ContentFolder&& other) noexcept : _fd(other._fd), _path(std::move(other._path)) {
    other._fd = -1;
}

ContentFolder::~ContentFolder() {
    if (_fd >= 0) ::close(_fd);
}

bool ContentFolder::WriteFile(const std::string& name, const std::string& text, std::string& error) const {
    static std::atomic<unsigned> made{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
        fd = ::openat(_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + (_path / name).string() + ": " + Why();
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    std::string why = ok ? "" : Why();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = Why();
    }
    if (!ok) {
        ::unlinkat(_fd, temporary.c_str(), 0);
        error = "cannot write " + (_path / name).string() + ": " + why;
        return false;
    }
    if (::renameat(_fd, temporary.c_str(), _fd, name.c_str()) != 0) {
        why = Why();
        ::unlinkat(_fd, temporary.c_str(), 0);
        error = "cannot replace " + (_path / name).string() + ": " + why;
        return false;
    }
    return Flush(error);
}

bool ContentFolder::MakeFolder(const std::string& name, std::string& error) const {
    std::error_code ec;
    fs::remove_all(_path / name, ec);   // removes a link itself, never what it points at
    if (::mkdirat(_fd, name.c_str(), 0755) != 0) {
        error = "cannot write into " + _path.string() + ": " + Why();
        return false;
    }
    return true;
}

bool ContentFolder::Rename(const std::string& from, const ContentFolder& into, const std::string& to,
                           std::string& error) const {
    if (::renameat(_fd, from.c_str(), into._fd, to.c_str()) == 0) return true;
    error = "cannot write " + (into._path / to).string() + ": " + Why();
    return false;
}

bool ContentFolder::HardLink(const std::string& name, const ContentFolder& into) const {
    ::unlinkat(into._fd, name.c_str(), 0);
    return ::linkat(_fd, name.c_str(), into._fd, name.c_str(), 0) == 0;
}

bool ContentFolder::Flush(std::string& error) const {
    if (::fsync(_fd) == 0) return true;
    error = "cannot flush " + _path.string() + ": " + Why();
    return false;
}

bool WriteFileAtomically(const fs::path& root, const fs::path& relative, const std::string& text, std::string& error) {
    auto folder = ContentFolder::Open(root, relative.parent_path(), error);
    return folder && folder->WriteFile(relative.filename().string(), text, error);
}

bool WriteSong(const fs::path& out, const SongPlan& plan, std::string& error) {
    MadeSong song = MakeSong(plan);
    std::string mp3 = EncodeMp3(Synth::Render(song.score));
    if (mp3.empty()) {
        error = "song " + plan.id + ": the MP3 encoder failed";
        return false;
    }
    auto sound = ContentFolder::Open(out, "tessaly/sound", error);
    auto notes = sound ? ContentFolder::Open(out, "tessaly/notes", error) : std::nullopt;
    auto folder = notes ? ContentFolder::Open(out, fs::path("songs") / plan.id, error) : std::nullopt;
    if (!folder) return false;
    const std::tuple<const ContentFolder*, std::string, std::string> files[] = {
        {&*sound, "Music-" + plan.id + ".mp3", mp3},
        {&*notes, plan.id + "-easy.txt", ChartText(song.easy)},
        {&*notes, plan.id + "-hard.txt", ChartText(song.hard)},
    };
    for (const auto& [place, name, text] : files) {
        if (!place->WriteFile(name, text, error)) return false;
        // The song folder holds the same files, linked when the file system allows it.
        if (!place->HardLink(name, *folder) && !folder->WriteFile(name, text, error)) return false;
    }
    return folder->WriteFile("song.json", SongJson(song), error);
}

} // namespace tessaly::songs
