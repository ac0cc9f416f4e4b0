#pragma once

#include "ThrottleStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pg_conn;

namespace vs {

// The buckets in the database's "throttle" table, so the limits hold across every
// process of a deployment. Each operation is one statement (an upsert whose
// condition decides), so processes racing on one key never both get the last token.
// If the database cannot be reached the request is let through: its storage then
// fails anyway, and a throttle glitch must not lock every player out.
class PgThrottleStore : public ThrottleStore {
public:
    ~PgThrottleStore() override;
    static std::unique_ptr<PgThrottleStore> open(const std::string& conninfo, std::string& error);

    bool take(const std::string& key, const BucketRule& rule, int64_t now) override;
    void forget(const std::string& key) override;

private:
    PgThrottleStore() = default;
    // Rows the statement returned, or -1 when it failed.
    int exec(const char* sql, const std::vector<std::string>& params);
    void sweep(int64_t now);

    std::mutex mutex_;
    pg_conn* conn_ = nullptr;
    int64_t lastSweep_ = 0;
};

}  // namespace vs
