/*
 * Turns a service list answer into entries and into the views derived from them: grid rows,
 * distinct field names and the label name text. parseServiceList drives the rest: it fills the
 * entries in one walk, then builds the rows and the label text from the finished lists. The two
 * lookups search the entries in order and return pointers into the caller's vector, valid only
 * while that vector is unchanged.
 */
#include "api/service_list.h"

#include <algorithm>
#include <unordered_set>

#include "api/json_document.h"
#include "api/number_text.h"
#include "core/history_store.h"
#include "core/html_strip.h"
#include "core/leading_number.h"

namespace tarvo {

std::string creditText(std::string_view credit)
{
    // A credit that rounds to zero comes out as exactly "0", the text priceText looks for.
    return formatSignificant13(roundHalfAwayFromZero(leadingNumber(credit), 3));
}

std::string priceText(std::string_view credit)
{
    // The comparison is on text, not on value: "0.00" would be shown unchanged, so the credit
    // should have gone through creditText first.
    return credit == "0" ? std::string("免费") : std::string(credit);
}

ServiceIcon serviceIcon(std::string_view timeText)
{
    struct Pick {
        std::string_view time;
        ServiceIcon icon;
    };
    static constexpr Pick kIcons[] = {
        {"一", ServiceIcon::Sprig}, {"二", ServiceIcon::Hourglass}, {"三", ServiceIcon::Flame},
        {"四", ServiceIcon::Padlock}, {"五", ServiceIcon::Apple}, {"六", ServiceIcon::MapleLeaf},
        {"七", ServiceIcon::Clock}, {"八", ServiceIcon::Crown},
    };
    // The whole text must match; a longer or empty time falls through to the question mark.
    for (const Pick& pick : kIcons)
        if (pick.time == timeText)
            return pick.icon;
    return ServiceIcon::Question;
}

std::vector<ServiceGridRow> serviceGridRows(const std::vector<ServiceEntry>& entries)
{
    std::vector<ServiceGridRow> rows;
    rows.reserve(entries.size());
    for (const ServiceEntry& entry : entries)
        rows.push_back({serviceIcon(entry.time), entry.id, entry.name, priceText(entry.credit), entry.time});
    // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp-like order).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ServiceGridRow& a, const ServiceGridRow& b) { return a.id < b.id; });
    return rows;
}

std::string labelFieldNames(const std::vector<std::string>& infoLines)
{
    std::string text;
    for (const std::string& line : infoLines) {
        text += line;
        text += "\r\n";
    }
    text += kFixedLabelFieldNames;
    return text;
}

const ServiceEntry* findService(const std::vector<ServiceEntry>& entries, std::string_view id)
{
    // If an id occurs twice, the first entry wins.
    for (const ServiceEntry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// The position in the list decides. With "ab" before "AB", asking for "AB" returns the "ab" entry,
// while asking for "ab" returns null because its own entry is reached first.
const ServiceEntry* historyCaseTwin(const std::vector<ServiceEntry>& entries, std::string_view id)
{
    for (const ServiceEntry& entry : entries) {
        if (entry.id == id)
            return nullptr;  // reached its own entry first
        if (differOnlyInCase(entry.id, id))
            return &entry;
    }
    return nullptr;
}

ServiceList parseServiceList(std::string_view answer)
{
    ServiceList list;
    JsonDocument document;
    JsonDocument services;
    // When either step fails the entries stay empty, yet the code after this block still runs and
    // fills in the fixed label names.
    if (document.load(answer, true) && document.object(kServiceGroupPath, services)) {
        // One walk over the services; each service's fields are read by name from its own
        // object, so a key holding "." (or any other text) names its service like any other.
        std::unordered_set<std::string> seenLines;
        services.forEachMember([&list, &seenLines](const std::string&, const JsonDocument& fields) {
            ServiceEntry entry;
            entry.id = fields.text("SERVICEID");
            entry.name = fields.text("SERVICENAME");
            entry.localName = fields.text("SERVICENAME_LOCAL");
            entry.credit = creditText(fields.text("CREDIT"));
            entry.time = fields.text("TIME");
            entry.info = stripHtml(fields.text("INFO"));
            // The set lives across all services, so a field name used by two of them is listed
            // once, where it first appeared. The insert copies the line, which leaves the original
            // free to be moved into the list.
            for (std::string& line : resultFieldNames(stripHtml(entry.info)))
                if (seenLines.insert(line).second)
                    list.infoLines.push_back(std::move(line));
            list.entries.push_back(std::move(entry));
        });
    }
    // Both derived views need the complete lists, so they are built after the walk.
    list.gridRows = serviceGridRows(list.entries);
    list.labelFieldNames = labelFieldNames(list.infoLines);
    return list;
}

}  // namespace tarvo
