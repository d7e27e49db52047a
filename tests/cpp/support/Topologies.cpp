#include "Topologies.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace transpiler_test {

using Zelqor3::make_topology;
using Zelqor3::TopologyGraph;
using Couplings = std::vector<std::pair<int, int>>;

TopologyGraph line(std::size_t n) {
    Couplings couplings;
    for (std::size_t i = 1; i < n; ++i) couplings.emplace_back(static_cast<int>(i - 1), static_cast<int>(i));
    return make_topology(couplings);
}

TopologyGraph ring(std::size_t n) {
    if (n < 3) throw std::invalid_argument("ring: needs at least three nodes");
    Couplings couplings;
    for (std::size_t i = 1; i < n; ++i) couplings.emplace_back(static_cast<int>(i - 1), static_cast<int>(i));
    couplings.emplace_back(static_cast<int>(n - 1), 0);
    return make_topology(couplings);
}

TopologyGraph grid(std::size_t rows, std::size_t cols) {
    Couplings couplings;
    const auto node = [cols](std::size_t r, std::size_t c) { return static_cast<int>(r * cols + c); };
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            if (c + 1 < cols) couplings.emplace_back(node(r, c), node(r, c + 1));
            if (r + 1 < rows) couplings.emplace_back(node(r, c), node(r + 1, c));
        }
    }
    return make_topology(couplings);
}

namespace {

// Rows of nodes joined left to right; between rows k and k + 1 one bridge node per column in bridges[k],
// coupled to the row nodes of that column above and below. first_column[k] is the column of row k's first
// node. Rows and their bridges are numbered in reading order: row 0, bridges 0, row 1, ...
TopologyGraph rows_with_bridges(const std::vector<int>& row_lengths, const std::vector<int>& first_column,
                                const std::vector<std::vector<int>>& bridges) {
    Couplings couplings;
    std::vector<int> row_start;
    int next = 0;
    std::vector<int> bridge_start;
    for (std::size_t k = 0; k < row_lengths.size(); ++k) {
        row_start.push_back(next);
        next += row_lengths[k];
        if (k < bridges.size()) {
            bridge_start.push_back(next);
            next += static_cast<int>(bridges[k].size());
        }
    }
    const auto at = [&](std::size_t row, int column) {
        const int offset = column - first_column[row];
        if (offset < 0 || offset >= row_lengths[row]) throw std::logic_error("heavy hex: bridge column outside row");
        return row_start[row] + offset;
    };
    for (std::size_t k = 0; k < row_lengths.size(); ++k) {
        for (int i = 1; i < row_lengths[k]; ++i) couplings.emplace_back(row_start[k] + i - 1, row_start[k] + i);
    }
    for (std::size_t k = 0; k < bridges.size(); ++k) {
        for (std::size_t b = 0; b < bridges[k].size(); ++b) {
            const int bridge = bridge_start[k] + static_cast<int>(b);
            couplings.emplace_back(at(k, bridges[k][b]), bridge);
            couplings.emplace_back(bridge, at(k + 1, bridges[k][b]));
        }
    }
    return make_topology(couplings);
}

}  // namespace

TopologyGraph heavy_hex_127() {
    const std::vector<int> lengths{14, 15, 15, 15, 15, 15, 14};
    const std::vector<int> first{0, 0, 0, 0, 0, 0, 1};
    const std::vector<int> even{0, 4, 8, 12};
    const std::vector<int> odd{2, 6, 10, 14};
    return rows_with_bridges(lengths, first, {even, odd, even, odd, even, odd});
}

TopologyGraph heavy_hex_lattice(std::size_t distance) {
    if (distance < 3 || distance % 2 == 0) throw std::invalid_argument("heavy_hex_lattice: distance must be odd, >= 3");
    const int d = static_cast<int>(distance);
    const int width = 2 * d - 1;
    std::vector<int> lengths(distance, width);
    std::vector<int> first(distance, 0);
    // Flag columns (odd) alternate between 1 mod 4 and 3 mod 4 from one gap to the next; the one left over
    // lands on the boundary column of the row, as the code's weight-two boundary checks do.
    std::vector<std::vector<int>> bridges(distance - 1);
    for (int k = 0; k + 1 < d; ++k) {
        if (k % 2 == 0) {
            for (int c = 1; c < width; c += 4) bridges[k].push_back(c);
            bridges[k].push_back(width - 1);
        } else {
            bridges[k].push_back(0);
            for (int c = 3; c < width; c += 4) bridges[k].push_back(c);
        }
    }
    return rows_with_bridges(lengths, first, bridges);
}

}  // namespace transpiler_test
