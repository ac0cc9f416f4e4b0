#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "QaMatchPlay.h"
#include "QaScript.h"
#include "engine/core/Geometry.h"

namespace ve {
class Node;
}

namespace vesmora_player {

class LogCapture;
class QaHost;

// Runs a parsed script against the running game, one frame at a time. The
// player calls update() once before the first frame (dt 0) and after every
// frame with that frame's game time.
class QaRunner {
public:
    // `log` holds the lines expect-log looks at (created when the player starts).
    QaRunner(std::vector<QaCommand> commands, QaHost& host, const LogCapture& log, std::string screenshotDir,
             std::ostream& out);
    QaRunner(const QaRunner&) = delete;
    QaRunner& operator=(const QaRunner&) = delete;

    // Runs commands until one needs game time to pass or the script ends.
    void update(double dt);
    // The script ended or ran quit.
    bool finished() const { return finished_; }
    // A wait-real is running: frames must follow the wall clock even with nothing in flight.
    bool wantsRealTime() const;
    // Ends the run before the script did (the time limit); counts as one failure.
    void abort(const std::string& why);

    int passed() const { return passed_; }
    int failed() const { return failed_; }
    // "N passed, N failed".
    std::string summary() const;

    // The first visible node named `name` in drawing order under `root`.
    static ve::Node* findVisible(ve::Node* root, const std::string& name);
    // The centre of the node's content rectangle in world space.
    static ve::Vec2 worldCentre(const ve::Node* node);

private:
    // True when the command is finished; false when it waits for later frames.
    bool start(const QaCommand& c);
    bool resume(const QaCommand& c, double dt);
    void pass() { ++passed_; }
    void fail(const QaCommand& c, const std::string& detail);
    bool waitConditionHolds(const QaCommand& c);
    bool isAction(const QaCommand& c) const;
    std::string screenshotPath(const std::string& name) const;
    // The last path segment of `name` in the screenshots folder.
    std::string outputPath(const std::string& name) const;

    std::vector<QaCommand> commands_;
    QaHost& host_;
    std::string screenshotDir_;
    std::ostream& out_;
    size_t next_ = 0;
    bool inProgress_ = false;
    bool finished_ = false;
    double elapsed_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    const LogCapture& log_;
    QaMatchPlay matchPlay_;
    int videosWaited_ = 0;  // ended videos that a wait-video-end has already accounted for
};

}  // namespace vesmora_player
