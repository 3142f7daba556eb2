#include "frontend/sdl/sdl_audio.h"

#include <SDL.h>
#include <algorithm>

namespace mivoda {

namespace {

constexpr uint32_t kMinBlockFrames = 64, kMaxBlockFrames = 4096;
constexpr int kFrameBytes = int(AudioRing::kChannels * sizeof(int16_t));

}  // namespace

SdlAudio::~SdlAudio() { close(); }

uint32_t SdlAudio::block_frames_for(uint32_t latency_frames) {
    uint32_t block = kMinBlockFrames;
    while (block * 2 <= latency_frames / 2 && block * 2 <= kMaxBlockFrames) block *= 2;
    return block;
}

bool SdlAudio::open(int sample_rate, int latency_frames) {
    close();
    if (sample_rate <= 0 || latency_frames <= 0) return false;
    const auto rate = uint32_t(sample_rate);
    const auto latency = uint32_t(latency_frames);
    const uint32_t block = block_frames_for(latency);
    // Playback starts from a ring at its level, and never below two blocks.
    if (!ring_.allocate(AudioRing::capacity_for(rate, std::max(latency, 2 * block)), std::max(latency, 2 * block)))
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        close();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(AudioRing::kChannels);
    want.samples = uint16_t(block);
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // With no changes allowed SDL converts to the device itself: the callback sees
    // exactly this format, rate and block.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        close();
        return false;
    }
    block_frames_ = have.samples ? have.samples : block;
    return true;
}

void SdlAudio::close() {
    if (device_) SDL_CloseAudioDevice(device_);  // the callback has returned for good
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    block_frames_ = 0;
    ring_.release();
}

void SdlAudio::play() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::stop() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

// On SDL's audio thread: the ring's frames, silence where it ran dry.
void SdlAudio::callback(void* self, uint8_t* stream, int length) {
    auto* a = static_cast<SdlAudio*>(self);
    a->ring_.play(reinterpret_cast<int16_t*>(stream), uint32_t(length / kFrameBytes));
}

}  // namespace mivoda
