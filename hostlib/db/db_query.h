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

    // Record editing on a result read from one table with a primary key, through generated,
    // parameterised statements. Moving the cursor or opening again posts pending changes first
    // (Close discards them).
    enum class State { kBrowse, kEdit, kInsert };
    State EditState() const { return state_; }
    // Starts editing the current record (an empty result appends instead).
    void Edit();
    // A new record before the current one (Insert) or after the last (Append), every field Null.
    void Insert();
    void Append();
    // Sets field [index] of the record being edited or inserted.
    void SetFieldValue(std::int32_t index, const Variant& value);
    // Writes the pending changes: UPDATE of the changed fields by the primary key, or INSERT of
    // the fields that are not Null. Nothing in browse state.
    void Post();
    // Discards the pending changes.
    void Cancel();
    // Deletes the current record by its primary key (an insert in progress is cancelled).
    void Delete();

    // The value of field [index] of the current record (Null for NULL); raises when closed or
    // the index is out of range.
    Variant FieldValue(std::int32_t index) const;
    // The position of the field called [fieldName] (ASCII case ignored); raises when none.
    std::int32_t FieldIndex(std::u16string_view fieldName) const;
    std::int32_t FieldCount() const;

  private:
    void RequireActive() const;
    // Posts pending changes before the cursor moves.
    void CheckBrowseMode();
    // The table and the key fields' positions, found on the first edit of a result.
    void FindUpdateTarget();
    // The key fields' values of [record], as bound values of a WHERE clause.
    std::string KeyCondition(std::size_t firstParameter) const;
    void PostEdit();
    void PostInsert();
    // Insert (before the current record) or Append (after the last).
    void StartInsert(bool atEnd);
    // Reads [record] again from the table by its key (after an insert).
    void RefreshRecord(KConnection& connection, std::vector<Variant>& record);

    State state_ = State::kBrowse;
    std::vector<Variant> buffer_;  // the record being edited or inserted
    std::size_t insertAt_ = 0;
    std::string table_;  // as the statement wrote it ("" until found)
    std::vector<std::size_t> keyFields_;

    std::unique_ptr<TStringList> sql_;
    std::vector<std::u16string> fieldNames_;
    std::vector<std::vector<Variant>> records_;
    std::size_t current_ = 0;
    bool active_ = false;
    bool bof_ = true;
    bool eof_ = true;
    std::int32_t openedOn_ = 0;           // the connection the result came from
    std::uint64_t openedConnection_ = 0;  // and its connection count then
};

}  // namespace kolvane
