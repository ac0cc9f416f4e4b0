/*
 * Plays a list of script commands into the game through QaHost and reports the outcome. On each
 * update() it starts commands in order until one has to wait for game time; start() and resume()
 * both return true once a command is finished. The position in the list, the in-progress flag and
 * the elapsed time carry a waiting command from frame to frame. A failed check is counted and
 * printed, but the script goes on with the next command.
 */
#include "QaRunner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "LogCapture.h"
#include "PlayerStats.h"
#include "QaHost.h"
#include "SceneInspector.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace vesmora_player {
namespace {

// Frames of 1/60 s do not add up exactly; a hair of slack keeps "wait 1" at 60 frames.
constexpr double kTimeSlack = 1e-6;

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

bool writeTextFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::path p(path);
    // The error code is ignored here because a folder that could not be made shows up as a failed
    // open below.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Flushing before the result is read brings out write errors, such as a full disk, that the
    // stream's destructor would swallow.
    return static_cast<bool>(out.flush());
}

}  // namespace

// The host, the log and the output stream are kept as references, so they must outlive the runner.
QaRunner::QaRunner(std::vector<QaCommand> commands, QaHost& host, const LogCapture& log,
                   std::string screenshotDir, std::ostream& out)
    : commands_(std::move(commands)),
      host_(host),
      screenshotDir_(std::move(screenshotDir)),
      out_(out),
      log_(log) {}

std::string QaRunner::summary() const {
    return std::to_string(passed_) + " passed, " + std::to_string(failed_) + " failed";
}

void QaRunner::fail(const QaCommand& c, const std::string& detail) {
    ++failed_;
    // std::endl flushes, so the line is out even if the game crashes on a later command.
    out_ << "FAIL line " << c.line << ": " << c.source << ": " << detail << std::endl;
}

void QaRunner::abort(const std::string& why) {
    // A run that has already ended keeps its result, so a second call adds no further failure.
    if (finished_) return;
    finished_ = true;
    ++failed_;
    // next_ can already be past the end here: after a final tap or drag, update() returns to let a
    // frame run and sets finished_ only on its next call. There is then no command to name.
    if (next_ < commands_.size())
        out_ << "FAIL line " << commands_[next_].line << ": " << commands_[next_].source << ": " << why
             << std::endl;
    else
        out_ << "FAIL " << why << std::endl;
}

// Lists the commands that hand input or an app state change to the game. update() stops after each
// of them so that the next command sees the game after a frame has run.
bool QaRunner::isAction(const QaCommand& c) const {
    switch (c.kind) {
        case QaCommand::TapPoint:
        case QaCommand::TapName:
        case QaCommand::Drag:
        case QaCommand::Type:
        case QaCommand::KeyBackspace:
        case QaCommand::Background:
        case QaCommand::Foreground:
            return true;
        default:
            return false;
    }
}

void QaRunner::update(double dt) {
    if (finished_) return;
    if (inProgress_) {
        const QaCommand& c = commands_[next_];
        // The frame's time goes only to the command already waiting. Commands started later in
        // this same call begin at zero and count from the next frame.
        if (!resume(c, dt)) return;
        inProgress_ = false;
        ++next_;
        if (isAction(c)) return;  // let one frame run after an action
    }
    while (!finished_ && next_ < commands_.size()) {
        const QaCommand& c = commands_[next_];
        // Must be cleared before start(), since play-match calls resume() from there and that adds
        // to it.
        elapsed_ = 0;
        // Skips when the node's visibility does not fit the condition: not found (false) with
        // negated false is equal, so the command is skipped; not found with negated true differs,
        // so it runs. A skipped command counts neither as passed nor as failed.
        if (!c.onlyIfVisible.empty() &&
            (findVisible(host_.runningScene(), c.onlyIfVisible) != nullptr) == c.negated) {
            ++next_;
            continue;
        }
        if (!start(c)) {
            inProgress_ = true;
            return;
        }
        ++next_;
        // The quit command ends the run here; the commands after it are neither run nor counted.
        if (finished_) return;
        if (isAction(c)) return;
    }
    if (next_ >= commands_.size()) finished_ = true;
}

bool QaRunner::wantsRealTime() const {
    return inProgress_ && !finished_ && next_ < commands_.size() &&
           commands_[next_].kind == QaCommand::WaitReal;
}

// Serves only the three waits that have a condition. For an ended video a true result also uses
// that video up, so a caller must treat true as the end of the wait.
bool QaRunner::waitConditionHolds(const QaCommand& c) {
    if (c.kind == QaCommand::WaitFor) {
        // NAME|NAME...: whichever comes first.
        for (size_t b = 0; b <= c.name.size();) {
            size_t e = c.name.find('|', b);
            if (e == std::string::npos) e = c.name.size();
            // Empty parts are passed over. For "ok|close" the parts are 0 to 2 and 3 to 8, then b
            // becomes 9 and the loop ends; an empty name never matches and runs into the time
            // limit.
            if (e > b && findVisible(host_.runningScene(), c.name.substr(b, e - b))) return true;
            b = e + 1;
        }
        return false;
    }
    if (c.kind == QaCommand::WaitVideoEnd) {
        // Each wait accounts for one more ended video, whether it ended before the wait began or not.
        if (host_.videoPlaying() || host_.videosFinished() <= videosWaited_) return false;
        // Takes over the whole count: if two videos ended since the last wait, this one wait uses
        // up both and the next needs a third.
        videosWaited_ = host_.videosFinished();
        return true;
    }
    return host_.currentSceneId() == c.sceneId;
}

// Does the command's first step and returns true if nothing is left for later frames. Passes are
// counted for checks, conditional waits and play-match; a tap, a plain wait or a saved file adds
// to the totals only when it fails, if at all.
bool QaRunner::start(const QaCommand& c) {
    switch (c.kind) {
        case QaCommand::Wait:
        case QaCommand::WaitReal:
            return c.seconds <= kTimeSlack;
        case QaCommand::WaitFor:
        case QaCommand::WaitForScene:
        case QaCommand::WaitVideoEnd:
            // A condition that already holds passes without a frame. The time limit is judged only
            // in resume(), so even a limit of 0 gets a second look after the next frame.
            if (waitConditionHolds(c)) {
                pass();
                return true;
            }
            return false;
        case QaCommand::ExpectVideo:
            if (host_.videoPlaying())
                pass();
            else
                fail(c, "no video is playing");
            return true;
        case QaCommand::TapPoint:
            host_.touchBegin({static_cast<float>(c.x1), static_cast<float>(c.y1)});
            host_.touchEnd({static_cast<float>(c.x1), static_cast<float>(c.y1)});
            return true;
        case QaCommand::TapName: {
            ve::Node* n = findVisible(host_.runningScene(), c.name);
            if (!n) {
                fail(c, "no visible node named " + inQuotes(c.name));
                return true;
            }
            // The tap goes to a point on screen, not to the node itself, so a node lying on top
            // may take it.
            ve::Vec2 p = worldCentre(n);
            host_.touchBegin(p);
            host_.touchEnd(p);
            return true;
        }
        case QaCommand::Drag:
            host_.touchBegin({static_cast<float>(c.x1), static_cast<float>(c.y1)});
            // Only the press happens now. The moves and the release follow in resume(), at the
            // earliest one frame later, even for a drag of 0 seconds.
            return false;
        case QaCommand::Type:
            host_.typeText(c.text);
            return true;
        case QaCommand::KeyBackspace:
            host_.deleteBackward();
            return true;
        case QaCommand::Background:
            host_.enterBackground();
            return true;
        case QaCommand::Foreground:
            host_.enterForeground();
            return true;
        case QaCommand::Screenshot: {
            std::string path = screenshotPath(c.name);
            std::error_code ec;
            if (!screenshotDir_.empty()) std::filesystem::create_directories(screenshotDir_, ec);
            if (!host_.saveScreenshot(path)) fail(c, "could not save " + path);
            return true;
        }
        case QaCommand::Dump: {
            ve::Node* scene = host_.runningScene();
            // Without a running scene the file is still written and holds a JSON null.
            Json::Value tree = scene ? SceneInspector::dump(scene) : Json::Value(Json::nullValue);
            Json::StreamWriterBuilder w;
            w["indentation"] = "  ";
            w["emitUTF8"] = true;
            const std::string path = outputPath(c.name);
            if (!writeTextFile(path, Json::writeString(w, tree) + "\n")) fail(c, "could not write " + path);
            return true;
        }
        case QaCommand::BugReport: {
            const std::string path = outputPath(c.name);
            if (!host_.saveBugReport(path)) fail(c, "could not write the bug report " + path);
            return true;
        }
        case QaCommand::ExpectScene: {
            int cur = host_.currentSceneId();
            if (cur == c.sceneId)
                pass();
            else
                fail(c, std::string("expected scene ") + sceneIdName(c.sceneId) + ", got " +
                            std::to_string(cur) + " (" + sceneIdName(cur) + ")");
            return true;
        }
        case QaCommand::ExpectText: {
            // The node is looked up once and the text must match exactly. When several visible
            // nodes share the name, the first in tree order is the one compared.
            ve::Node* n = findVisible(host_.runningScene(), c.name);
            std::string text;
            if (!n)
                fail(c, "no visible node named " + inQuotes(c.name));
            else if (!SceneInspector::textOf(n, text))
                fail(c, inQuotes(c.name) + " (" + SceneInspector::kindOf(n) + ") has no text");
            else if (text != c.text)
                fail(c, "expected " + inQuotes(c.text) + ", got " + inQuotes(text));
            else
                pass();
            return true;
        }
        case QaCommand::ExpectVisible:
            if (findVisible(host_.runningScene(), c.name))
                pass();
            else
                fail(c, "no visible node named " + inQuotes(c.name));
            return true;
        case QaCommand::ExpectHidden:
            // Also passes when a parent is hidden or no scene is running, as findVisible() returns
            // null in both cases.
            if (!findVisible(host_.runningScene(), c.name))
                pass();
            else
                fail(c, "a visible node named " + inQuotes(c.name) + " is on screen");
            return true;
        case QaCommand::LogMemory:
            ve::log("player: memory %s rss %lld kB peak %lld kB", c.name.c_str(),
                    static_cast<long long>(residentKb()), static_cast<long long>(peakResidentKb()));
            return true;
        case QaCommand::ExpectLog: {
            // Looks once at the lines logged so far and does not wait for one to arrive.
            if (log_.contains(c.text))
                pass();
            else
                fail(c, "no log line contains " + inQuotes(c.text));
            return true;
        }
        case QaCommand::PlayMatch:
            // Seeding with the script line repeats the bot's choices from run to run, while two
            // play-match commands on different lines get different seeds.
            matchPlay_.start(static_cast<uint32_t>(c.line));
            return resume(c, 0);
        case QaCommand::Quit:
            finished_ = true;
            return true;
    }
    return true;
}

bool QaRunner::resume(const QaCommand& c, double dt) {
    elapsed_ += dt;
    switch (c.kind) {
        case QaCommand::Wait:
        case QaCommand::WaitReal:
            return elapsed_ + kTimeSlack >= c.seconds;
        case QaCommand::WaitFor:
        case QaCommand::WaitForScene:
        case QaCommand::WaitVideoEnd:
            // The condition is tested before the time limit, so a node that appears on the very
            // last frame still passes.
            if (waitConditionHolds(c)) {
                pass();
                return true;
            }
            if (elapsed_ + kTimeSlack >= c.seconds) {
                const std::string after = " after " + std::to_string(c.seconds) + " s";
                fail(c, c.kind == QaCommand::WaitFor        ? "no visible node named " + inQuotes(c.name) + after
                        : c.kind == QaCommand::WaitVideoEnd ? (host_.videoPlaying() ? "the video still plays"
                                                                                    : "no video ended") + after
                                                            : "still in scene " +
                                                                  std::to_string(host_.currentSceneId()) + after);
                return true;
            }
            return false;
        case QaCommand::PlayMatch:
            if (matchPlay_.update(host_, dt)) {
                pass();
                return true;
            }
            if (elapsed_ + kTimeSlack < c.seconds) return false;
            fail(c, matchPlay_.describe(host_) + " after " + std::to_string(c.seconds) + " s");
            return true;
        case QaCommand::Drag: {
            // The share of the way covered, with a guard against dividing by 0. From x 100 to 300
            // in 0.5 s, 0.125 s gives 0.25 and x 150.
            double t = c.seconds <= kTimeSlack ? 1.0 : std::min(1.0, elapsed_ / c.seconds);
            // Within the slack the share is set to exactly 1, so the last move and the release
            // both land on the end point.
            if (elapsed_ + kTimeSlack >= c.seconds) t = 1.0;
            ve::Vec2 p(static_cast<float>(c.x1 + (c.x2 - c.x1) * t),
                       static_cast<float>(c.y1 + (c.y2 - c.y1) * t));
            host_.touchMove(p);
            if (t < 1.0) return false;
            host_.touchEnd(p);
            return true;
        }
        // Commands that start() finishes at once do not get here.
        default:
            return true;
    }
}

std::string QaRunner::screenshotPath(const std::string& name) const {
    std::string file = safeLastSegment(name);
    // The length test comes first because size() - 4 would wrap around on a shorter name. The
    // match is case-sensitive: "a.PNG" becomes "a.PNG.png".
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) file += ".png";
    return outputPath(file);
}

std::string QaRunner::outputPath(const std::string& name) const {
    const std::string file = safeLastSegment(name);
    // An empty folder gives the bare file name, and has to be ruled out before back(), which needs
    // at least one character.
    if (screenshotDir_.empty()) return file;
    return screenshotDir_ + (screenshotDir_.back() == '/' ? "" : "/") + file;
}

ve::Node* QaRunner::findVisible(ve::Node* root, const std::string& name) {
    // A hidden node hides its whole subtree, so a child that is itself visible is not found below
    // it.
    if (!root || !root->isVisible()) return nullptr;
    if (root->getName() == name) return root;
    for (ve::Node* child : root->getChildren())
        if (ve::Node* found = findVisible(child, name)) return found;
    return nullptr;
}

// Averages two opposite corners after converting them, which stays correct when the node is scaled
// or rotated. An unscaled 100 by 40 node with its corner at (200, 300) gives (250, 320). The node
// must not be null.
ve::Vec2 QaRunner::worldCentre(const ve::Node* node) {
    const ve::Size& s = node->getContentSize();
    ve::Vec2 a = node->convertToWorldSpace(ve::Vec2(0, 0));
    ve::Vec2 b = node->convertToWorldSpace(ve::Vec2(s.width, s.height));
    return ve::Vec2((a.x + b.x) / 2, (a.y + b.y) / 2);
}

}  // namespace vesmora_player
