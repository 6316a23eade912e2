// Reads the input as a service list answer (the services object of the client's group comes
// from outside) and uses every entry the way the program does: grid rows, label field names,
// the result columns and header of its field names, its history file name and case twins.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/service_list.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/table_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const tarvo::ServiceList list = tarvo::parseServiceList(input);
    if (list.gridRows.size() != list.entries.size()) std::abort();
    std::size_t lines = 0;
    for (const tarvo::ServiceEntry& entry : list.entries) {
        (void)tarvo::ProgramFiles("/p").historyFile(entry.id);
        (void)tarvo::historyCaseTwin(list.entries, entry.id);
        (void)tarvo::priceText(entry.credit);
        (void)tarvo::expectedHeaderLine(entry.info);
        const auto names = tarvo::resultFieldNames(entry.info);
        lines += names.size();
        // A credit text is plain decimal text: digits, at most one point, maybe a sign.
        for (char c : entry.credit) {
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) std::abort();
        }
    }
    if (list.infoLines.size() > lines) std::abort();
    if (!list.labelFieldNames.ends_with(tarvo::kFixedLabelFieldNames)) std::abort();
    // The same text as the services object itself, wrapped into the group.
    const std::string wrapped =
        "{\"SUCCESS\":[{\"LIST\":{\"管理pc客户端(切勿提交)\":{\"SERVICES\":" + std::string(input) + "}}}]}";
    (void)tarvo::parseServiceList(wrapped);
    return 0;
}
