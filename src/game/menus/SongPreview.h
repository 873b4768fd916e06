#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/routine/Routine.h"

namespace engine {
class AudioClipLoader;
class AudioSource;
class Behaviour;
}

namespace tessaly {

// The song list's listening booth: the round icon of a row plays the first ten seconds of its
// song from the audio already on the phone (downloaded by an earlier preparation), with the menu
// music lowered meanwhile and brought back after. One preview at a time: the same row's icon
// again stops it, another row's switches to that song. A song whose audio is not on the phone
// yet plays nothing; the menu says so in a toast.
class SongPreview {
public:
    static constexpr double SECONDS = 10;
    // The menu music's volume while a preview plays.
    static constexpr float DUCKED = 0.2f;

    enum class Outcome { Started, Stopped, NoAudio };

    // Routines and the preview's source live on `owner`'s node.
    explicit SongPreview(engine::Behaviour& owner);
    ~SongPreview();
    SongPreview(const SongPreview&) = delete;
    SongPreview& operator=(const SongPreview&) = delete;

    // The icon of the row showing catalog entry `entry`, whose song is "Music-<song>.mp3".
    Outcome Toggle(int entry, const std::string& song);
    // Ends the preview (if any) and gives the menu music its volume back.
    void Stop();

    // The catalog entry being previewed (loading or playing), -1 for none.
    int entry() const { return _entry; }
    bool playing() const;
    engine::AudioSource* source() const { return _source; }
    // Runs when a preview ends by itself (its ten seconds, the song's end, a file that does not
    // decode), not when it is stopped.
    std::function<void()> onEnd;

    // The cached audio of `song`, "" when it is not on the phone (or the name forms no file).
    static std::string CachedAudio(const std::string& song);

private:
    engine::Routine Run(std::string file, unsigned generation);
    void Duck();
    void Unduck();

    engine::Behaviour& _owner;
    engine::AudioSource* _source = nullptr;
    engine::RoutineHandle _run;
    int _entry = -1;
    unsigned _generation = 0;
    bool _ducked = false;
    float _musicVolume = 1;
};

} // namespace tessaly
