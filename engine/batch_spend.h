#pragma once
// What a finished batch cost: the orders it placed, their price, and the balance before and
// after as the service reported it. The two figures can differ (a service refunds some
// failures, another batch ran meanwhile); both front ends then show both.
#include <optional>

#include "core/money.h"

namespace tarvo {

struct BatchSpend {
    int orders = 0;                // reference numbers issued during the batch
    Money charged;                 // price × orders
    std::optional<Money> before;   // balance at 开始 (nullopt: the service did not say)
    std::optional<Money> after;    // balance at the end

    std::optional<Money> balanceFell() const {
        if (!before || !after) return std::nullopt;
        return *before - *after;
    }
    // The balance fell by another amount than price × orders.
    bool figuresDiffer() const {
        const std::optional<Money> fell = balanceFell();
        return fell && *fell != charged;
    }
};

}  // namespace tarvo
