/*
 * Checks lookup, reading, atomic writing and the writable folder of FileUtils against real files
 * in a temporary directory. Lookup works on a small tree where both.txt exists in A and in B with
 * different contents, so the text read shows which folder won. FileUtils is a singleton, so the
 * fixture saves the resource root and search paths before it changes them and puts them back, and
 * resets the writable path to empty. Failure tests also count log lines, so that a problem is
 * logged once and not repeatedly.
 */
#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "TestSupport.h"

using ve::FileUtils;
using vetest::TempDir;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fu = FileUtils::getInstance();
        savedRoot = fu->getResourceRoot();
        savedPaths = fu->getSearchPaths();
        std::filesystem::create_directories(dir.file("res/A"));
        std::filesystem::create_directories(dir.file("res/B"));
        vetest::writeText(dir.file("res/A/both.txt"), "from A");
        vetest::writeText(dir.file("res/B/both.txt"), "from B");
        vetest::writeText(dir.file("res/B/only-b.txt"), "b");
        vetest::writeText(dir.file("res/root.txt"), "root");
        fu->setResourceRoot(dir.file("res"));
    }
    void TearDown() override {
        fu->setResourceRoot(savedRoot);
        fu->setSearchPaths(savedPaths);
        fu->setWritablePath("");
    }
    TempDir dir;
    FileUtils* fu = nullptr;
    std::string savedRoot;
    std::vector<std::string> savedPaths;
};

}  // namespace

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    fu->setSearchPaths({"A", "B"});
    EXPECT_EQ(fu->fullPathForFilename("both.txt"), dir.file("res/A/both.txt"));
    EXPECT_EQ(fu->fullPathForFilename("only-b.txt"), dir.file("res/B/only-b.txt"));
    EXPECT_EQ(fu->fullPathForFilename("root.txt"), dir.file("res/root.txt"));
    EXPECT_EQ(fu->fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(fu->fullPathForFilename(""), "");
    // A folder is not a file.
    EXPECT_EQ(fu->fullPathForFilename("A"), "");

    // B is already listed behind A; adding it again with true must put it ahead, so both.txt
    // switches from A's copy to B's.
    fu->addSearchPath("B", true);
    EXPECT_EQ(fu->getStringFromFile("both.txt"), "from B");
    // Absolute search paths do not hang from the root.
    fu->setSearchPaths({dir.file("res/A")});
    EXPECT_EQ(fu->getStringFromFile("both.txt"), "from A");
    // Absolute names are used as given.
    EXPECT_TRUE(fu->isFileExist(dir.file("res/B/only-b.txt")));
    EXPECT_FALSE(fu->isFileExist(dir.file("res/B/nope.txt")));
}

TEST_F(FileUtilsTest, MissingFileReadsAsFailureWithOneLogLine) {
    vetest::LogCapture logs;
    // Starts non-empty to show that a failed read clears the output instead of leaving old
    // contents in it.
    std::string out = "stale";
    EXPECT_FALSE(fu->getFileData("missing.bin", out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(logs.count("missing.bin"), 1u);
}

TEST_F(FileUtilsTest, BinaryDataRoundTripsAndRemoveWorks) {
    // The explicit length of 4 keeps the embedded zero byte; without it the string would end after
    // "a".
    std::string data("a\0b\xff", 4);
    std::string path = dir.file("bin.dat");
    ASSERT_TRUE(fu->writeFileAtomic(path, data));
    std::string back;
    ASSERT_TRUE(fu->getFileData(path, back));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(fu->removeFile(path));
    EXPECT_FALSE(fu->isFileExist(path));
    EXPECT_FALSE(fu->removeFile(path));
}

TEST_F(FileUtilsTest, WritablePathIsOverridableAndCreated) {
    fu->setWritablePath(dir.file("w/deeper"));
    // The path comes back with a trailing slash, so callers can append a file name directly.
    EXPECT_EQ(fu->getWritablePath(), dir.file("w/deeper/"));
    EXPECT_TRUE(fu->isDirectoryExist(dir.file("w/deeper")));
}

TEST_F(FileUtilsTest, DefaultWritablePathFollowsXdg) {
    const char* old = getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    // An empty path selects the default location. The variable has to be set before this, so that
    // the default is worked out from the test folder and not from the user's own.
    fu->setWritablePath("");
    EXPECT_EQ(fu->getWritablePath(), dir.file("xdg/vesmora/"));
    EXPECT_TRUE(fu->isDirectoryExist(dir.file("xdg/vesmora")));
    // A variable that was unset must become unset again, since an empty value is a different
    // state.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A regular file where the folder should be blocks even root, unlike permission bits.
TEST_F(FileUtilsTest, UnusableWritableFolderFailsCleanly) {
    vetest::writeText(dir.file("blocker"), "x");
    vetest::LogCapture logs;
    fu->setWritablePath(dir.file("blocker/vesmora"));
    std::string w = fu->getWritablePath();
    EXPECT_EQ(logs.count("cannot create folder"), 1u);
    EXPECT_FALSE(fu->writeFileAtomic(w + "x.txt", "x"));
    EXPECT_EQ(logs.count("cannot write"), 1u);
    // The problem is reported once, not on every lookup.
    fu->getWritablePath();
    EXPECT_EQ(logs.count("cannot create folder"), 1u);
}

TEST_F(FileUtilsTest, WriteIntoMissingFolderFailsCleanly) {
    vetest::LogCapture logs;
    EXPECT_FALSE(fu->writeFileAtomic(dir.file("no/such/folder/x.txt"), "x"));
    EXPECT_EQ(logs.count("cannot write"), 1u);
}

// A file-size limit makes write() fail the way a full disk does.
TEST_F(FileUtilsTest, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    std::string path = dir.file("keep.txt");
    ASSERT_TRUE(fu->writeFileAtomic(path, "old contents"));

    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write() returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops; an unprivileged process could not raise a lowered hard limit
    // again. The 4096 bytes written below cannot fit into 64.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    vetest::LogCapture logs;
    bool ok = fu->writeFileAtomic(path, std::string(4096, 'n'));
    // Restored before the checks, so test output going to a file is not cut off as well. The limit
    // goes first: putting the signal handler back while the limit is still low could end the
    // process on a write.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(logs.count("cannot write"), 1u);
    EXPECT_EQ(vetest::readText(path), "old contents");
    size_t files = 0;
    // The iterator does not descend and res is a folder, so keep.txt alone gives 1. A leftover
    // temporary file would make it 2.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}
