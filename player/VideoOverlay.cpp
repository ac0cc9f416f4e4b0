/*
 * Plays one video at a time in place of the game's picture. request() only notes the path; the
 * next update() sends the app to the background, opens the file and from then on advances it,
 * while draw() shows the current frame. Sound is pulled separately by SDL_mixer through
 * mixAudio(). When a video ends, is stopped or cannot be opened, finished_ goes up and the app
 * returns to the foreground. In the browser build the page plays the file and update() only polls
 * its state.
 */
#include "VideoOverlay.h"

#include <SDL_mixer.h>

#include <algorithm>

#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/Texture.h"

namespace vesmora_player {
// app and renderer may be null; without a renderer the stream still advances, but no texture is
// made and nothing is drawn.
VideoOverlay::VideoOverlay(ve::ApplicationDelegate* app, ve::GLRenderer* renderer, bool audio, bool testClock)
    : app_(app), renderer_(renderer), audio_(audio), testClock_(testClock) {}

VideoOverlay::~VideoOverlay() {
    // Unhooked before the stream closes, because mixAudio() reads from it on the audio thread.
    if (audio_) Mix_HookMusic(nullptr, nullptr);
    stream_.close();
}

void VideoOverlay::request(const std::string& path) {
    if (isPlaying() || !pending_.empty()) {
        ve::log("video: %s asked for while another plays; ignored", path.c_str());
        return;
    }
    pending_ = path;
}

void VideoOverlay::update(double dt) {
    if (!pending_.empty()) {
        path_ = std::move(pending_);
        // A moved-from string may hold anything, and a path left here would start the video again
        // on the next update.
        pending_.clear();
        ve::VideoDecoder::AudioFormat format;
        int freq = 0, channels = 0;
        Uint16 sdlFormat = 0;
        // The hook writes 16-bit samples in the machine's byte order, so only a device in that
        // format gets sound. Mix_QuerySpec returns 0 when no device is open.
        if (audio_ && Mix_QuerySpec(&freq, &sdlFormat, &channels) && sdlFormat == AUDIO_S16SYS) {
            format = {freq, std::clamp(channels, 1, 2)};
        } else if (audio_) {
            ve::log("video: the audio device is not 16-bit; the video plays silently");
        }
        // From here on each failure must call applicationWillEnterForeground(), or the game would
        // stay in the background.
        if (app_) app_->applicationDidEnterBackground();
#ifdef __EMSCRIPTEN__
        if (!html_.open(path_)) {
            ve::log("video: cannot play %s: the file cannot be read", path_.c_str());
            ++finished_;
            if (app_) app_->applicationWillEnterForeground();
        } else {
            ve::log("video: playing %s in the page", path_.c_str());
        }
        return;
#endif
        std::string error;
        const ve::Size design = ve::Director::getInstance()->getDesignResolutionSize();
        if (!stream_.open(path_, static_cast<int>(design.width), static_cast<int>(design.height), format, error)) {
            ve::log("video: cannot play %s: %s", path_.c_str(), error.c_str());
            // A video that cannot be opened counts as finished as well, so the count moves for it
            // just as for one that played.
            ++finished_;
            if (app_) app_->applicationWillEnterForeground();
            return;
        }
        ve::log("video: playing %s (%dx%d)", path_.c_str(), stream_.width(), stream_.height());
        // Hooked only once the stream is open, as the audio thread may call mixAudio() right away.
        if (audio_ && sdlFormat == AUDIO_S16SYS) Mix_HookMusic(&VideoOverlay::mixAudio, this);
        dt = 0;  // the first frame shows at time 0
    }
    if (!isPlaying()) return;
#ifdef __EMSCRIPTEN__
    if (html_.isOpen()) {
        switch (html_.state()) {
            case HtmlVideo::State::Ended: finish("ended"); break;
            case HtmlVideo::State::Stopped: finish("stopped"); break;
            case HtmlVideo::State::Failed: finish("could not be played by the browser"); break;
            default: break;
        }
        return;
    }
#endif
    if (stream_.advance(dt, testClock_) && renderer_) {
        const ve::VideoDecoder::VideoFrame& f = stream_.frame();
        // A texture is made for the first frame or a new size; otherwise its pixels are replaced
        // in place, with rows of width * 4 bytes.
        if (!texture_ || texture_->getPixelsWide() != f.width || texture_->getPixelsHigh() != f.height)
            texture_ = ve::Texture::createWithPixels(f.width, f.height, f.rgba.data(), "video");
        else
            texture_->updateRegion(0, 0, f.width, f.height, f.rgba.data(), f.width * 4);
    }
    if (stream_.ended()) finish("ended");
}

void VideoOverlay::draw() {
    if (!isPlaying() || !renderer_) return;
    renderer_->setClearColor({0, 0, 0, 1});
    renderer_->beginFrame();
    if (texture_) {
        // Fit the canvas, aspect kept, centred; black bars fill the rest.
        const float vw = float(texture_->getPixelsWide()), vh = float(texture_->getPixelsHigh());
        const ve::Size design = ve::Director::getInstance()->getDesignResolutionSize();
        // The smaller ratio makes both sides fit. A 640x320 video on a 960x640 canvas gets
        // min(1.5, 2) = 1.5, so it is drawn 960x480 with x0 at 0 and y0 at 80.
        const float scale = std::min(design.width / vw, design.height / vh);
        const float w = vw * scale, h = vh * scale;
        const float x0 = (design.width - w) / 2, y0 = (design.height - h) / 2;
        const ve::Color4B white{255, 255, 255, 255};
        // The texture's v runs against y: the first pixel row, at v 0, lands on the y0 + h edge.
        const ve::Vertex quad[4] = {{{x0, y0}, white, {0, 1}},
                                    {{x0 + w, y0}, white, {1, 1}},
                                    {{x0, y0 + h}, white, {0, 0}},
                                    {{x0 + w, y0 + h}, white, {1, 0}}};
        renderer_->drawQuad(texture_.get(), quad, ve::BlendFunc::alpha());
        drawChrome(x0, y0, w);
    }
    renderer_->endFrame();
}

// What a phone's player shows over a clip: how far it has run, and that a tap ends it.
void VideoOverlay::drawChrome(float x0, float y0, float w) {
    constexpr float kBar = 6, kHintY = 40;
    const ve::AffineTransform none = ve::AffineTransform::identity();
    const double length = stream_.duration();
    // A length of 0 leaves the bar empty and avoids dividing by zero; the clamp covers a time past
    // the end. At 15 of 60 seconds, done is 0.25.
    const float done = length > 0 ? float(std::clamp(stream_.time() / length, 0.0, 1.0)) : 0.0f;
    renderer_->drawSolidRect(ve::Rect(x0, y0, w, kBar), none, ve::Color4F{0, 0, 0, 0.45f});
    renderer_->drawSolidRect(ve::Rect(x0, y0, w * done, kBar), none, ve::Color4F{1, 1, 1, 0.95f});
    // The label is made once and kept for later videos. If it cannot be made, the bar is still
    // shown, as it is already drawn.
    if (!hint_) {
        hint_ = ve::Label::createWithTTF("点击关闭", "FZLTTHBJW.ttf", 24);
        if (!hint_) return;
    }
    const ve::Size size = hint_->getContentSize();
    const float cx = x0 + w / 2, cy = y0 + kHintY;
    // The backing reaches 16 past the text on the left and right and 6 above and below: a 96x24
    // text gets a 128x36 box.
    renderer_->drawSolidRect(ve::Rect(cx - size.width / 2 - 16, cy - size.height / 2 - 6, size.width + 32, size.height + 12),
                             none, ve::Color4F{0, 0, 0, 0.4f});
    hint_->setPosition(cx, cy);
    hint_->visit(renderer_, none);
}

void VideoOverlay::stop() {
    // Without this test, a stop with nothing playing would raise finished_ and send the app a
    // foreground call it has no match for.
    if (isPlaying()) finish("stopped");
}

void VideoOverlay::finish(const char* why) {
    if (audio_) Mix_HookMusic(nullptr, nullptr);
    stream_.close();
#ifdef __EMSCRIPTEN__
    html_.close();
#endif
    // Dropped so that the next video cannot show this one's last picture before its own first
    // frame.
    texture_ = nullptr;
    ++finished_;
    ve::log("video: %s %s", path_.c_str(), why);
    // Told last, when the hook, the stream and the texture are already released.
    if (app_) app_->applicationWillEnterForeground();
}

void SDLCALL VideoOverlay::mixAudio(void* self, Uint8* stream, int len) {
    auto* overlay = static_cast<VideoOverlay*>(self);
    // len is in bytes and readAudio is given samples: 4096 bytes make 2048. The cast holds because
    // the hook is set only for a 16-bit device.
    overlay->stream_.readAudio(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / sizeof(int16_t));
}

}  // namespace vesmora_player
