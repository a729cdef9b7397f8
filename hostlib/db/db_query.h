// KQuery: a statement on a connection and, once opened, its whole result set held on the
// client, so the cursor moves both ways (First, Last, Prior, Next) without the server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/object_handles.h"
#include "engine/variant.h"
#include "library/string_list.h"

namespace kolvane {

class BoundValues;
class KConnection;
class KParams;

class KQuery final : public HostObject {
  public:
    KQuery();
    ~KQuery() override;

    std::string ClassName() const override { return "KQuery"; }

    // The statement text.
    TStringList& SQL() { return *sql_; }
    // Sets the statement text to [text] (the list left as it is when it holds that text already).
    void SetStatement(std::u16string_view text);
    // The connection by handle (0: none); a connection freed since then no longer resolves.
    std::int32_t connectionHandle = 0;
    std::u16string name;
    std::int32_t tag = 0;
    bool readOnly = false;
    // Whether the parameters follow the statement text (its ":name" placeholders).
    bool paramCheck = true;
    // Which fields Post of an edit writes: the changed ones, or all of them.
    static constexpr std::int32_t kUpdateChanged = 0;
    static constexpr std::int32_t kUpdateAll = 1;
    std::int32_t updateMode = kUpdateChanged;
    // How an edited or deleted record is found: by its key, or by all its fields as they were
    // read (so a record changed by someone else since is reported, not overwritten).
    static constexpr std::int32_t kWhereKeyOnly = 0;
    static constexpr std::int32_t kWhereAll = 1;
    std::int32_t whereMode = kWhereKeyOnly;

    // Settings published for scripts written for the full dataset components, stored and read
    // back without an effect here: master/detail links and data sources, update and sequence
    // objects (object references, 0 for none) have no components to refer to, the whole result
    // is fetched at Open (FetchRow), changes are never held back (CachedUpdates,
    // ShowRecordTypes), and there are no calculated fields (AutoCalcFields).
    std::u16string masterFields;
    std::int32_t masterSource = 0;
    std::u16string linkedFields;
    std::int32_t dataSource = 0;
    std::int32_t fetchRow = 0;  // rows fetched at a time; 0 all
    // The update states shown (a set: unmodified, modified, inserted, deleted).
    std::int32_t showRecordTypes = 0b0111;
    std::int32_t options = 0;  // a set of dataset options
    std::int32_t sequence = 0;
    std::u16string sequenceField;
    std::int32_t updateObject = 0;
    bool cachedUpdates = false;
    bool autoCalcFields = true;
    // Driver settings of the statement, name=value a line.
    TStringList& Properties() { return *properties_; }

    // The event properties a script connects procedures to; each is called with the query.
    enum Event {
        kBeforeOpen,
        kAfterOpen,
        kBeforeClose,
        kAfterClose,
        kBeforeInsert,
        kAfterInsert,
        kBeforeEdit,
        kAfterEdit,
        kBeforePost,
        kAfterPost,
        kBeforeCancel,
        kAfterCancel,
        kBeforeDelete,
        kAfterDelete,
        kBeforeScroll,
        kAfterScroll,
        kEventCount
    };
    std::array<std::function<void(std::span<const Variant>)>, kEventCount> events;

    // The statement's parameters, brought up to date with the text first.
    KParams& Params();

    // The records shown: those the filter lets through (when Filtered), in the sort order
    // (SortedFields, else IndexFieldNames; SortType the direction of fields that name none, or
    // no sorting). Changing one posts pending changes and puts the cursor on the first record.
    const std::u16string& Filter() const { return filter_; }
    void SetFilter(std::u16string text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    const std::u16string& SortedFields() const { return sortedFields_; }
    void SetSortedFields(std::u16string fields);
    const std::u16string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(std::u16string fields);
    static constexpr std::int32_t kSortAscending = 0;
    static constexpr std::int32_t kSortDescending = 1;
    static constexpr std::int32_t kSortIgnored = 2;
    std::int32_t SortType() const { return sortType_; }
    void SetSortType(std::int32_t type);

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
    // The record under the cursor (there must be one).
    std::vector<Variant>& CurrentRecord() { return records_[visible_[current_]]; }
    // Makes the shown records from the filter and sort order; the cursor on the first.
    void RebuildView();
    void ChangeView(std::u16string& setting, std::u16string value);
    // The statement text in UTF-8 for a run, the parameters brought up to date with it.
    const std::string& PrepareText();
    // Binds the parameters' values to their placeholders.
    void BindParams(BoundValues& values);
    // Runs the statement [text] and keeps its result, with a statement kept by the connection
    // when [reuse]; false (nothing kept) when a kept statement cannot describe the result.
    bool ReadResult(KConnection& connection, const std::string& text, bool reuse);
    // Fast path of ReadResult for SQLite: the statement kept by the connection, run and read
    // without SOCI; false (nothing run) when its values can only be bound through SOCI.
    bool ReadSqlite(KConnection& connection, const std::string& text);
    // Posts pending changes before the cursor moves.
    void CheckBrowseMode();
    // The table and the key fields' positions, found on the first edit of a result.
    void FindUpdateTarget();
    // The WHERE clause that finds [record] as it was read: its key fields, and with WhereMode
    // kWhereAll its other fields too; the values bound to [values].
    std::string WhereClause(BoundValues& values, const std::vector<Variant>& record,
                            const std::string& backend) const;
    // Raises when an UPDATE changed no row ([rows]): the record is gone or was changed.
    void RequireRowChanged(KConnection& connection, long long rows,
                           const std::vector<Variant>& record);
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
    std::unique_ptr<TStringList> properties_;
    std::unique_ptr<KParams> params_;
    std::u16string paramsText_;  // the text the parameters were read from
    std::u16string runLines_;    // the text of the last run, as the list gave it
    std::string runText_;        // and as it ran
    std::vector<std::u16string> fieldNames_;
    std::vector<bool> binaryFields_;  // the fields that hold bytes (blob, bytea), not text
    std::vector<std::vector<Variant>> records_;  // in the order the server gave them
    std::vector<std::size_t> visible_;           // the records shown, in their order
    std::size_t current_ = 0;                    // the cursor, a position in visible_
    std::u16string filter_;
    bool filtered_ = false;
    std::u16string sortedFields_;
    std::u16string indexFieldNames_;
    std::int32_t sortType_ = kSortAscending;
    bool active_ = false;
    bool bof_ = true;
    bool eof_ = true;
    std::int32_t openedOn_ = 0;           // the connection the result came from
    std::uint64_t openedConnection_ = 0;  // and its connection count then
};

}  // namespace kolvane
