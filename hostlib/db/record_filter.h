// Filtering and ordering the records a query holds on the client: a filter expression over
// the fields ("name = 'tea' and price >= 2 or note is null", with <>, <, >, <=, >=, like with
// % and _ (or * and ?), is [not] null, not, parentheses; fields by name, [name] or "name") and
// a sort order ("name desc, id").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.h"

namespace kolvane {

// Orders two field values: NULL first, numbers (and dates) by value, bytes by bytes, anything
// else by text. Negative, zero or positive.
int CompareFieldValues(const Variant& left, const Variant& right);

class RecordFilter {
  public:
    // Compiles [expression] against the fields [fieldNames]; raises on a syntax error or an
    // unknown field. An empty expression lets every record through.
    RecordFilter(std::u16string_view expression, const std::vector<std::u16string>& fieldNames);
    ~RecordFilter();
    RecordFilter(RecordFilter&&) noexcept;
    RecordFilter& operator=(RecordFilter&&) noexcept;

    bool Matches(const std::vector<Variant>& record) const;

    struct Node;

  private:
    std::unique_ptr<Node> root_;
};

// One field of a sort order.
struct SortKey {
    std::size_t field;
    bool descending;
};

// The sort order [text] names ("name desc, id", fields separated by "," or ";", each with an
// optional "asc" or "desc"; [descendingByDefault] for fields without one); raises for an
// unknown field.
std::vector<SortKey> ParseSortOrder(std::u16string_view text,
                                    const std::vector<std::u16string>& fieldNames,
                                    bool descendingByDefault);

}  // namespace kolvane
