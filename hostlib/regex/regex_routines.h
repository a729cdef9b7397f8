// The routines behind the regular-expression script functions: matching a group, trying
// alternatives, replacing, replacing pairs, and the two pick loops that hand every match or
// piece to a script callback.
//
// The last argument of the first four is an object to reuse (nullptr: the routine makes its
// own and frees it). Texts in and out are UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "engine/variant.h"

namespace kolvane {

class RunServices;
class TfsScript;
class TRegExp;

// Whether the whole of [text] is a decimal number: optional sign, digits with an optional
// fraction, optional exponent.
bool IsNumberText(std::u16string_view text);

// RegMatch: the group [mode] of the first match of [pattern] in [source] (mode 0 the whole
// match, n the n-th group, -1 the pattern itself, a name the named group); "" when there is no
// match, and "" from the moment any error arises.
std::u16string RegMatchText(std::u16string_view source, std::u16string_view pattern,
                            const Variant& mode, TRegExp* reuse);
// RegMatchs: RegMatchText of each non-empty alternative of [patterns] ("||"-separated) in
// turn, until one matches.
std::u16string RegMatchAlternatives(std::u16string_view source, std::u16string_view patterns,
                                    const Variant& mode, TRegExp* reuse);
// RegReplace: every match of [pattern] in [source] replaced by [target]; a "(reg)" marker at
// the start of a line of [pattern] is removed first. Pattern errors are raised.
std::u16string RegReplaceText(std::u16string_view source, std::u16string_view pattern,
                              std::u16string_view target, TRegExp* reuse);
// RegReplaces: the (find, replace) pairs of [list] ("||"-separated) applied in order; a find
// that starts with "(reg)" is a pattern, any other is replaced ignoring case.
std::u16string RegReplacePairs(std::u16string_view source, std::u16string_view list,
                               TRegExp* reuse);

// RegPick: calls the script function [fun] (looked up from [caller]) with (object, match text
// [, para]) for every match of [pattern] in [source], until the run is stopped. Every error
// stops the run; only pattern errors are logged.
void PickByPattern(RunServices& run, TfsScript& caller, std::u16string_view fun,
                   std::u16string_view source, std::u16string_view pattern, const Variant& para);
// SplitPick: calls [fun] with (index, piece [, para]) for every piece of [source] split at
// [separator], or at the pattern after a leading "(reg)". Errors of the callback propagate.
void PickBySeparator(RunServices& run, TfsScript& caller, std::u16string_view fun,
                     std::u16string_view source, std::u16string_view separator,
                     const Variant& para);

}  // namespace kolvane
