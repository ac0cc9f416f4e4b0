/*
 * Exercises saving and reloading of credentials through the CredentialStore singleton, with a file
 * backend that works in a temporary folder. Tests set values, commit and reload, so that what they
 * then read has come back from the files and not just from memory. The fixture points FileUtils at
 * the folder before it installs the backend, and undoes both afterwards because the two singletons
 * outlive a test.
 */
#include "engine/platform/CredentialStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"

using ve::CredentialStore;
using ve::FileCredentialBackend;

namespace {

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::FileUtils::getInstance()->setWritablePath(dir.path());
        store = CredentialStore::getInstance();
        store->setBackend(std::make_unique<FileCredentialBackend>());
    }
    void TearDown() override {
        store->setBackend(nullptr);
        ve::FileUtils::getInstance()->setWritablePath("");
    }
    unsigned mode(const std::string& name) {
        struct stat st {};
        // A file that cannot be examined gives 0, so a missing file fails the comparison with 0600
        // too. The mask drops the file-type bits: 0100600 & 0777 is 0600.
        return stat(dir.file(name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0u;
    }
    vetest::TempDir dir;
    CredentialStore* store = nullptr;
};

const char* kUser = "user-4711";
const char* kPassword = "hunter2-secret-password";

}  // namespace

TEST_F(CredentialStoreTest, CommittedValuesComeBackAndStayOffTheDiskAndLog) {
    vetest::LogCapture logs;
    EXPECT_EQ(store->getString("LoginUserId"), "");
    store->setString("LoginUserId", kUser);
    store->setString("LoginUserPwd", kPassword);
    ASSERT_TRUE(store->commit());

    store->reload();
    EXPECT_EQ(store->getString("LoginUserId"), kUser);
    EXPECT_EQ(store->getString("LoginUserPwd"), kPassword);

    EXPECT_EQ(mode("credentials.dat"), 0600u);
    EXPECT_EQ(mode("credentials.key"), 0600u);
    std::string onDisk = vetest::readText(dir.file("credentials.dat"));
    EXPECT_EQ(onDisk.find(kPassword), std::string::npos);
    EXPECT_EQ(onDisk.find(kUser), std::string::npos);
    // The entry's name must be unreadable as well, not just its value.
    EXPECT_EQ(onDisk.find("LoginUserPwd"), std::string::npos);
    for (auto& line : logs.lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(CredentialStoreTest, UncommittedValuesAreNotSaved) {
    store->setString("LoginUserId", "a");
    ASSERT_TRUE(store->commit());
    store->setString("LoginUserId", "b");
    store->reload();
    // The reload drops the uncommitted "b" and brings back "a" from the last commit. Removal below
    // follows the same rule and needs its own commit to last.
    EXPECT_EQ(store->getString("LoginUserId"), "a");
    store->remove("LoginUserId");
    ASSERT_TRUE(store->commit());
    store->reload();
    EXPECT_EQ(store->getString("LoginUserId"), "");
}

TEST_F(CredentialStoreTest, DamagedFilesReadAsEmptyAndAreReplaced) {
    store->setString("LoginUserPwd", kPassword);
    ASSERT_TRUE(store->commit());
    std::string good = vetest::readText(dir.file("credentials.dat"));

    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"flipped byte", [&] { auto s = good; s[s.size() - 3] ^= 0x40; return s; }()},
        {"truncated", good.substr(0, good.size() / 2)},
        {"not ours", "plain text"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        vetest::writeText(dir.file("credentials.dat"), c.data);
        // A new capture per round, so the one expected line belongs to this damaged file alone.
        vetest::LogCapture logs;
        store->reload();
        EXPECT_EQ(store->getString("LoginUserPwd"), "");
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    // The file on disk is still the "plain text" of the last case here, so this commit has to
    // replace it with a readable one.
    store->setString("LoginUserPwd", "new");
    ASSERT_TRUE(store->commit());
    store->reload();
    EXPECT_EQ(store->getString("LoginUserPwd"), "new");
}

TEST_F(CredentialStoreTest, AnotherKeyCannotReadTheFile) {
    store->setString("LoginUserPwd", kPassword);
    ASSERT_TRUE(store->commit());
    vetest::TempDir other;
    std::string otherKey = other.file("k");
    // The data file is the one just committed; only the key path differs, in a second folder where
    // no key was written.
    FileCredentialBackend a(dir.file("credentials.dat"), otherKey);
    std::map<std::string, std::string> out;
    // No key at that path: nothing decrypts, nothing is invented.
    EXPECT_FALSE(a.load(out));
    EXPECT_TRUE(out.empty());
}

TEST_F(CredentialStoreTest, UnwritableFolderMakesCommitFail) {
    // A regular file cannot have children, so neither blocker/c.dat nor blocker/c.key can be
    // created.
    vetest::writeText(dir.file("blocker"), "x");
    store->setBackend(std::make_unique<FileCredentialBackend>(dir.file("blocker/c.dat"), dir.file("blocker/c.key")));
    store->setString("LoginUserPwd", kPassword);
    vetest::LogCapture logs;
    EXPECT_FALSE(store->commit());
    for (auto& line : logs.lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_TRUE(logs.contains("commit failed"));
}
