// An anchor's gift totals on both stores: spread over shards, summed when read, kept by the
// migration that spread them.
#include "PgStorage.h"
#include "ServerFixture.h"
#include "SqlStorage.h"
#include "SqliteStorage.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace vstest {
namespace {

class AnchorGiftsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (onPostgres() && !PgTestCluster::installed())
            GTEST_SKIP() << "PostgreSQL 15 is not installed (" << PgTestCluster::kBin << ")";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("vesmora_gifts_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::string error;
        db_ = freshDatabase(dir_, pgName_, error);
        ASSERT_FALSE(db_.empty()) << error;
    }
    void TearDown() override {
        PgTestCluster::dropDatabase(pgName_);
        std::filesystem::remove_all(dir_);
    }

    std::unique_ptr<vs::Storage> open() {
        std::string error;
        auto s = vs::openStorage(db_, error);
        EXPECT_TRUE(s) << error;
        return s;
    }

    // Statements run past the store, as an older server or an operator would.
    void raw(const std::string& sql) {
        if (onPostgres()) {
            PGconn* c = PQconnectdb(db_.c_str());
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
            PGresult* r = PQexec(c, sql.c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return;
        }
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &c), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(c);
    }

    int schemaVersion() const {
        return onPostgres() ? vs::PgStorage::schemaVersion() : vs::SqliteStorage::schemaVersion();
    }

    std::filesystem::path dir_;
    std::string db_, pgName_;
};

TEST_F(AnchorGiftsTest, TotalsAddUpAcrossShardsAndSenders) {
    auto s = open();
    ASSERT_TRUE(s);
    // Senders over several rounds of every shard, including the ids that land on the first and last.
    constexpr int kSenders = 3 * vs::SqlStorage::kAnchorGiftShards + 5;
    ASSERT_TRUE(s->begin(true));
    for (int64_t sender = 1; sender <= kSenders; ++sender) {
        s->addAnchorGifts(1, 10, 3, sender);
        if (sender % 2 == 0) s->addAnchorGifts(2, 7, 1, sender);
    }
    s->addAnchorGifts(1, 10, 3, 0);
    s->addAnchorGifts(1, 10, 3, 1);  // one sender twice adds twice
    ASSERT_TRUE(s->commit());

    auto other = open();  // another process's view
    ASSERT_TRUE(other && other->begin(false));
    EXPECT_EQ(other->anchorGifts(1), (std::pair<int64_t, int64_t>{10 * (kSenders + 2), 3 * (kSenders + 2)}));
    EXPECT_EQ(other->anchorGifts(2), (std::pair<int64_t, int64_t>{7 * (kSenders / 2), kSenders / 2}));
    EXPECT_EQ(other->anchorGifts(3), (std::pair<int64_t, int64_t>{0, 0}));
    other->rollback();
}

TEST_F(AnchorGiftsTest, MigrationKeepsTheTotalsOfTheSingleRowTable) {
    ASSERT_TRUE(open());
    // Back to the previous schema, holding totals as it kept them: one row an anchor.
    const int before = schemaVersion() - 1;
    raw("DROP TABLE anchor_gift_shards;"
        "CREATE TABLE anchor_gifts (anchor_id INTEGER PRIMARY KEY, presents BIGINT NOT NULL, knight BIGINT NOT NULL);"
        "INSERT INTO anchor_gifts VALUES (1, 123456789012, 4242), (2, 5, 0), (7, 0, 9);" +
        std::string(onPostgres() ? "UPDATE schema_version SET version=" : "PRAGMA user_version=") +
        std::to_string(before));

    auto s = open();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->begin(true));
    EXPECT_EQ(s->anchorGifts(1), (std::pair<int64_t, int64_t>{123456789012, 4242}));
    EXPECT_EQ(s->anchorGifts(2), (std::pair<int64_t, int64_t>{5, 0}));
    EXPECT_EQ(s->anchorGifts(7), (std::pair<int64_t, int64_t>{0, 9}));
    // Gifts after the migration add to the carried totals, whichever shard they land on.
    for (int64_t sender : {0, 1, 17, 40}) s->addAnchorGifts(1, 1, 2, sender);
    ASSERT_TRUE(s->commit());
    ASSERT_TRUE(s->begin(false));
    EXPECT_EQ(s->anchorGifts(1), (std::pair<int64_t, int64_t>{123456789016, 4250}));
    s->rollback();
    s.reset();
    EXPECT_TRUE(open());  // migrated once: a second start finds the schema current
}

// Two senders' flowers to one anchor, in transactions open at once, do not wait on each other.
// Only PostgreSQL has row locks; SQLite has one writer at a time whatever the table.
TEST_F(AnchorGiftsTest, SendersOnDifferentShardsDoNotWaitOnEachOther) {
    if (!onPostgres()) GTEST_SKIP() << "row locks: the PostgreSQL pass";
    auto a = open(), b = open();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->begin(true) && b->begin(true));
    a->addAnchorGifts(1, 1, 1, 1);
    // With one row an anchor this waited for `a` to end, then failed on the lock time-out.
    b->addAnchorGifts(1, 1, 1, 2);
    ASSERT_TRUE(b->commit());
    ASSERT_TRUE(a->commit());
    ASSERT_TRUE(a->begin(false));
    EXPECT_EQ(a->anchorGifts(1), (std::pair<int64_t, int64_t>{2, 2}));
    a->rollback();
}

}  // namespace
}  // namespace vstest
