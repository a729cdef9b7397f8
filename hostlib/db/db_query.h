// KQuery: a statement on a connection and, once opened, its whole result set held on the
// client, so the cursor moves both ways (First, Last, Prior, Next) without the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object_handles.h"
#include "engine/variant.h"
#include "library/string_list.h"

namespace kolvane {

class KConnection;

class KQuery final : public HostObject {
  public:
    KQuery();
    ~KQuery() override;

    std::string ClassName() const override { return "KQuery"; }

    // The statement text.
    TStringList& SQL() { return *sql_; }
    // The connection by handle (0: none); a connection freed since then no longer resolves.
    std::int32_t connectionHandle = 0;
    std::u16string name;
    std::int32_t tag = 0;
    bool readOnly = false;

    // The connection, connecting it first when it is not; raises when there is none.
    KConnection& OpenConnection();

    // Runs the statement and keeps its result set, the cursor on the first record. Raises
    // with the driver's message.
    void Open();
    // Runs the statement without a result set.
    void Execute();
    void Close();
    // Whether a result set is held (and its connection has not disconnected since).
    bool Active() const;

    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    std::int32_t RecordCount() const;

    // The value of field [index] of the current record (Null for NULL); raises when closed or
    // the index is out of range.
    Variant FieldValue(std::int32_t index) const;
    // The position of the field called [fieldName] (ASCII case ignored); raises when none.
    std::int32_t FieldIndex(std::u16string_view fieldName) const;
    std::int32_t FieldCount() const;

  private:
    void RequireActive() const;

    std::unique_ptr<TStringList> sql_;
    std::vector<std::u16string> fieldNames_;
    std::vector<std::vector<Variant>> records_;
    std::size_t current_ = 0;
    bool active_ = false;
    bool bof_ = true;
    bool eof_ = true;
    std::int32_t openedOn_ = 0;          // the connection the result came from
    std::uint64_t openedConnection_ = 0;  // and its connection count then
};

}  // namespace kolvane
