#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/platform/HostBridge.h"

namespace ve {

// The desktop player's host. The device id is random on first use and kept in
// "device-id" in the writable folder. Videos go to an external player command
// run directly (no shell), with the path as its last, single argument, when one
// is set (it overrides the rest); else to the in-process player the host
// installed; else a log line names the file.
class DesktopHostBridge : public HostBridge {
public:
    // The command starts as $VESMORA_VIDEO_PLAYER (one program name or path), if set.
    DesktopHostBridge();
    ~DesktopHostBridge() override;

    void playVideo(const std::string& path) override;
    std::string getDeviceId() override;

    // argv[0] is looked up on PATH; empty: log instead of playing.
    void setVideoCommand(std::vector<std::string> argv);
    const std::vector<std::string>& getVideoCommand() const { return command_; }
    // The in-process player (the desktop player's own window); called on the main thread.
    void setVideoHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }
    // Waits for the last started player; its exit status, or -1 when none ran.
    int waitForVideo();

private:
    void reapFinished();
    std::vector<std::string> command_;
    std::function<void(const std::string&)> handler_;
    std::vector<pid_t> children_;
    std::string deviceId_;
};

}  // namespace ve
