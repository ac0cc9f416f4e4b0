#pragma once

#include <cstdint>
#include <string>

namespace vs {

// One result row of either store, read by column index.
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual int64_t i64(int col) const = 0;
    virtual std::string text(int col) const = 0;
    int i32(int col) const { return static_cast<int>(i64(col)); }
};

}  // namespace vs
