#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesmora_player {

// One recorded session, as ReplayReader hands it over and ReplayWriter takes it.
// Every event carries the number of frames run when it happened: inputs and
// screenshots are applied after that many frames, answers are handed to the
// game just before the next one.
struct Recording {
    // Touches are the director's (in design points, whoever injected them); the rest as the
    // host hands them over. VideoStop: a tap that ended the playing video.
    enum class Input : uint8_t {
        TouchBegin = 1,
        TouchMove,
        TouchEnd,
        TouchCancel,
        Text,
        DeleteBackward,
        Background,
        Foreground,
        VideoStop
    };
    static constexpr uint8_t kLastInput = static_cast<uint8_t>(Input::VideoStop);
    using InputTap = std::function<void(Input, int id, float x, float y, const std::string& text)>;

    struct Header {
        std::string version;
        std::string deviceId;
        bool hasSettings = false;
        std::string settings;  // "setting.plist" at the start
        bool hasCredentials = false;
        std::string credentials;  // "credentials.dat" at the start
        int64_t clockStartMicros = 0;
        std::string api;
        std::string imageServer;
        int windowWidth = 0;
        int windowHeight = 0;
    };
    struct Step {
        uint64_t frame = 0;
        double dtSeconds = 0;  // from this frame on, exactly as stepped
    };
    struct InputEvent {
        uint64_t frame = 0;
        Input kind = Input::TouchBegin;
        int id = 0;  // the touch's
        float x = 0, y = 0;
        std::string text;
    };
    struct Request {
        uint64_t frame = 0;
        uint64_t seq = 0;
        uint8_t type = 0;
        std::string url;
        std::string body;
        std::vector<std::string> headers;
    };
    struct Answer {
        uint64_t frame = 0;
        uint64_t seq = 0;
        bool succeed = false;
        int64_t code = 0;
        std::string body;
        std::vector<std::string> headers;
        std::string error;
    };
    struct Screenshot {
        uint64_t frame = 0;
        std::string name;  // file name inside the screenshot folder
    };

    // The scene the game shows from a frame on (the scene manager's id).
    struct SceneStart {
        uint64_t frame = 0;
        int scene = 0;
    };

    Header header;
    std::vector<Step> steps;
    std::vector<InputEvent> inputs;
    std::vector<Request> requests;
    std::vector<Answer> answers;
    std::vector<Screenshot> screenshots;
    std::vector<SceneStart> scenes;
    // Frames run when the recording was closed; absent after a crash (then the last event's frame).
    bool complete = false;
    uint64_t endFrame = 0;
};

}  // namespace vesmora_player
