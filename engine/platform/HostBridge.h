#pragma once

#include <memory>
#include <string>

namespace ve {

// The two things the game asks of the program hosting it.
class HostBridge {
public:
    virtual ~HostBridge() = default;
    // Plays the video file at `path` full screen; returns at once.
    virtual void playVideo(const std::string& path) = 0;
    // A stable identifier of this device; "" when the host cannot give one.
    virtual std::string getDeviceId() = 0;

    // The bridge in use: DesktopHostBridge unless one was installed.
    static HostBridge* getInstance();
    static void setInstance(std::unique_ptr<HostBridge> bridge);
};

}  // namespace ve
