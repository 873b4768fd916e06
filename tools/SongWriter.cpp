#include "tools/SongWriter.h"

#include <fstream>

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

bool WriteFileAtomically(const fs::path& file, const std::string& text, std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temporary = file;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool WriteSong(const fs::path& out, const SongPlan& plan, std::string& error) {
    MadeSong song = MakeSong(plan);
    std::string mp3 = EncodeMp3(Synth::Render(song.score));
    if (mp3.empty()) {
        error = "song " + plan.id + ": the MP3 encoder failed";
        return false;
    }
    const std::string audioName = "Music-" + plan.id + ".mp3";
    const std::string easyName = plan.id + "-easy.txt";
    const std::string hardName = plan.id + "-hard.txt";
    fs::path sound = out / "tessaly" / "sound";
    fs::path notes = out / "tessaly" / "notes";
    fs::path folder = out / "songs" / plan.id;
    const std::pair<fs::path, std::string> files[] = {
        {sound / audioName, mp3},
        {notes / easyName, ChartText(song.easy)},
        {notes / hardName, ChartText(song.hard)},
    };
    for (const auto& [file, text] : files) {
        if (!WriteFileAtomically(file, text, error)) return false;
        // The song folder holds the same files, linked when the file system allows it.
        fs::path copy = folder / file.filename();
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::remove(copy, ec);
        fs::create_hard_link(file, copy, ec);
        if (ec && !WriteFileAtomically(copy, text, error)) return false;
    }
    return WriteFileAtomically(folder / "song.json", SongJson(song), error);
}

} // namespace tessaly::songs
