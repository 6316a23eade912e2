/*
 * Counts a batch's orders in an atomic and turns each job report into one archive record, stamped
 * with the service id and price that setService stored. Those stored values have no lock, so
 * change them only while no job is reporting.
 */
#include "engine/batch_ledger.h"

namespace tarvo {

void BatchLedger::setService(std::string serviceId, std::string serviceName, Money price) {
    serviceId_ = std::move(serviceId);
    serviceName_ = std::move(serviceName);
    price_ = price;
    // This test stands in setArchive too, so the two setters work in either order: the second one
    // finds both archive and id.
    if (archive_ && !serviceId_.empty()) archive_->nameService(serviceId_, serviceName_);
}

void BatchLedger::setArchive(ResultArchive* archive) {
    archive_ = archive;
    if (archive_ && !serviceId_.empty()) archive_->nameService(serviceId_, serviceName_);
}

void BatchLedger::orderPlaced(std::string_view identifier, std::string_view reference) {
    // Counted before the archive check, so charged() also works without an archive.
    orders_.fetch_add(1);
    if (!archive_) return;
    ArchivedResult order;
    order.identifier = identifier;
    order.serviceId = serviceId_;
    order.reference = reference;
    order.status = "查询中";
    order.price = price_;
    archive_->appendOrder(order);
}

void BatchLedger::resultArrived(std::string_view identifier, std::string_view reference, std::string_view status,
                                std::string_view result) {
    if (!archive_) return;
    ArchivedResult entry;
    entry.identifier = identifier;
    entry.serviceId = serviceId_;
    entry.reference = reference;
    entry.status = status;
    entry.result = result;
    // An order (reference number) costs the price; a refused submission costs nothing.
    entry.price = reference.empty() ? Money() : price_;
    archive_->appendResult(entry);
}

}  // namespace tarvo
