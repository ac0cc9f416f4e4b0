#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vs {

struct UserRow {
    int64_t id = 0;
    std::string logonName;
    std::string passwordHash;
    int gameId = 0;
    std::string nickName;
    int gender = 0;
    std::string face;
    int64_t gold = 0;
    int64_t diamonds = 0;
    int power = 0;
    int64_t powerTime = 0;  // when `power` was last brought up to date
    int knight = 0;
    int presents = 0;
    int planeId = 1;
    int signCount = 0;
    int64_t signLast = 0;
    int matchPending = 0;   // 1 after a match start until its settlement
    int drawAnchor = 0;     // anchor of the last settled match
    int drawWon = 0;
    int drawState = 0;      // 0 none, 1 first draw due, 2 drawn, 3 drawn a locked video
    int64_t createdAt = 0;
    int demo = 0;
};

struct HouseRow {
    int64_t id = 0;
    int64_t owner = 0;
    int slot = 0;
    int level = 1;
    int type = 0;
    int64_t beginTime = 0;
    int opType = 0;  // 0 none, 1 build, 2 upgrade, 3 decoration
    int64_t opEnd = 0;
    int64_t poolSeq = 0;
    int64_t invested = 0;
    std::string name;
};

struct SessionRow {
    std::string digest;
    int64_t userId = 0;
    std::string device;
    int64_t createdAt = 0;
    int64_t lastSeen = 0;
    int state = 0;  // 0 live, 1 ended by a newer login
};

struct FriendEntry {
    int64_t friendshipId = 0;
    UserRow user;
};

enum class RankMetric { Gold = 1, Presents = 2, Knight = 3 };

// Every read and write of the game's state goes through this interface, so a
// networked database can replace SQLite without touching the rules. One
// instance is one connection: a transaction spans a whole request.
class Storage {
public:
    virtual ~Storage() = default;

    virtual bool begin(bool write) = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
    // False once any statement of the current transaction failed.
    virtual bool healthy() const = 0;
    // True when the transaction failed only because it lost a race with another
    // one (serialization failure or deadlock) and was surely rolled back, so the
    // whole request may run again.
    virtual bool retryable() const { return false; }
    // True when other processes may write the same database at once; false
    // when the store itself admits one writer (the server then queues writes).
    virtual bool sharedAcrossProcesses() const { return false; }

    virtual int64_t userCount() = 0;
    virtual std::optional<UserRow> userById(int64_t id) = 0;
    // The row, locked until the transaction ends (a write transaction calls it
    // for the session's player before anything else).
    virtual std::optional<UserRow> userForUpdate(int64_t id) { return userById(id); }
    virtual std::optional<UserRow> userByLogon(const std::string& logon) = 0;
    virtual std::optional<UserRow> userByGameId(int gameId) = 0;
    virtual int64_t insertUser(const UserRow& u) = 0;  // 0 on failure
    virtual void updateUser(const UserRow& u) = 0;
    // The n-th (0-based) user by id other than `except`.
    virtual std::optional<UserRow> userAtOffsetExcept(int64_t except, int64_t offset) = 0;

    virtual void insertSession(const SessionRow& s) = 0;
    virtual std::optional<SessionRow> sessionByDigest(const std::string& digest) = 0;
    virtual void endSessionsOfUser(int64_t userId) = 0;
    virtual void touchSession(const std::string& digest, int64_t when) = 0;
    virtual void deleteSessionsBefore(int64_t lastSeen) = 0;

    virtual std::vector<HouseRow> housesOf(int64_t owner) = 0;  // by slot
    virtual std::optional<HouseRow> houseById(int64_t id) = 0;
    virtual int64_t insertHouse(const HouseRow& h) = 0;
    virtual void updateHouse(const HouseRow& h) = 0;

    virtual bool areFriends(int64_t a, int64_t b) = 0;
    virtual void addFriendship(int64_t a, int64_t b) = 0;  // both directions
    virtual void removeFriendship(int64_t a, int64_t b) = 0;
    virtual int64_t friendCount(int64_t user) = 0;
    // Holds both players' friend lists until the transaction ends (taken in
    // ascending id order), so the list limits hold when both add at once.
    virtual void lockFriendLists(int64_t, int64_t) {}
    virtual std::vector<FriendEntry> friendsPage(int64_t user, int64_t offset, int64_t limit) = 0;

    virtual int intimacy(int64_t user, int anchor) = 0;
    virtual void setIntimacy(int64_t user, int anchor, int value) = 0;
    virtual std::pair<int64_t, int64_t> anchorGifts(int anchor) = 0;  // presents, knight
    virtual void addAnchorGifts(int anchor, int64_t presents, int64_t knight) = 0;

    virtual bool videoUnlocked(int64_t user, int videoId) = 0;
    virtual void unlockVideo(int64_t user, int videoId) = 0;

    virtual std::vector<std::pair<int, int>> bagOf(int64_t user) = 0;  // mall id, count
    virtual int bagCount(int64_t user, int mallId) = 0;
    virtual void setBagCount(int64_t user, int mallId, int count) = 0;

    virtual bool ownsPlane(int64_t user, int planeId) = 0;
    virtual void addPlane(int64_t user, int planeId) = 0;

    virtual std::optional<int64_t> lastGrab(int64_t house, int64_t grabber) = 0;
    virtual void recordGrab(int64_t house, int64_t grabber, int64_t when) = 0;

    virtual std::vector<UserRow> topUsers(RankMetric m, int limit) = 0;
    virtual int64_t placeOf(RankMetric m, const UserRow& u) = 0;  // from 1
};

// Opens the store a `--db` value names: a PostgreSQL connection string
// (PgStorage::isConnInfo) or else an SQLite file. Null with `error` set on failure.
std::unique_ptr<Storage> openStorage(const std::string& db, std::string& error);

}  // namespace vs
