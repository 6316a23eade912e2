/*
 * Carries orders between a service's results table and archive entries, in both directions.
 * historyOrders turns rows into entries and reports their row numbers, which archivedResultText
 * takes to make the result texts; restoreOrder writes an entry back into a row. The two text
 * functions share one format, so the ": " separator and the exception for a single result column
 * must stay the same in both.
 */
#include "engine/archive_history.h"

#include <string_view>

#include "core/reference_number.h"
#include "engine/query_job.h"

namespace tarvo {

namespace {

bool isFinished(std::string_view status) { return status == status::kDone || status == status::kRejected; }

}  // namespace

std::string archivedResultText(const ResultTable& table, int row) {
    std::string text;
    const int columns = table.columnCount();
    for (int column = col::kFirstResult; column < columns; ++column) {
        const std::string value = table.cellText(row, column);
        if (value.empty()) continue;
        if (!text.empty()) text += '\n';
        // The table's column count decides, not the number of filled cells: with two result
        // columns and one value the title is still written.
        text += columns - col::kFirstResult == 1 ? value : table.cellText(0, column) + ": " + value;
    }
    return text;
}

// `rows` must not be null; its old content is dropped, and afterwards (*rows)[i] is the table row
// of the i-th entry.
std::vector<ArchivedResult> historyOrders(const ResultTable& table, const std::string& serviceId, Money price,
                                          std::int64_t time, std::vector<int>* rows) {
    std::vector<ArchivedResult> orders;
    orders.reserve(static_cast<std::size_t>(table.rowCount()));
    rows->clear();
    rows->reserve(static_cast<std::size_t>(table.rowCount()));
    for (int row = 1; row < table.rowCount(); ++row) {
        std::string reference = table.cellText(row, col::kReference);
        if (!isReferenceNumber(reference)) continue;
        ArchivedResult order;
        order.identifier = table.cellText(row, col::kIdentifier);
        order.serviceId = serviceId;
        order.reference = std::move(reference);
        order.orderedAt = time;
        order.time = time;
        order.price = price;
        order.status = table.cellText(row, col::kStatus);
        // Other unfinished states, such as 等待获取结果, are stored as 查询中 too.
        if (!isFinished(order.status)) order.status = status::kPolling;
        orders.push_back(std::move(order));
        rows->push_back(row);
    }
    return orders;
}

// The result goes back by the titles it was archived under: a line that starts with a result
// column's "title: " opens that column, any other line continues the column before it.
void restoreOrder(ResultTable& table, int row, const ArchivedResult& order) {
    table.setCellText(row, col::kReference,
                      isReferenceNumber(order.reference) ? std::string_view(order.reference) : kSubmitUnknownText);
    // An unfinished order has no result to put back, and without a usable reference number its
    // status cell is left untouched.
    if (!order.finished()) {
        if (isReferenceNumber(order.reference)) table.setCellText(row, col::kStatus, status::kPolling);
        return;
    }
    const int columns = table.columnCount();
    // With one result column the text was archived without a title, so it goes back whole, line
    // breaks included.
    if (columns - col::kFirstResult == 1) {
        table.setCellText(row, col::kFirstResult, order.result);
    } else if (columns > col::kFirstResult) {
        // -1 means no column is open yet, and put() then writes nothing.
        int column = -1;
        std::string text;
        auto put = [&] {
            if (column >= 0) table.setCellText(row, column, text);
        };
        std::size_t start = 0;
        while (start <= order.result.size()) {
            std::size_t end = order.result.find('\n', start);
            if (end == std::string::npos) end = order.result.size();
            const std::string_view line(order.result.data() + start, end - start);
            int opened = -1;
            for (int c = col::kFirstResult; c < columns && opened < 0; ++c) {
                // With titles A and B, "A: 1\nx\nB: 2" puts "1\nx" under A and "2" under B. If two
                // titles are equal, the leftmost column is taken.
                const std::string title = table.cellText(0, c) + ": ";
                if (line.substr(0, title.size()) == title) opened = c;
            }
            if (opened >= 0) {
                // The finished column must be written before `column` and `text` are taken over by
                // the next one.
                put();
                column = opened;
                // The 2 is the length of ": ".
                text = std::string(line.substr(table.cellText(0, opened).size() + 2));
            } else if (column >= 0) {
                text += '\n';
                text += line;
            } else if (!line.empty()) {
                column = col::kFirstResult;  // a text under no title: shown in the first column
                text = std::string(line);
            }
            start = end + 1;
        }
        // No further title follows the last column, so its text is written here.
        put();
    }
    table.setCellText(row, col::kStatus, order.status);
}

}  // namespace tarvo
