// tessaly-songs --import: a player's MP3 becomes a song folder that the game, the catalog and the
// reference server read as they read a demo song; bad files leave nothing behind.
#include <aubio/aubio.h>
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/gameplay/SongFolder.h"
#include "game/net/Asset.h"
#include "game/net/ChartReader.h"
#include "game/net/JsonHelper.h"
#include "server/ServerFixture.h"
#include "tools/Mp3.h"
#include "SongFiles.h"
#include "tools/SongWriter.h"
#include "tools/Synth.h"
#include "tools/import/AudioAnalysis.h"
#include "tools/import/Id3Tags.h"
#include "tools/import/ImportCharts.h"
#include "tools/import/SongImport.h"

namespace tessaly::songs {
namespace {

namespace fs = std::filesystem;

using test::Read;
using test::Write;

// The short demo song, composed, synthesized and encoded once for the whole test program.
const MadeSong& TestSong() {
    static const MadeSong song = MakeSong(*FindPlan(SHORT_SONG));
    return song;
}
const std::string& TestMp3() {
    static const std::string mp3 = EncodeMp3(Synth::Render(TestSong().score));
    return mp3;
}

// PCM at any rate to MP3 with libmp3lame (the demo encoder writes 44.1 kHz mono only): mono, or
// stereo with the right channel at `rightGain` of the left; with or without the Info tag that
// gapless decoders read.
std::string EncodeAt(const std::vector<float>& pcm, int rate, bool stereo = false, float rightGain = 1.0f, bool tag = true) {
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, stereo ? 2 : 1);
    lame_set_mode(gf, stereo ? JOINT_STEREO : MONO);
    lame_set_brate(gf, stereo ? 128 : 64);
    lame_set_bWriteVbrTag(gf, tag ? 1 : 0);
    std::vector<float> right(pcm);
    for (float& v : right) v *= rightGain;
    std::string out;
    if (lame_init_params(gf) >= 0) {
        std::vector<unsigned char> buffer(pcm.size() * 2 + 8192);
        int n = lame_encode_buffer_ieee_float(gf, pcm.data(), right.data(), static_cast<int>(pcm.size()), buffer.data(),
                                              static_cast<int>(buffer.size()));
        if (n > 0) out.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(n));
        n = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0) out.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(n));
        // The first frame holds the Info tag (the encoder's delay, so decoding starts at sample 0).
        const std::size_t tagSize = tag ? lame_get_lametag_frame(gf, buffer.data(), buffer.size()) : 0;
        if (tagSize > 0 && tagSize <= out.size()) std::copy_n(buffer.data(), tagSize, out.begin());
    }
    lame_close(gf);
    return out;
}

// The test song's samples at another rate (linear interpolation).
std::vector<float> Resampled(const std::vector<float>& pcm, int rate) {
    const double step = static_cast<double>(Synth::SAMPLE_RATE) / rate;
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(pcm.size()) / step));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = static_cast<double>(i) * step;
        const auto k = static_cast<std::size_t>(x);
        const float f = static_cast<float>(x - static_cast<double>(k));
        out[i] = k + 1 < pcm.size() ? pcm[k] + f * (pcm[k + 1] - pcm[k]) : pcm[k];
    }
    return out;
}

// Something like speech: voiced syllables of wandering pitch at irregular times, 8 kHz.
std::string Speech(double seconds) {
    const int rate = 8000;
    std::vector<float> pcm(static_cast<std::size_t>(seconds * rate), 0.0f);
    std::uint32_t r = 12345;
    auto random = [&r] {
        r = r * 1664525u + 1013904223u;
        return (r >> 8) / 16777216.0;
    };
    double t = 0.1;
    while (t < seconds - 0.5) {
        const double length = 0.08 + 0.25 * random();
        const double f0 = 110 + 90 * random();
        const auto start = static_cast<std::size_t>(t * rate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * rate) && start + i < pcm.size(); ++i) {
            const double x = static_cast<double>(i) / rate;
            const double env = std::sin(3.14159 * x / length);
            double v = 0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2 * 3.14159 * h * f0 * (1 + 0.2 * x) * x) / h;
            pcm[start + i] += static_cast<float>(0.3 * env * v);
        }
        t += length + 0.03 + 0.4 * random();
    }
    return EncodeAt(pcm, rate);
}

// Two hours of a tone in a stream without an Info tag (so its length only shows while it decodes):
// 30 s of frames, repeated.
std::string TwoHours() {
    std::vector<float> tone(30 * 8000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(0.3 * static_cast<double>(i)));
    const std::string half = EncodeAt(tone, 8000, false, 1.0f, false);
    std::string out;
    for (int k = 0; k < 240; ++k) out += half;
    return out;
}

// Every path below `dir`, relative to it.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> paths;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) paths.insert(fs::relative(e.path(), dir).string());
    return paths;
}

double F1(const std::vector<ChartEntry>& found, const std::vector<ChartEntry>& truth) {
    std::vector<bool> used(truth.size());
    int hits = 0;
    for (const ChartEntry& f : found)
        for (std::size_t k = 0; k < truth.size(); ++k)
            if (!used[k] && std::abs(truth[k].time - f.time) <= 40) {
                used[k] = true;
                ++hits;
                break;
            }
    const double p = static_cast<double>(hits) / static_cast<double>(found.size());
    const double r = static_cast<double>(hits) / static_cast<double>(truth.size());
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

// The share of `truth` with a note of `found` within 40 ms.
double Recall(const std::vector<ChartEntry>& found, const std::vector<ChartEntry>& truth) {
    int hits = 0;
    for (const ChartEntry& t : truth)
        hits += std::any_of(found.begin(), found.end(), [&](const ChartEntry& f) { return std::abs(f.time - t.time) <= 40; }) ? 1 : 0;
    return static_cast<double>(hits) / static_cast<double>(truth.size());
}

std::vector<ChartEntry> Entries(const std::string& text) {
    std::vector<ChartEntry> out;
    for (const TimeStamp& t : ChartReader::Read(text).entries) out.push_back({t.time, t.elapsed, t.column});
    return out;
}

// What the player gives besides the file and the content folder.
ImportRequest Asking(std::string title, std::string artist, std::string id = "", bool force = false) {
    ImportRequest r;
    r.title = std::move(title);
    r.artist = std::move(artist);
    r.id = std::move(id);
    r.force = force;
    return r;
}

class ImportTest : public server::test::ServerFixture {
protected:
    fs::path Mp3(const std::string& name, const std::string& bytes) {
        fs::path p = root / "in" / name;
        Write(p, bytes);
        return p;
    }
    ImportResult Import(const fs::path& mp3, ImportRequest r = {}) {
        r.mp3 = mp3;
        r.content = content;
        return ImportSong(r);
    }
};

TEST_F(ImportTest, TheTestSongBecomesAFolderTheGameReadsWithChartsThatFollowTheMusic) {
    const ImportResult result = Import(Mp3("warm up.mp3", TestMp3()), Asking("Warm-Up", "Imported Band"));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.id, "10");   // the fixture holds songs 1 and 2 and an audio file Music-9.mp3
    EXPECT_NEAR(result.bpm, FindPlan(SHORT_SONG)->bpm, 0.01 * FindPlan(SHORT_SONG)->bpm);

    const fs::path dir = content / "songs" / result.id;
    std::string error;
    const auto folder = SongFolder::Read(dir, error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(folder->name, "10");
    EXPECT_EQ(folder->title, "Warm-Up");
    EXPECT_EQ(folder->artist, "Imported Band");
    EXPECT_TRUE(folder->HasHardChart());
    EXPECT_TRUE(Read(folder->mp3) == TestMp3());
    EXPECT_TRUE(Read(content / "tessaly/sound/Music-10.mp3") == TestMp3());
    EXPECT_EQ(Read(content / "tessaly/notes/10-easy.txt"), folder->easyChart);
    EXPECT_EQ(Read(content / "tessaly/notes/10-hard.txt"), folder->hardChart);
    const auto meta = nlohmann::json::parse(Read(dir / "song.json"))["metaData"];
    EXPECT_EQ(meta["currency"], 1);
    EXPECT_EQ(meta["UnLock"], true);

    const auto easy = Entries(folder->easyChart), hard = Entries(folder->hardChart);
    EXPECT_EQ(folder->count, static_cast<int>(easy.size()) - 1);
    EXPECT_EQ(folder->countB, static_cast<int>(hard.size()) - 1);
    EXPECT_GE(hard.size(), easy.size());
    // The notes lie on the song's own notes; where the tune leaves the music busier than its
    // notes, the chart also plays the drums.
    EXPECT_GE(Recall(easy, TestSong().easy), 0.9);
    EXPECT_GE(F1(easy, TestSong().easy), 0.75);
    for (std::size_t i = 1; i < easy.size(); ++i) EXPECT_GE(easy[i].time - easy[i - 1].time, 200) << easy[i].time;
    // A new player can follow the easy chart; the hard one is at most twice as busy.
    const double seconds = TestSong().score.lengthMs / 1000.0;
    EXPECT_LE(easy.size(), 3.0 * seconds + 12);
    EXPECT_LE(hard.size(), 2 * easy.size() + 24);
    for (const auto* chart : {&easy, &hard}) {
        const int travel = chart == &easy ? folder->speed : folder->speedB;
        std::array<std::int64_t, 4> last{-100000, -100000, -100000, -100000};
        for (std::size_t i = 0; i < chart->size(); ++i) {
            const ChartEntry& e = (*chart)[i];
            ASSERT_GE(e.column, 0);
            ASSERT_LE(e.column, 3);
            if (i > 0) {
                EXPECT_GT(e.time, (*chart)[i - 1].time);
                if (e.time - (*chart)[i - 1].time < 150) {
                    EXPECT_LE(std::abs(e.column - (*chart)[i - 1].column), 2) << e.time;
                }
            }
            EXPECT_GE(e.time - last[e.column], travel / 5) << "lane " << e.column << " at " << e.time;
            last[e.column] = e.time;
            if (e.elapsed) {
                EXPECT_GT(e.elapsed, travel);
                // A hold lasts as long as its bar fills, never longer than 4 s.
                EXPECT_LE(e.elapsed - 0.8 * travel, 4000.0);
            }
        }
    }
    // Nothing of the import's temporary folders is left.
    for (const auto& entry : fs::directory_iterator(content / "songs")) EXPECT_NE(entry.path().filename().string()[0], '.');
}

TEST_F(ImportTest, AnySampleRateMonoOrStereoGivesTheSameTempoAndNotes) {
    const std::vector<float> pcm = Synth::Render(TestSong().score);
    struct Case {
        const char* name;
        int rate;
        bool stereo;
    };
    for (const Case& c : {Case{"48 kHz stereo", 48000, true}, Case{"22.05 kHz mono", 22050, false}, Case{"32 kHz stereo", 32000, true}}) {
        const ImportResult result = Import(Mp3("format.mp3", EncodeAt(Resampled(pcm, c.rate), c.rate, c.stereo, 0.6f)));
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
        EXPECT_NEAR(result.bpm, FindPlan(SHORT_SONG)->bpm, 0.01 * FindPlan(SHORT_SONG)->bpm) << c.name;
        EXPECT_GE(Recall(Entries(Read(content / "songs" / result.id / (result.id + "-easy.txt"))), TestSong().easy), 0.85) << c.name;
    }
}

TEST_F(ImportTest, TheReferenceServerListsTheImportedSong) {
    Start();
    auto catalog = [&] { return server::test::SocketExchange(SocketPort(), {{"request", 1041}})["assets"]; };
    ASSERT_EQ(catalog().size(), 2u);
    const ImportResult result = Import(Mp3("song.mp3", TestMp3()), Asking("", "Someone New"));
    ASSERT_TRUE(result.ok()) << result.error;
    // The server reads the folder again within its refresh interval.
    nlohmann::json assets;
    for (int attempt = 0; attempt < 100 && assets.size() != 3; ++attempt) {
        assets = catalog();
        if (assets.size() != 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(assets.size(), 3u) << assets.dump();
    EXPECT_EQ(assets[2]["name"], result.id);
    EXPECT_EQ(assets[2]["metaData"]["name"], "Someone New");
    EXPECT_EQ(assets[2]["md5"], server::test::Md5Base64(TestMp3()));
    // The game's own catalog reader takes the entry: free, unlocked, with both charts' values.
    const auto songs = JsonHelper::GetList<Asset>(std::optional<std::string>(assets.dump()));
    ASSERT_TRUE(songs && songs->size() == 3);
    const Asset& song = songs->back();
    ASSERT_TRUE(song.metaData);
    EXPECT_EQ(song.metaData->name, "Someone New");
    EXPECT_EQ(song.metaData->currency, 1);
    EXPECT_TRUE(song.metaData->UnLock);
    EXPECT_GT(song.metaData->count, 0);
    EXPECT_GT(song.metaData->countB, 0);
    EXPECT_GT(song.metaData->speed, song.metaData->speedB);
}

TEST_F(ImportTest, AFileWithSpacesOrPersianLettersImportsUnderItsOwnNameOrItsTag) {
    const ImportResult plain = Import(Mp3("my songs/آهنگ من.mp3", TestMp3()));
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(plain.title, "آهنگ من");
    EXPECT_EQ(plain.artist, "Imported");

    // An ID3v2.3 tag: title in UTF-16 with a byte-order mark, artist in Latin-1.
    auto frame = [](const std::string& id, const std::string& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        return id + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + std::string(2, '\0') + body;
    };
    const std::string title = std::string("\x01\xff\xfe", 3) + std::string("S\0t\0a\0r\0", 8);
    const std::string frames = frame("TIT2", title) + frame("TPE1", std::string("\0Caf\xe9 Noir", 10));
    const auto size = static_cast<std::uint32_t>(frames.size());
    const std::string tag = std::string("ID3\x03\x00\x00", 6) +
                            std::string{char((size >> 21) & 0x7f), char((size >> 14) & 0x7f), char((size >> 7) & 0x7f), char(size & 0x7f)} +
                            frames;
    EXPECT_EQ(ReadId3Tags(tag).title, "Star");
    EXPECT_EQ(ReadId3Tags(tag).artist, "Café Noir");
    const ImportResult tagged = Import(Mp3("tagged.mp3", tag + TestMp3()));
    ASSERT_TRUE(tagged.ok()) << tagged.error;
    EXPECT_EQ(tagged.title, "Star");
    EXPECT_EQ(tagged.artist, "Café Noir");
    EXPECT_NE(tagged.id, plain.id);

    // A UTF-8 frame with bytes that are not UTF-8 (a cut character), and a title given as such.
    const std::string broken = frame("TIT2", std::string("\x03" "Caf\xc3", 5)) + frame("TPE1", std::string("\x03\xff\xfeX", 4));
    const auto brokenSize = static_cast<std::uint32_t>(broken.size());
    const std::string brokenTag = std::string("ID3\x04\x00\x00", 6) + std::string{'\0', '\0', char((brokenSize >> 7) & 0x7f), char(brokenSize & 0x7f)} + broken;
    const ImportResult odd = Import(Mp3("odd.mp3", brokenTag + TestMp3()));
    ASSERT_TRUE(odd.ok()) << odd.error;
    EXPECT_EQ(odd.title, "Caf?");
    EXPECT_EQ(odd.artist, "??X");
    EXPECT_TRUE(nlohmann::json::parse(Read(content / "songs" / odd.id / "song.json"))["metaData"]["title"] == "Caf?");
    const ImportResult given = Import(Mp3("given.mp3", TestMp3()), Asking(std::string("T\xe9", 2), "A"));
    ASSERT_TRUE(given.ok()) << given.error;
    EXPECT_EQ(given.title, "T?");
}

TEST_F(ImportTest, BadInputsSaySoAndLeaveNothingBehind) {
    const std::string& good = TestMp3();
    std::vector<float> silence(static_cast<std::size_t>(25 * Synth::SAMPLE_RATE), 0.0f);
    std::vector<float> noise(silence.size());
    std::uint32_t r = 7;
    for (float& v : noise) v = static_cast<float>(((r = r * 1664525u + 1013904223u) >> 8) / 8388608.0 - 1.0) * 0.5f;
    std::vector<float> shortPcm(Synth::Render(TestSong().score));
    shortPcm.resize(10 * Synth::SAMPLE_RATE);
    struct Case {
        const char* name;
        std::string bytes;
        ImportRequest request;
        const char* message;
    };
    const Case cases[] = {
        {"text", "just some text, not music\n", {}, "not an MP3"},
        {"zeros", std::string(200000, '\0'), {}, "not an MP3"},
        {"truncated", good.substr(0, good.size() / 2), {}, "not a readable MP3"},
        {"too short", EncodeMp3(shortPcm), {}, "too short"},
        {"silence", EncodeMp3(silence), {}, "no detectable onsets"},
        {"noise", EncodeMp3(noise), {}, "no detectable onsets"},
        {"8 kHz speech", Speech(30), {}, "steady beat"},
        {"two hours", TwoHours(), {}, "longer than 20 minutes"},
        {"larger than any 20-minute MP3", {}, {}, "too large"},
        {"existing id", good, Asking("", "", "1"), "exists already"},
        {"bad id", good, Asking("", "", "../1"), "positive decimal"},
        {"priced artist", good, Asking("", "B"), "priced"},
    };
    const auto before = Listing(content);
    for (const Case& c : cases) {
        fs::path file = Mp3("bad.mp3", c.bytes);
        // A 3 GiB file (sparse: it takes no disk) that starts as an MP3.
        if (c.bytes.empty()) {
            file = Mp3("huge.mp3", good.substr(0, 4096));
            fs::resize_file(file, std::uintmax_t{3} << 30);
        }
        const ImportResult result = Import(file, c.request);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.name << ": " << result.error;
        EXPECT_EQ(Listing(content), before) << c.name;
    }
    // --force takes over an id and shares an artist; song 1's folder is replaced whole.
    const ImportResult forced = Import(Mp3("good.mp3", good), Asking("", "B", "1", true));
    ASSERT_TRUE(forced.ok()) << forced.error;
    EXPECT_EQ(nlohmann::json::parse(Read(content / "songs/1/song.json"))["metaData"]["name"], "B");
}

TEST_F(ImportTest, AContentFolderThatCannotBeWrittenLeavesItAsItWas) {
    // "songs" is a file here, so no song folder can be made in it (file permissions would not stop
    // a test run as root).
    fs::remove_all(content / "songs");
    Write(content / "songs", "not a folder");
    const auto before = Listing(content);
    const ImportResult result = Import(Mp3("good.mp3", TestMp3()));
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("cannot write"), std::string::npos) << result.error;
    EXPECT_EQ(Listing(content), before);
    // A failure after the audio is in place takes the audio away again: here the charts' folder
    // is a file.
    fs::remove(content / "songs");
    fs::create_directories(content / "songs");
    fs::remove_all(content / "tessaly/notes");
    Write(content / "tessaly/notes", "not a folder");
    const auto beforeNotes = Listing(content);
    const ImportResult late = Import(root / "in/good.mp3");
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(Listing(content), beforeNotes);
    EXPECT_FALSE(ImportSong([&] { ImportRequest r; r.mp3 = root / "in/good.mp3"; r.content = root / "missing"; return r; }()).ok());
}

TEST_F(ImportTest, TheCommandPrintsItsFailureAndExitsNonZero) {
    const std::string file = Mp3("note.mp3", "hello").string();
    const std::string dir = content.string();
    const char* argv[] = {"tessaly-songs", "--import", file.c_str(), "--content", dir.c_str()};
    testing::internal::CaptureStderr();
    const int status = ImportMain(5, const_cast<char**>(argv));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("note.mp3 is not an MP3 file"), std::string::npos) << err;
}

// Beats as the beat tracker reports them: a period counted in whole hops of about 6 ms, so two
// beats a little short and a third that catches up; `offBeat` beats from `offBeatFrom` on half a
// beat late, as where the tracker follows the off-beat for a passage.
std::vector<double> TrackedBeats(double bpm, int count, int offBeatFrom, int offBeat) {
    const double beat = 60000.0 / bpm, hop = 256.0 * 1000.0 / 44100.0;
    const double shortBeat = std::floor(beat / hop) * hop;
    std::vector<double> beats;
    double t = 1000;
    for (int k = 0; k < count; ++k) {
        const bool late = k >= offBeatFrom && k < offBeatFrom + offBeat;
        beats.push_back(t + (late ? beat / 2 : 0));
        t += k % 3 == 2 ? 3 * beat - 2 * shortBeat : shortBeat;
    }
    return beats;
}

TEST(ImportBeatGridTest, TheGridFollowsTheSongThroughTheTrackersDriftAndOffBeatPassages) {
    std::uint32_t r = 99;
    auto random = [&r] {
        r = r * 1664525u + 1013904223u;
        return (r >> 8) / 16777216.0;
    };
    std::vector<double> irregular{500};
    while (irregular.size() < 200) irregular.push_back(irregular.back() + 300 + 400 * random());
    struct Case {
        const char* name;
        std::vector<double> beats;
        double bpm;   // 0: no steady beat
    };
    const Case cases[] = {
        {"128 bpm, counted in hops", TrackedBeats(128, 370, 0, 0), 128},
        {"128 bpm, eight beats on the off-beat mid-song", TrackedBeats(128, 370, 145, 8), 128},
        {"138 bpm, a passage on the off-beat near the start", TrackedBeats(138, 400, 20, 12), 138},
        {"80 bpm, counted in hops", TrackedBeats(80, 90, 40, 4), 80},
        {"beats at irregular times", irregular, 0},
    };
    for (const Case& c : cases) {
        AudioAnalysis a;
        FitBeatGrid(c.beats, a);
        if (c.bpm == 0) {
            EXPECT_LT(a.beatConfidence, 0.5) << c.name;
            continue;
        }
        EXPECT_NEAR(a.bpm, c.bpm, 0.01 * c.bpm) << c.name;
        EXPECT_GT(a.beatConfidence, 0.9) << c.name;
        // The grid lies on the beats the tracker kept to, at the song's start and at its end.
        const double beat = 60000.0 / a.bpm;
        for (double t : {c.beats.front(), c.beats.back()}) {
            const double off = std::remainder(t - a.beatPhaseMs, beat);
            EXPECT_LT(std::abs(off), 15.0) << c.name << " at " << t;
        }
    }
    // A steady 120 bpm read as 120.0, whichever half of the beat the tracker follows and however
    // often it changes; a tempo drifting gently from 116 to 124 bpm is followed beat by beat.
    {
        std::vector<double> beats;
        for (int k = 0; k < 600; ++k) beats.push_back(2000 + 500.0 * k + ((k / 24) % 2 ? 250.0 : 0.0));
        AudioAnalysis a;
        FitBeatGrid(beats, a, beats.back() + 1000);
        EXPECT_NEAR(a.bpm, 120.0, 0.05);
        EXPECT_GT(a.beatConfidence, 0.9);
        std::vector<double> drift{1000};
        for (int k = 1; k < 500; ++k) drift.push_back(drift.back() + 60000.0 / (116 + 8.0 * k / 500));
        AudioAnalysis d;
        FitBeatGrid(drift, d, drift.back() + 1000);
        EXPECT_GT(d.beatConfidence, 0.9);
        for (double t : drift) {
            const auto at = std::lower_bound(d.beats.begin(), d.beats.end(), t - 15);
            ASSERT_TRUE(at != d.beats.end() && *at <= t + 15) << "a beat at " << t << " is off the grid";
        }
    }
    AudioAnalysis few;
    FitBeatGrid({100, 600, 1100}, few);
    EXPECT_EQ(few.bpm, 0);
}

// A song played by hand: the tracker's sections read it 1.2 % fast, while the accents of the whole
// song (beats, weaker off-beats, a little jitter) recur on its true tempo. The tempo is taken from the
// accents; a tempo already on them, or too few accents to tell, is left as it is.
TEST(ImportBeatGridTest, TheTempoIsTheOneTheAccentsOfTheWholeSongRecurOn) {
    std::uint32_t r = 7;
    auto jitter = [&r] {
        r = r * 1664525u + 1013904223u;
        return ((r >> 8) / 16777216.0 - 0.5) * 16;
    };
    AudioAnalysis song;
    for (int k = 0; k < 400; ++k) {
        const double beat = 1000 + k * 60000.0 / 140;
        song.accents.push_back({beat + jitter(), k % 4 == 0 ? 2.0 : 1.0, 200});
        song.accents.push_back({beat + 30000.0 / 140 + jitter(), 0.6, 100});
    }
    struct Case {
        const char* name;
        std::vector<Accent> accents;
        double bpm, expected;
    };
    const Case cases[] = {
        {"read 1.2 % fast", song.accents, 141.74, 140.0},
        {"read 1.5 % slow", song.accents, 137.9, 140.0},
        {"already on the accents", song.accents, 140.0, 140.0},
        {"too few accents", std::vector<Accent>(song.accents.begin(), song.accents.begin() + 20), 141.74, 141.74},
        {"no tempo", song.accents, 0, 0},
    };
    for (const Case& c : cases) {
        AudioAnalysis a;
        a.accents = c.accents;
        a.bpm = c.bpm;
        RefineTempo(a);
        EXPECT_NEAR(a.bpm, c.expected, 0.05) << c.name;
    }
}

// Strong onsets of the voice at `perSecond` from `fromMs` to `toMs`.
void AddOnsets(AudioAnalysis& a, double fromMs, double toMs, double perSecond) {
    for (double t = fromMs; t < toMs; t += 1000.0 / perSecond) {
        VoiceOnset v;
        v.timeMs = t;
        v.lengthMs = 100;
        v.pitch = 60 + static_cast<int>(a.onsets.size() % 5);
        v.strength = 1.0 + 0.01 * static_cast<double>(a.onsets.size() % 7);
        a.onsets.push_back(v);
    }
}

TEST(ImportChartsTest, TheEasyChartFollowsTheSongsOwnDensityWithinItsCap) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> parts;   // from ms, to ms, onsets a second
        double cap;                                   // within 0.1
        std::size_t atLeast;                          // easy notes the chart keeps
    };
    const Case cases[] = {
        // Every onset of a calm song is easy enough.
        {"calm", {{0, 60000, 1.5}}, 3.0, 90},
        // A calm song's burst is thinned to a new player's pace.
        {"calm with a burst", {{0, 40000, 2}, {40000, 50000, 6}, {50000, 90000, 2}}, 3.0, 160},
        // A lively song keeps every note, with room for busier bars than its typical ones.
        {"lively", {{0, 120000, 2.8}}, 3.5, 330},
        // A song busy throughout keeps its busy chart up to the ceiling.
        {"busy throughout", {{0, 120000, 3.5}}, 4.0, 415},
        {"busier than the ceiling", {{0, 120000, 4.6}}, 4.0, 470},
    };
    for (const Case& c : cases) {
        AudioAnalysis a;
        for (const auto& [from, to, perSecond] : c.parts) AddOnsets(a, from, to, perSecond);
        a.durationMs = a.onsets.back().timeMs + 1000;
        EXPECT_NEAR(EasyCap(a), c.cap, 0.1) << c.name;
        const std::vector<Note> easy = EasyNotes(a);
        EXPECT_GE(easy.size(), c.atLeast) << c.name;
        for (const Note& n : easy) {
            const auto inWindow = std::count_if(easy.begin(), easy.end(), [&](const Note& m) {
                return std::abs(static_cast<double>(m.time - n.time)) < 4000;
            });
            ASSERT_LE(static_cast<double>(inWindow), std::floor(8 * EasyCap(a))) << c.name << " at " << n.time;
        }
        // The hard chart keeps every onset up to twice the easy chart's cap.
        EXPECT_GE(HardNotes(a).size(), std::min(a.onsets.size(), static_cast<std::size_t>(c.atLeast * 1.3))) << c.name;
    }
}

// Where no tune carries the music, the easy chart's fill-ins are the onsets of the mix that stand out:
// a section takes all the clear ones its loudness asks for, and weaker ones only up to the least it
// owes; an onset under the music's quiet level, of the mix or of the voice, is never a note.
TEST(ImportChartsTest, FillInsAreTheOnsetsThatStandOutAndHeard) {
    AudioAnalysis a;
    a.durationMs = 48000;
    a.quietDb = -40;
    // A louder first half and a calmer second half.
    for (double t = 0; t < a.durationMs; t += AudioAnalysis::LEVEL_BLOCK_MS) a.levelDb.push_back(t < 24000 ? -10.0f : -20.0f);
    auto accent = [&](double t, double salience, double levelDb) {
        Accent x;
        x.timeMs = t;
        x.strength = 1;
        x.salience = salience;
        x.levelDb = levelDb;
        a.accents.push_back(x);
    };
    // First half: a clear onset a second, weak ones between, and a clear one every 2 s too quiet to hear.
    for (double t = 0; t < 24000; t += 250) accent(t, std::fmod(t, 1000) == 0 ? 8.0 : 1.0, -10);
    for (double t = 1500; t < 24000; t += 2000) accent(t, 20.0, -50);
    // Second half: clear onsets four a second.
    for (double t = 24000; t < 48000; t += 250) accent(t, 8.0, -20);
    std::sort(a.accents.begin(), a.accents.end(), [](const Accent& x, const Accent& y) { return x.timeMs < y.timeMs; });
    // Strong notes of a voice, but under the quiet level.
    for (double t = 600; t < 48000; t += 4000) {
        VoiceOnset v;
        v.timeMs = t;
        v.pitch = 64;
        v.strength = 1.5;
        v.levelDb = -55;
        a.onsets.push_back(v);
    }
    const std::vector<Note> easy = EasyNotes(a);
    auto at = [&](double t) { return std::any_of(easy.begin(), easy.end(), [&](const Note& n) { return std::abs(static_cast<double>(n.time) - t) < 1; }); };
    int weak = 0, firstHalf = 0, secondHalf = 0;
    for (const Note& n : easy) {
        const double t = static_cast<double>(n.time);
        EXPECT_FALSE(std::fmod(t - 600, 4000) == 0) << "a note of the voice under the quiet level at " << t;
        EXPECT_FALSE(t < 24000 && std::fmod(t - 1500, 2000) == 0) << "an onset under the quiet level at " << t;
        (t < 24000 ? firstHalf : secondHalf) += 1;
        if (t < 24000 && std::fmod(t, 1000) != 0) ++weak;
    }
    for (double t = 0; t < 24000; t += 1000) EXPECT_TRUE(at(t)) << "the clear onset at " << t;
    // The louder half asks for more than the 1.5 notes a second it owes, but has a clear onset a
    // second only: half a weak one a second is added, not more.
    EXPECT_GE(firstHalf, 36);
    EXPECT_LE(weak, 12 + 3);
    // The calmer half has the clear onsets for what it owes.
    EXPECT_GE(secondHalf, 35);
}

// How long a sound lasts, for a held tile: a drum hit over a held tone ends with the hit, a tone that
// stops ends where it stops. Either stands out clearly from the second around it.
TEST(ImportChartsTest, ASoundLastsUntilItFallsWellBelowItsAttack) {
    const int rate = 44100;
    const double PI = 3.14159265358979323846;
    struct Case {
        const char* name;
        double toneAmplitude, toneFrom, toneTo;   // a steady 330 Hz tone, s
        bool hits;                                 // a hit every second from 1 s, decaying in 30 ms
        double atLeastMs, atMostMs;                // the length of the sounds from 1 s on
    };
    const Case cases[] = {
        // The tone sits 13 dB under the hit's peak, 9 dB under its first 30 ms on average.
        {"hits over a held tone", 0.6 * std::pow(10.0, -13.0 / 20), 0.5, 30, true, 30, 150},
        {"a tone that stops after 1.2 s", 0.5, 1.0, 2.2, false, 1100, 1300},
    };
    for (const Case& c : cases) {
        std::vector<float> pcm(static_cast<std::size_t>(30 * rate), 0.0f);
        for (std::size_t i = static_cast<std::size_t>(c.toneFrom * rate); i < static_cast<std::size_t>(c.toneTo * rate) && i < pcm.size(); ++i)
            pcm[i] += static_cast<float>(c.toneAmplitude * std::sin(2 * PI * 330 * static_cast<double>(i) / rate));
        if (c.hits)
            for (int beat = 1; beat < 29; ++beat)
                for (int i = 0; i < rate / 4; ++i) {
                    const double x = static_cast<double>(i) / rate;
                    pcm[static_cast<std::size_t>(beat * rate + i)] += static_cast<float>(0.6 * std::exp(-x / 0.03) * std::sin(2 * PI * 1200 * x));
                }
        const AudioAnalysis a = Analyse(pcm, rate);
        int measured = 0;
        for (const Accent& x : a.accents) {
            if (x.timeMs < 950 || x.timeMs > 28500) continue;
            ++measured;
            EXPECT_GE(x.lengthMs, c.atLeastMs) << c.name << " at " << x.timeMs;
            EXPECT_LE(x.lengthMs, c.atMostMs) << c.name << " at " << x.timeMs;
            EXPECT_GE(x.salience, 3.0) << c.name << " at " << x.timeMs;
        }
        EXPECT_GE(measured, c.hits ? 20 : 1) << c.name;
    }
}

} // namespace
} // namespace tessaly::songs

namespace tessaly::songs {
namespace {

// A 120 bpm pulse of short plucks (a kick and a pitched tick) over 40 s, silent from 14 s to 20 s
// but for a sweep from 14 s that rises for 1.5 s and fades out over 0.5 s.
std::vector<float> PulseWithSweep(int rate) {
    std::vector<float> pcm(static_cast<std::size_t>(40 * rate), 0.0f);
    const double PI = 3.14159265358979323846;
    for (int beat = 0; beat < 80; ++beat) {
        const double start = 0.5 * beat;
        if (start >= 14 && start < 20) continue;
        for (int i = 0; i < rate / 8; ++i) {
            const double x = static_cast<double>(i) / rate;
            const double v = std::exp(-x / 0.03) * (0.6 * std::sin(2 * PI * 60 * x) + 0.3 * std::sin(2 * PI * (beat % 4 ? 880 : 660) * x));
            pcm[static_cast<std::size_t>(start * rate) + static_cast<std::size_t>(i)] += static_cast<float>(v);
        }
    }
    double phase = 0;
    for (int i = 0; i < 2 * rate; ++i) {
        const double x = static_cast<double>(i) / rate;
        const double f = 400 + 600 * std::min(x, 1.5);
        phase += 2 * PI * f / rate;
        const double env = x < 1.5 ? 1.0 : std::max(0.0, 1 - (x - 1.5) / 0.5);
        pcm[static_cast<std::size_t>(14 * rate) + static_cast<std::size_t>(i)] += static_cast<float>(0.5 * env * std::sin(phase));
    }
    return pcm;
}

TEST(ImportPulseTest, APulseReadsAs120AndNoHoldOutlastsItsSound) {
    const int rate = 44100;
    const AudioAnalysis a = Analyse(PulseWithSweep(rate), rate);
    EXPECT_NEAR(a.bpm, 120.0, 0.05);
    const ImportedCharts charts = MakeImportedCharts(a);
    ASSERT_GT(charts.easy.size(), 40u);
    for (const auto& [chart, travel] : {std::pair{&charts.easy, charts.timing.speed}, std::pair{&charts.hard, charts.timing.speedB}}) {
        for (std::size_t i = 0; i < chart->size(); ++i) {
            const ChartEntry& e = (*chart)[i];
            if (chart == &charts.easy && i > 0) {
                EXPECT_GE(e.time - (*chart)[i - 1].time, 200);
            }
            if (e.elapsed <= travel) continue;
            const double end = static_cast<double>(e.time) + static_cast<double>(e.elapsed) - 0.8 * travel;
            EXPECT_LE(end - static_cast<double>(e.time), 4000.0) << e.time;
            // The sweep has faded by 16 s; a pluck's ring by 130 ms after it.
            if (e.time >= 13900 && e.time < 16000) {
                EXPECT_LE(end, 16000.0 + 150) << e.time;
            } else {
                EXPECT_LE(end - static_cast<double>(e.time), 130.0 + 150) << e.time;
            }
        }
    }
    // The pulse goes on to the end without a gap of more than 4 s where it sounds.
    for (std::size_t i = 1; i < charts.easy.size(); ++i) {
        const auto from = charts.easy[i - 1].time, to = charts.easy[i].time;
        if (from >= 14000 && to <= 20600) continue;
        EXPECT_LE(to - from, 4000) << from;
    }
}

// The onset detector and beat tracker on one shared spectrum find what aubio's own onset and tempo
// objects find on the same samples, sample for sample: music from its first sample, a pulse after
// silence at a lower rate (another hop and window), and a pulse that falls silent.
TEST(ImportOnsetBeatTrackerTest, FindsTheOnsetsAndBeatsOfAubiosOwnObjects) {
    std::vector<float> fadingPulse = PulseWithSweep(44100);
    std::fill(fadingPulse.begin() + 30 * 44100, fadingPulse.end(), 0.0f);
    std::vector<float> lateStart(22050 / 3, 0.0f);
    for (float v : PulseWithSweep(22050)) lateStart.push_back(v);
    const struct {
        const char* name;
        std::vector<float> pcm;
        int rate;
        unsigned hop;
    } cases[] = {
        {"song", Synth::Render(TestSong().score), 44100, 256},
        {"pulse at 22.05 kHz after silence", lateStart, 22050, 128},
        {"pulse falling silent", fadingPulse, 44100, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OnsetSettings settings;
        OnsetBeatTracker shared(c.rate, 4 * c.hop, c.hop, settings);
        ASSERT_TRUE(shared.ok());
        aubio_onset_t* onset = new_aubio_onset("energy", 4 * c.hop, c.hop, static_cast<uint_t>(c.rate));
        aubio_tempo_t* tempo = new_aubio_tempo("specflux", 4 * c.hop, c.hop, static_cast<uint_t>(c.rate));
        ASSERT_TRUE(onset && tempo);
        aubio_onset_set_threshold(onset, settings.threshold);
        aubio_onset_set_minioi_ms(onset, settings.minInterOnsetMs);
        aubio_onset_set_silence(onset, settings.silenceDb);
        fvec_t* in = new_fvec(c.hop);
        fvec_t* onsetOut = new_fvec(1);
        fvec_t* tempoOut = new_fvec(2);
        std::vector<double> theirOnsets, theirBeats, ourOnsets, ourBeats;
        for (std::size_t at = 0; at + c.hop <= c.pcm.size(); at += c.hop) {
            std::copy(c.pcm.begin() + static_cast<std::ptrdiff_t>(at), c.pcm.begin() + static_cast<std::ptrdiff_t>(at + c.hop), in->data);
            aubio_onset_do(onset, in, onsetOut);
            if (onsetOut->data[0] > 0) theirOnsets.push_back(aubio_onset_get_last(onset));
            aubio_tempo_do(tempo, in, tempoOut);
            if (tempoOut->data[0] > 0) theirBeats.push_back(aubio_tempo_get_last(tempo));
            shared.Hop(c.pcm.data() + at, ourOnsets, ourBeats);
        }
        del_fvec(tempoOut);
        del_fvec(onsetOut);
        del_fvec(in);
        del_aubio_tempo(tempo);
        del_aubio_onset(onset);
        EXPECT_GT(theirOnsets.size(), 20u);
        EXPECT_GT(theirBeats.size(), 20u);
        EXPECT_EQ(ourOnsets, theirOnsets);
        EXPECT_EQ(ourBeats, theirBeats);
    }
}

} // namespace
} // namespace tessaly::songs
