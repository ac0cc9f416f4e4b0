/*
 * Stamps what happens in a live session with the current frame number and hands it to a
 * ReplayWriter. After open(), wrap() ties the HTTP transport to the same writer, and the loop
 * calls beforeFrame() for each frame and frameDone() to move the count on. Steps and scenes are
 * written only when they change, so a record holds until the next of its kind.
 */
#include "SessionRecorder.h"

#include <filesystem>

#include "RecordingHttpTransport.h"
#include "VesmoraVersion.h"
#include "engine/platform/FileUtils.h"

namespace vesmora_player {
namespace {

// A file the device may not have yet (a first start): absent is not worth a log line.
bool readIfPresent(const std::string& path, std::string& out) {
    const ve::FileUtils* files = ve::FileUtils::getInstance();
    return files->isFileExist(path) && files->getFileData(path, out);
}

}  // namespace

SessionRecorder::~SessionRecorder() { close(); }

bool SessionRecorder::open(const std::string& path, Recording::Header header) {
    if (!writer_.open(path)) return false;
    path_ = path;
    // Whatever version the caller set is replaced by that of the running build.
    header.version = VESMORA_VERSION;
    writer_.header(header);
    return true;
}

std::shared_ptr<ve::HttpTransport> SessionRecorder::wrap(std::shared_ptr<ve::HttpTransport> inner) {
    transport_ = std::make_shared<RecordingHttpTransport>(std::move(inner), writer_, frames_);
    return transport_;
}

void SessionRecorder::input(Recording::Input kind, int id, float x, float y, const std::string& text) {
    writer_.input({frames_, kind, id, x, y, text});
}

void SessionRecorder::screenshot(const std::string& name) { writer_.screenshot({frames_, name}); }

void SessionRecorder::scene(int id) {
    if (id == scene_) return;
    scene_ = id;
    writer_.sceneStart({frames_, id});
}

void SessionRecorder::beforeFrame(double dtSeconds) {
    // An exact comparison is enough, as only a repeat of the same value may be left out. Steps of
    // 0.016, 0.016 and 0.033 at frames 0, 1 and 2 give records at 0 and 2. lastDt_ starts at -1,
    // so the first real step is written.
    if (dtSeconds != lastDt_) {
        writer_.step({frames_, dtSeconds});
        lastDt_ = dtSeconds;
    }
    if (transport_) transport_->release(frames_);
    writer_.flushIfDue(frames_);
}

void SessionRecorder::close() {
    if (!writer_.isOpen()) return;
    writer_.close(frames_);
}

bool SessionRecorder::copyTo(const std::string& path) {
    if (!writer_.isOpen()) return false;
    // A step at this frame (the same step again) makes the copy run up to now.
    if (lastDt_ >= 0) writer_.step({frames_, lastDt_});
    // Records still in memory would be missing from the copy, which is taken from the file on
    // disk.
    writer_.flush();
    std::error_code ec;
    std::filesystem::copy_file(path_, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                          ec);
    return !ec;
}

Recording::Header SessionRecorder::startingHeader(const std::string& writable, const std::string& deviceId,
                                                  int64_t clockStartMicros, const std::string& api,
                                                  const std::string& imageServer, int windowWidth,
                                                  int windowHeight) {
    Recording::Header h;
    h.deviceId = deviceId;
    // The name is appended directly, so writable must end with a separator. A missing file leaves
    // the flag false.
    h.hasSettings = readIfPresent(writable + "setting.plist", h.settings);
    h.hasCredentials = readIfPresent(writable + "credentials.dat", h.credentials);
    h.clockStartMicros = clockStartMicros;
    h.api = api;
    h.imageServer = imageServer;
    h.windowWidth = windowWidth;
    h.windowHeight = windowHeight;
    return h;
}

}  // namespace vesmora_player
