/*
 * Works in two passes: the first collects the rows and counts the names over all lists together,
 * the second sets suffixes and sorts each list by itself. A name used once in two lists therefore
 * gets a suffix in both.
 */
#include "screens/matches/PlayerRowOrder.h"

#include "screens/matches/PlayerInfo.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

namespace ZELK {

void PlayerRowOrder::Apply(const std::vector<Platform::ViewObject*>& listContents)
{
    std::unordered_map<std::string, int> shown;
    std::vector<std::vector<PlayerInfo*>> lists;
    for (auto* content : listContents) {
        auto& rows = lists.emplace_back();
        if (!content)
            continue;
        for (const auto& child : content->Children())
            if (auto* row = child->GetComponent<PlayerInfo>()) {
                rows.push_back(row);
                // Hidden rows are sorted too but do not count as namesakes.
                if (child->ActiveSelf())
                    ++shown[row->playerName];
            }
    }
    for (auto& rows : lists) {
        for (auto* row : rows)
            row->ShowIdSuffix(row->Owner().ActiveSelf() && shown[row->playerName] > 1);
        // The contents hold rows only, so a row's place among them is its sibling
        // index; a list already in order moves nothing.
        auto sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), [](const PlayerInfo* left, const PlayerInfo* right) {
            return std::tie(left->playerName, left->id()) < std::tie(right->playerName, right->id());
        });
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] != rows[i]) {
                // The local list repeats each move, so later comparisons see the real order: C, A,
                // B becomes A, C, B and then A, B, C.
                sorted[i]->Owner().SetSiblingIndex(static_cast<int>(i));
                rows.erase(std::find(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end(), sorted[i]));
                rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), sorted[i]);
            }
    }
}

}
