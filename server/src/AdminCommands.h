#pragma once

#include <iosfwd>
#include <string>

namespace vs {

class GameConfig;

// The operator's commands on a database (`vesmora-server admin ...`); each returns the exit status.
class AdminCommands {
public:
    // Creates or re-keys the console account `name` with `password` (argon2, the configuration's costs).
    static int addOperator(const std::string& db, const GameConfig& config, const std::string& name,
                           const std::string& password, std::ostream& out);
    // Recomputes every balance from the ledger; one line per difference, 1 when there is any.
    static int checkLedger(const std::string& db, std::ostream& out);
};

}  // namespace vs
