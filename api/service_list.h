#pragma once
// The list of query services an account may use, read from the service list answer, and the
// small rules built on it: the grid rows beside the results (sorted by id), their icon and
// price texts and the field names offered to label templates. A service's result columns and
// the header line its history table is expected to have come from core/table_layout.h
// (resultFieldNames, expectedHeaderLine of the info text).
#include <string>
#include <string_view>
#include <vector>

#include "core/table_layout.h"

namespace tarvo {

struct ServiceEntry {
    std::string id;         // SERVICEID
    std::string name;       // SERVICENAME
    std::string localName;  // SERVICENAME_LOCAL
    std::string credit;     // CREDIT as a number rounded to 3 places, %.13g
    std::string time;       // TIME
    std::string info;       // INFO without HTML: the result field names, one per CRLF line
};

enum class ServiceIcon { Sprig, Hourglass, Flame, Padlock, Apple, MapleLeaf, Clock, Crown, Question };

struct ServiceGridRow {
    ServiceIcon icon = ServiceIcon::Question;
    std::string id;
    std::string name;
    std::string price;  // credit text, or "免费" when it is exactly "0"
    std::string time;
};

struct ServiceList {
    std::vector<ServiceEntry> entries;      // in the answer's member order
    std::vector<ServiceGridRow> gridRows;   // sorted by id, byte by byte, stable
    std::vector<std::string> infoLines;     // distinct field names of all services, first-seen order
    std::string labelFieldNames;            // infoLines and the eight fixed names, CRLF separated
};

// The only group of the answer that is read.
inline constexpr std::string_view kServiceGroupPath = "//SUCCESS[1].LIST.管理pc客户端(切勿提交).SERVICES";
inline constexpr std::string_view kFixedLabelFieldNames =
    "备注1\r\n备注2\r\n备注3\r\n备注4\r\n备注5\r\n日期\r\n时间\r\n-IMEI/SN-";

// Reads a service list answer. An empty, broken or group-less answer gives no services (the
// label field names then hold only the fixed names).
ServiceList parseServiceList(std::string_view answer);

// CREDIT text -> price number text: leading number, 3 places, %.13g ("1.2345" -> "1.235").
std::string creditText(std::string_view credit);
std::string priceText(std::string_view creditText);
ServiceIcon serviceIcon(std::string_view timeText);
std::vector<ServiceGridRow> serviceGridRows(const std::vector<ServiceEntry>& entries);
// Each distinct info line, CRLF, then the fixed names; the last name has no CRLF after it.
std::string labelFieldNames(const std::vector<std::string>& infoLines);
// The entry with exactly this id, or null.
const ServiceEntry* findService(const std::vector<ServiceEntry>& entries, std::string_view id);
// An earlier entry whose id differs from `id` only in letter case, or null. Such ids share one
// history file on Windows: the first of them in the list keeps it, the later ones get none.
const ServiceEntry* historyCaseTwin(const std::vector<ServiceEntry>& entries, std::string_view id);

}  // namespace tarvo
