#pragma once

// Circuits hold circuits and programs hold programs, thousands of levels deep if a caller wraps them so:
// copying and releasing such a list runs on a stack of its own, never by recursion on the thread's.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

namespace Zelqor3::nested_lists {

// Copies `from` into `to`. A nested holder (alternative `Index` of the item variant) is copied by `shell`,
// all of it but its list, and its `list` then in turn.
template <std::size_t Index, class Item, class Holder, class Shell>
void copy(const std::vector<Item>& from, std::vector<Item>& to, std::vector<Item> Holder::*list, Shell shell) {
    struct Pending {
        const std::vector<Item>* from;
        std::vector<Item>* to;
    };
    std::vector<Pending> pending{{&from, &to}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // Room for every item first: the nested holders copied below must not move while their
        // lists wait in `pending`.
        next.to->reserve(next.from->size());
        for (const Item& item : *next.from) {
            if (const Holder* inner = std::get_if<Index>(&item)) {
                next.to->emplace_back(std::in_place_index<Index>, shell(*inner));
                pending.push_back({&(inner->*list), &(std::get<Index>(next.to->back()).*list)});
            } else {
                next.to->push_back(item);
            }
        }
    }
}

// Empties `items` so that no destructor recurses: the nested lists are moved out, level by level,
// before the holders that had them go.
template <std::size_t Index, class Item, class Holder>
void release(std::vector<Item>& items, std::vector<Item> Holder::*list) noexcept {
    const auto holds_items = [list](const Item& item) {
        const Holder* inner = std::get_if<Index>(&item);
        return inner != nullptr && !(inner->*list).empty();
    };
    if (std::none_of(items.begin(), items.end(), holds_items)) {
        return;
    }
    std::vector<std::vector<Item>> pending;
    pending.push_back(std::move(items));
    while (!pending.empty()) {
        std::vector<Item> current = std::move(pending.back());
        pending.pop_back();
        for (Item& item : current) {
            if (Holder* inner = std::get_if<Index>(&item); inner != nullptr && !(inner->*list).empty()) {
                pending.push_back(std::move(inner->*list));
            }
        }
        // `current` goes here; the holders in it no longer hold items.
    }
}

}  // namespace Zelqor3::nested_lists
