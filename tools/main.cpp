// tessaly-songs: writes the demo songs, their charts and the game's built-in catalog.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/SongPlan.h"
#include "tools/SongWriter.h"
#include "tools/import/SongImport.h"

namespace {

const char* USAGE =
    "usage: tessaly-songs --out DIR [--only N] [--short]\n"
    "       tessaly-songs --catalog FILE\n"
    "       tessaly-songs --import FILE.mp3 --content DIR [--title T] [--artist A] [--id N] [--force]\n"
    "  --out DIR       write every demo song into DIR (the server's --content folder):\n"
    "                  DIR/tessaly/sound/Music-N.mp3, DIR/tessaly/notes/N-easy.txt and N-hard.txt,\n"
    "                  DIR/songs/N/ (song.json and the same three files) and DIR/builtin_catalog.json\n"
    "  --only N        write only song N\n"
    "  --short         write only the 30-second test song (\"6\")\n"
    "  --catalog FILE  write only the built-in catalog text to FILE (no audio; fast)\n"
    "  --import FILE   make a song of the player's own MP3 in the content folder DIR (docs/songs.md)\n"
    "  --help          print this text\n";

} // namespace

int main(int argc, char** argv) {
    using namespace tessaly::songs;
    std::filesystem::path out, catalog;
    std::string only;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--import") return ImportMain(argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--out" && hasValue) {
            out = argv[++i];
        } else if (a == "--only" && hasValue) {
            only = argv[++i];
        } else if (a == "--short") {
            only = std::string(SHORT_SONG);
        } else if (a == "--catalog" && hasValue) {
            catalog = argv[++i];
        } else {
            std::fprintf(stderr, "tessaly-songs: bad option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    std::string error;
    if (!catalog.empty()) {
        if (!WriteFileAtomically(catalog.has_parent_path() ? catalog.parent_path() : ".", catalog.filename(), BuiltinCatalog(), error)) {
            std::fprintf(stderr, "tessaly-songs: %s\n", error.c_str());
            return 1;
        }
        if (out.empty()) return 0;
    }
    if (out.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::vector<const SongPlan*> chosen;
    for (const SongPlan& plan : Plans())
        if (only.empty() || plan.id == only) chosen.push_back(&plan);
    if (chosen.empty()) {
        std::fprintf(stderr, "tessaly-songs: no song %s\n", only.c_str());
        return 2;
    }

    // Songs are independent: each is made on a thread of its own.
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    for (const SongPlan* plan : chosen)
        threads.emplace_back([&, plan] {
            std::string e;
            if (!WriteSong(out, *plan, e)) {
                std::lock_guard lock(mutex);
                errors.push_back(e);
            }
        });
    for (auto& t : threads) t.join();
    if (only.empty() && !WriteFileAtomically(out, "builtin_catalog.json", BuiltinCatalog(), error)) errors.push_back(error);
    for (const std::string& e : errors) std::fprintf(stderr, "tessaly-songs: %s\n", e.c_str());
    if (!errors.empty()) return 1;
    for (const SongPlan* plan : chosen) std::printf("song %s: %s - %s\n", plan->id.c_str(), plan->artist.c_str(), plan->title.c_str());
    return 0;
}
