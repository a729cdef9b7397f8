// TStrings and TStringList: lists of text lines, each with an attached object reference.
//
// TStrings holds the operations that need only the list primitives (Get, Count, Insert, ...):
// searching, name=value lines, comma text, the CR LF text and loading and saving. Its
// primitives raise "Abstract Error": a TStrings made directly has no storage. TStringList
// stores the lines and adds sorting, Find and the duplicates rule of sorted lists.
//
// Lines compare without regard to case (full Unicode case folding), as the platform's string
// list does. Attached objects are Integer handles, held and never owned.
//
// Encoding: loading reads the bytes as script files are read (a byte-order mark decides; else
// valid UTF-8 holding non-ASCII is UTF-8; else the ANSI code page). Saving writes the ANSI code
// page unless the text holds characters it cannot represent; then UTF-8 with a mark, so no
// character is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform_object.h"
#include "util/large_blocks.h"
#include "util/stream.h"

namespace kolvane {

class TStrings : public TPersistent {
  public:
    std::string ClassName() const override { return "TStrings"; }

    // --- Primitives: abstract here, stored by subclasses ------------------------------------

    // The line at [index].
    virtual std::u16string Get(int index) const;
    // The number of lines.
    virtual int Count() const;
    // The object attached to line [index] (0 when none).
    virtual std::int32_t GetObject(int index) const;
    // Replaces line [index].
    virtual void Put(int index, std::u16string_view text);
    // Attaches [object] to line [index].
    virtual void PutObject(int index, std::int32_t object);
    // Inserts [text] as line [index] (0 to Count).
    virtual void Insert(int index, std::u16string_view text);
    // Removes line [index].
    virtual void Delete(int index);
    // Removes every line.
    virtual void Clear();

    // --- Operations on the primitives --------------------------------------------------------

    // Appends [text]; its index.
    virtual int Add(std::u16string_view text);
    // Appends [text] with [object] attached; its index.
    int AddObject(std::u16string_view text, std::int32_t object);
    // Inserts [text] with [object] attached at [index].
    void InsertObject(int index, std::u16string_view text, std::int32_t object);
    // The index of the first line equal to [text] (the list's comparison), or -1.
    virtual int IndexOf(std::u16string_view text) const;
    // The index of the first name=value line whose name is [name], or -1.
    int IndexOfName(std::u16string_view name) const;
    // The index of the first line whose object is [object], or -1.
    int IndexOfObject(std::int32_t object) const;
    // Moves line [curIndex] (with its object) to [newIndex]. An index outside the list raises
    // the list-index error before anything changes.
    virtual void Move(int curIndex, int newIndex);
    // The name part of line [index] (before the first "="; empty without one).
    std::u16string Names(int index) const;
    // The value part of the line named [name]; empty when there is none.
    std::u16string Values(std::u16string_view name) const;
    // Sets the value of the line named [name], appending "name=value" when missing; an empty
    // value removes the line.
    void SetValues(std::u16string_view name, std::u16string_view value);
    // The lines as one comma-separated text; lines with blanks, commas or quotes are quoted.
    std::u16string CommaText() const;
    // Replaces the lines by the items of a comma- (or blank-) separated text.
    void SetCommaText(std::u16string_view text);
    // Every line followed by CR LF.
    std::u16string Text() const;
    // Replaces the lines by [text] split at CR LF, LF or CR.
    virtual void SetText(std::u16string_view text);
    // Replaces the lines by the text read from [stream]'s position to its end.
    void LoadFromStream(Stream& stream);
    // Writes the text at [stream]'s position.
    void SaveToStream(Stream& stream) const;
    // The same over the file [fileName]; failures raise EFOpenError / EFCreateError.
    void LoadFromFile(std::u16string_view fileName);
    void SaveToFile(std::u16string_view fileName) const;
    // Copies the lines and objects of another string list; anything else as TPersistent.
    void Assign(TPersistent* source) override;

    // Compares two lines the way this list does (negative, 0, positive).
    virtual int CompareStrings(std::u16string_view a, std::u16string_view b) const;

  protected:
    // Raises the list-index error unless 0 <= [index] < Count.
    void CheckIndex(int index) const;
};

// How adding a line already present to a sorted list is handled.
enum class TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  public:
    std::string ClassName() const override { return "TStringList"; }

    std::u16string Get(int index) const override;
    // Line [index] where it is stored, for reading without a copy (0 <= index < Count); valid
    // until the list changes.
    std::u16string_view LineAt(int index) const { return lines_[index].text; }
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::int32_t GetObject(int index) const override;
    // Raises "Operation not allowed on sorted list" when the list is sorted.
    void Put(int index, std::u16string_view text) override;
    void PutObject(int index, std::int32_t object) override;
    // Raises "Operation not allowed on sorted list" when the list is sorted.
    void Insert(int index, std::u16string_view text) override;
    void Delete(int index) override;
    // Raises "Operation not allowed on sorted list" when the list is sorted.
    void Move(int curIndex, int newIndex) override;
    void Clear() override { lines_.clear(); }
    // In a sorted list the line goes to its sorted place; a line already present follows the
    // Duplicates rule ("String list does not allow duplicates" for dupError).
    int Add(std::u16string_view text) override;
    // Binary search in a sorted list, linear otherwise.
    int IndexOf(std::u16string_view text) const override;
    // In a sorted list the same lines, order and duplicates rule as adding each line, in
    // n log n.
    void SetText(std::u16string_view text) override;

    // Searches the sorted list for [text]: whether it is there, and in [index] its index or
    // the index where it would be inserted.
    bool Find(std::u16string_view text, int& index) const;
    // Sorts the lines (stable, by CompareStrings).
    void Sort();
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool Sorted() const { return sorted_; }
    // Turning sorting on sorts the lines.
    void SetSorted(bool sorted);

  private:
    struct Line {
        Line(std::u16string text, std::int32_t object) : text(std::move(text)), object(object) {}
        explicit Line(std::u16string_view text) : text(text) {}
        std::u16string text;
        std::int32_t object = 0;
    };

    // Long lists take their storage in huge pages (see util/large_blocks.h).
    using Lines = std::vector<Line, LargeBlockAllocator<Line>>;

    Lines lines_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace kolvane
