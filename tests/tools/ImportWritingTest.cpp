// How tessaly-songs --import writes into the content folder: never through a link planted in it,
// never outside it, nothing left of a killed import, everything on disk before it is in place,
// and titles and artists the menu and a terminal can show.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/ServerFixture.h"
#include "tools/Mp3.h"
#include "SongFiles.h"
#include "tools/SongWriter.h"
#include "tools/Synth.h"
#include "tools/import/Id3Tags.h"
#include "tools/import/SongImport.h"

namespace {

// The paths this program asked to flush, in order (fsync is counted here, then done).
std::mutex flushedMutex;
std::vector<std::string> flushed;

} // namespace

extern "C" int fsync(int fd) {
    char target[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::lock_guard lock(flushedMutex);
        flushed.emplace_back(target, static_cast<std::size_t>(n));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace tessaly::songs {
namespace {

namespace fs = std::filesystem;

using test::Read;
using test::Write;

const std::string& TestMp3() {
    static const std::string mp3 = EncodeMp3(Synth::Render(MakeSong(*FindPlan(SHORT_SONG)).score));
    return mp3;
}

// A process id no process has: a child that has ended and been reaped.
pid_t GonePid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class ImportWritingTest : public server::test::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        mp3 = root / "in" / "song.mp3";
        Write(mp3, TestMp3());
        outside = root / "outside";
        fs::create_directories(outside);
        Write(outside / "precious.txt", "keep me");
    }
    ImportResult Import(const std::string& id, std::string title = "T", std::string artist = "A") {
        ImportRequest r;
        r.mp3 = mp3;
        r.content = content;
        r.id = id;
        r.title = std::move(title);
        r.artist = std::move(artist);
        return ImportSong(r);
    }
    fs::path mp3, outside;
};

// Links planted where the import writes: a temporary file's name, a chart's own name, and whole
// folders. None is written through; a file's link is replaced by the file, a folder's refused.
TEST_F(ImportWritingTest, LinksPlantedInTheContentFolderAreNeverWrittenThrough) {
    fs::create_symlink(outside / "precious.txt", content / "tessaly/notes/7-easy.txt.part");
    fs::create_symlink(outside / "precious.txt", content / "tessaly/notes/7-hard.txt");
    const ImportResult result = Import("7");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(Read(outside / "precious.txt"), "keep me");
    for (const char* chart : {"tessaly/notes/7-easy.txt", "tessaly/notes/7-hard.txt", "songs/7/7-easy.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(content / chart))) << chart;
        EXPECT_EQ(Read(content / chart).front(), '[') << chart;
    }

    struct Case {
        const char* what;
        fs::path linked;   // replaced by a link to `outside`
    };
    const Case cases[] = {
        {"a linked songs folder", content / "songs"},
        {"a linked sound folder", content / "tessaly/sound"},
        {"a linked notes folder", content / "tessaly/notes"},
    };
    for (const Case& c : cases) {
        fs::path saved = root / "saved";
        fs::remove_all(saved);
        if (fs::exists(c.linked)) fs::rename(c.linked, saved);
        fs::create_directory_symlink(outside, c.linked);
        const ImportResult linked = Import("8");
        EXPECT_FALSE(linked.ok()) << c.what;
        EXPECT_NE(linked.error.find("link"), std::string::npos) << c.what << ": " << linked.error;
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator(outside)) there.push_back(e.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{"precious.txt"}) << c.what;
        EXPECT_EQ(Read(outside / "precious.txt"), "keep me") << c.what;
        fs::remove(c.linked);
        if (fs::exists(saved)) fs::rename(saved, c.linked);
    }
    EXPECT_TRUE(Import("8").ok());
}

// Staging folders of an import that was killed: removed at the next import when their writer
// is gone, kept while it runs; a song folder moved aside by one is put back.
TEST_F(ImportWritingTest, AKilledImportsStagingFoldersGoAtTheNextImport) {
    const std::string gone = std::to_string(GonePid());
    const std::string running = std::to_string(::getppid());
    Write(content / ("songs/.import-5-" + gone) / "song.json", "{}");
    Write(content / ("songs/.import-6-" + running) / "song.json", "{}");
    // Killed between moving song 2 aside and putting the new one in its place.
    fs::rename(content / "songs/2", content / ("songs/.replaced-2-" + gone));
    ASSERT_TRUE(Import("11").ok());
    EXPECT_FALSE(fs::exists(content / ("songs/.import-5-" + gone)));
    EXPECT_TRUE(fs::exists(content / ("songs/.import-6-" + running)));
    EXPECT_FALSE(fs::exists(content / ("songs/.replaced-2-" + gone)));
    EXPECT_TRUE(fs::exists(content / "songs/2/song.json"));
}

// Every file and the folders it goes into are flushed before the song is renamed into place.
TEST_F(ImportWritingTest, FilesAndFoldersAreFlushedBeforeTheSongIsInPlace) {
    {
        std::lock_guard lock(flushedMutex);
        flushed.clear();
    }
    ASSERT_TRUE(Import("12").ok());
    std::vector<std::string> paths;
    {
        std::lock_guard lock(flushedMutex);
        paths = flushed;
    }
    const std::string songs = fs::canonical(content / "songs").string();
    auto flushedWhere = [&](auto match) {
        for (const std::string& p : paths)
            if (match(p)) return true;
        return false;
    };
    const std::string staging = songs + "/.import-12-" + std::to_string(::getpid());
    for (const char* name : {"song.json", "Music-12.mp3", "12-easy.txt", "12-hard.txt"})
        EXPECT_TRUE(flushedWhere([&](const std::string& p) { return p.rfind(staging + "/", 0) == 0 && p.find(name) != std::string::npos; }))
            << name;
    EXPECT_TRUE(flushedWhere([&](const std::string& p) { return p == staging; })) << "the staging folder";
    EXPECT_TRUE(flushedWhere([&](const std::string& p) { return p == songs; })) << "the songs folder";
    const std::string notes = fs::canonical(content / "tessaly/notes").string();
    EXPECT_TRUE(flushedWhere([&](const std::string& p) { return p.rfind(notes + "/12-easy.txt", 0) == 0; }));
    EXPECT_TRUE(flushedWhere([&](const std::string& p) { return p == notes; })) << "the notes folder";
}

// Titles and artists from the command line or an ID3 tag lose their control characters (a tag
// could send escapes to the terminal that prints them) and are cut where the song list cuts them.
TEST_F(ImportWritingTest, TitlesAndArtistsDropControlCharactersAndAreCutToWhatTheMenuShows) {
    const std::string persian = "آهنگ";   // 4 characters of 2 bytes each
    std::string longPersian, shownPersian;
    for (int i = 0; i < 15; ++i) longPersian += persian + " ";
    for (int i = 0; i < 8; ++i) shownPersian += (i ? " " : "") + persian;   // 39 characters
    struct Case {
        const char* what;
        std::string title, artist;
        std::string wantTitle, wantArtist;
    };
    const Case cases[] = {
        {"escapes and bells", "Red\x1b[31m Song\x07", "Band\x7f\x1b]0;owned\x07", "Red[31m Song", "Band]0;owned"},
        {"line breaks", "Two\r\nLines\tHere", "A\nB", "Two Lines Here", "A B"},
        {"C1 controls", "Hid\xc2\x9b" "den", "X\xc2\x85Y", "Hidden", "X Y"},
        {"a 10 KiB title", std::string(10240, 'x'), std::string(100, 'y'), std::string(MAX_TITLE_CHARACTERS, 'x'),
         std::string(MAX_ARTIST_CHARACTERS, 'y')},
        {"a long Persian title", longPersian, "A", shownPersian, "A"},
        {"only controls", "\x1b\x07", "\x01", "song", "Imported"},
    };
    int id = 20;
    for (const Case& c : cases) {
        const ImportResult result = Import(std::to_string(id++), c.title, c.artist);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        EXPECT_EQ(result.title, c.wantTitle) << c.what;
        EXPECT_EQ(result.artist, c.wantArtist) << c.what;
        const auto meta = nlohmann::json::parse(Read(content / "songs" / result.id / "song.json"))["metaData"];
        EXPECT_EQ(meta["title"], c.wantTitle) << c.what;
        EXPECT_EQ(meta["name"], c.wantArtist) << c.what;
    }

    // The same for a title in an ID3v1 tag at the end of the file.
    std::string tag = "TAG" + std::string("Tag\x1b[2JTitle") + std::string(30 - 12, '\0') + std::string("Tag\x07" "Artist") +
                      std::string(30 - 10, '\0') + std::string(30 + 4 + 30 + 1, '\0');
    ASSERT_EQ(tag.size(), 128u);
    EXPECT_EQ(ReadId3Tags(TestMp3() + tag).title, "Tag[2JTitle");
    EXPECT_EQ(ReadId3Tags(TestMp3() + tag).artist, "TagArtist");
}

} // namespace
} // namespace tessaly::songs
