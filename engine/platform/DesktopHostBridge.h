#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/platform/HostBridge.h"

namespace ve {

// The desktop player's host. The device id is random on first use and kept in
// "device-id" in the writable folder. Videos go to an external player command
// run directly (no shell), with the path as its last, single argument; without
// a command a log line names the file.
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
    // Waits for the last started player; its exit status, or -1 when none ran.
    int waitForVideo();

private:
    void reapFinished();
    std::vector<std::string> command_;
    std::vector<pid_t> children_;
    std::string deviceId_;
};

}  // namespace ve
