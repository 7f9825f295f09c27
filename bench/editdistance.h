#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The fewest words inserted, deleted or replaced to turn the words a into the words b: the
// errors of a word error rate. Any two random-access sequences of comparable words.
template <typename Words> std::size_t editDistance(const Words& a, const Words& b)
{
    const std::size_t n = static_cast<std::size_t>(b.size());
    std::vector<std::size_t> row(n + 1);
    for (std::size_t j = 0; j <= n; ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(a.size()); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const std::size_t above = row[j];
            const bool same = a[static_cast<decltype(a.size())>(i - 1)] ==
                              b[static_cast<decltype(b.size())>(j - 1)];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}
