#pragma once
// What a batch spends and learns, as its jobs report it: the orders placed (reference numbers
// the service issued during this batch) and every result, which also goes to the results
// archive (when there is one) with the service, the time and the price.
//
// Thread-safe: jobs report from worker threads.
#include <atomic>
#include <string>
#include <string_view>

#include "archive/result_archive.h"
#include "core/money.h"

namespace tarvo {

class BatchLedger {
public:
    // The service of the next batches, and where results are archived (null: nowhere).
    void setService(std::string serviceId, std::string serviceName, Money price);
    void setArchive(ResultArchive* archive);
    // Starts counting a new batch.
    void reset() { orders_.store(0); }

    Money price() const { return price_; }
    int orders() const { return orders_.load(); }
    Money charged() const { return price_ * orders(); }

    // The service issued a reference number for the identifier.
    void orderPlaced(std::string_view identifier, std::string_view reference);
    // A final answer of the service: `status` as the row shows it ("完成", "拒绝", …, or
    // kArchiveSubmitRefused with the refusal as result; reference "" then).
    void resultArrived(std::string_view identifier, std::string_view reference, std::string_view status,
                       std::string_view result);

private:
    std::string serviceId_;
    std::string serviceName_;
    Money price_;
    ResultArchive* archive_ = nullptr;
    std::atomic<int> orders_{0};
};

}  // namespace tarvo
