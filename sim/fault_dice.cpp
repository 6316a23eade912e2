/*
 * Draws faults from one seeded engine under a mutex; the order of calls decides which request gets
 * which draw.
 */
#include "sim/fault_dice.h"

namespace tarvo::sim {

bool FaultDice::hit(double rate) {
    // Rates of 0 and 1 use no draw, so they leave the random sequence unmoved.
    if (rate <= 0) return false;
    if (rate >= 1) return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < rate;
}

FaultRoll FaultDice::roll(const FaultRates& rates) {
    std::lock_guard lock(mutex_);
    FaultRoll r;
    r.drop = hit(rates.drop);
    r.http500 = !r.drop && hit(rates.http500);
    r.garbage = !r.drop && !r.http500 && hit(rates.garbage);
    r.slow = hit(rates.slow);
    return r;
}

}  // namespace tarvo::sim
