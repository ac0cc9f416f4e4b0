/*
 * Starts an external video player as a child process, or hands the path to an installed handler,
 * and produces a device id that survives between runs. Started players are remembered by process
 * id: each new playback first collects those that have exited, and waitForVideo takes the newest
 * off the list and blocks on it. The device id comes from memory, then from its file, and is
 * generated only when neither gives a usable one.
 */
#include "engine/platform/DesktopHostBridge.h"

#include <sodium.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

extern char** environ;

namespace ve {
namespace {

// Accepts 1 to 128 letters, digits or hyphens, so a stored id need not have the 36-character
// layout newId makes. An empty or garbled file fails here.
bool looksLikeId(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    return true;
}

// 128 random bits in the usual 8-4-4-4-12 hex layout (version 4 bits set); empty when no
// random source answers, since a guessable id would let another device take the account.
std::string newId() {
    unsigned char b[16];
    // sodium_init gives 1 when the library was already set up, so any non-negative result means
    // the generator is ready.
    if (sodium_init() >= 0) {
        randombytes_buf(b, sizeof b);
    }
#ifdef __EMSCRIPTEN__
    // The browser toolchain's C library has getentropy (the page's crypto source), not getrandom.
    else if (getentropy(b, sizeof b) != 0) {
        return {};
    }
#else
    else if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        return {};
    }
#endif
    // The masks keep the random low bits and fix the high ones: 0xab becomes 0x4b here, and 0xff
    // becomes 0xbf in the next line.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
    }
    return out;
}

}  // namespace

DesktopHostBridge::DesktopHostBridge() {
    // The value becomes one argv element, so spaces in it are not split into arguments.
    if (const char* player = std::getenv("VESMORA_VIDEO_PLAYER"); player && *player) command_ = {player};
}

DesktopHostBridge::~DesktopHostBridge() { reapFinished(); }

void DesktopHostBridge::setVideoCommand(std::vector<std::string> argv) { command_ = std::move(argv); }

void DesktopHostBridge::reapFinished() {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // ECHILD means the process is no longer ours to wait for, so its entry goes too; a player
        // still running gives 0 and stays listed.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = children_.erase(it);
        else
            ++it;
    }
}

void DesktopHostBridge::playVideo(const std::string& path) {
    reapFinished();
    if ((command_.empty() || command_[0].empty()) && handler_) {
        handler_(path);
        return;
    }
    if (command_.empty() || command_[0].empty()) {
        log("DesktopHostBridge: play video %s (no video player command set)", path.c_str());
        return;
    }
#ifdef __EMSCRIPTEN__
    // A page cannot start programs; the page's own player is the handler.
    log("DesktopHostBridge: no video player command in a browser; %s not played", path.c_str());
#else
    // These pointers borrow from command_ and path, which both outlive the spawn call; the closing
    // null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : command_) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        log("DesktopHostBridge: cannot start video player %s for %s: %s", command_[0].c_str(), path.c_str(),
            std::strerror(rc));
        return;
    }
    children_.push_back(pid);
#endif
}

int DesktopHostBridge::waitForVideo() {
    if (children_.empty()) return -1;
    pid_t pid = children_.back();
    // Taken off the list before waiting, so reapFinished never asks about a process id already
    // collected here.
    children_.pop_back();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DesktopHostBridge::getDeviceId() {
    if (!deviceId_.empty()) return deviceId_;
    auto* fu = FileUtils::getInstance();
    std::string file = fu->getWritablePath() + "device-id";
    std::string stored;
    if (fu->isFileExist(file) && fu->getFileData(file, stored)) {
        while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r' || stored.back() == ' '))
            stored.pop_back();
        if (looksLikeId(stored)) return deviceId_ = stored;
        log("DesktopHostBridge: %s is damaged; making a new device id", file.c_str());
    }
    // An empty result is not remembered as an id: the next call finds deviceId_ empty and goes
    // through the whole lookup again.
    deviceId_ = newId();
    if (deviceId_.empty()) {
        log("DesktopHostBridge: no random source for a device id");
        return deviceId_;
    }
    // Unsaved, the id still holds for this run; the next run tries again.
    fu->writeFileAtomic(file, deviceId_ + "\n", 0600);
    return deviceId_;
}

}  // namespace ve
