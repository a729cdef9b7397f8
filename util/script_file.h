// Reading and saving script files (".kvn"), and the CR LF text of a string list.
//
// A script file remembers the encoding it was read in, so that saving it changes nothing but
// the text: a byte-order mark selects UTF-8 or UTF-16; without one, bytes that are valid UTF-8
// and hold non-ASCII are UTF-8, anything else is in the ANSI code page. Nothing the user typed is
// lost on saving: text that the ANSI code page cannot represent is saved as UTF-8 with a mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/stream.h"

namespace kolvane {

// How a script file's text is stored.
enum class ScriptEncoding {
    kAnsi,      // the ANSI code page, no mark
    kUtf8,      // UTF-8 without a mark
    kUtf8Mark,  // UTF-8 after EF BB BF
    kUtf16LE,   // UTF-16 little-endian after FF FE
    kUtf16BE,   // UTF-16 big-endian after FE FF
};

// A script's text and the encoding it was read in (or will be saved in).
struct ScriptText {
    std::u16string text;
    ScriptEncoding encoding = ScriptEncoding::kAnsi;
};

// Decodes the bytes of a script file; the mark, when there is one, is not part of the text.
ScriptText DecodeScriptBytes(std::string_view bytes);

// Reads the script file [path] whole; an unreadable file raises EFOpenError, and so does one
// not of [kinds] (a run's includes pass FileKinds::Regular: a pipe would hold the compile).
ScriptText ReadScriptFile(const std::string& path, FileKinds kinds = FileKinds::Any);

// The encoding a text that was never saved gets: the ANSI code page when it represents every
// character, otherwise UTF-8 with a mark.
ScriptEncoding EncodingForNewText(std::u16string_view text);

// The encoding [text] is saved in when it was read in [encoding]: the same one, except that
// ANSI text holding characters the code page cannot represent moves to UTF-8 with a mark.
ScriptEncoding EncodingForSaving(std::u16string_view text, ScriptEncoding encoding);

// The bytes of [text] in [encoding], the mark included.
std::string EncodeScriptText(std::u16string_view text, ScriptEncoding encoding);

// Saves [script] to [path] (created or replaced) in the encoding EncodingForSaving chooses and
// returns that encoding, which the caller keeps for the next save. A failure raises
// EFCreateError.
ScriptEncoding SaveScriptFile(const std::string& path, const ScriptText& script);

// The lines of [text], split at CR LF, LF or CR; a break at the very end starts no further line.
std::vector<std::u16string> SplitTextLines(std::u16string_view text);

// [text] as a string list gives it back: every line of SplitTextLines followed by CR LF.
std::u16string JoinLinesCrLf(std::u16string_view text);

}  // namespace kolvane
