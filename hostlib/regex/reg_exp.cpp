// TRegExp over PCRE2: compiling with the fixed options, matching with limits, groups,
// replace-all and split; and the per-thread cache of compiled patterns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "hostlib/regex/reg_exp.h"

#include <pcre2.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <optional>
#include <utility>

#include "hostlib/regex/replacement_text.h"
#include "hostlib/regex/search_budget.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// Match limits: a pattern that backtracks catastrophically ends with a clear error instead of
// running for ever. The match limit bounds the work of one attempt at one start position (some
// 60 ms with the JIT), the depth and heap limits the memory its backtracking may take; the whole
// call is bounded by its SearchBudget.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000'000;
constexpr std::uint32_t kHeapLimitKiB = 512 * 1024;
// The JIT's stack grows on demand from 32 KiB up to this size.
constexpr std::size_t kJitStackMax = 8 << 20;

constexpr const char* kMatchLimitMessage =
    "Regular expression too complex: the search exceeded its limit (the pattern backtracks "
    "too much)";
constexpr const char* kInvalidSubjectMessage =
    "Regular expression subject is not valid UTF-8 (byte %zu)";
constexpr const char* kSubjectTooLargeMessage =
    "Regular expression subject too large (%zu bytes; at most %zu)";

std::string FormatMessage(const char* format, std::size_t a, std::size_t b = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// The length of the UTF-8 character starting with [lead] (1 for a byte that starts none).
std::size_t Utf8CharLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The offset of the first byte of [bytes] that is not part of well-formed UTF-8, or npos.
std::size_t FirstInvalidUtf8(std::string_view bytes) {
    // Fast path: runs of ASCII, eight bytes at a time.
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        if (i >= n) break;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t minimum;
        std::uint32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else {
            return i;
        }
        if (i + length > n) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return i;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return std::string_view::npos;
}

// The callout every compiled pattern begins with: PCRE2 calls it once at each start position it
// tries (after its start-of-match optimisations have skipped what cannot match), which is where
// the call's budget and the stop request are checked.
constexpr std::string_view kAttemptCallout = "(?C)";

// Where the attempt callout goes in [pattern]: after the option settings such as "(*UTF)" or
// "(*LIMIT_MATCH=100)" that PCRE2 takes only at the very start.
std::size_t CalloutPlace(std::string_view pattern) {
    std::size_t at = 0;
    while (pattern.substr(at, 2) == "(*") {
        std::size_t end = at + 2;
        while (end < pattern.size() && ((pattern[end] >= 'A' && pattern[end] <= 'Z') ||
                                        (pattern[end] >= '0' && pattern[end] <= '9') ||
                                        pattern[end] == '_' || pattern[end] == '=')) {
            ++end;
        }
        if (end == at + 2 || end >= pattern.size() || pattern[end] != ')') break;
        at = end + 1;
    }
    return at;
}

// PCRE2 calls this at each start position; [data] is the call's SearchBudget. A negative answer
// ends the search with that code.
int AttemptCallout(pcre2_callout_block*, void* data) {
    return static_cast<SearchBudget*>(data)->Check() == SearchBudget::Verdict::kGoOn
               ? 0
               : PCRE2_ERROR_CALLOUT;
}

// PCRE2's compile options for an option set.
std::uint32_t CompileOptions(std::int32_t options) {
    // Every object matches UTF-8 and never splits a character (\C is refused).
    std::uint32_t flags = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (options & kRegExpCaseLess) flags |= PCRE2_CASELESS;
    if (options & kRegExpMultiLine) flags |= PCRE2_MULTILINE;
    if (options & kRegExpSingleLine) flags |= PCRE2_DOTALL;
    if (options & kRegExpExtended) flags |= PCRE2_EXTENDED;
    if (options & kRegExpAnchored) flags |= PCRE2_ANCHORED;
    if (options & kRegExpUnGreedy) flags |= PCRE2_UNGREEDY;
    if (options & kRegExpNoAutoCapture) flags |= PCRE2_NO_AUTO_CAPTURE;
    return flags;
}

// The per-thread match context: the limits and a JIT stack that can grow.
class MatchContext {
  public:
    MatchContext() {
        context_ = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
        pcre2_set_heap_limit(context_, kHeapLimitKiB);
        jitStack_ = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
        if (jitStack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
    }
    ~MatchContext() {
        pcre2_match_context_free(context_);
        if (jitStack_ != nullptr) pcre2_jit_stack_free(jitStack_);
    }
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;
    pcre2_match_context* Get() const { return context_; }

  private:
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
};

pcre2_match_context* ThreadMatchContext() {
    thread_local MatchContext context;
    return context.Get();
}

}  // namespace

// A compiled pattern, shared read-only by every object that uses the same pattern and options.
class CompiledPattern {
  public:
    CompiledPattern(pcre2_code* code, bool jit) : code_(code), jit_(jit) {
        std::uint32_t count = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
        captureCount_ = static_cast<int>(count);
    }
    ~CompiledPattern() { pcre2_code_free(code_); }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    pcre2_code* Code() const { return code_; }
    bool Jit() const { return jit_; }
    int CaptureCount() const { return captureCount_; }

  private:
    pcre2_code* code_;
    bool jit_;
    int captureCount_ = 0;
};

namespace {

// Compiles [pattern] with [options]; raises the component's compile error.
std::shared_ptr<const CompiledPattern> CompilePattern(const std::string& pattern,
                                                      std::int32_t options) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    const std::size_t place = CalloutPlace(pattern);
    std::string withCallout = pattern;
    withCallout.insert(place, kAttemptCallout);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(withCallout.data()), withCallout.size(),
                      CompileOptions(options), &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (code == nullptr) {
        // The offset in the pattern as written.
        if (errorOffset >= place + kAttemptCallout.size()) errorOffset -= kAttemptCallout.size();
        PCRE2_UCHAR text[256];
        if (pcre2_get_error_message(errorCode, text, sizeof text) < 0) text[0] = 0;
        std::string message = kRegExpCompileError;
        message.replace(message.find("%d"), 2, std::to_string(errorOffset));
        message.replace(message.find("%s"), 2, reinterpret_cast<const char*>(text));
        Raise(kRegExpErrorClass, message);
    }
    // The JIT when the library has it; the interpreter otherwise.
    const bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return std::make_shared<const CompiledPattern>(code, jit);
}

// The recently compiled patterns of this thread, most recent first. Compiled code is
// read-only, so objects share it.
class PatternCache {
  public:
    std::shared_ptr<const CompiledPattern> Get(const std::string& pattern, std::int32_t options) {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->options == options && entry->pattern == pattern) {
                entries_.splice(entries_.begin(), entries_, entry);
                return entries_.front().compiled;
            }
        }
        std::shared_ptr<const CompiledPattern> compiled = CompilePattern(pattern, options);
        entries_.push_front({pattern, options, compiled});
        if (entries_.size() > kCapacity) entries_.pop_back();
        return compiled;
    }

  private:
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        std::string pattern;
        std::int32_t options;
        std::shared_ptr<const CompiledPattern> compiled;
    };
    std::list<Entry> entries_;
};

std::shared_ptr<const CompiledPattern> CachedPattern(const std::string& pattern,
                                                     std::int32_t options) {
    thread_local PatternCache cache;
    return cache.Get(pattern, options);
}

}  // namespace

TRegExp::TRegExp() = default;

TRegExp::~TRegExp() {
    if (matchData_ != nullptr) pcre2_match_data_free(matchData_);
}

void TRegExp::SetPattern(std::string pattern) {
    if (pattern != pattern_) {
        pattern_ = std::move(pattern);
        compiled_.reset();
        matched_ = false;
    }
}

void TRegExp::SetSubject(std::string subject) {
    if (subject.size() > kRegExpMaxSubjectBytes) {
        Raise(kRegExpErrorClass,
              FormatMessage(kSubjectTooLargeMessage, subject.size(), kRegExpMaxSubjectBytes));
    }
    subject_ = std::move(subject);
    subjectChecked_ = false;
    start_ = 1;
    matched_ = false;
}

void TRegExp::SetOptions(std::int32_t options) {
    if (options != options_) {
        options_ = options;
        compiled_.reset();
        matched_ = false;
    }
}

void TRegExp::Prepare() {
    if (compiled_ == nullptr) {
        matched_ = false;
        compiled_ = CachedPattern(pattern_, options_);
        const auto pairs = static_cast<std::uint32_t>(compiled_->CaptureCount() + 1);
        if (matchData_ == nullptr || pairs > matchDataPairs_) {
            if (matchData_ != nullptr) pcre2_match_data_free(matchData_);
            matchData_ = pcre2_match_data_create(pairs, nullptr);
            matchDataPairs_ = pairs;
        }
    }
    if (!subjectChecked_) {
        // Checked once per subject, so every search can skip PCRE2's own check, which would
        // scan the rest of the subject again on each call.
        const std::size_t bad = FirstInvalidUtf8(subject_);
        if (bad != std::string_view::npos) {
            Raise(kRegExpErrorClass, FormatMessage(kInvalidSubjectMessage, bad));
        }
        subjectChecked_ = true;
    }
}

// The budget of the call that makes it, or the one of the call it is part of (a search inside
// ReplaceAll or Split counts against theirs).
class TRegExp::BudgetScope {
  public:
    explicit BudgetScope(TRegExp& regExp) : regExp_(regExp) {
        if (regExp_.budget_ == nullptr) {
            own_.emplace(regExp_.subject_.size());
            regExp_.budget_ = &*own_;
        }
    }
    ~BudgetScope() {
        if (own_) regExp_.budget_ = nullptr;
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

  private:
    TRegExp& regExp_;
    std::optional<SearchBudget> own_;
};

bool TRegExp::Search(std::size_t offset) {
    Prepare();
    matched_ = false;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(subject_.data());
    pcre2_match_context* context = ThreadMatchContext();
    pcre2_set_callout(context, AttemptCallout, budget_);
    const int result = compiled_->Jit()
                           ? pcre2_jit_match(compiled_->Code(), subject, subject_.size(), offset, 0,
                                             matchData_, context)
                           : pcre2_match(compiled_->Code(), subject, subject_.size(), offset,
                                         PCRE2_NO_UTF_CHECK, matchData_, context);
    if (result == PCRE2_ERROR_NOMATCH || result == PCRE2_ERROR_PARTIAL) return false;
    if (result < 0) {
        if (result == PCRE2_ERROR_CALLOUT && budget_->Last() == SearchBudget::Verdict::kStopped) {
            throw RunStopped();
        }
        if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
            result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_JIT_STACKLIMIT ||
            result == PCRE2_ERROR_CALLOUT) {
            Raise(kRegExpErrorClass, kMatchLimitMessage);
        }
        PCRE2_UCHAR text[256];
        if (pcre2_get_error_message(result, text, sizeof text) < 0) text[0] = 0;
        Raise(kRegExpErrorClass, std::string("Regular expression match failed: ") +
                                     reinterpret_cast<const char*>(text));
    }
    matched_ = true;
    const std::size_t* ovector = Ovector();
    std::size_t next = ovector[1];
    if (ovector[0] == ovector[1]) {
        // An empty match: the next search starts one character further, never inside one.
        next +=
            next < subject_.size() ? Utf8CharLength(static_cast<unsigned char>(subject_[next])) : 1;
    }
    start_ = static_cast<std::int64_t>(next) + 1;
    return true;
}

bool TRegExp::Match() {
    const BudgetScope budget(*this);
    return Search(0);
}

bool TRegExp::MatchAgain() {
    if (static_cast<std::uint64_t>(start_ - 1) > subject_.size()) {
        matched_ = false;
        return false;
    }
    const BudgetScope budget(*this);
    return Search(static_cast<std::size_t>(start_ - 1));
}

const std::size_t* TRegExp::Ovector() const {
    return pcre2_get_ovector_pointer(matchData_);
}

void TRegExp::RequireMatch() const {
    if (!matched_) Raise(kRegExpErrorClass, kRegExpNoMatch);
}

std::string_view TRegExp::MatchedText() const {
    RequireMatch();
    const std::size_t* ovector = Ovector();
    return std::string_view(subject_).substr(ovector[0], ovector[1] - ovector[0]);
}

std::size_t TRegExp::MatchedOffset() const {
    RequireMatch();
    return Ovector()[0];
}

std::size_t TRegExp::MatchedLength() const {
    RequireMatch();
    return Ovector()[1] - Ovector()[0];
}

int TRegExp::GroupCount() const {
    RequireMatch();
    return compiled_->CaptureCount();
}

std::string_view TRegExp::Group(int index) const {
    RequireMatch();
    if (index < 0 || index > compiled_->CaptureCount()) return {};
    const std::size_t* ovector = Ovector();
    const std::size_t begin = ovector[2 * index];
    const std::size_t end = ovector[2 * index + 1];
    if (begin == PCRE2_UNSET || end < begin) return {};
    return std::string_view(subject_).substr(begin, end - begin);
}

int TRegExp::GroupIndex(std::string_view name) {
    if (compiled_ == nullptr) Prepare();
    const std::string terminated(name);
    return pcre2_substring_number_from_name(compiled_->Code(),
                                            reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
}

bool TRegExp::ReplaceAll(std::string_view replacement) {
    const BudgetScope budget(*this);
    if (!Match()) return false;
    if (!replacement.empty()) replacement_ = replacement;
    std::string result;
    result.reserve(subject_.size());
    std::size_t copied = 0;
    do {
        const std::size_t* ovector = Ovector();
        result.append(subject_, copied, ovector[0] - copied);
        AppendExpandedReplacement(result, replacement_, *this);
        copied = ovector[1];
    } while (MatchAgain());
    result.append(subject_, copied, std::string::npos);
    SetSubject(std::move(result));
    return true;
}

std::vector<std::string> TRegExp::Split() {
    const BudgetScope budget(*this);
    std::vector<std::string> pieces;
    if (!Match()) {
        pieces.push_back(subject_);
        return pieces;
    }
    std::size_t copied = 0;
    do {
        const std::size_t* ovector = Ovector();
        pieces.emplace_back(subject_, copied, ovector[0] - copied);
        copied = ovector[1];
    } while (MatchAgain());
    pieces.emplace_back(subject_, copied, std::string::npos);
    return pieces;
}

std::unique_ptr<TRegExp> CreateRegExp(std::u16string_view regex, std::u16string_view source) {
    auto regExp = std::make_unique<TRegExp>();
    if (!regex.empty()) regExp->SetPattern(TextToUtf8(regex));
    if (!source.empty()) regExp->SetSubject(TextToUtf8(source));
    return regExp;
}

}  // namespace kolvane
