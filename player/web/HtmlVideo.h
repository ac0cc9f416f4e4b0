#pragma once

#include <string>

namespace vesmora_player {

// A video file of the page's file system played by the browser in an HTML <video> over the canvas
// (the browser decodes it and plays its sound). A click on it ends it. Where the page may not play
// sound before the player's first gesture, the video plays muted. One at a time.
class HtmlVideo {
public:
    enum class State { Closed, Playing, Ended, Stopped, Failed };

    ~HtmlVideo() { close(); }
    // False when the file cannot be read.
    bool open(const std::string& path);
    State state() const;
    bool isOpen() const { return open_; }
    void close();

private:
    bool open_ = false;
};

}  // namespace vesmora_player
