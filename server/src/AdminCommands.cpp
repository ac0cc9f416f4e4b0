/*
 * Carries out the operator's commands directly on the database, writing results to the given
 * stream. Both open the storage, work inside a transaction and return an exit status:
 * addOperator() commits its write, while checkLedger() only reads and rolls back.
 */
#include "AdminCommands.h"

#include "GameConfig.h"
#include "Passwords.h"
#include "ServerClock.h"
#include "Storage.h"

#include <ostream>

namespace vs {

int AdminCommands::addOperator(const std::string& db, const GameConfig& config, const std::string& name,
                               const std::string& password, std::ostream& out) {
    // Sizes are counted in bytes, so a UTF-8 name of three-byte characters may have at most 21.
    // Refused input returns 2, a failed operation 1.
    if (name.empty() || name.size() > 64 || name.find_first_of(" \t\r\n\"<>&") != std::string::npos) {
        out << "admin: an operator name is 1 to 64 characters without spaces or markup\n";
        return 2;
    }
    if (password.size() < 12) {
        out << "admin: the password needs at least 12 characters\n";
        return 2;
    }
    if (!Passwords::init()) return 1;
    std::string error;
    auto store = openStorage(db, error);
    if (!store) {
        out << "admin: " << error << "\n";
        return 1;
    }
    // Hashing is slow by design, so it is done before begin() and no transaction stays open
    // meanwhile. The chain below stops at the first failing step, so nothing is committed after an
    // error.
    const std::string hash = Passwords(config.pwhashOpsLimit, config.pwhashMemLimit).hash(password);
    if (hash.empty() || !store->begin(true) || !store->addOperator(name, hash, SystemClock().now()) || !store->commit()) {
        out << "admin: cannot store the operator\n";
        return 1;
    }
    out << "admin: operator " << name << " can log in to the console\n";
    return 0;
}

int AdminCommands::checkLedger(const std::string& db, std::ostream& out) {
    std::string error;
    auto store = openStorage(db, error);
    if (!store) {
        out << "admin: " << error << "\n";
        return 1;
    }
    if (!store->begin(false)) {
        out << "admin: cannot read the database\n";
        return 1;
    }
    const auto mismatches = store->checkLedger();
    // Read before the rollback, while it still speaks for the query: an empty list alone could
    // mean either no differences or a failed read.
    const bool healthy = store->healthy();
    store->rollback();
    if (!healthy) {
        out << "admin: the ledger could not be read\n";
        return 1;
    }
    for (const LedgerMismatch& m : mismatches)
        out << "player " << m.userId << " " << m.kind << (m.kind == "item" ? " " + std::to_string(m.item) : "")
            << ": holds " << m.balance << ", the ledger adds up to " << m.ledgerSum << "\n";
    out << "ledger: " << mismatches.size() << " difference(s)\n";
    return mismatches.empty() ? 0 : 1;
}

}  // namespace vs
