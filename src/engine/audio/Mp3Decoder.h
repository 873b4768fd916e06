#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/PcmBuffer.h"

namespace engine {

// MP3 to float PCM with libmpg123. The decoder threads are our own (a long song must not hold one of
// the few shared workers for seconds); each writes only into its PcmBuffer and ends early when the
// buffer's `cancel` is set. At process exit the remaining threads are cancelled and joined.
class Mp3Decoder {
public:
    static void Start(std::shared_ptr<PcmBuffer> pcm, std::string name, std::string bytes);
    static void StartFile(std::shared_ptr<PcmBuffer> pcm, std::string name, std::filesystem::path file);

    // Decodes on the calling thread until the end, an error or cancel; finishes the buffer as Loaded
    // or Failed and logs the reason of a failure. Returns whether it loaded.
    // A long song is decoded in segments on DefaultSegments() threads; the samples equal a decode
    // from start to end on one thread, and the first segment is published as it decodes.
    static bool Decode(PcmBuffer& pcm, const std::string& name, const std::string& bytes);
    // The same with at most `maxSegments` segments (1: strictly one after the other); `segmentsUsed`,
    // when given, tells how many it used.
    static bool Decode(PcmBuffer& pcm, const std::string& name, const std::string& bytes, int maxSegments,
                       int* segmentsUsed);
    // One segment per core, at most four.
    static int DefaultSegments();
};

} // namespace engine
