// TStrings and TStringList.
#include "library/string_list.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "engine/messages.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"
#include "util/icu_library.h"
#include "util/script_file.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// Whether [c] is a blank as comma text sees it (every control character and the space).
bool IsBlank(char16_t c) {
    return c >= 1 && c <= u' ';
}

// [text] in double quotes, inner quotes doubled.
std::u16string Quoted(std::u16string_view text) {
    std::u16string result = u"\"";
    for (char16_t c : text) {
        if (c == u'"') result += u'"';
        result += c;
    }
    return result + u"\"";
}

}  // namespace

// --- TStrings primitives ---------------------------------------------------------------------

std::u16string TStrings::Get(int) const {
    RaiseAbstractError();
}
int TStrings::Count() const {
    RaiseAbstractError();
}
std::int32_t TStrings::GetObject(int) const {
    return 0;
}
void TStrings::Put(int index, std::u16string_view text) {
    const std::int32_t object = GetObject(index);
    Delete(index);
    InsertObject(index, text, object);
}
void TStrings::PutObject(int, std::int32_t) {}
void TStrings::Insert(int, std::u16string_view) {
    RaiseAbstractError();
}
void TStrings::Delete(int) {
    RaiseAbstractError();
}
void TStrings::Clear() {
    RaiseAbstractError();
}

// --- TStrings operations ---------------------------------------------------------------------

void TStrings::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

int TStrings::CompareStrings(std::u16string_view a, std::u16string_view b) const {
    return IcuCaseCompare(a, b);
}

int TStrings::Add(std::u16string_view text) {
    const int index = Count();
    Insert(index, text);
    return index;
}

int TStrings::AddObject(std::u16string_view text, std::int32_t object) {
    const int index = Add(text);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, std::u16string_view text, std::int32_t object) {
    Insert(index, text);
    PutObject(index, object);
}

int TStrings::IndexOf(std::u16string_view text) const {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (CompareStrings(Get(i), text) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfName(std::u16string_view name) const {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        const std::u16string line = Get(i);
        const std::size_t equals = line.find(u'=');
        if (equals != std::u16string::npos &&
            CompareStrings(std::u16string_view(line).substr(0, equals), name) == 0) {
            return i;
        }
    }
    return -1;
}

int TStrings::IndexOfObject(std::int32_t object) const {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (GetObject(i) == object) return i;
    }
    return -1;
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    // Both checked first: the line is taken out before it is put back.
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    const std::u16string text = Get(curIndex);
    const std::int32_t object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, text, object);
}

std::u16string TStrings::Names(int index) const {
    const std::u16string line = Get(index);
    const std::size_t equals = line.find(u'=');
    return equals == std::u16string::npos ? std::u16string() : line.substr(0, equals);
}

std::u16string TStrings::Values(std::u16string_view name) const {
    const int index = IndexOfName(name);
    if (index < 0) return std::u16string();
    const std::u16string line = Get(index);
    return line.substr(line.find(u'=') + 1);
}

void TStrings::SetValues(std::u16string_view name, std::u16string_view value) {
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    std::u16string line(name);
    line += u'=';
    line += value;
    if (index < 0) {
        Add(line);
    } else {
        Put(index, line);
    }
}

std::u16string TStrings::CommaText() const {
    const int count = Count();
    // One empty line must still read back as one line.
    if (count == 1 && Get(0).empty()) return u"\"\"";
    std::u16string result;
    for (int i = 0; i < count; ++i) {
        const std::u16string line = Get(i);
        if (i > 0) result += u',';
        const bool quote = std::any_of(line.begin(), line.end(), [](char16_t c) {
            return c == u'\0' || IsBlank(c) || c == u'"' || c == u',';
        });
        result += quote ? Quoted(line) : line;
    }
    return result;
}

// Items are separated by commas or blanks; a quoted item runs to its closing quote (a doubled
// quote stands for one), and a comma at the very end adds an empty last item.
void TStrings::SetCommaText(std::u16string_view text) {
    Clear();
    std::size_t at = 0;
    const std::size_t end = text.size();
    while (at < end && IsBlank(text[at])) ++at;
    while (at < end) {
        std::u16string item;
        if (text[at] == u'"') {
            ++at;
            while (at < end) {
                if (text[at] == u'"') {
                    if (at + 1 < end && text[at + 1] == u'"') {
                        item += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at++];
            }
        } else {
            const std::size_t start = at;
            while (at < end && !IsBlank(text[at]) && text[at] != u',') ++at;
            item.assign(text.substr(start, at - start));
        }
        Add(item);
        while (at < end && IsBlank(text[at])) ++at;
        if (at < end && text[at] == u',') {
            if (at + 1 == end) Add(u"");
            do {
                ++at;
            } while (at < end && IsBlank(text[at]));
        }
    }
}

std::u16string TStrings::Text() const {
    std::u16string result;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        result += Get(i);
        result += u"\r\n";
    }
    return result;
}

void TStrings::SetText(std::u16string_view text) {
    Clear();
    StopPoll poll;
    for (const std::u16string& line : SplitTextLines(text)) {
        poll.Tick();
        Add(line);
    }
}

void TStrings::LoadFromStream(Stream& stream) {
    SetText(DecodeScriptBytes(stream.ReadRest()).text);
}

void TStrings::SaveToStream(Stream& stream) const {
    const std::u16string text = Text();
    const std::string bytes = EncodeScriptText(text, EncodingForNewText(text));
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::LoadFromFile(std::u16string_view fileName) {
    FileStream file(TextToUtf8(fileName), FileStream::kOpenRead | FileStream::kShareDenyWrite,
                    FileKinds::Regular);
    LoadFromStream(file);
}

void TStrings::SaveToFile(std::u16string_view fileName) const {
    FileReplacement file(TextToUtf8(fileName));
    SaveToStream(file);
    file.Commit();
}

void TStrings::Assign(TPersistent* source) {
    auto* strings = dynamic_cast<TStrings*>(source);
    if (strings == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (strings == this) return;
    Clear();
    const int count = strings->Count();
    for (int i = 0; i < count; ++i) AddObject(strings->Get(i), strings->GetObject(i));
}

// --- TStringList -----------------------------------------------------------------------------

std::u16string TStringList::Get(int index) const {
    CheckIndex(index);
    return lines_[index].text;
}

std::int32_t TStringList::GetObject(int index) const {
    CheckIndex(index);
    return lines_[index].object;
}

void TStringList::Put(int index, std::u16string_view text) {
    if (sorted_) Raise(kListErrorClass, kSortedListError);
    CheckIndex(index);
    lines_[index].text.assign(text);
}

void TStringList::PutObject(int index, std::int32_t object) {
    CheckIndex(index);
    lines_[index].object = object;
}

void TStringList::Insert(int index, std::u16string_view text) {
    if (sorted_) Raise(kListErrorClass, kSortedListError);
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    lines_.insert(lines_.begin() + index, Line{std::u16string(text), 0});
}

void TStringList::Move(int curIndex, int newIndex) {
    if (sorted_ && curIndex != newIndex) Raise(kListErrorClass, kSortedListError);
    TStrings::Move(curIndex, newIndex);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    lines_.erase(lines_.begin() + index);
}

int TStringList::Add(std::u16string_view text) {
    if (!sorted_) {
        // Built where it is stored: no temporary line to move.
        lines_.emplace_back(text);
        return Count() - 1;
    }
    int index = 0;
    if (Find(text, index)) {
        if (duplicates_ == TDuplicates::dupIgnore) return index;
        if (duplicates_ == TDuplicates::dupError) Raise(kListErrorClass, kDuplicateString);
    }
    lines_.insert(lines_.begin() + index, Line{std::u16string(text), 0});
    return index;
}

int TStringList::IndexOf(std::u16string_view text) const {
    if (!sorted_) return TStrings::IndexOf(text);
    int index = 0;
    return Find(text, index) ? index : -1;
}

bool TStringList::Find(std::u16string_view text, int& index) const {
    // Binary search for the first line not below [text]; with duplicates accepted any equal
    // line will do, otherwise the search narrows to the first of them.
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int compared = CompareStrings(lines_[middle].text, text);
        if (compared < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (compared == 0) {
                found = true;
                if (duplicates_ != TDuplicates::dupAccept) low = middle;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort() {
    // Equal lines keep their order: the index breaks ties, which gives a stable order from
    // std::sort without the temporary buffer of std::stable_sort.
    std::vector<int> order(lines_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // A stop request leaves the lines as they were: only the order is sorted until the end.
    StopPoll poll;
    std::sort(order.begin(), order.end(), [this, &poll](int a, int b) {
        poll.Tick();
        const int compared = CompareStrings(lines_[a].text, lines_[b].text);
        return compared != 0 ? compared < 0 : a < b;
    });
    Lines sorted;
    sorted.reserve(lines_.size());
    for (int index : order) sorted.push_back(std::move(lines_[index]));
    lines_ = std::move(sorted);
}

// Fills a sorted list in one sort instead of one insertion per line, with the result adding
// the lines one by one would give: equal lines accepted stand latest first (each goes before
// the equal ones already there), ignored ones keep the first, and the first line already
// present raises after the lines before it went in.
void TStringList::SetText(std::u16string_view text) {
    if (!sorted_) {
        TStrings::SetText(text);
        return;
    }
    Clear();
    std::vector<std::u16string> lines = SplitTextLines(text);
    const int count = static_cast<int>(lines.size());
    std::vector<int> order(lines.size());
    for (int i = 0; i < count; ++i) order[i] = i;
    StopPoll poll;
    const bool latestFirst = duplicates_ == TDuplicates::dupAccept;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        poll.Tick();
        const int compared = CompareStrings(lines[a], lines[b]);
        if (compared != 0) return compared < 0;
        return latestFirst ? a > b : a < b;
    });
    // The lines each equal group keeps; with duplicates refused, the first repeat in text
    // order ends the fill, and only lines before it are kept.
    int firstRepeat = count;
    std::vector<bool> keep(lines.size(), true);
    if (!latestFirst) {
        for (int i = 1; i < count; ++i) {
            poll.Tick();
            if (CompareStrings(lines[order[i - 1]], lines[order[i]]) != 0) continue;
            keep[order[i]] = false;
            firstRepeat = std::min(firstRepeat, order[i]);
        }
    }
    const bool refused = duplicates_ == TDuplicates::dupError && firstRepeat < count;
    const int end = refused ? firstRepeat : count;
    lines_.reserve(refused ? end : count);
    for (int index : order) {
        if (index < end && keep[index]) lines_.push_back(Line{std::move(lines[index]), 0});
    }
    if (refused) Raise(kListErrorClass, kDuplicateString);
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    if (sorted) Sort();
    sorted_ = sorted;
}

}  // namespace kolvane
