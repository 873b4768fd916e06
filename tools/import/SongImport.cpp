#include "tools/import/SongImport.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <tuple>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/SongName.h"
#include "tools/SongWriter.h"
#include "tools/import/AudioAnalysis.h"
#include "tools/import/DecodedSong.h"
#include "tools/import/Id3Tags.h"
#include "tools/import/ImportCharts.h"

namespace tessaly::songs {

namespace fs = std::filesystem;

namespace {

// A song needs at least this many notes a second of its length to be worth a chart.
constexpr double MIN_NOTES_PER_SECOND = 0.2;
// Share of the tracked beats that must keep to one tempo.
constexpr double MIN_BEAT_CONFIDENCE = 0.5;
constexpr const char* DEFAULT_ARTIST = "Imported";

bool ReadFile(const fs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

// An MP3 starts, after any ID3 tag, with an MPEG audio frame header.
bool LooksLikeMp3(const std::string& bytes) {
    const std::size_t at = Id3v2Size(bytes);
    if (at + 4 > bytes.size()) return false;
    const auto b0 = static_cast<unsigned char>(bytes[at]), b1 = static_cast<unsigned char>(bytes[at + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[at + 2]);
    const bool sync = b0 == 0xff && (b1 & 0xe0) == 0xe0;
    const bool layer3 = ((b1 >> 1) & 3) == 1;
    const bool version = ((b1 >> 3) & 3) != 1;
    const bool bitrate = (b2 >> 4) != 15 && (b2 >> 4) != 0;
    const bool rate = ((b2 >> 2) & 3) != 3;
    return sync && layer3 && version && bitrate && rate;
}

// The songs already in the content folder.
struct Existing {
    std::vector<long> ids;
    std::string pricedSongOfArtist;   // the id of a priced song by the import's artist, if any
};

Existing Scan(const fs::path& content, const std::string& artist) {
    Existing e;
    std::error_code ec;
    auto note = [&](const std::string& name) {
        if (IsSongName(name)) e.ids.push_back(std::stol(name));
    };
    for (const auto& entry : fs::directory_iterator(content / "songs", ec)) {
        const std::string id = entry.path().filename().string();
        if (!IsSongName(id)) continue;
        note(id);
        std::string text;
        if (!ReadFile(entry.path() / "song.json", text)) continue;
        const auto song = nlohmann::json::parse(text, nullptr, false);
        if (!song.is_object() || !song.contains("metaData") || !song["metaData"].is_object()) continue;
        const auto& meta = song["metaData"];
        const bool sameArtist = meta.contains("name") && meta["name"].is_string() && meta["name"].get<std::string>() == artist;
        const bool free = meta.value("currency", 1) == 1 || meta.value("UnLock", false);
        if (sameArtist && !free && e.pricedSongOfArtist.empty()) e.pricedSongOfArtist = id;
    }
    for (const auto& entry : fs::directory_iterator(content / "tessaly" / "sound", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.rfind("Music-", 0) == 0 && name.ends_with(".mp3")) note(name.substr(6, name.size() - 10));
    }
    return e;
}

// Files written so far, removed again when a later step fails.
class Undo {
public:
    ~Undo() {
        if (_done) return;
        std::error_code ec;
        for (auto it = _paths.rbegin(); it != _paths.rend(); ++it) fs::remove_all(*it, ec);
    }
    void Add(const fs::path& p) { _paths.push_back(p); }
    void Keep() { _done = true; }

private:
    std::vector<fs::path> _paths;
    bool _done = false;
};

// Staging folders (".import-N-PID") and songs moved aside (".replaced-N-PID") by an import whose
// process has gone (killed, or its machine lost power): a staging folder is taken away, a song
// moved aside goes back to its place when nothing took it.
void ClearAfterGoneImports(const ContentFolder& songs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(songs.Path(), ec)) {
        const std::string name = entry.path().filename().string();
        const bool staging = name.rfind(".import-", 0) == 0, replaced = name.rfind(".replaced-", 0) == 0;
        if (!staging && !replaced) continue;
        const std::string rest = name.substr(staging ? 8 : 10);
        const std::size_t dash = rest.rfind('-');
        if (dash == std::string::npos) continue;
        const std::string id = rest.substr(0, dash), pid = rest.substr(dash + 1);
        if (!IsSongName(id) || !IsSongName(pid) || pid.size() > 9) continue;
        if (::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno == EPERM) continue;   // still running
        std::string error;
        std::error_code gone;
        if (replaced && !fs::exists(fs::symlink_status(songs.Path() / id, gone)) && songs.Rename(name, songs, id, error))
            continue;
        fs::remove_all(entry.path(), gone);
    }
    std::string ignored;
    songs.Flush(ignored);
}

} // namespace

ImportResult ImportSong(const ImportRequest& request) {
    ImportResult result;
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    const std::string file = request.mp3.string();
    if (!request.id.empty() && !IsSongName(request.id)) return fail("--id: " + SongNameProblem(request.id));
    std::error_code ec;
    if (!fs::is_directory(request.content, ec)) return fail("the content folder " + request.content.string() + " does not exist");
    std::string bytes;
    if (!fs::is_regular_file(request.mp3, ec) || !ReadFile(request.mp3, bytes)) return fail("cannot read " + file);
    if (!LooksLikeMp3(bytes)) return fail(file + " is not an MP3 file");

    DecodedSong song = DecodeSong(bytes, IMPORT_MAX_SECONDS);
    if (!song.ok()) return fail(file + ": " + song.error);
    if (song.seconds() < IMPORT_MIN_SECONDS)
        return fail(file + " is too short: " + std::to_string(static_cast<int>(song.seconds())) + " s, at least " +
                    std::to_string(static_cast<int>(IMPORT_MIN_SECONDS)) + " s are needed");

    const AudioAnalysis analysis = Analyse(song.mono, song.rate);
    if (static_cast<double>(analysis.onsets.size()) < MIN_NOTES_PER_SECOND * song.seconds())
        return fail(file + " has no detectable onsets of a voice to make notes from (silence or noise?)");
    if (analysis.bpm <= 0 || analysis.beatConfidence < MIN_BEAT_CONFIDENCE)
        return fail(file + " has no steady beat for the tiles to follow");
    const ImportedCharts charts = MakeImportedCharts(analysis);
    if (charts.easy.size() < 2 || charts.hard.size() < 2) return fail(file + " has no detectable onsets to make notes from");

    const Id3Tags tags = ReadId3Tags(bytes);
    // The first of the given one, the tag's and the default that has something to show.
    auto shown = [](std::size_t most, std::initializer_list<std::string> choices) {
        for (const std::string& choice : choices)
            if (std::string text = ShownText(choice, most); !text.empty()) return text;
        return std::string();
    };
    result.title = shown(MAX_TITLE_CHARACTERS, {request.title, tags.title, request.mp3.stem().string(), "Imported song"});
    result.artist = shown(MAX_ARTIST_CHARACTERS, {request.artist, tags.artist, DEFAULT_ARTIST});

    const Existing existing = Scan(request.content, result.artist);
    if (!existing.pricedSongOfArtist.empty() && !request.force)
        return fail("the artist \"" + result.artist + "\" is already the artist of song " + existing.pricedSongOfArtist +
                    ", which is priced: the game unlocks songs by artist, so this import would unlock it too "
                    "(give another --artist, or --force)");
    if (!request.id.empty()) {
        result.id = request.id;
        const bool taken = std::find(existing.ids.begin(), existing.ids.end(), std::stol(request.id)) != existing.ids.end();
        if (taken && !request.force) return fail("song " + request.id + " exists already (give --force to overwrite it)");
    } else {
        long next = 1;
        for (long id : existing.ids) next = std::max(next, id + 1);
        result.id = std::to_string(next);
        if (!IsSongName(result.id)) return fail("no free song id is left");
    }

    SongPlan plan;
    plan.id = result.id;
    plan.artist = result.artist;
    plan.title = result.title;
    plan.bpm = static_cast<int>(std::lround(analysis.bpm));
    plan.currency = 1;
    plan.unlock = true;
    plan.builtIn = false;
    plan.speed = charts.timing.speed;
    plan.speedB = charts.timing.speedB;
    plan.timearrive = plan.timeArriveB = charts.timing.timearrive;
    MadeSong made;
    made.plan = &plan;
    made.easy = charts.easy;
    made.hard = charts.hard;

    const std::string audioName = "Music-" + plan.id + ".mp3";
    const std::string easyName = plan.id + "-easy.txt";
    const std::string hardName = plan.id + "-hard.txt";
    std::string error;
    const auto songs = ContentFolder::Open(request.content, "songs", error);
    if (!songs) return fail(error);
    ClearAfterGoneImports(*songs);
    const fs::path target = songs->Path() / plan.id;
    const std::string suffix = plan.id + "-" + std::to_string(::getpid());
    const std::string stagingName = ".import-" + suffix;
    Undo undo;
    if (!songs->MakeFolder(stagingName, error)) return fail(error);
    undo.Add(songs->Path() / stagingName);
    const auto staging = ContentFolder::Open(request.content, fs::path("songs") / stagingName, error);
    if (!staging) return fail(error);
    const std::pair<std::string, std::string> files[] = {
        {audioName, bytes}, {easyName, ChartText(made.easy)}, {hardName, ChartText(made.hard)}, {"song.json", SongJson(made)}};
    for (const auto& [name, text] : files)
        if (!staging->WriteFile(name, text, error)) return fail(error);
    // The game's and server's own places for the audio and the charts, then the song folder last:
    // the catalog lists a song once its folder is there, and by then its files are (on disk).
    const auto sound = ContentFolder::Open(request.content, "tessaly/sound", error);
    if (!sound) return fail(error);
    const auto notes = ContentFolder::Open(request.content, "tessaly/notes", error);
    if (!notes) return fail(error);
    const std::tuple<const ContentFolder*, std::string, std::string> shared[] = {
        {&*sound, audioName, bytes}, {&*notes, easyName, ChartText(made.easy)}, {&*notes, hardName, ChartText(made.hard)}};
    for (const auto& [place, name, text] : shared) {
        if (!fs::exists(fs::symlink_status(place->Path() / name, ec))) undo.Add(place->Path() / name);
        if (!place->WriteFile(name, text, error)) return fail(error);
    }
    const std::string old = ".replaced-" + suffix;
    const bool replacing = fs::exists(fs::symlink_status(target, ec));
    if (replacing && !songs->Rename(plan.id, *songs, old, error)) return fail(error);
    if (!songs->Rename(stagingName, *songs, plan.id, error)) {
        std::string back;
        if (replacing) songs->Rename(old, *songs, plan.id, back);
        return fail(error);
    }
    undo.Keep();
    fs::remove_all(songs->Path() / old, ec);
    songs->Flush(error);   // the song is in place either way; this makes its new name durable
    result.bpm = analysis.bpm;
    result.easyNotes = static_cast<int>(charts.easy.size());
    result.hardNotes = static_cast<int>(charts.hard.size());
    return result;
}

int ImportMain(int argc, char** argv) {
    static const char* USAGE =
        "usage: tessaly-songs --import FILE.mp3 --content DIR [--title T] [--artist A] [--id N] [--force]\n";
    ImportRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--import" && hasValue) request.mp3 = argv[++i];
        else if (a == "--content" && hasValue) request.content = argv[++i];
        else if (a == "--title" && hasValue) request.title = argv[++i];
        else if (a == "--artist" && hasValue) request.artist = argv[++i];
        else if (a == "--id" && hasValue) request.id = argv[++i];
        else if (a == "--force") request.force = true;
        else {
            std::fprintf(stderr, "tessaly-songs: bad option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    if (request.mp3.empty() || request.content.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const ImportResult result = ImportSong(request);
    if (!result.ok()) {
        std::fprintf(stderr, "tessaly-songs: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("song %s: %s - %s, %.1f bpm, %d easy and %d hard notes\n", result.id.c_str(), result.artist.c_str(),
                result.title.c_str(), result.bpm, result.easyNotes, result.hardNotes);
    return 0;
}

} // namespace tessaly::songs
