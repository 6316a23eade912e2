/*
 * Builds a result text from hashes alone, so no state is kept between calls. generatedResultCode
 * uses one Draw for the choices that hold for the whole text and a separate Draw for each field.
 * valueFor picks a value by looking for known words in the field name, and coloured then wraps it
 * according to its tone. Draws are taken in sequence, so adding, removing or moving one can change
 * the later choices from the same Draw, and with them the texts that a given seed yields.
 */
#include "sim/result_code.h"

#include <array>
#include <cstdio>
#include <cctype>
#include <string_view>

namespace tarvo::sim {
namespace {

// The splitmix64 step. Each operation in it can be reversed, so different inputs never give the
// same output, and the addition keeps 0 from mapping to itself.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Draws numbers from one hash.
class Draw {
public:
    explicit Draw(std::uint64_t state) : state_(state) {}
    // The output is also the next state, so the starting value fixes the whole sequence.
    std::uint64_t next() { return state_ = mix(state_); }
    // n must not be 0, as the modulo would divide by zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // True about once in oneIn draws; chance(1) is always true but still uses up a draw.
    bool chance(int oneIn) { return below(static_cast<std::size_t>(oneIn)) == 0; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

// Searches byte by byte, ignoring the case of ASCII letters; Chinese words match by their UTF-8
// bytes. An empty part is found in any text.
bool contains(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < part.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[i + k])) == std::tolower(static_cast<unsigned char>(part[k]));
        if (same) return true;
    }
    return false;
}

bool isDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Accepts 8 to 14 letters and digits with at least one letter. Pure digits are left out so that a
// number is not taken for a serial.
bool isSerialShaped(const std::string& s) {
    if (s.size() < 8 || s.size() > 14 || isDigits(s)) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Fourteen digits plus a Luhn check digit. For 35 followed by twelve zeros the sum is 3 + 1 = 4,
// so the check digit is 6.
std::string luhnImei(Draw& d) {
    std::string digits = "35";
    while (digits.size() < 14) digits += static_cast<char>('0' + d.below(10));
    int sum = 0;
    for (std::size_t i = 0; i < 14; ++i) {
        int v = digits[i] - '0';
        // The check digit will stand at index 14, so the odd indexes are the ones doubled. Taking
        // off 9 equals adding the two digits of the product: 7 becomes 14, then 5.
        if (i % 2 == 1) { v *= 2; if (v > 9) v -= 9; }
        sum += v;
    }
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    return digits;
}

// Returns a serial-shaped identifier in upper case without drawing; for other identifiers it makes
// up a twelve-character serial.
std::string serialFor(const std::string& identifier, Draw& d) {
    if (isSerialShaped(identifier)) {
        std::string upper = identifier;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    // I, O, S, X and Z are absent. The "sizeof alphabet - 1" below keeps the terminating zero from
    // being picked.
    static const char alphabet[] = "0123456789ABCDEFGHJKLMNPQRTUVWY";
    std::string serial = d.chance(2) ? "F2L" : "DNP";
    while (serial.size() < 12) serial += alphabet[d.below(sizeof alphabet - 1)];
    return serial;
}

enum class Tone { Plain, Good, Bad };

struct Value {
    std::string text;
    Tone tone = Tone::Plain;
};

// Colour markup in the three forms the service uses.
std::string coloured(const Value& v, Draw& d) {
    // A plain value returns before the draw, so it gets no markup and uses nothing from d.
    if (v.tone == Tone::Plain) return v.text;
    const bool good = v.tone == Tone::Good;
    switch (d.below(3)) {
        case 0: return std::string("<span style='color:") + (good ? "green" : "red") + ";'>" + v.text + "</span>";
        case 1: return std::string("<font color=\"") + (good ? "#00FF00" : "#FF0000") + "\">" + v.text + "</font>";
        default: return std::string("<span style=\"color:") + (good ? "green" : "red") + ";\">" + v.text + "</span>";
    }
}

// badOneIn is the odds of the bad value: 3 gives it about a third of the time, 2 about half.
Value twoWay(Draw& d, const char* good, const char* bad, int badOneIn = 3) {
    return d.chance(badOneIn) ? Value{bad, Tone::Bad} : Value{good, Tone::Good};
}

Value valueFor(const std::string& field, const std::string& identifier, Draw& d) {
    static const std::array<const char*, 7> models = {"iPhone 13 Pro", "iPhone 12", "iPhone 14 Pro Max", "iPhone 11",
                                                      "iPhone SE 2", "iPhone XR", "iPad Air 4"};
    static const std::array<const char*, 7> colours = {"午夜色", "星光色", "远峰蓝色", "石墨色", "Silver", "Gold", "(PRODUCT)RED"};
    static const std::array<const char*, 4> capacities = {"64GB", "128GB", "256GB", "512GB"};
    static const std::array<const char*, 7> carriers = {"AT", "Verizon", "T-Mobile", "Unlocked", "中国移动", "Softbank",
                                                        "Vodafone UK"};
    static const std::array<const char*, 6> countries = {"美国", "中国", "日本", "香港", "United Kingdom", "Germany"};
    static const std::array<const char*, 6> generic = {"是", "否", "Yes", "No", "N/A", "正常"};

    // The first match wins, so a narrower word must be tested before a wider one it contains:
    // imei2 before imei, 激活锁 before 激活. "Activation Status" is answered by the activat test and
    // never reaches the status test.
    if (contains(field, "imei2")) return {luhnImei(d)};
    // Echoes the identifier only if it is 15 digits; a lookup by serial gets a generated IMEI.
    if (contains(field, "imei")) return {identifier.size() == 15 && isDigits(identifier) ? identifier : luhnImei(d)};
    if (contains(field, "序列号") || contains(field, "serial")) return {serialFor(identifier, d)};
    if (contains(field, "型号") || contains(field, "model") || contains(field, "机型")) return {d.pick(models)};
    if (contains(field, "颜色") || contains(field, "colo")) return {d.pick(colours)};
    if (contains(field, "容量") || contains(field, "capacity") || contains(field, "storage")) return {d.pick(capacities)};
    if (contains(field, "查找") || contains(field, "find my") || contains(field, "fmi")) return twoWay(d, "OFF", "ON", 2);
    if (contains(field, "icloud") || contains(field, "激活锁")) return twoWay(d, "Clean", "Locked");
    if (contains(field, "blacklist") || contains(field, "黑名单")) return twoWay(d, "Clean", "Blacklisted", 4);
    if (contains(field, "sim lock") || contains(field, "网络锁")) return twoWay(d, "Unlocked", "Locked");
    if (contains(field, "监管") || contains(field, "mdm")) return twoWay(d, "OFF", "ON", 4);
    if (contains(field, "carrier") || contains(field, "运营商")) return {d.pick(carriers)};
    if (contains(field, "激活") || contains(field, "activat")) return twoWay(d, "已激活", "未激活", 5);
    if (contains(field, "保修") || contains(field, "warranty"))
        return d.chance(2) ? Value{"保修已过期", Tone::Bad} : Value{d.chance(2) ? "有效保修期内" : "AppleCare+ 有效", Tone::Good};
    if (contains(field, "日期") || contains(field, "date")) {
        char buf[40];
        // Days stop at 28, so the date exists in any month.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2019 + static_cast<int>(d.below(5)),
                      1 + static_cast<int>(d.below(12)), 1 + static_cast<int>(d.below(28)));
        return {buf};
    }
    if (contains(field, "国家") || contains(field, "country")) return {d.pick(countries)};
    if (field == "结果" || contains(field, "result") || contains(field, "status") || contains(field, "状态"))
        return twoWay(d, "Clean", "Locked", 4);
    return {d.pick(generic)};
}

std::string percentBlanks(const std::string& text) {
    std::string out;
    for (char c : text) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

}  // namespace

// The seed is mixed before it enters the start value, so neighbouring seeds such as 1 and 2 begin
// far apart. Bytes are read as unsigned, which keeps the result equal on platforms where char is
// signed.
std::uint64_t stableHash(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ mix(seed);
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    return mix(h);
}

const std::vector<std::string>& fallbackResultFields() {
    static const std::vector<std::string> fields = {"Model", "IMEI", "Activation Status"};
    return fields;
}

std::string generatedResultCode(const std::string& identifier, const std::vector<std::string>& fields,
                                std::uint64_t seed) {
    const std::vector<std::string>& names = fields.empty() ? fallbackResultFields() : fields;
    // Seeded without the field names, so an identifier keeps its line break, prefix and %20 choice
    // whichever service it is looked up with.
    Draw text(stableHash(identifier, seed));
    const bool percentEscapes = text.chance(4);
    const bool resultPrefix = text.chance(3);
    const std::string lineBreak = text.chance(4) ? "<br/>" : "<br>";

    std::string code = resultPrefix ? "Result: " : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Adding the index gives a field name listed twice its own draws each time. With a Draw
        // per field, renaming one field leaves the values of the others alone.
        Draw d(stableHash(names[i], stableHash(identifier, seed) + i));
        Value v = valueFor(names[i], identifier, d);
        // Must come before coloured, or the blanks inside the tags would be replaced too.
        if (percentEscapes) v.text = percentBlanks(v.text);
        // Of six outcomes, 0 gives the full-width colon, 1 the spaced one and the other four ": ".
        const std::size_t sep = d.below(6);
        const char* separator = sep == 0 ? "：" : sep == 1 ? " : " : ": ";
        if (i) code += lineBreak;
        code += names[i] + separator + coloured(v, d);
    }
    return code;
}

}  // namespace tarvo::sim
