// What the watch tests read back: the list box's rows beside the watch list's entries, and the
// rows that the program deleted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "state/state.h"
#include "watch/watch.h"

namespace pw::test {

// One row of the list as the user sees it, with the entry behind it.
struct Row {
    HWND window;
    std::string label;
    bool operator==(const Row& other) const { return window == other.window && label == other.label; }
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << static_cast<const void*>(row.window) << ", \"" << row.label << "\"}";
}

// Rows and entries side by side; a row count that differs from WatchCount shows up as a row
// with a null window or an empty label.
inline std::vector<Row> Listed() {
    std::vector<std::string> rows = sim::ListRows(ListBox);
    std::size_t count = std::max(rows.size(), static_cast<std::size_t>(WatchCount()));
    std::vector<Row> listed;
    for (std::size_t r = 0; r < count; ++r) {
        HWND window = r < static_cast<std::size_t>(WatchCount()) ? WatchHandleAt(static_cast<int>(r)) : nullptr;
        listed.push_back({window, r < rows.size() ? rows[r] : std::string()});
    }
    return listed;
}

// The row numbers of the LB_DELETESTRING messages sent to the list box since the log was reset.
inline std::vector<std::intptr_t> RowDeletions() {
    std::vector<std::intptr_t> rows;
    for (const sim::Call& call : sim::CallLog()) {
        if (call.op == "SendMessageA" && call.window == ListBox && call.args.size() >= 2 &&
            call.args[0] == static_cast<std::intptr_t>(LB_DELETESTRING)) {
            rows.push_back(call.args[1]);
        }
    }
    return rows;
}

}  // namespace pw::test
