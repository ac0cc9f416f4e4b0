#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Ref.h"

struct SDL_Thread;

namespace ve {

class Texture;

// Textures by resource name, loaded once per file. Names are resolved through
// FileUtils' search paths; the cache key is the full path.
class TextureCache {
public:
    using Completion = Callback<Texture*>;

    static TextureCache* getInstance();

    // Null and one log line naming the file when it is missing or cannot be decoded.
    Texture* addImage(const std::string& file);
    // Decodes on a worker thread; the callback runs on the main thread when the
    // frame loop drains the main-thread queue (null texture on failure). Several
    // requests for one file decode it once; a file already cached is delivered
    // on the next drain without decoding.
    // The callback's object is retained until delivery.
    void addImageAsync(const std::string& file, const Completion& callback);
    // Completion object + member function.
    template <class T, class U>
    void addImageAsync(const std::string& file, T* target, void (U::*fn)(Texture*)) {
        addImageAsync(file, Completion(target, fn));
    }
    void addImageAsync(const std::string& file, std::function<void(Texture*)> fn) {
        addImageAsync(file, Completion::function(std::move(fn)));
    }

    // A texture made elsewhere (labels, generated art) under a key of one's own.
    void addTexture(const std::string& key, Texture* texture);
    // The cached texture, or null; does not load.
    Texture* getTextureForKey(const std::string& file) const;
    void removeTexture(Texture* texture);
    void removeTextureForKey(const std::string& file);
    void removeAllTextures();
    // Drops the textures decoded from files that nothing but the cache holds (a
    // later addImage decodes them again) and hands freed heap back to the system.
    // Returns how many went.
    size_t removeUnusedTextures();
    size_t getTextureCount() const { return textures_.size(); }

    // Asynchronous loads of PNGs of at least this many decoded bytes arrive in
    // slices of kStreamRows rows, each uploaded as it comes (Texture::streamRows).
    static constexpr size_t kStreamBytes = size_t(4) << 20;
    static constexpr int kStreamRows = 512;

    // Blocks until the worker has no decode job left (or the timeout passes);
    // results still arrive through the main-thread queue. For tools and tests.
    bool waitForAsyncIdle(double timeoutSeconds);

    ~TextureCache();

private:
    TextureCache() = default;
    std::string keyFor(const std::string& file) const;
    void workerLoop();
    void deliver(const std::string& key, int w, int h, std::vector<uint8_t> pixels, bool ok);
    bool stream(const std::string& key);
    void finish(const std::string& key, RefPtr<Texture> decoded);
    static void trimHeap();

    std::map<std::string, RefPtr<Texture>> textures_;
    // Main thread only: callbacks waiting per full path.
    struct Waiter {
        Completion callback;
        RefPtr<Ref> keep;
    };
    std::map<std::string, std::vector<Waiter>> waiting_;
    // Main thread only: large images whose rows are still arriving.
    std::map<std::string, RefPtr<Texture>> streaming_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::string> jobs_;
    int busy_ = 0;
    bool stop_ = false;
    // An SDL thread: SDL frees the thread's error state when it ends.
    SDL_Thread* worker_ = nullptr;
};

}  // namespace ve
