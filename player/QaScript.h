#pragma once

#include <string>
#include <vector>

namespace vesmora_player {

// One command of a QA script. Coordinates are design coordinates (640x960,
// origin at the bottom left); times are seconds of game time.
struct QaCommand {
    enum Kind {
        Wait,           // wait SECONDS
        WaitReal,       // wait-real SECONDS
        WaitFor,        // wait-for NAME[|NAME...] [TIMEOUT]
        WaitForScene,   // wait-for-scene ID [TIMEOUT]
        TapPoint,       // tap X Y
        TapName,        // tap NAME
        Drag,           // drag X1 Y1 X2 Y2 [SECONDS]
        Type,           // type TEXT
        KeyBackspace,   // key backspace
        Background,     // background
        Foreground,     // foreground
        Screenshot,     // screenshot NAME
        Dump,           // dump FILE
        BugReport,      // bug-report FOLDER
        ExpectScene,    // expect-scene ID
        ExpectText,     // expect-text NAME TEXT
        ExpectVisible,  // expect-visible NAME
        ExpectHidden,   // expect-hidden NAME
        ExpectLog,      // expect-log TEXT
        LogMemory,      // log-memory LABEL
        PlayMatch,      // play-match [TIMEOUT]
        WaitVideoEnd,   // wait-video-end [TIMEOUT]
        ExpectVideo,    // expect-video-playing
        Quit,           // quit
    };

    static constexpr double kDefaultTimeout = 10.0;
    static constexpr double kDefaultDragSeconds = 0.25;
    static constexpr double kDefaultMatchTimeout = 300.0;
    static constexpr double kDefaultVideoTimeout = 60.0;

    Kind kind = Quit;
    int line = 0;        // 1-based line of the script
    std::string source;  // the line as written, for messages
    std::string name;    // node name(s), screenshot name or dump file
    // if-visible NAME COMMAND: the command runs only while a visible node NAME is on the scene;
    // if-hidden NAME COMMAND only while none is.
    std::string onlyIfVisible;
    bool negated = false;
    std::string text;    // type / expect-text / expect-log
    int sceneId = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double seconds = 0;  // wait time, drag time or time-out
};

// Parses a whole script. Blank lines and lines starting with '#' are skipped.
// On the first bad line returns false with error "line N: ...".
bool parseQaScript(const std::string& text, std::vector<QaCommand>& out, std::string& error);

// Scene id from a number or an enSceneId name ("4", "SCENE_MAIN"); false if neither.
bool parseSceneId(const std::string& word, int& id);
const char* sceneIdName(int id);

// The last '/'-separated segment of a path, or "" when it is empty, "." or "..".
std::string safeLastSegment(const std::string& path);

}  // namespace vesmora_player
