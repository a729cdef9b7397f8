// TfsScript: items and lookup, compiling (walker + builder), running, termination, Evaluate,
// the function-call entries, executable lines, and the global unit.
#include "engine/script.h"

#include <algorithm>
#include <iterator>

#include "engine/debugger.h"
#include "engine/grammar_walker.h"
#include "engine/language_registry.h"
#include "engine/messages.h"
#include "engine/program_builder.h"
#include "engine/statements.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

// Stamp of the run-line handler layout for all scripts. It rises when a parent changes, a handler
// is set or a script is destroyed; each script compares its own stamp with it and looks its target
// up again when they differ.
std::atomic<std::uint32_t> TfsScript::runLineGlobalGeneration{1};
// Raised by a script that gains a run-line handler and also by one that gains a debugger, so one
// counter covers both kinds of listener.
std::atomic<int> TfsScript::runLineListeners{0};
std::atomic<int> TfsScript::debuggersAttached{0};

TfsScript::TfsScript() : statement_(std::make_unique<TfsStatement>(this, u"", u"")) {}

// The order matters: Clear frees what the last run made and the script's own items while the
// module items still exist, then ClearRTTI takes the modules with their variables, and the final
// sweep takes what is left. The handler and the debugger are given back last because their
// counters are shared by all scripts and would otherwise stay raised.
TfsScript::~TfsScript() {
    Clear();
    ClearRTTI();
    // What Clear keeps (module items) goes now, newest first.
    FreeItemsWhere([](const Entry&) { return true; });
    if (onRunLine_) runLineListeners.fetch_sub(1, std::memory_order_relaxed);
    SetDebugger(nullptr);
    // Scripts caching this one as their run-line target must look again.
    runLineGlobalGeneration.fetch_add(1, std::memory_order_relaxed);
}

// --- Items ----------------------------------------------------------------------------------

void TfsScript::Add(std::u16string_view name, TfsItemList* item) {
    // The item's real type decides how later sweeps treat it. Only a variable records addedBy_; a
    // module or any other item gets 0 in its entry, which is why the sweeps test isModule and
    // isVariable before they trust addedBy.
    auto* variable = dynamic_cast<TfsCustomVariable*>(item);
    if (variable != nullptr) variable->addedBy_ = addedBy_;
    const bool isModule = variable == nullptr && dynamic_cast<TfsRTTIModule*>(item) != nullptr;
    std::lock_guard lock(itemsMutex_);
    // names_ and items_ are parallel tables: the index that names_ finds is the row in items_.
    // Both must be appended to, and cut down, under the same lock and in the same order.
    names_.Append(name, false);
    items_.push_back(Entry{Slot{item, nullptr}, variable != nullptr ? addedBy_ : 0,
                           variable != nullptr, isModule});
}

// Hands out the next free record, adding a block when all are full. Slots keep raw pointers to
// these records, so they must not move: growing the vector moves only the block pointers, and
// moving a whole store leaves the blocks where they are.
TfsScript::Pending& TfsScript::PendingStore::Append() {
    if (count == blocks.size() * kPendingBlock) {
        blocks.push_back(std::make_unique<Pending[]>(kPendingBlock));
    }
    Pending& pending = blocks.back()[count % kPendingBlock];
    ++count;
    return pending;
}

void TfsScript::AddPending(std::u16string_view name, const TfsPendingItem& item) {
    std::lock_guard lock(itemsMutex_);
    // The record is filled before the entry that points to it is appended. The owner is stored now
    // because addedBy_ may have changed by the time the item is built.
    Pending& pending = pending_.Append();
    pending.item = item;
    pending.addedBy = addedBy_;
    names_.Append(name, true);
    items_.push_back(Entry{Slot{nullptr, &pending}, addedBy_, true, false});
}

// Makes the object of a pending entry on first use. The check of built is repeated under the lock,
// so when two threads ask at once the second gets the first one's object. A build that returns
// null leaves built null, and the next request tries again.
TfsItemList* TfsScript::BuildPending(Pending& pending) const {
    std::lock_guard lock(buildMutex_);
    if (TfsItemList* built = pending.built.load(std::memory_order_acquire)) return built;
    // The item's own declaration naming it again (a default value) sees what it saw when the
    // items were built at once: not itself.
    if (pending.building) return nullptr;
    pending.building = true;
    // A guard object rather than a plain assignment, so that a build function that throws does not
    // leave the entry marked as being built, which would make later lookups return null.
    struct Done {
        Pending& pending;
        ~Done() { pending.building = false; }
    } done{pending};
    TfsItemList* built = pending.item.build(const_cast<TfsScript&>(*this), pending.item.row,
                                            pending.item.context);
    if (auto* variable = dynamic_cast<TfsCustomVariable*>(built)) {
        variable->addedBy_ = pending.addedBy;
    }
    // Released only after addedBy_ is set, pairing with the acquire load above, so a thread that
    // sees the pointer also sees the finished object.
    pending.built.store(built, std::memory_order_release);
    return built;
}

// Takes the item out of both tables without deleting it; from here on this script no longer frees
// it. An item that is not found changes nothing.
void TfsScript::Remove(TfsItemList* item) {
    std::lock_guard lock(itemsMutex_);
    // From the newest: what is taken out again is mostly what was added last.
    for (int index = Count() - 1; index >= 0; --index) {
        if (ObjectIfBuilt(items_[static_cast<std::size_t>(index)]) != item) continue;
        // The name table is rebuilt from the indexes that stay. Removing row 1 of 4 keeps 0, 2 and
        // 3, and these become rows 0, 1 and 2, matching what erase does to items_.
        std::vector<int> kept;
        kept.reserve(items_.size() - 1);
        for (int other = 0; other < Count(); ++other) {
            if (other != index) kept.push_back(other);
        }
        names_ = names_.Subset(kept);
        items_.erase(items_.begin() + index);
        return;
    }
}

// Frees every entry for which doomed returns true, and is the shared path of Clear, RemoveItems,
// ClearRTTI and the destructor. The survivors are gathered into new tables under the lock, and the
// doomed objects are deleted after it is released, when the tables no longer mention them.
void TfsScript::FreeItemsWhere(const std::function<bool(const Entry&)>& doomed) {
    std::vector<TfsItemList*> freed;
    {
        std::lock_guard lock(itemsMutex_);
        const auto firstDoomed = std::find_if(items_.begin(), items_.end(), doomed);
        // Fast path: nothing to free leaves both tables as they are (clearing a unit that holds
        // only the built-in modules' items, as every start does, rebuilt the name table).
        if (firstDoomed == items_.end()) return;
        std::vector<int> keptIndexes;
        std::vector<Entry> kept;
        const int first = static_cast<int>(firstDoomed - items_.begin());
        const int count = Count();
        for (int index = 0; index < count; ++index) {
            Entry& entry = items_[static_cast<std::size_t>(index)];
            // find_if has already tested the entries up to first, so doomed is not asked about
            // them again: those before it stay and first itself goes. With first at 2, rows 0 and
            // 1 are kept untested, row 2 is dropped and testing resumes at row 3.
            if (index < first || (index > first && !doomed(entry))) {
                keptIndexes.push_back(index);
                // A doomed entry that was never built has no object to delete; dropping its row
                // and its pending record is enough.
                kept.push_back(entry);
            } else if (TfsItemList* object = ObjectIfBuilt(entry)) {
                freed.push_back(object);
            }
        }
        // The pending registrations of the kept entries move to a new store, so that clearing
        // a unit again and again does not pile up those of the entries freed.
        PendingStore store;
        for (Entry& entry : kept) {
            if (entry.slot.pending == nullptr) continue;
            Pending& moved = store.Append();
            moved.item = entry.slot.pending->item;
            moved.addedBy = entry.slot.pending->addedBy;
            moved.built.store(entry.slot.pending->built.load(std::memory_order_acquire),
                              std::memory_order_relaxed);
            // The slot must point to the new record before the old store is replaced below, since
            // that assignment destroys the old blocks.
            entry.slot.pending = &moved;
        }
        pending_ = std::move(store);
        names_ = names_.Subset(keptIndexes);
        items_ = std::move(kept);
    }
    // Newest first, so that an item added later, which may refer to an earlier one, goes before
    // it.
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) delete *it;
}

// Looks in this script only and builds nothing. The pointer leads into items_, so it holds only
// until an item is added or removed.
const TfsScript::Slot* TfsScript::FindSlot(std::u16string_view name) const {
    const int index = names_.Find(name);
    return index >= 0 ? &items_[static_cast<std::size_t>(index)].slot : nullptr;
}

// Finds a variable of this script by name, building it if it is still pending. A name that belongs
// to some other kind of item gives null, and Find then goes on to the parent.
TfsCustomVariable* TfsScript::FindLocal(std::u16string_view name) const {
    const Slot* slot = FindSlot(name);
    if (slot == nullptr) return nullptr;
    return dynamic_cast<TfsCustomVariable*>(Resolve(*slot));
}

// Answers what Find would without building a pending item, which keeps a mere check cheap.
bool TfsScript::IsDeclared(std::u16string_view name) const {
    for (const TfsScript* script = this; script != nullptr; script = script->parent_) {
        const Slot* slot = script->FindSlot(name);
        if (slot == nullptr) continue;
        // Fast path: a pending entry is always a variable.
        if (slot->pending != nullptr) return true;
        if (dynamic_cast<TfsCustomVariable*>(slot->object) != nullptr) return true;
    }
    return false;
}

// Walks the parents as Find does and leaves typ untouched when nothing is found. A pending item
// that is not a class has to be built, since its type is read from the finished variable.
bool TfsScript::FindTypeCode(std::u16string_view name, TfsVarType& typ) const {
    for (const TfsScript* script = this; script != nullptr; script = script->parent_) {
        const Slot* slot = script->FindSlot(name);
        if (slot == nullptr) continue;
        // Fast path: a class binding not built yet is of the class type.
        if (slot->pending != nullptr && slot->pending->item.isClass) {
            typ = TfsVarType::fvtClass;
            return true;
        }
        if (auto* variable = dynamic_cast<TfsCustomVariable*>(script->Resolve(*slot))) {
            typ = variable->typ_;
            return true;
        }
    }
    return false;
}

// The nearest declaration wins: a variable here hides one of the same name in a parent.
TfsCustomVariable* TfsScript::Find(std::u16string_view name) const {
    for (const TfsScript* script = this; script != nullptr; script = script->parent_) {
        if (TfsCustomVariable* found = script->FindLocal(name)) return found;
    }
    return nullptr;
}

// The kind is tested only on the nearest match, so a plain variable here hides a class of the same
// name in a parent and the result is null.
TfsClassVariable* TfsScript::FindClass(std::u16string_view name) const {
    TfsCustomVariable* found = Find(name);
    if (found == nullptr || found->Kind() != TfsVariableKind::ClassVariable) return nullptr;
    return static_cast<TfsClassVariable*>(found);
}

// Readies the script for a new program but keeps the modules and the variables they added.
// rttiAdded_ stays as it is, so a later AddRTTI does not add them twice.
void TfsScript::Clear() {
    // The objects the last run made and left alive go first, while everything they might
    // still refer to exists.
    createdObjects_.FreeAll();
    statement_->Clear();
    FreeItemsWhere([](const Entry& entry) {
        if (entry.isModule) return false;
        return !entry.isVariable || entry.addedBy != kAddedByModules;
    });
    executableLines_.clear();
    errorPos_.clear();
    errorMsg_.clear();
    errorUnit_.clear();
}

// Frees only the variables registered under this owner; modules and other items stay, whatever the
// owner value.
void TfsScript::RemoveItems(std::intptr_t owner) {
    FreeItemsWhere([owner](const Entry& entry) {
        return entry.isVariable && entry.addedBy == owner;
    });
}

// Also empties the program and its executable lines, because statements may refer to the variables
// just freed.
void TfsScript::ClearItems(std::intptr_t owner) {
    RemoveItems(owner);
    statement_->Clear();
    executableLines_.clear();
}

// Runs each registered factory for this script, once until ClearRTTI. While it does, addedBy_
// carries the module mark, so that what the modules register is spared by Clear and found by
// ClearRTTI.
void TfsScript::AddRTTI() {
    if (rttiAdded_) return;
    addedBy_ = kAddedByModules;
    for (const TfsRTTIModuleFactory& factory : RTTIModules()) {
        std::unique_ptr<TfsRTTIModule> module = factory(this);
        // The item table owns the module from here on; FreeItemsWhere deletes it.
        Add(u"", module.release());
    }
    addedBy_ = 0;
    rttiAdded_ = true;
}

void TfsScript::ClearRTTI() {
    if (!rttiAdded_) return;
    FreeItemsWhere([](const Entry& entry) {
        return entry.isModule || (entry.isVariable && entry.addedBy == kAddedByModules);
    });
    rttiAdded_ = false;
}

// Climbs to the topmost script below the global unit. For a procedure's program whose parent is
// script A, itself a child of the global unit, the result is A; a script without a parent is its
// own root.
TfsScript* TfsScript::RunRoot() {
    TfsScript* const global = GlobalUnit();
    TfsScript* script = this;
    while (script->parent_ != nullptr && script->parent_ != global) script = script->parent_;
    return script;
}

// The new chain may lead to another run-line handler, so the cached targets must be looked up
// again.
void TfsScript::SetParent(TfsScript* parent) {
    parent_ = parent;
    runLineGlobalGeneration.fetch_add(1, std::memory_order_relaxed);
}

void TfsScript::SetOnRunLine(TfsRunLineEvent event) {
    const bool wasListening = static_cast<bool>(onRunLine_);
    onRunLine_ = std::move(event);
    const bool listening = static_cast<bool>(onRunLine_);
    // The count moves only when a handler appears or disappears; replacing one handler by another
    // leaves it alone.
    if (listening != wasListening) runLineListeners.fetch_add(listening ? 1 : -1);
    runLineGlobalGeneration.fetch_add(1, std::memory_order_relaxed);
}

void TfsScript::SetDebugger(TfsDebugger* debugger) {
    // The exchange yields the old pointer in one step, so two threads setting a debugger cannot
    // both count the same change. Swapping one debugger for another, or null for null, changes no
    // counter.
    TfsDebugger* const old = debugger_.exchange(debugger, std::memory_order_acq_rel);
    if ((old != nullptr) == (debugger != nullptr)) return;
    const int change = debugger != nullptr ? 1 : -1;
    debuggersAttached.fetch_add(change);
    runLineListeners.fetch_add(change);
}

// Reports one statement, first to the nearest debugger up the parent chain and then to the nearest
// run-line handler. Both receive this script as the sender, even when they are attached to a
// parent.
void TfsScript::NotifyRunLineListeners(const std::u16string& unitName,
                                       const std::u16string& sourcePos) {
    // An attached debugger counts as a listener, so a run without one pays nothing more.
    if (debuggersAttached.load(std::memory_order_relaxed) != 0) {
        for (TfsScript* script = this; script != nullptr; script = script->parent_) {
            if (TfsDebugger* debugger = script->Debugger()) {
                debugger->OnStatement(this, unitName, sourcePos);
                break;
            }
        }
    }
    // The handler is cached because this runs for each reported statement; the parents are walked
    // again only after the shared stamp has moved.
    if (runLineGeneration_ != runLineGlobalGeneration.load(std::memory_order_relaxed)) {
        RefreshRunLineTarget();
    }
    if (runLineTarget_ != nullptr) {
        runLineTarget_->onRunLine_(this, unitName, sourcePos);
    }
}

void TfsScript::RefreshRunLineTarget() {
    // The stamp is taken before the walk. A change made during the walk then leaves it out of
    // date, and the next statement looks again.
    runLineGeneration_ = runLineGlobalGeneration.load(std::memory_order_relaxed);
    runLineTarget_ = nullptr;
    for (TfsScript* script = this; script != nullptr; script = script->parent_) {
        if (script->onRunLine_) {
            runLineTarget_ = script;
            break;
        }
    }
}

// Joins the lines with CR LF after each one, the last included, so text set as "a" comes back as
// "a" plus a line end. The 2 added per line in the size is that pair.
std::u16string TfsScript::Text() const {
    std::size_t size = 0;
    for (const std::u16string& line : lines_) size += line.size() + 2;
    std::u16string text;
    text.reserve(size);
    for (const std::u16string& line : lines_) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

// Splits at CR LF, a lone CR or a lone LF. A line end at the very end adds no empty line, but one
// in the middle does: "a", LF, LF, "b" gives three lines, the second empty.
void TfsScript::SetText(std::u16string_view text) {
    lines_.clear();
    lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        // CR LF is one line end: end steps onto the LF so that the next line starts after it.
        if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
}

// --- Compiling ------------------------------------------------------------------------------

bool TfsScript::BuildFromText(bool keepTree, Stream* treeOut) {
    errorMsg_.clear();
    // A stop request (Terminate) ends a long compilation too; it fails with the stop's text.
    StopRequestScope stopScope(flags_.StopFlag());
    ILBuildContext context;
    context.extendedCharset = extendedCharset_;
    context.includePath = includePath_;
    if (onGetUnit_) {
        context.onGetUnit = [this](const std::u16string& unitName, std::u16string& unitText) {
            onGetUnit_(this, unitName, unitText);
        };
    }
    // The walker reports through context, which is why the error fields are read from there after
    // the walk.
    TfsILParser walker(context);
    // Kept outside the try below so that an unknown language reaches the caller as an exception.
    walker.SelectLanguage(syntaxType_);
    const std::u16string text = Text();
    bool built = false;
    try {
        built = walker.MakeILScript(text);
    } catch (const std::exception& raised) {
        // A fault of the walk itself (a broken grammar, an unreadable unit, memory exhausted)
        // is a compile error of this script; only an unknown language in SyntaxType propagates.
        context.errorMsg = Utf8ToText(PlatformErrorOf(raised).Message());
    }
    errorMsg_ = context.errorMsg;
    errorPos_ = context.errorPos;
    errorUnit_ = context.errorUnit;
    if (built && errorMsg_.empty()) {
        if (keepTree) {
            walker.ILScript().SaveToStream(*treeOut);
        } else {
            TfsProgramBuilder builder(this, walker.NeedDeclareVars(), walker.GrammarTypes(), text);
            // errorMsg_ was empty on entry to this branch, so a text found in it afterwards comes
            // from the builder.
            builder.ParseILScript(walker.ILScript());
        }
    } else if (errorMsg_.empty()) {
        // The walk failed without giving a reason; without this general text the check below would
        // count it as success.
        errorMsg_ = Utf8ToText(kSyntaxError);
    }
    if (errorMsg_.empty()) {
        errorPos_.clear();
        return true;
    }
    return false;
}

bool TfsScript::Compile() {
    return BuildFromText(false, nullptr);
}

bool TfsScript::GetILCode(Stream& stream) {
    return BuildFromText(true, &stream);
}

// Builds the program from a saved tree instead of from source, so no walk takes place. A stream
// that cannot be loaded fails before the builder touches the script.
bool TfsScript::SetILCode(Stream& stream) {
    errorMsg_.clear();
    TfsXMLDocument document;
    try {
        document.LoadFromStream(stream);
    } catch (const Error& error) {
        errorMsg_ = Utf8ToText(error.Message());
        return false;
    }
    // The language named by SyntaxType supplies the declaration rule and its types when it is
    // registered; otherwise the tree's own types element and strict declarations apply.
    ILBuildContext context;
    // Declared outside the try because types comes from it and is still used by the builder below.
    TfsILParser walker(context);
    bool needDeclareVars = true;
    const TfsXMLItem* types = nullptr;
    try {
        walker.SelectLanguage(syntaxType_);
        needDeclareVars = walker.NeedDeclareVars();
        types = walker.GrammarTypes();
    } catch (const Error&) {
    }
    TfsProgramBuilder builder(this, needDeclareVars, types, Text());
    builder.ParseILScript(document);
    if (errorMsg_.empty()) {
        errorPos_.clear();
        return true;
    }
    return false;
}

// Runs the program compiled last. The reset drops flags left by an earlier run, and with them a
// stop requested before this point.
void TfsScript::Execute() {
    flags_.Reset();
    isRunning_ = true;
    mainProg_ = true;
    // Resets the flags and isRunning_ even when a statement throws. Being declared before the stop
    // scope, it runs after that scope has let go of the flag.
    struct CleanUp {
        TfsScript& script;
        ~CleanUp() {
            script.flags_.Reset();
            script.isRunning_ = false;
        }
    } cleanUp{*this};
    // Long built-in work called by this run polls the run's own flag.
    StopRequestScope stopScope(flags_.StopFlag());
    statement_->Execute();
}

// The result tells only whether the script compiled; true says nothing about how the run went.
bool TfsScript::Run() {
    if (!Compile()) return false;
    Execute();
    return true;
}

// Asks this script to stop and then does the same for the program of each procedure declared in
// it, nested ones included, since each of these is told separately. The call only requests the
// stop and does not wait for the run to end.
void TfsScript::Terminate() {
    flags_.RequestStop();
    // A run paused by its debugger leaves its wait and finds the stop request.
    if (TfsDebugger* debugger = Debugger()) debugger->StopRequested();
    // Held for the whole loop so that no item is added, removed or freed while the table is read.
    std::lock_guard lock(itemsMutex_);
    for (const Entry& entry : items_) {
        // A pending entry is a host function or class, never a script procedure.
        if (!entry.isVariable || entry.slot.pending != nullptr) continue;
        auto* variable = static_cast<TfsCustomVariable*>(entry.slot.object);
        if (variable->Kind() == TfsVariableKind::Proc) {
            static_cast<TfsProcVariable*>(variable)->Prog()->Terminate();
        }
    }
}

// --- Evaluate and calls ---------------------------------------------------------------------

namespace {
// The text wrapping [expression] in a function fsEvaluateFUNC for the language [syntaxType];
// empty when the language has no wrapper.
std::u16string EvaluateWrapper(std::u16string_view syntaxType, std::u16string_view expression) {
    const std::u16string type = UpperCaseName(syntaxType);
    const std::u16string e(expression);
    if (type == u"PASCALSCRIPT" || type == u"PASCAL") {
        return u"function fsEvaluateFUNC: Variant; begin Result := " + e + u" end; begin end.";
    }
    if (type == u"C++SCRIPT" || type == u"C") {
        return u"Variant fsEvaluateFUNC() { return " + e + u"; } {}";
    }
    if (type == u"BASICSCRIPT" || type == u"BASIC") {
        return u"function fsEvaluateFUNC\r\nreturn " + e + u"\r\nend function";
    }
    if (type == u"JSCRIPT" || type == u"JS") {
        return u"function fsEvaluateFUNC() { return (" + e + u"); }";
    }
    return std::u16string();
}
}  // namespace

// Compiles the expression as a function in a temporary script and reads that function's value. A
// failure does not throw: the result is then the message text and evaluteRiseError_ is true, which
// is the only way to tell it from an expression that yields text.
Variant TfsScript::Evaluate(std::u16string_view expression) {
    evaluteRiseError_ = false;
    Variant result = Variant::Null();
    // With progRunning_ set, that program becomes the parent, so the expression sees its variables
    // before those further up the chain.
    TfsScript* context = progRunning_ != nullptr ? progRunning_ : this;
    auto temporary = std::make_unique<TfsScript>();
    // When the context has no modules of its own, the temporary script adds them itself.
    if (!context->rttiAdded_) temporary->AddRTTI();
    temporary->SetParent(context);
    temporary->onGetVarValue_ = context->onGetVarValue_;
    TfsRunLineEvent suspended = std::move(onRunLine_);
    SetOnRunLine(nullptr);
    struct Restore {
        TfsScript& script;
        TfsRunLineEvent& event;
        ~Restore() { script.SetOnRunLine(std::move(event)); }
    } restore{*this, suspended};

    temporary->syntaxType_ = syntaxType_;
    const std::u16string text = EvaluateWrapper(syntaxType_, expression);
    if (text.empty()) {
        evaluteRiseError_ = true;
        return Variant::FromUtf8(FormatMessage1(kLanguageNotFound, syntaxType_));
    }
    temporary->SetText(text);
    if (temporary->Compile()) {
        TfsCustomVariable* function = temporary->FindLocal(u"fsEvaluateFUNC");
        // The main program of the wrapper is not run; asking the function for its value is what
        // evaluates the expression.
        if (function != nullptr) result = function->GetValue();
    } else {
        result = Variant::FromText(temporary->errorMsg_);
        evaluteRiseError_ = true;
    }
    return result;
}

// Copies the elements of a one-dimensional array into the parameters by position and then calls
// the function. Any other value sets no parameters.
Variant TfsScript::CallFunction2(TfsProcVariable* func, const Variant& params) {
    if (func == nullptr) return Variant::Null();
    if (params.IsArray() && params.ArrayDimCount() == 1) {
        const std::int32_t low = params.ArrayLowBound(1);
        const std::int32_t high = params.ArrayHighBound(1);
        // Counts from 0 whatever the array's lower bound. Bounds 1 to 2 with three parameters fill
        // the first two from elements 1 and 2, and the third keeps its earlier value; surplus
        // elements are ignored.
        for (std::int32_t i = 0; i <= high - low && i < func->Count(); ++i) {
            func->Params(i)->SetValue(params.ArrayGet(low + i));
        }
    }
    return func->GetValue();
}

// Searches this script only, not its parents. A name that is not a procedure gives Null, the same
// as a function that returns Null.
Variant TfsScript::CallFunction(std::u16string_view name, const Variant& params) {
    TfsCustomVariable* found = FindLocal(name);
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc) return Variant::Null();
    return CallFunction2(static_cast<TfsProcVariable*>(found), params);
}

// Like CallFunction, but copies the parameters back into params after the call, so that the caller
// sees what the function assigned. All matched parameters are copied, not just those passed by
// reference.
Variant TfsScript::CallFunction1(std::u16string_view name, Variant& params) {
    TfsCustomVariable* found = FindLocal(name);
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc) return Variant::Null();
    auto* func = static_cast<TfsProcVariable*>(found);
    Variant result = CallFunction2(func, params);
    if (params.IsArray() && params.ArrayDimCount() == 1) {
        const std::int32_t low = params.ArrayLowBound(1);
        const std::int32_t high = params.ArrayHighBound(1);
        for (std::int32_t i = 0; i <= high - low && i < func->Count(); ++i) {
            params.ArrayPut(low + i, func->Params(i)->value_);
        }
    }
    return result;
}

// --- Executable lines -----------------------------------------------------------------------

namespace {
// The line number at the start of a position text ("12:5" gives 12); -1 when there is none.
int LineOfPosition(std::u16string_view pos) {
    int line = 0;
    std::size_t at = 0;
    for (; at < pos.size() && pos[at] >= u'0' && pos[at] <= u'9'; ++at) {
        // Keeps the next step within int: from 100000000 the result is at most 1000000009, below
        // the limit of 2147483647. A longer number counts as no line.
        if (line > 100000000) return -1;
        line = line * 10 + (pos[at] - u'0');
    }
    return at == 0 ? -1 : line;
}
}  // namespace

// The unit name must match exactly, case included. The pointer leads into a vector and is lost
// when another unit is added.
TfsScript::ExecutableLines* TfsScript::LinesOfUnit(std::u16string_view unitName) {
    for (ExecutableLines& unit : executableLines_) {
        if (unit.unitName == unitName) return &unit;
    }
    return nullptr;
}

void TfsScript::AddCodeLine(std::u16string_view unitName, std::u16string_view pos) {
    const int line = LineOfPosition(pos);
    if (line < 0) return;
    ExecutableLines* unit = LinesOfUnit(unitName);
    if (unit == nullptr) {
        executableLines_.push_back(ExecutableLines{std::u16string(unitName), {}, {}});
        unit = &executableLines_.back();
    }
    if (unit->lines.insert(line).second) unit->inOrder.push_back(line);
}

bool TfsScript::IsExecutableLine(int lineN, std::u16string_view unitName) const {
    for (const ExecutableLines& unit : executableLines_) {
        if (unit.unitName == unitName) return unit.lines.count(lineN) != 0;
    }
    return false;
}

std::vector<std::u16string> TfsScript::UnitLines() const {
    std::vector<std::u16string> result;
    for (const ExecutableLines& unit : executableLines_) {
        std::u16string entry = unit.unitName + u"=";
        for (int line : unit.inOrder) {
            for (char c : std::to_string(line)) entry += static_cast<char16_t>(c);
            entry += u',';
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// --- Registries -----------------------------------------------------------------------------

namespace {
struct Registries {
    std::unique_ptr<TfsScript> globalUnit;
    std::unique_ptr<std::vector<TfsRTTIModuleFactory>> modules;
    bool shutDown = false;
};
Registries& TheRegistries() {
    // Made on first use, so modules can register from static initialisers of other source files in
    // whatever order these run.
    static Registries registries;
    return registries;
}
}  // namespace

std::vector<TfsRTTIModuleFactory>& RTTIModules() {
    Registries& registries = TheRegistries();
    if (!registries.modules) {
        registries.modules = std::make_unique<std::vector<TfsRTTIModuleFactory>>();
    }
    return *registries.modules;
}

// Creates the global unit on the first call with the modules registered by then; the registry
// keeps ownership. After shutdown it returns null, so callers must allow for that.
TfsScript* GlobalUnit() {
    Registries& registries = TheRegistries();
    if (registries.shutDown) return nullptr;
    if (!registries.globalUnit) {
        registries.globalUnit = std::make_unique<TfsScript>();
        // Done after the pointer is stored, so a module factory that asks for the global unit gets
        // this one instead of starting a second.
        registries.globalUnit->AddRTTI();
    }
    return registries.globalUnit.get();
}

void ShutdownGlobalUnit() {
    Registries& registries = TheRegistries();
    // Set before the unit is destroyed, so that a GlobalUnit call made during its destruction
    // returns null and does not create a new unit.
    registries.shutDown = true;
    registries.globalUnit.reset();
    // Emptied rather than destroyed, so references handed out by RTTIModules stay valid.
    if (registries.modules) registries.modules->clear();
}

}  // namespace kolvane
