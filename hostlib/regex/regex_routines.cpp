// The routines behind RegMatch, RegMatchs, RegReplace, RegReplaces, RegPick and SplitPick.
#include "hostlib/regex/regex_routines.h"

#include <memory>
#include <vector>

#include "engine/messages.h"
#include "engine/platform_object.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "hostlib/per_run/run_services.h"
#include "hostlib/regex/reg_exp.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

constexpr std::u16string_view kItemSeparator = u"||";
constexpr std::u16string_view kRegMarker = u"(reg)";

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// [reuse], or a fresh object made by CreateRegExp(regex, source) and kept in [own].
TRegExp& ObjectFor(TRegExp* reuse, std::unique_ptr<TRegExp>& own, std::u16string_view regex,
                   std::u16string_view source) {
    if (reuse != nullptr) return *reuse;
    own = CreateRegExp(regex, source);
    return *own;
}

// The message of an error a pick logs: without the compile error's prefix.
std::u16string PickErrorText(const std::string& message) {
    std::string text = message;
    const std::string prefix = kRegExpCompilePrefix;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) {
        text.erase(at, prefix.size());
    }
    return Utf8ToText(text);
}

// The script function [fun] as seen from [caller]; when there is none, logs the callback
// message, stops the run and answers nullptr.
TfsProcVariable* FindCallback(RunServices& run, TfsScript& caller, std::u16string_view fun) {
    TfsCustomVariable* found = caller.Find(fun);
    if (found != nullptr && found->Kind() == TfsVariableKind::Proc) {
        return static_cast<TfsProcVariable*>(found);
    }
    run.LG(u"cant find callback\uFF1A" + std::u16string(fun) + u"\uFF0CPlease Check again.");
    run.Stop();
    return nullptr;
}

// Calls [callback] with (first, second[, para]); a callback with fewer than two parameters
// fails with the list-index error of the missing one.
void CallBack(TfsProcVariable& callback, const Variant& first, const Variant& second,
              const Variant& para) {
    const int count = callback.Count();
    if (count < 2) RaiseListIndexError(count);
    callback.Params(0)->SetValue(first);
    callback.Params(1)->SetValue(second);
    if (count > 2) callback.Params(2)->SetValue(para);
    callback.GetValue();
}

// Hands [pieces] to [callback] with their indexes while the run goes on.
void HandPieces(RunServices& run, TfsProcVariable& callback,
                const std::vector<std::u16string>& pieces, const Variant& para) {
    for (std::size_t i = 0; i < pieces.size() && !run.Terminated(); ++i) {
        CallBack(callback, Variant::FromInteger(static_cast<std::int32_t>(i)),
                 Variant::FromText(pieces[i]), para);
    }
}

}  // namespace

bool IsNumberText(std::u16string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == n;
}

std::u16string RegMatchText(std::u16string_view source, std::u16string_view pattern,
                            const Variant& mode, TRegExp* reuse) {
    std::u16string result;
    std::unique_ptr<TRegExp> own;
    try {
        TRegExp& regExp = ObjectFor(reuse, own, pattern, source);
        if (reuse != nullptr) {
            regExp.SetPattern(TextToUtf8(pattern));
            regExp.SetSubject(TextToUtf8(source));
        }
        if (regExp.Match()) {
            if (mode.IsInteger() || (mode.IsString() && IsNumberText(mode.ToText())) ||
                (mode.IsFloat() && IsNumberText(mode.ToText()))) {
                const std::int32_t index = mode.ToInteger();
                if (index == -1) {
                    result = pattern;
                } else if (index >= 0) {
                    result = Utf8ToText(regExp.Group(index));
                }
            } else if (mode.IsUnicodeString()) {
                const int index = regExp.GroupIndex(TextToUtf8(mode.Text()));
                if (index >= 0) result = Utf8ToText(regExp.Group(index));
            }
        }
    } catch (const std::exception&) {
        // RegMatch never fails: an error leaves the result as it was at that moment.
    }
    return result;
}

std::u16string RegMatchAlternatives(std::u16string_view source, std::u16string_view patterns,
                                    const Variant& mode, TRegExp* reuse) {
    std::u16string result;
    std::unique_ptr<TRegExp> own;
    TRegExp& regExp = ObjectFor(reuse, own, u"", u"");
    for (const std::u16string& piece : SplitToArray(patterns, kItemSeparator)) {
        if (piece.empty()) continue;
        result = RegMatchText(source, piece, mode, &regExp);
        if (regExp.FoundMatch()) break;
    }
    return result;
}

std::u16string RegReplaceText(std::u16string_view source, std::u16string_view pattern,
                              std::u16string_view target, TRegExp* reuse) {
    std::unique_ptr<TRegExp> own;
    // The subject is set below: a made object does not take Source now, so a large Source is
    // converted once.
    TRegExp& regExp = ObjectFor(reuse, own, pattern, u"");
    std::string patternBytes = TextToUtf8(pattern);
    if (pattern.find(kRegMarker) != std::u16string_view::npos) {
        // The marker at the start of any line goes (or becomes the remembered replacement of
        // a reused object, as ReplaceAll's rule says).
        regExp.SetPattern("^\\(reg\\)");
        regExp.SetSubject(std::move(patternBytes));
        regExp.ReplaceAll("");
        patternBytes = regExp.Subject();
    }
    regExp.SetPattern(std::move(patternBytes));
    regExp.SetSubject(TextToUtf8(source));
    regExp.ReplaceAll(TextToUtf8(target));
    return Utf8ToText(regExp.Subject());
}

std::u16string RegReplacePairs(std::u16string_view source, std::u16string_view list,
                               TRegExp* reuse) {
    std::unique_ptr<TRegExp> own;
    TRegExp& regExp = ObjectFor(reuse, own, u"", u"");
    std::u16string result(source);
    std::vector<std::u16string> items = SplitToArray(list, kItemSeparator);
    if (items.size() % 2 != 0) items.emplace_back();
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::u16string& find = items[i];
        const std::u16string& replace = items[i + 1];
        std::u16string head = find.substr(0, kRegMarker.size());
        for (char16_t& c : head) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (head == kRegMarker) {
            result = RegReplaceText(result, find, replace, &regExp);
        } else {
            result = ReplaceTextAll(result, find, replace);
        }
    }
    return result;
}

void PickByPattern(RunServices& run, TfsScript& caller, std::u16string_view fun,
                   std::u16string_view source, std::u16string_view pattern, const Variant& para) {
    TfsProcVariable* callback = FindCallback(run, caller, fun);
    if (callback == nullptr) return;
    // The object lives for this call only and belongs to no list: its handle dies with it.
    std::unique_ptr<TRegExp> regExp;
    try {
        regExp = CreateRegExp(pattern, source);
        if (regExp->Match()) {
            const Variant handle = Variant::FromInteger(regExp->Handle());
            while (regExp->FoundMatch() && !run.Terminated()) {
                CallBack(*callback, handle, Variant::FromText(Utf8ToText(regExp->MatchedText())),
                         para);
                regExp->MatchAgain();
            }
        }
    } catch (const std::exception& error) {
        run.Stop();
        const std::string message = error.what();
        if (message.find("TPerlRegEx") != std::string::npos) {
            run.LG(u"check it regex:" + std::u16string(pattern) + u";" + PickErrorText(message));
        }
    }
}

void PickBySeparator(RunServices& run, TfsScript& caller, std::u16string_view fun,
                     std::u16string_view source, std::u16string_view separator,
                     const Variant& para) {
    TfsProcVariable* callback = FindCallback(run, caller, fun);
    if (callback == nullptr) return;
    if (separator.substr(0, kRegMarker.size()) != kRegMarker) {
        HandPieces(run, *callback, SplitToArray(source, separator), para);
        return;
    }
    const std::u16string_view pattern = separator.substr(kRegMarker.size());
    std::vector<std::u16string> pieces;
    {
        try {
            std::unique_ptr<TRegExp> regExp = CreateRegExp(pattern, source);
            for (const std::string& piece : regExp->Split()) pieces.push_back(Utf8ToText(piece));
        } catch (const std::exception& error) {
            pieces.clear();
            run.LG(u"check it regex:" + std::u16string(pattern) + u";" +
                   PickErrorText(error.what()));
        }
    }
    HandPieces(run, *callback, pieces, para);
}

}  // namespace kolvane
