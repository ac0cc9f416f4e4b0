/*
 * Passes a video decoder's calls on to a backend that lives in a shared library, loaded on the
 * first open. Both open methods go through start, which calls the module's factory and puts a new
 * backend into s_; only then is the file or memory handed over. A failure at any step leaves s_
 * empty, and with s_ empty decode returns Error and the getters return false or 0. Decoders share
 * the loaded module, but each has its own backend.
 */
#include "engine/platform/VideoDecoder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <memory>

#include "engine/platform/VideoDecoderBackend.h"

namespace ve {
namespace {

struct Module {
    VideoDecoderFactory create = nullptr;
    std::string error;
};

// Keeps the closing slash, so /opt/app/bin/play gives /opt/app/bin/ and a file name can be
// appended directly. Empty when the link cannot be read.
std::string executableDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length it returns marks the end.
    std::string path(buf, size_t(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Beside the program (the build tree, an unpacked folder), in the installed
// library folder, where this build put it, then wherever the loader looks.
Module load() {
    Module m;
    const std::string dir = executableDir();
    std::vector<std::string> candidates;
    if (!dir.empty()) {
        candidates.push_back(dir + VideoDecoderBackend::kModule);
#ifdef VESMORA_VIDEO_MODULE_INSTALLED
        candidates.push_back(dir + "../" VESMORA_VIDEO_MODULE_INSTALLED);
#endif
    }
#ifdef VESMORA_VIDEO_MODULE_BUILT
    candidates.push_back(VESMORA_VIDEO_MODULE_BUILT);
#endif
    candidates.push_back(VideoDecoderBackend::kModule);
    for (const std::string& path : candidates) {
        // RTLD_NOW makes a module with unresolved symbols fail here, where the next candidate can
        // still be tried, and not at a later call.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The first load error is the one kept, unless another candidate loads but lacks the
            // factory: that message replaces it.
            if (m.error.empty()) m.error = ::dlerror();
            continue;
        }
        // Never closed: FFmpeg keeps process-wide state.
        if (void* f = ::dlsym(handle, VideoDecoderBackend::kFactory)) {
            m.create = reinterpret_cast<VideoDecoderFactory>(f);
            m.error.clear();
            return m;
        }
        m.error = path + " has no " + VideoDecoderBackend::kFactory;
    }
    return m;
}

// A failed load is kept as well: later opens get the same error without another search.
const Module& module() {
    static const Module m = load();  // once, whichever thread opens first
    return m;
}

}  // namespace

struct VideoDecoder::State {
    std::unique_ptr<VideoDecoderBackend> backend;
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::start(std::string& error) {
    const Module& m = module();
    if (!m.create) {
        error = "the video module cannot be loaded: " + m.error;
        s_.reset();
        return false;
    }
    // Replacing s_ destroys the backend of an earlier open before the factory makes the next one.
    s_ = std::make_unique<State>();
    s_->backend.reset(m.create());
    if (!s_->backend) {
        error = "the video module made no decoder";
        s_.reset();
        return false;
    }
    return true;
}

bool VideoDecoder::open(const std::string& path, int maxWidth, int maxHeight, const AudioFormat& audio,
                        std::string& error) {
    if (!start(error)) return false;
    if (s_->backend->open(path, maxWidth, maxHeight, audio, error)) return true;
    s_.reset();
    return false;
}

bool VideoDecoder::openMemory(const uint8_t* data, size_t size, int maxWidth, int maxHeight,
                              const AudioFormat& audio, std::string& error) {
    if (!start(error)) return false;
    if (s_->backend->openMemory(data, size, maxWidth, maxHeight, audio, error)) return true;
    s_.reset();
    return false;
}

VideoDecoder::Packet VideoDecoder::decode(VideoFrame& video, std::vector<int16_t>& audio) {
    return s_ ? s_->backend->decode(video, audio) : Packet::Error;
}

bool VideoDecoder::hasAudio() const { return s_ && s_->backend->hasAudio(); }
double VideoDecoder::duration() const { return s_ ? s_->backend->duration() : 0; }
double VideoDecoder::frameDuration() const { return s_ ? s_->backend->frameDuration() : 0; }
int VideoDecoder::width() const { return s_ ? s_->backend->width() : 0; }
int VideoDecoder::height() const { return s_ ? s_->backend->height() : 0; }

}  // namespace ve
