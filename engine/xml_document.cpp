// The XML document model and its byte reader and writer.
//
// Reading and writing walk the tree with explicit stacks instead of recursion, and items free
// their subtrees the same way, so a deeply nested document (arbitrary input) cannot exhaust the
// call stack.
#include "engine/xml_document.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/messages.h"
#include "engine/tokenizer.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"

namespace kolvane {

namespace {

// Whether two code units are equal ignoring case; ASCII is answered here, the rest by the
// simple upper-case mapping.
bool SameUnitIgnoringCase(char16_t a, char16_t b) {
    if (a == b) return true;
    if (a < 128 && b < 128) {
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        return a == b;
    }
    return UpperCaseUnit(a) == UpperCaseUnit(b);
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameUnitIgnoringCase(a[i], b[i])) return false;
    }
    return true;
}

// Appends the character with code [code]: a supplementary character as a surrogate pair, a code
// that names no character as U+FFFD.
void AppendCodePoint(std::u16string& out, std::int64_t code) {
    if (code >= 0 && code <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(code));
    } else if (code > 0xFFFF && code <= 0x10FFFF) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(u'\uFFFD');
    }
}

// Finds the attribute [name] in [text]: returns the index in [text] where its name begins and,
// through [valueStart]/[valueEnd], where its value lies (valueEnd at the closing quote or the
// end). Returns npos when there is none. This is the search for blank + NAME + '="' in the
// upper-cased text with a blank put in front, done in place because the program builder reads
// attributes of every syntax-tree node.
size_t FindAttribute(std::u16string_view text, std::u16string_view name, size_t& valueStart,
                     size_t& valueEnd) {
    const size_t length = name.size() + 2;  // name, '=' and '"'
    for (size_t at = 0; at + length <= text.size(); ++at) {
        if (at > 0 && text[at - 1] != u' ') continue;
        size_t k = 0;
        while (k < name.size() && SameUnitIgnoringCase(text[at + k], name[k])) ++k;
        if (k < name.size() || text[at + k] != u'=' || text[at + k + 1] != u'"') continue;
        valueStart = at + length;
        valueEnd = text.find(u'"', valueStart);
        if (valueEnd == std::u16string_view::npos) valueEnd = text.size();
        return at;
    }
    return std::u16string::npos;
}

// Fast path: names and attribute texts are nearly always ASCII, which every code page shares,
// so they skip the converters (grammar documents are loaded at every compile).
bool IsAscii(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Whether the closing tag name [closing] ("/NAME", bytes in the ANSI code page) ends the element
// [name], ignoring case.
bool ClosesElement(std::string_view closing, std::u16string_view name) {
    if (closing.empty() || closing[0] != '/') return false;
    const std::string_view bytes = closing.substr(1);
    if (!IsAscii(bytes)) return SameTextIgnoringCase(AnsiToText(bytes), name);
    if (bytes.size() != name.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!SameUnitIgnoringCase(static_cast<unsigned char>(bytes[i]), name[i])) return false;
    }
    return true;
}

std::u16string BytesToText(std::string_view bytes, bool utf8) {
    if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
    return utf8 ? Utf8ToText(bytes) : AnsiToText(bytes);
}

std::string TextToBytes(std::u16string_view text, bool utf8) {
    if (IsAscii(text)) return std::string(text.begin(), text.end());
    return utf8 ? TextToUtf8(text) : TextToAnsi(text);
}

}  // namespace

// ---- TfsXMLItem ----

TfsXMLItem::~TfsXMLItem() {
    Detach();
    Clear();
}

void TfsXMLItem::Detach() {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->items_;
    // Fast path: children are usually removed from the end (a walker discarding output).
    for (size_t i = siblings.size(); i-- > 0;) {
        if (siblings[i] == this) {
            siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    parent_ = nullptr;
}

void TfsXMLItem::Clear() {
    // Frees the subtree without recursion: detached items are collected on a stack and their
    // children taken over before each one is deleted.
    std::vector<TfsXMLItem*> pending;
    pending.swap(items_);
    while (!pending.empty()) {
        TfsXMLItem* item = pending.back();
        pending.pop_back();
        item->parent_ = nullptr;
        for (TfsXMLItem* child : item->items_) pending.push_back(child);
        item->items_.clear();
        delete item;
    }
}

TfsXMLItem* TfsXMLItem::Add() {
    auto* item = new TfsXMLItem();
    item->parent_ = this;
    items_.push_back(item);
    return item;
}

void TfsXMLItem::AddItem(TfsXMLItem* item) {
    InsertItem(Count(), item);
}

void TfsXMLItem::InsertItem(int index, TfsXMLItem* item) {
    if (item == nullptr) return;
    // The index counts the list as it is once the item has left its former place.
    const int limit = Count() - (item->parent_ == this ? 1 : 0);
    if (index < 0 || index > limit) {
        RaiseListIndexError(index);
    }
    item->Detach();
    item->parent_ = this;
    items_.insert(items_.begin() + index, item);
}

bool TfsXMLItem::CanTake(const TfsXMLItem* item) const {
    if (item->documentRoot_) return false;
    for (const TfsXMLItem* above = this; above != nullptr; above = above->parent_) {
        if (above == item) return false;
    }
    return true;
}

TfsXMLItem* TfsXMLItem::Items(int index) const {
    if (index < 0 || index >= Count()) {
        RaiseListIndexError(index);
    }
    return items_[index];
}

int TfsXMLItem::IndexOf(const TfsXMLItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == item) return static_cast<int>(i);
    }
    return -1;
}

int TfsXMLItem::Find(std::u16string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (SameTextIgnoringCase(items_[i]->name_, name)) return static_cast<int>(i);
    }
    return -1;
}

TfsXMLItem* TfsXMLItem::FindItem(std::u16string_view name) {
    int index = Find(name);
    if (index >= 0) return items_[index];
    TfsXMLItem* item = Add();
    item->name_ = name;
    return item;
}

TfsXMLItem* TfsXMLItem::Root() {
    TfsXMLItem* item = this;
    while (item->parent_ != nullptr) item = item->parent_;
    return item;
}

void TfsXMLItem::Assign(const TfsXMLItem* item) {
    if (item == this) return;
    if (item != nullptr) {
        // The source may live in this item's own tree (even below it, where clearing would
        // free it): copy it aside first.
        const TfsXMLItem* top = item;
        while (top->parent_ != nullptr) top = top->parent_;
        if (top == Root()) {
            TfsXMLItem snapshot;
            snapshot.CopyFrom(item);
            Clear();
            CopyFrom(&snapshot);
            return;
        }
    }
    Clear();
    if (item != nullptr) CopyFrom(item);
}

void TfsXMLItem::CopyFrom(const TfsXMLItem* source) {
    name_ = source->name_;
    text_ = source->text_;
    data_ = source->data_;
    // (source, parent of its copy), pushed in reverse so children are copied in document order.
    std::vector<std::pair<const TfsXMLItem*, TfsXMLItem*>> stack;
    for (auto it = source->items_.rbegin(); it != source->items_.rend(); ++it) {
        stack.emplace_back(*it, this);
    }
    while (!stack.empty()) {
        auto [from, targetParent] = stack.back();
        stack.pop_back();
        TfsXMLItem* copy = targetParent->Add();
        copy->name_ = from->name_;
        copy->text_ = from->text_;
        copy->data_ = from->data_;
        for (auto it = from->items_.rbegin(); it != from->items_.rend(); ++it) {
            stack.emplace_back(*it, copy);
        }
    }
}

std::u16string TfsXMLItem::Prop(std::u16string_view name) const {
    size_t valueStart = 0;
    size_t valueEnd = 0;
    if (FindAttribute(text_, name, valueStart, valueEnd) == std::u16string::npos) return u"";
    return DecodeXMLText(std::u16string_view(text_).substr(valueStart, valueEnd - valueStart));
}

void TfsXMLItem::SetProp(std::u16string_view name, std::u16string_view value) {
    size_t valueStart = 0;
    size_t valueEnd = 0;
    size_t at = FindAttribute(text_, name, valueStart, valueEnd);
    if (at != std::u16string::npos) {
        size_t removeEnd = valueEnd < text_.size() ? valueEnd + 1 : valueEnd;
        text_.erase(at, removeEnd - at);
    } else {
        at = text_.size();
    }
    std::u16string attribute(name);
    attribute += u"=\"";
    attribute += EncodeXMLText(value);
    attribute += u'"';
    if (at == 0 || text_[at - 1] != u' ') attribute.insert(attribute.begin(), u' ');
    text_.insert(at, attribute);
}

bool TfsXMLItem::PropExists(std::u16string_view name) const {
    size_t valueStart = 0;
    size_t valueEnd = 0;
    return FindAttribute(text_, name, valueStart, valueEnd) != std::u16string::npos;
}

// ---- TfsXMLDocument ----

TfsXMLDocument::TfsXMLDocument() : root_(new TfsXMLItem()) {
    root_->documentRoot_ = true;
}

TfsXMLDocument::~TfsXMLDocument() {
    delete root_;
}

void TfsXMLDocument::Clear() {
    root_->Clear();
}

void TfsXMLDocument::LoadFromStream(Stream& stream) {
    Clear();
    // A document without a root element must not keep the name of the one loaded before.
    root_->SetName(u"");
    root_->SetText(u"");
    TfsXMLReader reader(stream);
    reader.ReadHeader();
    reader.ReadRootItem(root_);
}

namespace {
// A read-only stream over bytes kept elsewhere, so a document held in memory (a grammar compiled
// into the program) is read without a copy.
class ByteViewStream final : public Stream {
  public:
    explicit ByteViewStream(std::string_view bytes) : bytes_(bytes) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
        const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size - position_));
        if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, Origin origin) override {
        const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
        const std::int64_t base = origin == Origin::Beginning ? 0
                                  : origin == Origin::Current ? position_
                                                              : size;
        position_ = std::clamp<std::int64_t>(base + offset, 0, size);
        return position_;
    }
    void SetSize(std::int64_t) override {}

  private:
    std::string_view bytes_;
    std::int64_t position_ = 0;
};
}  // namespace

void TfsXMLDocument::LoadFromBytes(std::string_view bytes) {
    ByteViewStream stream(bytes);
    LoadFromStream(stream);
}

void TfsXMLDocument::SaveToStream(Stream& stream) {
    TfsXMLWriter writer(stream);
    writer.SetAutoIndent(autoIndent_);
    writer.WriteHeader();
    writer.WriteRootItem(root_);
    writer.Flush();
}

void TfsXMLDocument::LoadFromFile(std::u16string_view fileName) {
    FileStream stream(TextToUtf8(fileName), FileStream::kOpenRead | FileStream::kShareDenyWrite);
    LoadFromStream(stream);
}

void TfsXMLDocument::SaveToFile(std::u16string_view fileName) {
    FileReplacement file(TextToUtf8(fileName));
    SaveToStream(file);
    file.Commit();
}

// ---- TfsXMLReader ----

TfsXMLReader::TfsXMLReader(Stream& stream) : stream_(stream) {
    position_ = stream_.Position();
    size_ = stream_.Size();
}

TfsXMLReader::~TfsXMLReader() {
    // Whatever was read ahead into the buffer goes back: the stream is left just after the
    // last byte consumed.
    try {
        stream_.SetPosition(position_);
    } catch (...) {
        // A stream that cannot seek back keeps its position; nothing else is lost.
    }
}

void TfsXMLReader::SetPosition(std::int64_t position) {
    position_ = position;
    stream_.SetPosition(position);
    bufPos_ = 0;
    bufEnd_ = 0;
}

void TfsXMLReader::RaiseException() {
    Raise(kXmlErrorClass, kInvalidFileFormat);
}

bool TfsXMLReader::Fill() {
    if (bufPos_ < bufEnd_) return true;
    bufEnd_ = static_cast<int>(stream_.Read(buffer_, kBufferSize));
    bufPos_ = 0;
    if (bufEnd_ <= 0) {
        bufEnd_ = 0;
        return false;
    }
    return true;
}

bool TfsXMLReader::ReadByte(char& c) {
    if (!Fill()) return false;
    c = buffer_[bufPos_++];
    ++position_;
    return true;
}

void TfsXMLReader::Consume(int count) {
    bufPos_ += count;
    position_ += count;
}

bool TfsXMLReader::ReadTag(std::string_view& name, std::string_view& text) {
    name = {};
    text = {};
    // The buffer is scanned a run at a time: bytes outside tags are skipped and a tag's bytes
    // appended in one piece, since a grammar document is read at every first compile.
    for (;;) {
        // Bytes outside tags are ignored.
        for (;;) {
            if (!Fill()) return false;
            const char* begin = buffer_ + bufPos_;
            const void* open = std::memchr(begin, '<', static_cast<size_t>(bufEnd_ - bufPos_));
            if (open != nullptr) {
                Consume(static_cast<int>(static_cast<const char*>(open) - begin) + 1);
                break;
            }
            Consume(bufEnd_ - bufPos_);
        }
        tag_.clear();
        bool comment = false;
        for (;;) {
            if (!Fill()) RaiseException();
            const char* begin = buffer_ + bufPos_;
            const char* end = buffer_ + bufEnd_;
            const char* stop = begin;
            while (stop < end && *stop != '>' && *stop != '<') ++stop;
            int run = static_cast<int>(stop - begin);
            // A tag whose first three bytes are "!--" opens a comment right there.
            if (tag_.size() < 3 && tag_.size() + run >= 3) {
                const size_t take = 3 - tag_.size();
                if (tag_.compare(0, tag_.size(), "!--", tag_.size()) == 0 &&
                    std::string_view(begin, take) == std::string_view("!--").substr(tag_.size())) {
                    tag_.append(begin, take);
                    Consume(static_cast<int>(take));
                    comment = true;
                    break;
                }
            }
            tag_.append(begin, static_cast<size_t>(run));
            Consume(run);
            if (stop == end) continue;
            Consume(1);
            if (*stop == '>') break;
            RaiseException();
        }
        if (!comment) break;
        // A comment ends at a ">" preceded by exactly two dashes; its content is ignored.
        int dashes = 0;
        char c = 0;
        for (;;) {
            if (!ReadByte(c)) RaiseException();
            if (c == '>' && dashes == 2) break;
            dashes = c == '-' ? dashes + 1 : 0;
        }
    }
    std::string_view tag = tag_;
    if (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    const size_t blank = tag.find(' ');
    if (blank == std::string_view::npos) {
        name = tag;
    } else {
        name = tag.substr(0, blank);
        text = tag.substr(blank + 1);
    }
    return true;
}

void TfsXMLReader::ReadHeader() {
    std::string_view name;
    std::string_view text;
    ReadTag(name, text);
    if (name.compare(0, 4, "?xml") != 0) RaiseException();
}

bool TfsXMLReader::ReadItemTag(TfsXMLItem* item, bool& hasChildren, bool& atEnd,
                               std::string_view& closing) {
    std::string_view name;
    std::string_view text;
    atEnd = !ReadTag(name, text);
    closing = {};
    if (name.empty() || name[0] == '/') {
        // A closing tag, an empty-named tag, or the end of the data.
        closing = name;
        return false;
    }
    hasChildren = true;
    if (name.back() == '/') {
        name.remove_suffix(1);
        hasChildren = false;
    }
    if (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
        hasChildren = false;
    }
    item->SetName(BytesToText(name, false));
    item->SetText(BytesToText(text, true));
    return true;
}

void TfsXMLReader::ReadRootItem(TfsXMLItem* item) {
    bool hasChildren = false;
    bool atEnd = false;
    std::string_view closing;
    if (!ReadItemTag(item, hasChildren, atEnd, closing) || !hasChildren) return;
    // The elements whose children are being read, innermost last; each holds its name in the
    // bytes the closing tag must repeat.
    std::vector<TfsXMLItem*> open{item};
    while (!open.empty()) {
        TfsXMLItem* parent = open.back();
        // The child joins the tree only once its tag has been read, so an error leaves no
        // nameless element behind.
        auto child = std::make_unique<TfsXMLItem>();
        if (ReadItemTag(child.get(), hasChildren, atEnd, closing)) {
            TfsXMLItem* added = child.release();
            parent->AddItem(added);
            if (hasChildren) open.push_back(added);
            continue;
        }
        if (atEnd) {
            // The data simply ended: accept the document as far as it goes.
            return;
        }
        if (!ClosesElement(closing, parent->Name())) RaiseException();
        open.pop_back();
    }
}

// ---- TfsXMLWriter ----

TfsXMLWriter::TfsXMLWriter(Stream& stream) : stream_(stream) {}

TfsXMLWriter::~TfsXMLWriter() {
    try {
        Flush();
    } catch (...) {
        // Flush() is called explicitly by every saving path; this is only a safety net.
    }
}

void TfsXMLWriter::Flush() {
    if (buffer_.empty()) return;
    std::string pending;
    pending.swap(buffer_);
    stream_.WriteBuffer(pending.data(), static_cast<std::int64_t>(pending.size()));
}

void TfsXMLWriter::WriteLine(const std::string& bytes, int level) {
    if (autoIndent_) buffer_.append(static_cast<size_t>(level) * 2, ' ');
    buffer_ += bytes;
    if (autoIndent_) buffer_ += "\r\n";
    if (buffer_.size() > 4096) Flush();
}

void TfsXMLWriter::WriteHeader() {
    WriteLine("<?xml version=\"1.0\"?>", 0);
}

void TfsXMLWriter::WriteRootItem(const TfsXMLItem* item) {
    if (item == nullptr) return;
    // (item, next child index) for the elements whose children are being written.
    std::vector<std::pair<const TfsXMLItem*, int>> open;
    const TfsXMLItem* current = item;
    for (;;) {
        if (current != nullptr) {
            std::string tag(1, '<');
            tag += TextToBytes(current->Name(), false);
            const std::u16string& text = current->Text();
            if (!text.empty()) {
                if (text[0] != u' ') tag += ' ';
                tag += TextToBytes(text, true);
            }
            int level = static_cast<int>(open.size());
            if (current->Count() > 0) {
                WriteLine(tag + ">", level);
                open.emplace_back(current, 0);
            } else {
                WriteLine(tag + "/>", level);
            }
            current = nullptr;
        }
        if (open.empty()) break;
        auto& [parent, next] = open.back();
        if (next < parent->Count()) {
            current = parent->Items(next++);
            continue;
        }
        std::string closing = "</" + TextToBytes(parent->Name(), false) + ">";
        open.pop_back();
        WriteLine(closing, static_cast<int>(open.size()));
    }
}

// ---- Escaping ----

std::u16string EncodeXMLText(std::u16string_view s) {
    std::u16string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        switch (c) {
            case u'\r':
                result += u"&#13;";
                break;
            case u'\n':
                result += u"&#10;";
                break;
            case u'"':
                result += u"&#34;";
                break;
            case u'<':
                result += u"&#60;";
                break;
            case u'>':
                result += u"&#62;";
                break;
            case u'&':
                // "&quot;" is taken as one double quote and becomes its numeric reference.
                if (s.substr(i + 1, 5) == u"quot;") {
                    result += u"&#34;";
                    i += 5;
                } else {
                    result += u"&#38;";
                }
                break;
            default:
                result.push_back(c);
        }
    }
    return result;
}

std::u16string DecodeXMLText(std::u16string_view s) {
    std::u16string result;
    result.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        char16_t c = s[i];
        // The last character never starts a reference; "&#" needs three characters after "&".
        if (c == u'&' && i + 1 < n) {
            if (s[i + 1] == u'#' && i + 3 < n) {
                size_t end = s.find(u';', i + 2);
                if (end != std::u16string_view::npos) {
                    std::u16string_view number = s.substr(i + 2, end - i - 2);
                    std::int64_t code = 0;
                    if (!TryTextToInt32(number, code)) {
                        RaiseConvertError(kInvalidIntegerValue, number);
                    }
                    AppendCodePoint(result, code);
                    i = end + 1;
                    continue;
                }
                // "&#" without any ";" after it is kept as it stands.
            } else if (s.substr(i, 6) == u"&quot;") {
                result.push_back(u'"');
                i += 6;
                continue;
            }
        }
        result.push_back(c);
        ++i;
    }
    return result;
}

}  // namespace kolvane
