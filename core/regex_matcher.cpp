// RegexMatcher on PCRE2. The compile options bring PCRE2 close to ECMAScript regular
// expressions: \u and \x escapes, unset back references match the empty text, "[]" is an
// empty class, "$" only matches at the very end unless multiline is on, and "." matches
// neither CR nor LF. Ignoring case folds letters as ECMAScript does without its unicode flag:
// nothing outside ASCII matches an ASCII letter (core/regex_ascii_case.h). A match that the
// engine gives up part-way (match, depth or heap limit) fails the whole execute, so a partial
// collection is never taken for the complete one. Subjects that are not valid UTF-8 are matched as they are
// (PCRE2_MATCH_INVALID_UTF): a match never covers an invalid byte, and the bytes outside the
// matches are kept unchanged by replaceAll.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex_matcher.h"

#include <pcre2.h>

#include "core/regex_ascii_case.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {

namespace {

constexpr std::string_view kQuoteMarker = "#引号";
constexpr std::uint32_t kBaseOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                       PCRE2_DOLLAR_ENDONLY;
// Enough for deep patterns on long subjects; PCRE2 falls back to the interpreter otherwise.
// Made only for a match that outgrows the default stack of 32 kB.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

std::string replaceQuoteMarkers(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = pattern.find(kQuoteMarker, from);
        if (at == std::string_view::npos) {
            out.append(pattern.substr(from));
            return out;
        }
        out.append(pattern.substr(from, at - from));
        out.push_back('"');
        from = at + kQuoteMarker.size();
    }
}

// Offset of the character after the one at `offset` (UTF-8 continuation bytes skipped).
std::size_t nextCharacter(const std::string& subject, std::size_t offset) {
    ++offset;
    while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) {
        ++offset;
    }
    return offset;
}

// A compiled (and, where possible, JIT-compiled) pattern. Immutable once built, so every
// thread may match with it at the same time.
class Compiled {
public:
    // `source` is the pattern as the caller wrote it, `pattern` the text that is compiled.
    Compiled(const std::string& source, const std::string& pattern, std::uint32_t options)
        : source_(source), options_(options) {
        pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
        if (compileContext == nullptr) return;
        pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                              &errorOffset, compileContext);
        pcre2_compile_context_free(compileContext);
        if (code_ == nullptr) return;
        jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
        std::uint32_t captures = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
        captureCount_ = static_cast<int>(captures);
    }
    ~Compiled() { pcre2_code_free(code_); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    const pcre2_code* code() const { return code_; }
    bool jit() const { return jit_; }
    int captureCount() const { return captureCount_; }
    bool sameAs(const std::string& source, std::uint32_t options) const {
        return options == options_ && source == source_;
    }

private:
    std::string source_;
    std::uint32_t options_;
    pcre2_code* code_ = nullptr;
    bool jit_ = false;
    int captureCount_ = 0;
};

// Compiled patterns shared by every matcher of the process: JIT compilation costs far more
// than matching a short text and maps executable memory (which stalls every thread), so each
// pattern is compiled once, not once per matcher or per thread. Bounded: patterns beyond the
// limit are compiled for their matcher alone.
std::shared_ptr<const Compiled> compiledPattern(const std::string& source, bool caseSensitive, std::uint32_t options) {
    constexpr std::size_t kMaxShared = 256;
    static std::mutex lock;
    static std::map<std::pair<std::string, std::uint32_t>, std::shared_ptr<const Compiled>> shared;
    std::pair<std::string, std::uint32_t> key{source, options};
    {
        std::lock_guard guard(lock);
        const auto found = shared.find(key);
        if (found != shared.end()) return found->second;
    }
    auto compiled = std::make_shared<const Compiled>(source, caseSensitive ? source : restrictCaseFoldingToAscii(source),
                                                     options);
    std::lock_guard guard(lock);
    if (shared.size() >= kMaxShared) return compiled;
    return shared.try_emplace(std::move(key), std::move(compiled)).first->second;
}

// A shared compiled pattern with the match data of one matcher. Kept by the matcher and
// reused when the next execute has the same pattern and flags.
class Engine {
public:
    explicit Engine(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {
        if (compiled_->code() == nullptr) return;
        data_ = pcre2_match_data_create_from_pattern(compiled_->code(), nullptr);
        context_ = pcre2_match_context_create(nullptr);
    }
    ~Engine() {
        if (jitStack_ != nullptr) pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(context_);
        pcre2_match_data_free(data_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool ok() const { return compiled_->code() != nullptr && data_ != nullptr && context_ != nullptr; }
    bool sameAs(const std::string& source, std::uint32_t options) const { return compiled_->sameAs(source, options); }
    int captureCount() const { return compiled_->captureCount(); }

    // Matches from `start`; the result code of pcre2_match. JIT matching starts on PCRE2's
    // small default stack; a match that needs more gets a larger JIT stack of its own, and
    // the interpreter takes over when even that is too small.
    int match(const std::string& subject, std::size_t start) {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        int rc = pcre2_match(compiled_->code(), text, subject.size(), start, 0, data_, context_);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jitStack_ == nullptr && compiled_->jit()) {
            jitStack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
            if (jitStack_ != nullptr) {
                pcre2_jit_stack_assign(context_, nullptr, jitStack_);
                rc = pcre2_match(compiled_->code(), text, subject.size(), start, 0, data_, context_);
            }
        }
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            rc = pcre2_match(compiled_->code(), text, subject.size(), start, PCRE2_NO_JIT, data_, context_);
        }
        return rc;
    }
    const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_); }
    std::uint32_t ovectorPairs() const { return pcre2_get_ovector_count(data_); }

private:
    std::shared_ptr<const Compiled> compiled_;
    pcre2_match_data* data_ = nullptr;
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
};

}  // namespace

struct RegexMatcher::State {
    std::unique_ptr<Engine> engine;  // kept across executes for reuse
    std::string pattern;
    std::string subject;
    bool compiled = false;
    bool global = true;
    int captureCount = 0;  // groups of the pattern, without the whole match
    // Offsets of every match: (captureCount + 1) start/end pairs per match; unset groups
    // hold PCRE2_UNSET.
    std::vector<std::size_t> offsets;

    std::size_t stride() const { return 2 * static_cast<std::size_t>(captureCount + 1); }
    int matchCount() const { return compiled ? static_cast<int>(offsets.size() / stride()) : 0; }
    const std::size_t* match(int index) const { return offsets.data() + stride() * static_cast<std::size_t>(index); }

    // Text of group g (0 = whole match) of match m; false when the group is unset.
    bool group(int m, int g, std::size_t& start, std::size_t& end) const {
        const std::size_t* o = match(m);
        start = o[2 * g];
        end = o[2 * g + 1];
        if (start == PCRE2_UNSET || end == PCRE2_UNSET || start > end || end > subject.size()) return false;
        return true;
    }

    // Text of group g of match m (both counted from 1, g = 0 the whole match) and its start
    // in the subject; "" and -1 when there is no such match or group or the group is unset.
    std::string text(int m, int g, int* position) const {
        if (position != nullptr) *position = -1;
        if (m < 1 || m > matchCount() || g < 0 || g > captureCount) return {};
        std::size_t start = 0;
        std::size_t end = 0;
        if (!group(m - 1, g, start, end)) return {};
        if (position != nullptr) *position = static_cast<int>(std::min<std::size_t>(start, INT32_MAX));
        return subject.substr(start, end - start);
    }

    void appendGroup(std::string& out, int m, int g) const {
        std::size_t start = 0;
        std::size_t end = 0;
        if (group(m, g, start, end)) out.append(subject, start, end - start);
    }

    // ECMAScript replacement patterns: $$, $&, $`, $', $n and $nn; anything else is literal.
    void appendReplacement(std::string& out, std::string_view replacement, int m) const {
        const std::size_t* o = match(m);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
            } else if (next == '&') {
                appendGroup(out, m, 0);
                ++i;
            } else if (next == '`') {
                out.append(subject, 0, o[0]);
                ++i;
            } else if (next == '\'') {
                out.append(subject, o[1], std::string::npos);
                ++i;
            } else if (next >= '0' && next <= '9') {
                int one = next - '0';
                if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
                    const int two = one * 10 + (replacement[i + 2] - '0');
                    if (two >= 1 && two <= captureCount) {
                        appendGroup(out, m, two);
                        i += 2;
                        continue;
                    }
                }
                if (one >= 1 && one <= captureCount) {
                    appendGroup(out, m, one);
                    ++i;
                } else {
                    out.push_back('$');
                }
            } else {
                out.push_back('$');
            }
        }
    }
};

RegexMatcher::RegexMatcher() : state_(std::make_unique<State>()) {}
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global, bool quoteMarker) {
    State& s = *state_;
    std::unique_ptr<Engine> engine = std::move(s.engine);
    s = State{};
    s.pattern = quoteMarker ? replaceQuoteMarkers(pattern) : std::string(pattern);
    s.subject.assign(subject);
    s.global = global;

    std::uint32_t options = kBaseOptions;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    if (!engine || !engine->sameAs(s.pattern, options)) {
        engine.reset();  // the old one goes before the new one is built
        engine = std::make_unique<Engine>(compiledPattern(s.pattern, caseSensitive, options));
    }
    if (!engine->ok()) return false;
    s.captureCount = engine->captureCount();

    const std::size_t length = s.subject.size();
    const std::size_t pairs = static_cast<std::size_t>(s.captureCount) + 1;
    std::size_t start = 0;
    while (start <= length) {
        const int rc = engine->match(s.subject, start);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            // The engine gave up (catastrophic backtracking, memory): the matches found so far
            // are not all of them, so there is no collection at all.
            s.offsets.clear();
            s.engine = std::move(engine);
            return false;
        }
        const PCRE2_SIZE* ovector = engine->ovector();
        const std::uint32_t available = engine->ovectorPairs();
        for (std::size_t i = 0; i < pairs; ++i) {
            const bool present = i < available && i < static_cast<std::size_t>(rc);
            s.offsets.push_back(present ? ovector[2 * i] : PCRE2_UNSET);
            s.offsets.push_back(present ? ovector[2 * i + 1] : PCRE2_UNSET);
        }
        if (!global) break;
        const std::size_t matchStart = ovector[0];
        const std::size_t matchEnd = ovector[1];
        if (matchEnd > matchStart) {
            start = matchEnd;
        } else {
            // An empty match: go on one character later so the scan always advances. CR LF
            // is one line break, so it is stepped over as a whole.
            const std::size_t at = std::max(matchStart, matchEnd);
            if (at >= length) break;
            if (s.subject[at] == '\r' && at + 1 < length && s.subject[at + 1] == '\n') {
                start = at + 2;
            } else {
                start = nextCharacter(s.subject, at);
            }
        }
    }
    s.engine = std::move(engine);
    s.compiled = true;
    return true;
}

std::string RegexMatcher::pattern() const { return state_->pattern; }

std::string RegexMatcher::replaceAll(std::string_view replacement) const {
    const State& s = *state_;
    if (!s.compiled) return {};
    std::string out;
    out.reserve(s.subject.size());
    std::size_t copied = 0;
    for (int m = 0; m < s.matchCount(); ++m) {
        const std::size_t* o = s.match(m);
        if (o[0] < copied || o[1] < o[0]) continue;  // never happens with the scan above
        out.append(s.subject, copied, o[0] - copied);
        s.appendReplacement(out, replacement, m);
        copied = o[1];
    }
    out.append(s.subject, copied, std::string::npos);
    return out;
}

int RegexMatcher::matchCount() const { return state_->matchCount(); }

std::string RegexMatcher::matchText(int index, int* position) const {
    return state_->text(index, 0, position);
}

std::string RegexMatcher::groupText(int matchIndex, int groupIndex, int* position) const {
    if (groupIndex < 1) {
        if (position != nullptr) *position = -1;
        return {};
    }
    return state_->text(matchIndex, groupIndex, position);
}

int RegexMatcher::groupCount() const {
    const State& s = *state_;
    return s.matchCount() > 0 ? s.captureCount : 0;
}

}  // namespace tarvo
