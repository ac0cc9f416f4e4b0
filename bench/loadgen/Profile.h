#pragma once

#include <string>
#include <utility>
#include <vector>

// How a simulated player spends the day: think times, the keep-alive and match
// rhythms, and the weights of the activities between matches
// (bench/profiles/*.json).
struct Profile {
    struct Range {
        double lo = 0, hi = 0;
    };
    std::string name = "default";
    double heartbeatSeconds = 50;
    Range thinkSeconds{4, 12};     // between two activities
    Range tapSeconds{0.3, 1.5};    // between two requests of one activity
    Range matchEverySeconds{60, 120};  // one match start to the next
    Range matchSeconds{25, 50};        // start to settlement
    std::vector<std::pair<std::string, double>> activities;  // name, weight

    // Every activity name the simulator knows.
    static const std::vector<std::string>& activityNames();
    // Reads a profile; false with a message on a malformed file or unknown activity.
    bool load(const std::string& path, std::string& error);
};
