// Small stateless text routines shared by the host libraries: list lookup, splitting,
// replacement (exact or ignoring case), Unix time, the text-file writer and the program folder.
//
// Text is UTF-16; narrow data is bytes. Where scripts see an ArrayString, these routines return
// a vector of text that the host library wraps into a script array.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// The index of the first entry of [list] equal to [value] when ASCII letters are compared
// without regard to case (no other characters are folded), or -1.
int TextIndexOf(std::u16string_view value, const std::vector<std::u16string>& list);

// [s] with every occurrence of [oldText] replaced by [newText], matched case-insensitively by
// upper-casing both sides; occurrences are found left to right and do not overlap. An empty
// [oldText] changes nothing.
std::u16string ReplaceTextAll(std::u16string_view s, std::u16string_view oldText,
                              std::u16string_view newText);

// [s] with [oldText] replaced by [newText]: every occurrence when [all], otherwise only the
// first; matched as ReplaceTextAll does when [ignoreCase], otherwise exactly. Occurrences are
// found left to right and do not overlap; an empty [oldText] changes nothing.
std::u16string ReplaceText(std::u16string_view s, std::u16string_view oldText,
                           std::u16string_view newText, bool ignoreCase, bool all);

// [text] without its leading and trailing characters up to and including the space (spaces
// and control characters).
std::u16string TrimText(std::u16string_view text);

// The pieces of [s] between exact occurrences of [separator]; always at least one piece, empty
// pieces kept. An empty separator gives [s] as the only piece.
std::vector<std::u16string> SplitToArray(std::u16string_view s, std::u16string_view separator);

// Seconds since 1970-01-01 00:00 of the date-time [dateTime] (days since 1899-12-30, the
// fraction being the time of day), rounded to the nearest second with ties to even.
std::int64_t DateTimeToUnixSeconds(double dateTime);

// Writes [data] byte for byte to [path]: mode 0 creates or replaces the file (through
// FileReplacement, so a failed write leaves the old file whole), mode 2 appends (creating the
// file when it is missing). A relative path is taken from the program folder and
// the file's folder is created with its parents. Returns false on any failure, and for a name
// holding a NUL character.
bool WriteTextFile(int mode, std::u16string_view path, std::string_view data);

// The folder of the running program, without a trailing "/": KOLVANE_HOME when set, else the
// folder of the executable, unless SetProgramFolder has recorded another.
std::u16string ProgramFolder();

// Records [folder] as the program folder (start-up and tests); a trailing "/" is dropped.
void SetProgramFolder(std::u16string_view folder);

// Forgets a recorded program folder, so that the next read looks at KOLVANE_HOME and the
// executable again (tests).
void ResetProgramFolder();

}  // namespace kolvane
