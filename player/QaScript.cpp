/*
 * Turns the text of a QA script into a list of commands, checking every argument as it goes.
 * parseQaScript cuts the text into trimmed lines and gives each remaining one to a LineParser,
 * which picks a branch by the first word and fills one QaCommand. The first bad line ends the
 * work: its message goes through fail() into the caller's error string, and the commands gathered
 * so far are dropped. Scene words are looked up in one table, which also serves the way back from
 * id to name. Nothing is executed here.
 */
#include "QaScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/enSceneId.h"

namespace vesmora_player {
namespace {

struct SceneName {
    int id;
    const char* name;
};

// Both parseSceneId and sceneIdName read this table. An id without a row is refused by the parser
// even when written as a number, and prints as "?", so a new scene needs a row before scripts can
// use it.
constexpr SceneName kSceneNames[] = {
    {SCENE_LOGIN, "SCENE_LOGIN"},
    {SCENE_LOADING, "SCENE_LOADING"},
    {SCENE_MAIN, "SCENE_MAIN"},
    {SCENE_RANK, "SCENE_RANK"},
    {SCENE_SHOP, "SCENE_SHOP"},
    {SCENE_PLAY, "SCENE_PLAY"},
    {SCENE_MATCH, "SCENE_MATCH"},
    {SCENE_PUNISH, "SCENE_PUNISH"},
    {SCENE_PUNISH_ANCHOR, "SCENE_PUNISH_ANCHOR"},
    {SCENE_FRIEND, "SCENE_FRIEND"},
    {SCENE_FRIEND_HOME, "SCENE_FRIEND_HOME"},
};

// Carriage return counts as blank, so scripts with CRLF line ends parse the same. An all-blank
// string gives "", which also keeps npos out of the substr arithmetic.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits off the first word; rest keeps its inner spacing.
void splitFirst(const std::string& s, std::string& first, std::string& rest) {
    size_t sp = s.find_first_of(" \t");
    if (sp == std::string::npos) {
        first = s;
        rest.clear();
        return;
    }
    first = s.substr(0, sp);
    rest = trim(s.substr(sp));
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Accepts a word only when strtod consumes all of it, so "3s" fails. v may have been overwritten
// even when the result is false.
bool parseNumber(const std::string& w, double& v) {
    if (w.empty()) return false;
    // strtod sets errno on a range error but does not reset it on success, so an old value would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    // strtod also reads "inf" and "nan" without an error; isfinite turns those away.
    return errno == 0 && end && *end == '\0' && std::isfinite(v);
}

// A quoted argument keeps leading and trailing spaces; quotes are then removed.
std::string unquote(const std::string& s) {
    // The size test keeps a lone quote character from counting as both its own opening and closing
    // quote. Only the outer pair goes: "\"a\" b\"" style inner quotes stay as written.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Parses one trimmed script line. It keeps references to the source line and the error string, so
// both must outlive the parser; the line number is there only for messages and for the command
// itself.
class LineParser {
public:
    LineParser(int line, const std::string& source, std::string& error)
        : line_(line), source_(source), error_(error) {}

    bool fail(const std::string& why) {
        error_ = "line " + std::to_string(line_) + ": " + why + " (" + source_ + ")";
        return false;
    }

    // Expects a freshly constructed c, because a branch sets only the fields its command uses and
    // leaves the rest at their defaults. On false, c may be half filled and must be thrown away,
    // as parseQaScript does.
    bool parse(QaCommand& c) {
        c.line = line_;
        c.source = source_;
        std::string cmd, rest;
        splitFirst(source_, cmd, rest);
        // args serves the commands that count their words. Commands with free text work on rest
        // instead, since splitting would lose the spacing inside the text.
        std::vector<std::string> args = words(rest);

        // A condition is a prefix to an ordinary command. "if-hidden shop tap 10 20" parses "tap
        // 10 20" into c with a second parser, then adds onlyIfVisible = "shop" and negated = true.
        if (cmd == "if-visible" || cmd == "if-hidden") {
            std::string name, inner;
            splitFirst(rest, name, inner);
            if (name.empty() || inner.empty()) return fail(cmd + " takes NAME COMMAND");
            std::string innerCmd, innerRest;
            splitFirst(inner, innerCmd, innerRest);
            // A command has room for one condition only, so an inner one would be overwritten by
            // the outer.
            if (innerCmd == "if-visible" || innerCmd == "if-hidden") return fail(cmd + " does not nest");
            std::string innerError;
            LineParser innerParser(line_, inner, innerError);
            if (!innerParser.parse(c)) {
                // The inner message already carries the same line number, and its parentheses show
                // the inner command alone rather than the whole line.
                error_ = innerError;
                return false;
            }
            // The inner parser has set source to the part after the condition; this puts the whole
            // line back for later messages.
            c.source = source_;
            c.onlyIfVisible = name;
            c.negated = cmd == "if-hidden";
            return true;
        }
        if (cmd == "wait-real") {
            c.kind = QaCommand::WaitReal;
            if (args.size() != 1) return fail("wait-real takes SECONDS");
            return nonNegative(args[0], c.seconds, "SECONDS");
        }
        if (cmd == "wait") {
            c.kind = QaCommand::Wait;
            if (args.size() != 1) return fail("wait takes SECONDS");
            return nonNegative(args[0], c.seconds, "SECONDS");
        }
        if (cmd == "wait-for") {
            c.kind = QaCommand::WaitFor;
            if (args.empty() || args.size() > 2) return fail("wait-for takes NAME [TIMEOUT]");
            c.name = args[0];
            // The default goes in first and is overwritten only when a second word is given:
            // "wait-for ok" waits up to 10 seconds, "wait-for ok 2.5" up to 2.5. The other
            // commands with an optional time follow the same pattern.
            c.seconds = QaCommand::kDefaultTimeout;
            return args.size() == 1 || nonNegative(args[1], c.seconds, "TIMEOUT");
        }
        if (cmd == "wait-for-scene") {
            c.kind = QaCommand::WaitForScene;
            if (args.empty() || args.size() > 2) return fail("wait-for-scene takes ID [TIMEOUT]");
            if (!parseSceneId(args[0], c.sceneId)) return fail("unknown scene id '" + args[0] + "'");
            c.seconds = QaCommand::kDefaultTimeout;
            return args.size() == 1 || nonNegative(args[1], c.seconds, "TIMEOUT");
        }
        if (cmd == "wait-video-end") {
            c.kind = QaCommand::WaitVideoEnd;
            if (args.size() > 1) return fail("wait-video-end takes [TIMEOUT]");
            c.seconds = QaCommand::kDefaultVideoTimeout;
            return args.empty() || nonNegative(args[0], c.seconds, "TIMEOUT");
        }
        if (cmd == "expect-video-playing") {
            c.kind = QaCommand::ExpectVideo;
            if (!args.empty()) return fail("expect-video-playing takes nothing");
            return true;
        }
        if (cmd == "tap") {
            // The word count alone decides between the two forms. "tap 320 480" is a point, while
            // "tap 320" looks for a node named "320".
            if (args.size() == 1) {
                c.kind = QaCommand::TapName;
                c.name = args[0];
                return true;
            }
            c.kind = QaCommand::TapPoint;
            if (args.size() != 2) return fail("tap takes X Y or NAME");
            return number(args[0], c.x1, "X") && number(args[1], c.y1, "Y");
        }
        if (cmd == "drag") {
            c.kind = QaCommand::Drag;
            if (args.size() != 4 && args.size() != 5) return fail("drag takes X1 Y1 X2 Y2 [SECONDS]");
            c.seconds = QaCommand::kDefaultDragSeconds;
            // The chain stops at the first bad argument, so the message names that one and is not
            // replaced by a later failure.
            return number(args[0], c.x1, "X1") && number(args[1], c.y1, "Y1") &&
                   number(args[2], c.x2, "X2") && number(args[3], c.y2, "Y2") &&
                   (args.size() == 4 || nonNegative(args[4], c.seconds, "SECONDS"));
        }
        if (cmd == "type") {
            c.kind = QaCommand::Type;
            // Quotes are needed to type outer blanks, because the line was trimmed beforehand. A
            // pair of quotes with nothing between them ends up empty and is refused below.
            c.text = unquote(rest);
            if (c.text.empty()) return fail("type takes TEXT");
            return true;
        }
        if (cmd == "key") {
            c.kind = QaCommand::KeyBackspace;
            if (args.size() != 1 || args[0] != "backspace") return fail("key takes 'backspace'");
            return true;
        }
        if (cmd == "background" || cmd == "foreground" || cmd == "quit") {
            c.kind = cmd == "background"   ? QaCommand::Background
                     : cmd == "foreground" ? QaCommand::Foreground
                                           : QaCommand::Quit;
            if (!args.empty()) return fail(cmd + " takes no arguments");
            return true;
        }
        if (cmd == "screenshot" || cmd == "dump") {
            c.kind = cmd == "screenshot" ? QaCommand::Screenshot : QaCommand::Dump;
            if (args.size() != 1) return fail(cmd + (cmd == "dump" ? " takes FILE" : " takes NAME"));
            // "shots/" and "shots/.." are refused, as their last segment comes back empty. The
            // name is stored as written, with its folder part.
            if (safeLastSegment(args[0]).empty()) return fail("bad file name '" + args[0] + "'");
            c.name = args[0];
            return true;
        }
        if (cmd == "bug-report") {
            c.kind = QaCommand::BugReport;
            if (args.size() != 1) return fail("bug-report takes FOLDER");
            if (safeLastSegment(args[0]).empty()) return fail("bad folder name '" + args[0] + "'");
            c.name = args[0];
            return true;
        }
        if (cmd == "expect-scene") {
            c.kind = QaCommand::ExpectScene;
            if (args.size() != 1) return fail("expect-scene takes ID");
            if (!parseSceneId(args[0], c.sceneId)) return fail("unknown scene id '" + args[0] + "'");
            return true;
        }
        if (cmd == "expect-text") {
            c.kind = QaCommand::ExpectText;
            std::string textPart;
            // Only the node name is split off, so the expected text keeps its inner spacing. Here
            // the text may be empty, unlike in type and expect-log.
            splitFirst(rest, c.name, textPart);
            if (c.name.empty()) return fail("expect-text takes NAME TEXT");
            c.text = unquote(textPart);
            return true;
        }
        if (cmd == "expect-visible") {
            c.kind = QaCommand::ExpectVisible;
            if (args.size() != 1) return fail("expect-visible takes NAME");
            c.name = args[0];
            return true;
        }
        if (cmd == "expect-hidden") {
            c.kind = QaCommand::ExpectHidden;
            if (args.size() != 1) return fail("expect-hidden takes NAME");
            c.name = args[0];
            return true;
        }
        if (cmd == "log-memory") {
            c.kind = QaCommand::LogMemory;
            if (args.size() != 1) return fail("log-memory takes LABEL");
            c.name = args[0];
            return true;
        }
        if (cmd == "play-match") {
            c.kind = QaCommand::PlayMatch;
            if (args.size() > 1) return fail("play-match takes [TIMEOUT]");
            c.seconds = QaCommand::kDefaultMatchTimeout;
            return args.empty() || nonNegative(args[0], c.seconds, "TIMEOUT");
        }
        if (cmd == "expect-log") {
            c.kind = QaCommand::ExpectLog;
            c.text = unquote(rest);
            if (c.text.empty()) return fail("expect-log takes TEXT");
            return true;
        }
        return fail("unknown command '" + cmd + "'");
    }

private:
    bool number(const std::string& w, double& v, const char* what) {
        if (!parseNumber(w, v)) return fail(std::string("bad ") + what + " '" + w + "'");
        return true;
    }
    // Negative zero passes, since it does not compare below zero. The range is checked after
    // number() has succeeded, so a word that is no number gets the "bad" message instead.
    bool nonNegative(const std::string& w, double& v, const char* what) {
        if (!number(w, v, what)) return false;
        if (v < 0) return fail(std::string(what) + " must not be negative");
        return true;
    }

    int line_;
    const std::string& source_;
    std::string& error_;
};

}  // namespace

// Needs an exact match with the name or the plain decimal form, so "04" does not match id 4. id is
// left alone when nothing matches.
bool parseSceneId(const std::string& word, int& id) {
    for (const SceneName& s : kSceneNames) {
        if (word == s.name || word == std::to_string(s.id)) {
            id = s.id;
            return true;
        }
    }
    return false;
}

// The result is a string literal and never null, so it can go straight into a message and needs no
// freeing.
const char* sceneIdName(int id) {
    for (const SceneName& s : kSceneNames)
        if (s.id == id) return s.name;
    return "?";
}

std::string safeLastSegment(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last == "." || last == "..") return "";
    return last;
}

// error is written only on failure and is not cleared on success, so callers should go by the
// return value. An empty script succeeds with no commands.
bool parseQaScript(const std::string& text, std::vector<QaCommand>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // script as an editor shows it.
        ++lineNo;
        std::string line = trim(raw);
        // The test runs on the trimmed line, so an indented '#' also starts a comment. Further
        // along a line it is an ordinary character.
        if (line.empty() || line[0] == '#') continue;
        QaCommand c;
        LineParser p(lineNo, line, error);
        if (!p.parse(c)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

}  // namespace vesmora_player
