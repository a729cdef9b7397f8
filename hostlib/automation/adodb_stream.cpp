// ADODB.Stream: Open, Close, Type, Charset, Position, Size, EOS, Read, Write, ReadText,
// WriteText, SkipLine, SetEOS, LoadFromFile, SaveToFile, CopyTo, Flush, State, LineSeparator.
#include "hostlib/automation/adodb_stream.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/variables.h"
#include "util/charset.h"
#include "util/file_replacement.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {

namespace {

using Self = TAdodbStream;

// The first two of these texts, and the third, reach the script through Fail, as the description
// of an automation error whose source is the ProgID.
constexpr const char* kNotInContext = "Operation is not allowed in this context.";
constexpr const char* kFileError = "File could not be opened.";
constexpr const char* kWriteError = "Write to file failed.";
// Read and CopyTo take any negative count as "all"; only ReadText tells -2 apart from the other
// negative counts.
constexpr std::int32_t kReadAll = -1;
constexpr std::int32_t kReadLine = -2;

// These names are settled before any code page lookup: Mark, Encode and Decode handle them by
// hand, two bytes for each UTF-16 unit. Case does not matter.
bool IsUnicode(const std::u16string& charset) {
    return UpperCaseName(charset) == u"UNICODE" || UpperCaseName(charset) == u"UTF-16" ||
           UpperCaseName(charset) == u"UTF-16LE";
}

// Decides only which mark is written and skipped; the conversion itself goes through the code
// page, as for the other charsets.
bool IsUtf8(const std::u16string& charset) {
    return UpperCaseName(charset) == u"UTF-8";
}

// Anything but 13 and 10 means CR LF, not just the default -1, because the LineSeparator property
// stores whatever number it is given.
std::u16string Separator(const Self& self) {
    return self.lineSeparator_ == 13 ? u"\r" : self.lineSeparator_ == 10 ? u"\n" : u"\r\n";
}

// Scripts may pass Windows paths, so "a\b.txt" becomes "a/b.txt" before the text is turned into
// UTF-8.
std::filesystem::path PathOf(const Variant& value) {
    std::u16string text = value.ToText();
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return std::filesystem::path(TextToUtf8(text));
}

// Starts empty at position 0. Type, charset and line separator are left alone, so a script may set
// them before or after opening.
Variant Open(Self& self, DispatchCall, std::span<Variant>) {
    if (self.open_) self.Fail(kNotInContext);
    self.open_ = true;
    self.bytes_.clear();
    self.position_ = 0;
    return Variant();
}

// Drops the content without saving it. A second Close fails in RequireOpen.
Variant Close(Self& self, DispatchCall, std::span<Variant>) {
    self.RequireOpen();
    self.open_ = false;
    self.bytes_.clear();
    self.position_ = 0;
    return Variant();
}

// Answers on a closed stream too, since it is how a script finds out whether the stream is open.
Variant State(Self& self, DispatchCall, std::span<Variant>) {
    return Variant::FromInteger(self.open_ ? 1 : 0);
}

// Type and Charset change only at the start of the stream.
Variant Type(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromInteger(self.type_);
    const std::int32_t type = PutValue(args).ToInteger();
    if (type != Self::kTypeBinary && type != Self::kTypeText) self.Fail(kNotInContext);
    // The bytes stay as they are and only their reading changes. A script that wrote text and
    // wants its bytes sets Position to 0, then Type to 1, and Read then returns the mark as well.
    if (self.open_ && self.position_ != 0) self.Fail(kNotInContext);
    self.type_ = type;
    return Variant();
}

Variant Charset(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromText(self.charset_);
    const std::u16string charset = PutValue(args).ToText();
    // A name is refused here unless Encode and Decode can act on it, either by hand or through a
    // code page.
    if (!IsUnicode(charset) && !CodePageFromName(TextToUtf8(charset))) self.Fail(kNotInContext);
    if (self.open_ && self.position_ != 0) self.Fail(kNotInContext);
    self.charset_ = charset;
    return Variant();
}

Variant LineSeparator(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromInteger(self.lineSeparator_);
    self.lineSeparator_ = PutValue(args).ToInteger();
    return Variant();
}

Variant Position(Self& self, DispatchCall call, std::span<Variant> args) {
    self.RequireOpen();
    if (call != DispatchCall::PropertyPut) {
        return Variant::FromInteger(static_cast<std::int32_t>(self.position_));
    }
    const std::int32_t position = PutValue(args).ToInteger();
    // The end itself is a valid position: with 10 bytes, 10 is accepted and 11 fails. Read and
    // CopyTo subtract the position from the size without a check, so it must never pass the end.
    // The sign is tested first because the cast would turn a negative number into a huge one.
    if (position < 0 || static_cast<std::size_t>(position) > self.bytes_.size()) {
        self.Fail(kNotInContext);
    }
    self.position_ = static_cast<std::size_t>(position);
    return Variant();
}

Variant Size(Self& self, DispatchCall, std::span<Variant>) {
    self.RequireOpen();
    return Variant::FromInteger(static_cast<std::int32_t>(self.bytes_.size()));
}

Variant EOS(Self& self, DispatchCall, std::span<Variant>) {
    self.RequireOpen();
    return Variant::FromBoolean(self.position_ >= self.bytes_.size());
}

Variant SetEOS(Self& self, DispatchCall, std::span<Variant>) {
    self.RequireOpen();
    // Cuts off everything from the position on, which leaves the position at the new end; at
    // position 0 the stream becomes empty.
    self.bytes_.resize(self.position_);
    return Variant();
}

// Read(count = all): bytes from the position, as a narrow value.
Variant Read(Self& self, DispatchCall, std::span<Variant> args) {
    self.RequireOpen();
    if (self.type_ != Self::kTypeBinary) self.Fail(kNotInContext);
    const std::int32_t count = HasArgument(args, 0) ? args[0].ToInteger() : kReadAll;
    const std::size_t available = self.bytes_.size() - self.position_;
    // With 10 bytes and the position at 4, Read(100) takes the 6 that are left and Read(0) takes
    // none. Asking for too much is no error.
    const std::size_t take =
        count < 0 ? available : std::min(available, static_cast<std::size_t>(count));
    Variant result = Variant::FromNarrow(self.bytes_.substr(self.position_, take));
    self.position_ += take;
    return result;
}

// Write(bytes): a narrow value's bytes, or an array of byte values.
Variant Write(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    self.RequireOpen();
    if (self.type_ != Self::kTypeBinary) self.Fail(kNotInContext);
    const Variant& data = args[0];
    if (data.IsNarrow()) {
        self.WriteBytes(data.NarrowBytes());
    } else if (data.IsArray() && data.ArrayDimCount() == 1) {
        // The elements are gathered first, so one that cannot be converted raises before the
        // stream has changed.
        std::string bytes;
        for (std::int32_t i = data.ArrayLowBound(1); i <= data.ArrayHighBound(1); ++i) {
            // Only the low eight bits are kept: 65 gives the byte 0x41, and 256 gives 0.
            bytes.push_back(static_cast<char>(data.ArrayGet(i).ToInteger()));
        }
        self.WriteBytes(bytes);
    } else {
        throw AutomationError(kDispatchTypeMismatch, "", "");
    }
    return Variant();
}

// WriteText(text, option): option 1 adds the line separator.
Variant WriteText(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    self.RequireOpen();
    if (self.type_ != Self::kTypeText) self.Fail(kNotInContext);
    std::u16string text = args[0].ToText();
    // The separator is added before encoding so that it is written in the charset as well: CR LF
    // takes four bytes in Unicode and two in UTF-8.
    if (HasArgument(args, 1) && args[1].ToInteger() == 1) text += Separator(self);
    // The mark goes in front of whatever is written at position 0. "ab" in Unicode on an empty
    // stream gives FF FE 61 00 62 00 and leaves the position at 6. A charset without a mark writes
    // nothing here.
    if (self.position_ == 0) self.WriteBytes(self.Mark());
    self.WriteBytes(self.Encode(text));
    return Variant();
}

// ReadText(count = all; -2 one line): characters from the position, past the mark at the start.
Variant ReadText(Self& self, DispatchCall, std::span<Variant> args) {
    self.RequireOpen();
    if (self.type_ != Self::kTypeText) self.Fail(kNotInContext);
    const std::string mark = self.Mark();
    // The mark is skipped only if the bytes really begin with it, so content loaded without one
    // loses nothing. Left in place, it would be decoded as part of the text.
    if (self.position_ == 0 && !mark.empty() && self.bytes_.compare(0, mark.size(), mark) == 0) {
        self.position_ = mark.size();
    }
    const std::u16string rest =
        self.Decode(std::string_view(self.bytes_).substr(self.position_));
    const std::int32_t count = HasArgument(args, 0) ? args[0].ToInteger() : kReadAll;
    std::u16string taken;
    std::size_t consumed = rest.size();
    if (count == kReadLine) {
        const std::u16string separator = Separator(self);
        // When no separator is left, find returns npos and the whole rest is the line. From
        // "a\r\nb" the first call takes "a" and consumes 3 characters, the second takes "b" and
        // consumes 1.
        const std::size_t end = rest.find(separator);
        taken = rest.substr(0, end);
        consumed = end == std::u16string::npos ? rest.size() : end + separator.size();
    } else if (count >= 0 && static_cast<std::size_t>(count) < rest.size()) {
        taken = rest.substr(0, static_cast<std::size_t>(count));
        consumed = taken.size();
    } else {
        taken = rest;
    }
    // The position moves by the bytes of what was consumed.
    self.position_ += self.Encode(rest.substr(0, consumed)).size();
    // Encoding the text again can give more bytes than it was decoded from, for instance with
    // malformed input. The cap keeps the position inside the stream, as Read and CopyTo need.
    self.position_ = std::min(self.position_, self.bytes_.size());
    return Variant::FromText(taken);
}

Variant SkipLine(Self& self, DispatchCall call, std::span<Variant>) {
    // Goes through ReadText with a count of -2 and drops the line, so it needs a text stream and
    // skips the mark in the same way.
    Variant line = Variant::FromInteger(kReadLine);
    ReadText(self, call, std::span<Variant>(&line, 1));
    return Variant();
}

// LoadFromFile(path): the stream becomes the file's bytes, the position 0. Only a regular file
// is read: a pipe would wait for a writer, a device has no end. A name holding a NUL character
// fails before anything is opened.
Variant LoadFromFile(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    self.RequireOpen();
    const std::filesystem::path path = PathOf(args[0]);
    // Read into a local first, so that a file that cannot be read leaves the stream's content and
    // position as they were.
    std::string bytes;
    try {
        FileStream in(path.native(), FileStream::kOpenRead, FileKinds::Regular);
        bytes = in.ReadRest();
    } catch (const RunStopped&) {
        throw;
    } catch (const Error&) {
        self.Fail(kFileError);
    }
    self.bytes_ = std::move(bytes);
    self.position_ = 0;
    return Variant();
}

// SaveToFile(path, options): 1 creates a new file only, 2 replaces one. The bytes go into a
// file beside the target that is renamed over it, so a write that fails half-way (a full disk)
// leaves a file it would replace as it was.
Variant SaveToFile(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    self.RequireOpen();
    // The whole content is saved whatever the position, and the position does not move.
    const std::filesystem::path path = PathOf(args[0]);
    if (!IsUsableFileName(path.native())) self.Fail(kFileError);
    const std::int32_t options = HasArgument(args, 1) ? args[1].ToInteger() : 1;
    std::error_code error;
    // Every option but 2 refuses an existing file, and so does leaving the option out. The
    // error_code form keeps a failed check from throwing; it then counts as "does not exist" and
    // the save goes on.
    if (options != 2 && std::filesystem::exists(path, error)) self.Fail(kWriteError);
    // Held in an optional so that creating the file and writing it sit in separate try blocks: the
    // first fails with "File could not be opened.", the second with "Write to file failed."
    std::optional<FileReplacement> out;
    try {
        out.emplace(path.native());
    } catch (const Error&) {
        self.Fail(kFileError);
    }
    try {
        out->WriteBuffer(self.bytes_.data(), static_cast<std::int64_t>(self.bytes_.size()));
        out->Commit();
    } catch (const Error&) {
        self.Fail(kWriteError);
    }
    return Variant();
}

// CopyTo(destination, count = all): bytes from the position into another stream.
Variant CopyTo(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    self.RequireOpen();
    // Only another stream of this class will do, because the bytes are put straight into it; any
    // other object or value is a type mismatch. Neither stream's type is looked at, so nothing is
    // converted and no mark is added.
    auto* target = args[0].IsDispatch() ? dynamic_cast<TAdodbStream*>(args[0].Dispatch()) : nullptr;
    if (target == nullptr) throw AutomationError(kDispatchTypeMismatch, "", "");
    target->RequireOpen();
    const std::int32_t count = HasArgument(args, 1) ? args[1].ToInteger() : kReadAll;
    const std::size_t available = self.bytes_.size() - self.position_;
    const std::size_t take =
        count < 0 ? available : std::min(available, static_cast<std::size_t>(count));
    target->WriteBytes(std::string_view(self.bytes_).substr(self.position_, take));
    self.position_ += take;
    return Variant();
}

// The bytes live in memory and reach a file only through SaveToFile, so there is nothing to push
// out beyond the check that the stream is open.
Variant Flush(Self& self, DispatchCall, std::span<Variant>) {
    self.RequireOpen();
    return Variant();
}

// A handler that leaves its DispatchCall unnamed answers reads, writes and calls alike; the others
// test for PropertyPut themselves.
constexpr TAutomationObject::Member<Self> kMembers[] = {
    {u"Open", Open},
    {u"Close", Close},
    {u"State", State},
    {u"Type", Type},
    {u"Charset", Charset},
    {u"LineSeparator", LineSeparator},
    {u"Position", Position},
    {u"Size", Size},
    {u"EOS", EOS},
    {u"SetEOS", SetEOS},
    {u"Read", Read},
    {u"Write", Write},
    {u"ReadText", ReadText},
    {u"WriteText", WriteText},
    {u"SkipLine", SkipLine},
    {u"LoadFromFile", LoadFromFile},
    {u"SaveToFile", SaveToFile},
    {u"CopyTo", CopyTo},
    {u"Flush", Flush},
};

}  // namespace

Variant TAdodbStream::Invoke(std::u16string_view name, DispatchCall call,
                             std::span<Variant> args) {
    return Dispatch<Self>(*this, kMembers, name, call, args);
}

void TAdodbStream::RequireOpen() const {
    if (!open_) Fail("Operation is not allowed when the object is closed.");
}

// The string is grown first so that the replaced range lies wholly inside it. "abcdef" at position
// 4 with "XYZ" grows to 7 bytes and becomes "abcdXYZ", position 7. Inside the content bytes are
// overwritten, not inserted: "Z" at position 1 of "abc" gives "aZc".
void TAdodbStream::WriteBytes(std::string_view bytes) {
    if (position_ + bytes.size() > bytes_.size()) bytes_.resize(position_ + bytes.size());
    bytes_.replace(position_, bytes.size(), bytes);
    position_ += bytes.size();
}

std::string TAdodbStream::Mark() const {
    if (IsUnicode(charset_)) return "\xFF\xFE";
    if (IsUtf8(charset_)) return "\xEF\xBB\xBF";
    return "";
}

// Unicode puts the low byte first, so "A" (0x0041) becomes 41 00, and surrogate pairs pass through
// unit by unit. Other charsets use their code page, or the ANSI one if the name has none. No mark
// is added here; WriteText does that.
std::string TAdodbStream::Encode(std::u16string_view text) const {
    if (IsUnicode(charset_)) {
        std::string bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }
    return EncodeText(text, CodePageFromName(TextToUtf8(charset_)).value_or(AnsiCodePage()));
}

std::u16string TAdodbStream::Decode(std::string_view bytes) const {
    if (IsUnicode(charset_)) {
        std::u16string text;
        // A lone byte at the end is left out: 41 00 42 decodes to "A".
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Without the unsigned casts a byte of 0x80 or more would be sign-extended and spoil
            // the other half of the unit.
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return text;
    }
    return DecodeBytes(bytes, CodePageFromName(TextToUtf8(charset_)).value_or(AnsiCodePage()));
}

DispatchObject* MakeAdodbStream() {
    return new TAdodbStream();
}

}  // namespace kolvane
