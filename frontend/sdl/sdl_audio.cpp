#include "frontend/sdl/sdl_audio.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

namespace mivoda {

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(int sample_rate, int buffer_frames) {
    close();
    if (sample_rate <= 0 || buffer_frames <= 0) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    buffer_.assign(size_t(buffer_frames) * 2, 0);
    frames_ = uint32_t(buffer_frames);
    position_.store(0);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        close();
        return false;
    }
    return true;
}

void SdlAudio::close() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    frames_ = 0;
}

void SdlAudio::play() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::stop() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

// On SDL's audio thread: copies frames from the play position on, wrapping, and
// publishes the new position. The machine only ever writes the other half.
void SdlAudio::callback(void* self, uint8_t* stream, int length) {
    auto* a = static_cast<SdlAudio*>(self);
    uint32_t pos = a->position_.load(std::memory_order_relaxed);
    uint32_t wanted = uint32_t(length) / 4;
    while (wanted > 0 && a->frames_ > 0) {
        const uint32_t run = std::min(wanted, a->frames_ - pos);
        std::memcpy(stream, a->buffer_.data() + size_t(pos) * 2, size_t(run) * 4);
        stream += run * 4;
        wanted -= run;
        pos = (pos + run) % a->frames_;
    }
    a->position_.store(pos, std::memory_order_release);
}

}  // namespace mivoda
