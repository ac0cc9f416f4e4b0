/*
 * Checks the parser that turns the text of a script into a list of commands, without running any
 * of them. Each line yields one command with its kind, its arguments and the line it came from,
 * while comments and blank lines yield none but still count as lines. One bad line refuses the
 * whole script with a message that starts with its number. Conditions such as if-visible are not
 * commands of their own but are stored on the command they guard.
 */
#include <gtest/gtest.h>

#include "QaScript.h"

using vesmora_player::parseQaScript;
using vesmora_player::QaCommand;

// The script holds each optional argument both given and left out, so that the defaults are
// checked too. The checks below go by position, so a line added in the middle moves the later
// indexes.
TEST(QaScript, ParsesEveryCommand) {
    const char* script =
        "# a comment\n"
        "\n"
        "wait 1.5\n"
        "wait-for CMessageBox\n"
        "wait-for Image_que 3\n"
        "wait-for-scene SCENE_MAIN 20\n"
        "wait-for-scene 5\n"
        "tap 320 480\n"
        "tap Image_que\n"
        "drag 10 20 30 40\n"
        "drag 10 20 30 40 1\n"
        "type hello world\n"
        "type \" padded \"\n"
        "key backspace\n"
        "background\n"
        "foreground\n"
        "screenshot main\n"
        "dump out/tree.json\n"
        "expect-scene 4\n"
        "expect-text Label_con some text here\n"
        "expect-text Label_con\n"
        "expect-visible CMask\n"
        "expect-log activeAgain\n"
        "quit\n";
    std::vector<QaCommand> cmds;
    std::string error;
    ASSERT_TRUE(parseQaScript(script, cmds, error)) << error;
    // 24 lines, less the comment and the blank one.
    ASSERT_EQ(cmds.size(), 22u);

    EXPECT_EQ(cmds[0].kind, QaCommand::Wait);
    EXPECT_DOUBLE_EQ(cmds[0].seconds, 1.5);
    EXPECT_EQ(cmds[0].line, 3);
    EXPECT_EQ(cmds[1].kind, QaCommand::WaitFor);
    EXPECT_EQ(cmds[1].name, "CMessageBox");
    EXPECT_DOUBLE_EQ(cmds[1].seconds, QaCommand::kDefaultTimeout);
    EXPECT_DOUBLE_EQ(cmds[2].seconds, 3);
    EXPECT_EQ(cmds[3].kind, QaCommand::WaitForScene);
    // The scene's name and its number lead to the same kind of id.
    EXPECT_EQ(cmds[3].sceneId, 4);
    EXPECT_DOUBLE_EQ(cmds[3].seconds, 20);
    // A single argument is read as the scene and not as the timeout, even when it is a number.
    EXPECT_EQ(cmds[4].sceneId, 5);
    EXPECT_EQ(cmds[5].kind, QaCommand::TapPoint);
    EXPECT_DOUBLE_EQ(cmds[5].x1, 320);
    EXPECT_DOUBLE_EQ(cmds[5].y1, 480);
    // One argument makes tap look for a node by name; two make it a point.
    EXPECT_EQ(cmds[6].kind, QaCommand::TapName);
    EXPECT_EQ(cmds[6].name, "Image_que");
    EXPECT_EQ(cmds[7].kind, QaCommand::Drag);
    EXPECT_DOUBLE_EQ(cmds[7].x2, 30);
    EXPECT_DOUBLE_EQ(cmds[7].y2, 40);
    EXPECT_DOUBLE_EQ(cmds[7].seconds, QaCommand::kDefaultDragSeconds);
    EXPECT_DOUBLE_EQ(cmds[8].seconds, 1);
    EXPECT_EQ(cmds[9].kind, QaCommand::Type);
    EXPECT_EQ(cmds[9].text, "hello world");
    // Quotes keep the blanks at both ends, which would otherwise be lost; the quotes themselves
    // are dropped.
    EXPECT_EQ(cmds[10].text, " padded ");
    EXPECT_EQ(cmds[11].kind, QaCommand::KeyBackspace);
    EXPECT_EQ(cmds[12].kind, QaCommand::Background);
    EXPECT_EQ(cmds[13].kind, QaCommand::Foreground);
    EXPECT_EQ(cmds[14].kind, QaCommand::Screenshot);
    EXPECT_EQ(cmds[14].name, "main");
    EXPECT_EQ(cmds[15].kind, QaCommand::Dump);
    EXPECT_EQ(cmds[15].name, "out/tree.json");
    EXPECT_EQ(cmds[16].kind, QaCommand::ExpectScene);
    EXPECT_EQ(cmds[17].kind, QaCommand::ExpectText);
    EXPECT_EQ(cmds[17].name, "Label_con");
    EXPECT_EQ(cmds[17].text, "some text here");
    EXPECT_EQ(cmds[18].text, "");  // expects an empty label
    EXPECT_EQ(cmds[19].kind, QaCommand::ExpectVisible);
    EXPECT_EQ(cmds[20].kind, QaCommand::ExpectLog);
    EXPECT_EQ(cmds[20].text, "activeAgain");
    EXPECT_EQ(cmds[21].kind, QaCommand::Quit);
    EXPECT_EQ(cmds[21].line, 24);
}

// Each row is a script and the start of the message it must give.
TEST(QaScript, BadLinesNameTheirLineNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The number of arguments decides how a line is read before their values are checked: "tap 1
    // y" has two, so it is a point with a bad Y and not a name. A number that parses can still be
    // refused, as with an unknown scene id or a negative time. For files, the last part of the
    // path must be a real name, so "..", "a/." and "dir/" fail. A condition may not guard another
    // condition.
    const Case cases[] = {
        {"wait 1\ntapp 3 4\n", "line 2: unknown command 'tapp'"},
        {"wait\n", "line 1: wait takes SECONDS"},
        {"wait -1\n", "line 1: SECONDS must not be negative"},
        {"wait soon\n", "line 1: bad SECONDS 'soon'"},
        {"wait nan\n", "line 1: bad SECONDS 'nan'"},
        {"wait 1 2\n", "line 1: wait takes SECONDS"},
        {"\n\nwait-for\n", "line 3: wait-for takes NAME [TIMEOUT]"},
        {"wait-for X 1 2\n", "line 1: wait-for takes NAME [TIMEOUT]"},
        {"wait-for X later\n", "line 1: bad TIMEOUT 'later'"},
        {"wait-for-scene 2\n", "line 1: unknown scene id '2'"},
        {"wait-for-scene SCENE_NOPE\n", "line 1: unknown scene id 'SCENE_NOPE'"},
        {"tap\n", "line 1: tap takes X Y or NAME"},
        {"tap 1 2 3\n", "line 1: tap takes X Y or NAME"},
        {"tap 1 y\n", "line 1: bad Y 'y'"},
        {"drag 1 2 3\n", "line 1: drag takes X1 Y1 X2 Y2 [SECONDS]"},
        {"drag 1 2 3 4 -1\n", "line 1: SECONDS must not be negative"},
        {"type\n", "line 1: type takes TEXT"},
        {"key enter\n", "line 1: key takes 'backspace'"},
        {"key\n", "line 1: key takes 'backspace'"},
        {"background now\n", "line 1: background takes no arguments"},
        {"quit 1\n", "line 1: quit takes no arguments"},
        {"screenshot\n", "line 1: screenshot takes NAME"},
        {"screenshot a b\n", "line 1: screenshot takes NAME"},
        {"screenshot ..\n", "line 1: bad file name '..'"},
        {"dump dir/\n", "line 1: bad file name 'dir/'"},
        {"dump a/.\n", "line 1: bad file name 'a/.'"},
        {"expect-scene\n", "line 1: expect-scene takes ID"},
        {"expect-scene 99\n", "line 1: unknown scene id '99'"},
        {"expect-text\n", "line 1: expect-text takes NAME TEXT"},
        {"expect-visible\n", "line 1: expect-visible takes NAME"},
        {"expect-hidden a b\n", "line 1: expect-hidden takes NAME"},
        {"expect-log\n", "line 1: expect-log takes TEXT"},
        {"wait-real\n", "line 1: wait-real takes SECONDS"},
        {"if-visible Box\n", "line 1: if-visible takes NAME COMMAND"},
        {"wait 1\nif-visible Box tapp 1 2\n", "line 2: unknown command 'tapp'"},
        {"if-visible Box if-visible Other tap 1 2\n", "line 1: if-visible does not nest"},
        {"if-hidden Box if-visible Other tap 1 2\n", "line 1: if-hidden does not nest"},
        {"if-hidden\n", "line 1: if-hidden takes NAME COMMAND"},
    };
    for (const Case& c : cases) {
        std::vector<QaCommand> cmds;
        std::string error;
        EXPECT_FALSE(parseQaScript(c.script, cmds, error)) << c.script;
        // Finding the text at position 0 means that the message begins with it; more words may
        // follow.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.script << "error: " << error;
        // Commands from good lines before the bad one must not be handed out, as in "wait 1"
        // followed by "tapp".
        EXPECT_TRUE(cmds.empty());
    }
}

TEST(QaScript, IfVisibleKeepsTheCommandAndItsCondition) {
    std::vector<QaCommand> cmds;
    std::string error;
    ASSERT_TRUE(
        parseQaScript("if-visible CMessageBox tap Image_que\nwait-real 2.5\nwait-for A|B 3\n", cmds, error))
        << error;
    ASSERT_EQ(cmds.size(), 3u);
    // The kind is that of the guarded command, so code that switches on it needs no case for
    // conditions.
    EXPECT_EQ(cmds[0].kind, QaCommand::TapName);
    EXPECT_EQ(cmds[0].name, "Image_que");
    EXPECT_EQ(cmds[0].onlyIfVisible, "CMessageBox");
    // The same name field serves if-hidden, and this flag turns the condition round.
    EXPECT_FALSE(cmds[0].negated);
    // The full line is kept, condition included, so that a failure can be reported as it was
    // written.
    EXPECT_EQ(cmds[0].source, "if-visible CMessageBox tap Image_que");
    EXPECT_EQ(cmds[1].kind, QaCommand::WaitReal);
    EXPECT_DOUBLE_EQ(cmds[1].seconds, 2.5);
    EXPECT_TRUE(cmds[1].onlyIfVisible.empty());
    // The alternatives are left unsplit here and are told apart when the command runs.
    EXPECT_EQ(cmds[2].name, "A|B");
}

TEST(QaScript, WindowsLineEndingsAndIndentation) {
    std::vector<QaCommand> cmds;
    std::string error;
    // The carriage return must go before the arguments are read, or the last number on a line
    // would end in a stray character and be refused. The tab before # must not stop the line from
    // being taken as a comment.
    ASSERT_TRUE(parseQaScript("  wait 1\r\n\t# note\r\ntap 1 2\r\n", cmds, error)) << error;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[1].kind, QaCommand::TapPoint);
    EXPECT_EQ(cmds[1].line, 3);
}
