/*
 * Maps full paths to shared textures and loads them either at once or through a single worker
 * thread started by the first request that needs it. The worker only decodes; it posts its results
 * to MainThreadQueue, and the tasks run there create the textures, fill the cache and call the
 * waiting callbacks. The texture, waiting and streaming maps are therefore used without a lock on
 * the main thread, while mutex_ guards the job queue, busy count and stop flag shared with the
 * worker. Each beginWork made for a request is matched by one endWork at delivery.
 */
#include "engine/render/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/PngDecoder.h"
#include "engine/render/Texture.h"

namespace ve {

TextureCache* TextureCache::getInstance() {
    static TextureCache instance;
    return &instance;
}

TextureCache::~TextureCache() {
    {
        // The flag is set under the lock so the worker cannot miss it between testing its
        // condition and going to sleep. A decode in progress is finished before the join returns;
        // jobs still queued are dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_) SDL_WaitThread(worker_, nullptr);
}

std::string TextureCache::keyFor(const std::string& file) const {
    if (file.empty()) return {};
    return FileUtils::getInstance()->fullPathForFilename(file);
}

Texture* TextureCache::addImage(const std::string& file) {
    std::string key = keyFor(file);
    if (key.empty()) {
        log("TextureCache: image not found: \"%s\"", file.c_str());
        return nullptr;
    }
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();
    Texture* t = Texture::createWithFile(key);
    // Failures are not remembered, so a later call tries the file again.
    if (!t) return nullptr;
    textures_[key] = t;
    return t;
}

void TextureCache::addImageAsync(const std::string& file, const Completion& callback) {
    std::string key = keyFor(file);
    auto* queue = MainThreadQueue::getInstance();
    if (key.empty()) {
        log("TextureCache: image not found: \"%s\"", file.c_str());
        queue->beginWork();
        RefPtr<Ref> keep(callback.getTarget());
        // Even results known at once are posted, so the callback does not run inside
        // addImageAsync. `keep` holds the callback's object until the task has run.
        queue->post([callback, keep, queue] {
            queue->endWork();
            callback(nullptr);
        });
        return;
    }
    auto it = textures_.find(key);
    if (it != textures_.end()) {
        RefPtr<Texture> t = it->second;
        queue->beginWork();
        RefPtr<Ref> keep(callback.getTarget());
        queue->post([callback, keep, t, queue] {
            queue->endWork();
            callback(t.get());
        });
        return;
    }
    auto& list = waiting_[key];
    list.push_back({callback, RefPtr<Ref>(callback.getTarget())});
    // Three requests for one file before delivery make one job and one beginWork; the second and
    // third only join the list that finish serves.
    if (list.size() > 1) return;  // a decode of this file is already under way
    queue->beginWork();
    bool threaded = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // If the thread cannot be created worker_ stays null, so the next request tries again.
        if (!worker_)
            worker_ = SDL_CreateThread(
                [](void* self) {
                    static_cast<TextureCache*>(self)->workerLoop();
                    return 0;
                },
                "texture-decode", this);
        if (worker_) {
            jobs_.push_back(key);
            threaded = true;
        }
    }
    if (threaded) {
        cv_.notify_one();
        return;
    }
    // No thread to be had: decode here, deliver through the queue all the same.
    log("TextureCache: no decode thread (%s); loading \"%s\" synchronously", SDL_GetError(), file.c_str());
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    bool ok = Texture::decodeFile(key, w, h, px);
    queue->post([this, key, w, h, px = std::move(px), ok]() mutable { deliver(key, w, h, std::move(px), ok); });
}

void TextureCache::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The lock is held here except while waiting and while decoding, so the main thread can
        // queue more jobs during a long decode.
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        std::string key = std::move(jobs_.front());
        jobs_.pop_front();
        // Raised under the same lock that took the job, so waitForAsyncIdle cannot find the queue
        // empty and busy_ zero while a job is in hand.
        ++busy_;
        lock.unlock();
        if (!stream(key)) {
            int w = 0, h = 0;
            std::vector<uint8_t> px;
            bool ok = Texture::decodeFile(key, w, h, px);
            MainThreadQueue::getInstance()->post([this, key, w, h, px = std::move(px), ok]() mutable {
                deliver(key, w, h, std::move(px), ok);
            });
        }
        lock.lock();
        --busy_;
        if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
}

// Worker: a large PNG goes to the main thread in slices of rows, each uploaded
// and freed as it arrives, so the whole image never exists decoded besides its
// GL copy. False when the file is not such an image (decoded whole instead).
bool TextureCache::stream(const std::string& key) {
    PngDecoder png;
    // A 1024 x 1024 image is exactly 4 MiB decoded and is streamed; 1024 x 1023 is not. Interlaced
    // files are left out because their full rows are not complete until the last pass.
    if (!png.open(key) || png.isInterlaced() || size_t(png.width()) * png.height() * 4 < kStreamBytes) return false;
    const int w = png.width(), h = png.height();
    auto* queue = MainThreadQueue::getInstance();
    queue->post([this, key, w, h] {
        // If the file was cached in the meantime no entry is made, and the slices below find
        // nothing to fill.
        if (!textures_.count(key)) streaming_[key] = Texture::createStreamed(w, h, key);
    });
    bool ok = true;
    // A height of 1200 gives slices of 512, 512 and 176 rows. The tasks depend on running in the
    // order posted: creation, slices from the top, then completion.
    for (int y = 0; ok && y < h; y += kStreamRows) {
        const int rows = std::min(kStreamRows, h - y);
        std::vector<uint8_t> slice(size_t(rows) * w * 4);
        ok = png.readRows(slice.data(), rows);
        if (ok)
            queue->post([this, key, y, rows, slice = std::move(slice)]() mutable {
                auto it = streaming_.find(key);
                if (it != streaming_.end()) it->second->streamRows(y, rows, slice.data());
                std::vector<uint8_t>().swap(slice);  // now, not when the whole batch of tasks goes
            });
    }
    queue->post([this, key, ok] {
        RefPtr<Texture> tex;
        auto it = streaming_.find(key);
        if (it != streaming_.end()) {
            // After a failed read the partly filled texture is discarded and finish receives null.
            if (ok) tex = it->second;
            streaming_.erase(it);
        }
        finish(key, tex);
        trimHeap();
    });
    return true;
}

void TextureCache::deliver(const std::string& key, int w, int h, std::vector<uint8_t> pixels, bool ok) {
    RefPtr<Texture> tex;
    if (ok) tex = Texture::createWithDecodedFile(w, h, std::move(pixels), key);
    finish(key, tex);
}

// Runs on the main thread once per decode, for streamed, whole and synchronous ones alike, and
// balances the beginWork of addImageAsync.
void TextureCache::finish(const std::string& key, RefPtr<Texture> decoded) {
    MainThreadQueue::getInstance()->endWork();
    RefPtr<Texture> tex;
    auto existing = textures_.find(key);
    if (existing != textures_.end()) {
        tex = existing->second;  // loaded synchronously meanwhile
    } else if (decoded) {
        tex = decoded;
        textures_[key] = tex;
    }
    if (!tex) log("TextureCache: cannot decode image \"%s\"", key.c_str());
    std::vector<Waiter> callbacks;
    auto it = waiting_.find(key);
    if (it != waiting_.end()) {
        // The list is taken out of the map before any callback runs, so a callback may request the
        // same file again without disturbing this loop. `tex` keeps the image alive even if a
        // callback empties the cache.
        callbacks = std::move(it->second);
        waiting_.erase(it);
    }
    for (auto& w : callbacks) w.callback(tex.get());
}

// The worker posts its results before lowering busy_, so on true they are already in the
// main-thread queue. False means the timeout passed first.
bool TextureCache::waitForAsyncIdle(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                          [this] { return jobs_.empty() && busy_ == 0; });
}

void TextureCache::addTexture(const std::string& key, Texture* texture) {
    if (key.empty() || !texture) return;
    textures_[key] = texture;
}

Texture* TextureCache::getTextureForKey(const std::string& file) const {
    // The name is tried as given first, which finds textures stored by addTexture under keys that
    // are not paths; only then is it resolved to a full path.
    auto it = textures_.find(file);
    if (it != textures_.end()) return it->second.get();
    std::string key = keyFor(file);
    it = textures_.find(key);
    return it != textures_.end() ? it->second.get() : nullptr;
}

void TextureCache::removeTexture(Texture* texture) {
    // The whole map is walked because one texture may be stored under several keys.
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.get() == texture)
            it = textures_.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeTextureForKey(const std::string& file) {
    if (textures_.erase(file)) return;
    textures_.erase(keyFor(file));
}

void TextureCache::removeAllTextures() { textures_.clear(); }

size_t TextureCache::removeUnusedTextures() {
    size_t removed = 0, bytes = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own reference. Textures not from a file are kept even when
        // unused, since they could not be decoded again.
        if (it->second->getReferenceCount() == 1 && it->second->isFromFile()) {
            bytes += size_t(it->second->getPixelsWide()) * it->second->getPixelsHigh() * 4;
            it = textures_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed) log("TextureCache: %zu textures no longer shown dropped (%.1f MiB)", removed, bytes / 1048576.0);
    trimHeap();
    return removed;
}

void TextureCache::trimHeap() {
#ifdef __GLIBC__
    // Decode buffers freed on the main thread belong to the worker's arena, whose
    // top glibc keeps mapped; trimming returns them (every arena is walked).
    malloc_trim(0);
#endif
}

}  // namespace ve
