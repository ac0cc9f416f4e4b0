#pragma once

namespace ve {

// The game's entry points, called by the host: once at launch, and when the
// application goes to / returns from the background. The most recently
// constructed delegate is the current one. Making one also sets the process's
// allocator policy: blocks of kMmapThreshold bytes and more are mapped alone.
class ApplicationDelegate {
public:
    static constexpr int kMmapThreshold = 256 * 1024;
    ApplicationDelegate();
    virtual ~ApplicationDelegate();
    ApplicationDelegate(const ApplicationDelegate&) = delete;
    ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;

    static ApplicationDelegate* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

}  // namespace ve
