// The render thread's rule: a block is mixed without allocating or freeing memory, whatever
// commands are waiting (the SDL callback must never wait for the allocator's lock).
#include "IgnoreLeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"

namespace {
thread_local bool gCounting = false;
thread_local int gAllocations = 0;
}

// Counting replacements for the whole test program; they count only on a thread that asks.
void* operator new(std::size_t size) {
    if (gCounting) ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
namespace {
void CountedFree(void* p) noexcept {
    if (gCounting && p) ++gAllocations;
    std::free(p);
}
}
// Both forms free directly: an optimized build warns when the sized form calls the other.
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }

namespace engine {
namespace {

std::shared_ptr<AudioClip> Clip(int frames, bool stereo) {
    std::vector<float> x(static_cast<size_t>(frames) * (stereo ? 2 : 1));
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    return AudioClip::FromPcm(std::move(x), stereo ? 44100 : 48000, stereo ? 2 : 1, "clip");
}

TEST(MixerRender, MixesBlocksWithoutTouchingTheAllocator) {
    IgnoreLeaks ignoreLeaks;
    AudioDevice::OpenVirtual(false);   // attached: commands wait in the queue for Render
    std::vector<std::unique_ptr<AudioSource>> sources;
    for (int i = 0; i < 11; ++i) {
        auto source = std::make_unique<AudioSource>();
        source->SetClip(Clip(4800 + 700 * i, i % 2 == 0));
        source->SetLoop(i % 3 == 0);
        source->SetBus(i % Mixer::BUSES);
        source->Play();
        source->SetVolume(0.5f);
        sources.push_back(std::move(source));
    }
    Mixer::Instance().SetBusGain(1, 0);
    std::vector<float> block(256 * Mixer::CHANNELS);
    gCounting = true;
    // Plays, volume and bus changes, voices that end and loops that wrap: 200 blocks.
    for (int i = 0; i < 200; ++i) Mixer::Instance().Render(block.data(), 256);
    gCounting = false;
    EXPECT_EQ(gAllocations, 0);
    sources.clear();
    Mixer::Instance().SetBusGain(1, 1);
    AudioDevice::Close();
}

} // namespace
} // namespace engine
