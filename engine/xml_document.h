// The engine's small XML document model: items, documents, and the byte reader and writer.
//
// Two kinds of document live in it: the grammar documents that define a script language, and
// the syntax trees the grammar walker builds from a script. An element has a name, its
// attributes as one raw (still escaped) text, and children; there is no text content. The byte
// format is deliberately simple: a header tag, then one root element; element names are in the
// ANSI code page and attribute texts in UTF-8. Errors in the data raise "Invalid file format".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform_object.h"
#include "util/stream.h"

namespace kolvane {

// One element of a document. An item owns its children; deleting an item deletes its children
// and takes it out of its parent's list. Scripts reach items by handle (TObject); an item takes
// a handle only when one is first asked for, so the trees the engine builds pay nothing for it.
class TfsXMLItem : public TObject {
  public:
    TfsXMLItem() = default;
    ~TfsXMLItem() override;
    std::string ClassName() const override { return "TfsXMLItem"; }
    // A child is freed out of its parent's list; a document's root belongs to its document.
    bool CanBeFreedByScript() const override {
        return parent_ != nullptr || (scriptOwned_ && !documentRoot_);
    }
    bool HeldByContainer() const override { return parent_ != nullptr || documentRoot_; }
    // Whether [item] may be moved under this item: not a document's root, and neither this
    // item nor one of its ancestors (that would make the tree a loop).
    bool CanTake(const TfsXMLItem* item) const;
    TfsXMLItem(const TfsXMLItem&) = delete;
    TfsXMLItem& operator=(const TfsXMLItem&) = delete;

    // Makes a new child at the end and returns it.
    TfsXMLItem* Add();
    // Appends [item], first taking it out of its former parent's list.
    void AddItem(TfsXMLItem* item);
    // Places [item] at [index], first taking it out of its former parent's list.
    void InsertItem(int index, TfsXMLItem* item);
    // The child at [index] (0-based); raises on an index out of range.
    TfsXMLItem* Items(int index) const;
    // The index of the child [item], or -1.
    int IndexOf(const TfsXMLItem* item) const;
    // The index of the first child whose name equals [name] ignoring case, or -1.
    int Find(std::u16string_view name) const;
    // The first child named [name] (ignoring case); an empty one is appended when there is none.
    TfsXMLItem* FindItem(std::u16string_view name);
    // The topmost ancestor (this item when it has no parent).
    TfsXMLItem* Root();
    // Frees all children.
    void Clear();
    // Replaces name, text, data and children with a deep copy of [item]'s; clears when null.
    void Assign(const TfsXMLItem* item);

    // The decoded value of the attribute [name] (ignoring case); empty when there is none.
    std::u16string Prop(std::u16string_view name) const;
    // Sets the attribute [name] to [value], in its old place or appended at the end.
    void SetProp(std::u16string_view name, std::u16string_view value);
    // Whether the attribute [name] exists (ignoring case).
    bool PropExists(std::u16string_view name) const;

    // The number of children.
    int Count() const { return static_cast<int>(items_.size()); }
    // A slot for the users of the tree; the XML code never reads it.
    std::intptr_t Data() const { return data_; }
    void SetData(std::intptr_t data) { data_ = data; }
    const std::u16string& Name() const { return name_; }
    void SetName(std::u16string name) { name_ = std::move(name); }
    TfsXMLItem* Parent() const { return parent_; }
    // The attributes as raw text: each a blank, the name, "=" and the escaped value in quotes.
    const std::u16string& Text() const { return text_; }
    void SetText(std::u16string text) { text_ = std::move(text); }

  private:
    // Takes this item out of its parent's list without freeing it.
    void Detach();
    // Copies name, text, data and a deep copy of the children of [source] into this (empty)
    // item.
    void CopyFrom(const TfsXMLItem* source);

    friend class TfsXMLDocument;
    bool documentRoot_ = false;  // the root a document owns
    std::intptr_t data_ = 0;
    std::vector<TfsXMLItem*> items_;
    std::u16string name_;
    TfsXMLItem* parent_ = nullptr;
    std::u16string text_;
};

// A document: one root item, created with the document and owned by it.
class TfsXMLDocument : public TObject {
  public:
    TfsXMLDocument();
    ~TfsXMLDocument() override;
    std::string ClassName() const override { return "TfsXMLDocument"; }
    TfsXMLDocument(const TfsXMLDocument&) = delete;
    TfsXMLDocument& operator=(const TfsXMLDocument&) = delete;

    // Frees the root's children.
    void Clear();
    // Clears the document, then reads the header and the root element from [stream].
    void LoadFromStream(Stream& stream);
    // The same from [bytes] held in memory, read in place.
    void LoadFromBytes(std::string_view bytes);
    // Writes the header and the root element to [stream].
    void SaveToStream(Stream& stream);
    // The same over the file named [fileName].
    void LoadFromFile(std::u16string_view fileName);
    void SaveToFile(std::u16string_view fileName);

    // Whether saving indents every tag and ends it with CR LF (off unless set).
    bool AutoIndent() const { return autoIndent_; }
    void SetAutoIndent(bool autoIndent) { autoIndent_ = autoIndent; }
    TfsXMLItem* Root() const { return root_; }

  private:
    bool autoIndent_ = false;
    TfsXMLItem* root_;
};

// Reads the byte format from a stream through a 4096-byte buffer.
class TfsXMLReader {
  public:
    explicit TfsXMLReader(Stream& stream);
    // Leaves the stream just after the last byte consumed.
    ~TfsXMLReader();
    TfsXMLReader(const TfsXMLReader&) = delete;
    TfsXMLReader& operator=(const TfsXMLReader&) = delete;

    // Reads the header tag; raises "Invalid file format" unless its name begins with "?xml".
    void ReadHeader();
    // Reads one element with its children into [item].
    void ReadRootItem(TfsXMLItem* item);
    // Raises "Invalid file format".
    [[noreturn]] void RaiseException();

    // The logical read position in the stream; setting it moves the stream and empties the
    // buffer.
    std::int64_t Position() const { return position_; }
    void SetPosition(std::int64_t position);
    std::int64_t Size() const { return size_; }

  private:
    static constexpr int kBufferSize = 4096;

    // Makes sure the buffer holds an unread byte; false at the end of the data.
    bool Fill();
    // Reads the next byte into [c]; false at the end of the data.
    bool ReadByte(char& c);
    // Steps over [count] buffered bytes.
    void Consume(int count);
    // Reads the next tag's name and attribute text, skipping comments; false (and both empty)
    // at the end of the data. Both views stay valid until the next tag is read.
    bool ReadTag(std::string_view& name, std::string_view& text);
    // Reads one tag and fills [item]; returns false when the tag ends the parent's list, with
    // [closing] the closing tag's name and [atEnd] set when the data ended instead.
    bool ReadItemTag(TfsXMLItem* item, bool& hasChildren, bool& atEnd, std::string_view& closing);

    std::string tag_;  // the bytes of the tag being read
    char buffer_[kBufferSize];
    int bufPos_ = 0;
    int bufEnd_ = 0;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
    Stream& stream_;
};

// Writes the byte format to a stream, collecting output and writing it in pieces of just over
// 4096 bytes.
class TfsXMLWriter {
  public:
    explicit TfsXMLWriter(Stream& stream);
    // Writes what is still buffered.
    ~TfsXMLWriter();
    TfsXMLWriter(const TfsXMLWriter&) = delete;
    TfsXMLWriter& operator=(const TfsXMLWriter&) = delete;

    // Writes the header tag.
    void WriteHeader();
    // Writes [item] with all its children.
    void WriteRootItem(const TfsXMLItem* item);
    // Writes what is buffered to the stream.
    void Flush();

    bool AutoIndent() const { return autoIndent_; }
    void SetAutoIndent(bool autoIndent) { autoIndent_ = autoIndent; }
    // A stream slot for the users of the writer; writing does not use it.
    Stream* TempStream() const { return tempStream_; }
    void SetTempStream(Stream* stream) { tempStream_ = stream; }

  private:
    // Adds [bytes] to the buffer, writing it out when it passes 4096 bytes.
    void WriteLine(const std::string& bytes, int level);

    bool autoIndent_ = false;
    std::string buffer_;
    Stream& stream_;
    Stream* tempStream_ = nullptr;
};

// Escapes CR, LF, double quote, "&", "<" and ">" as decimal character references.
std::u16string EncodeXMLText(std::u16string_view s);
// Turns decimal character references and "&quot;" back into characters.
std::u16string DecodeXMLText(std::u16string_view s);

}  // namespace kolvane
