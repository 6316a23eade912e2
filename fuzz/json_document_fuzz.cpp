// Loads the input as a JSON document both ways, reads paths, writes it out and feeds the
// member names to the JSON object builder. The direct answer reader must give what the
// document gives wherever it reads the input itself: a difference aborts.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/answer_reader.h"
#include "api/json_document.h"
#include "api/json_object_builder.h"

namespace {

const char* const kPaths[] = {
    "//SUCCESS[1].CREDITS", "//SUCCESS[1].REFERENCEID", "//SUCCESS[1].STATUS", "//SUCCESS[1].CODE",
    "//ERROR[1].MESSAGE", "//ERROR[0].MESSAGE", "//SUCCESS[1].LIST.管理pc客户端(切勿提交).SERVICES",
    "//a[2][1].b", "//[1]", "//", "////a", "a", "//a..b", "//a[99999999999999999999]",
};

void exercise(tarvo::JsonDocument& document) {
    for (const char* path : kPaths) {
        (void)document.text(path);
        (void)document.number(path);
        tarvo::JsonDocument part;
        if (document.object(path, part)) (void)part.toJson();
    }
    tarvo::JsonObjectBuilder builder;
    builder.load("{}");
    for (const std::string& key : document.keys()) {
        (void)document.text("//" + key);
        (void)document.text(key);
        builder.set(key, document.text(key));
    }
    const std::string compact = document.toJson();
    (void)document.toJson(true);
    tarvo::JsonDocument again;
    again.load(compact);
    tarvo::JsonDocument reloaded;
    reloaded.load(builder.toJson(), true);
    document.setText("//a.b", "x");
    document.setText("Model No.", "y");
}

void compareAnswerReader(std::string_view input) {
    static constexpr tarvo::EntryMember kWanted[] = {
        {"SUCCESS", "STATUS"}, {"SUCCESS", "CODE"}, {"ERROR", "MESSAGE"}, {"a", "b"}, {"SUCCESS", "STATUS"}};
    const auto direct = tarvo::readEntryMembersDirectly(input, kWanted);
    if (!direct) return;
    tarvo::JsonDocument document;
    document.load(input);
    for (std::size_t i = 0; i < std::size(kWanted); ++i) {
        std::string path = "//";
        path.append(kWanted[i].list).append("[1].").append(kWanted[i].member);
        if ((*direct)[i] != document.text(path)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    compareAnswerReader(input);
    for (bool decode : {false, true}) {
        tarvo::JsonDocument document;
        document.load(input, decode);
        exercise(document);
    }
    tarvo::JsonObjectBuilder builder;
    if (builder.load(input)) {
        builder.set("a.b", "v");
        builder.set("['x']", "w\\");
        (void)builder.toJson();
    }
    // The input as a key and as a value.
    tarvo::JsonObjectBuilder keys;
    keys.load("{}");
    keys.set(input, input);
    (void)keys.toJson();
    return 0;
}
