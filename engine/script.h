// TfsScript: the script object — symbol table, compiled program and entry point for compiling
// and running — and the engine-wide registries (GlobalUnit, RTTIModules).
//
// A script's items are kept sorted by upper-cased name; a new entry goes before older entries
// of the same name, so the newest hides the others. Lookup continues along Parent, so a run's
// script sees its own items first, then the global unit's. The control-flow flags (RunFlags)
// are the executing thread's own, except the stop request, which Terminate sets from another
// thread; statement boundaries test them all at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/created_objects.h"
#include "engine/name_index.h"
#include "engine/run_flags.h"
#include "engine/variables.h"
#include "util/stream.h"

namespace kolvane {

class TfsStatement;
class TfsScript;
class TfsDebugger;
class HostObject;

// Base of the built-in library modules: a module registers its items into the script it is
// created for.
class TfsRTTIModule : public TfsItemList {
  public:
    explicit TfsRTTIModule(TfsScript* script) : script_(script) {}
    TfsScript* Script() const { return script_; }

  private:
    TfsScript* script_;
};

// Makes a module for a script (the module "class" of the registry).
using TfsRTTIModuleFactory = std::function<std::unique_ptr<TfsRTTIModule>(TfsScript*)>;

// Called before each statement: (the statement's script, unit name, position text).
using TfsRunLineEvent = std::function<void(TfsScript* sender, const std::u16string& unitName,
                                           const std::u16string& sourcePos)>;
// Supplies a unit's text (or its syntax tree for OnGetILUnit).
using TfsGetUnitEvent = std::function<void(TfsScript* sender, const std::u16string& unitName,
                                           std::u16string& unitText)>;

// The owner tag of items registered by the built-in modules: they survive Clear.
inline constexpr std::intptr_t kAddedByModules = 1;

// An item registered from a static host table and built the first time it is needed (its name
// looked up, or the items walked): most scripts use a few of the hundreds of built-ins, so
// registering one costs a table entry instead of a declaration read into a helper.
struct TfsPendingItem {
    // Builds the item of [row] for [script], its handlers receiving [context].
    TfsItemList* (*build)(TfsScript& script, const void* row, void* context);
    const void* row;  // a row of a static table: it outlives every script
    void* context;
    // The item is a class binding: its type code is known before it is built.
    bool isClass = false;
};

class TfsScript {
  public:
    TfsScript();
    ~TfsScript();
    TfsScript(const TfsScript&) = delete;
    TfsScript& operator=(const TfsScript&) = delete;

    // --- Items and lookup -------------------------------------------------------------------

    // Adds [item] under [name] (empty for modules and event objects) and takes ownership;
    // a variable's AddedBy becomes the script's AddedBy. Names are compared without regard to
    // case; the newest entry of a name hides the older ones.
    void Add(std::u16string_view name, TfsItemList* item);
    // Adds an entry under [name] whose variable [pending] builds when it is first needed; from
    // then on the entry behaves as if the variable had been added here (same place, AddedBy the
    // script's AddedBy now). The built variable must carry [name], a text that outlives the
    // script (a static table's). Building is safe from any thread that may look names up.
    void AddPending(std::u16string_view name, const TfsPendingItem& pending);
    // Takes the entry of [item] out without freeing it.
    void Remove(TfsItemList* item);
    int Count() const { return static_cast<int>(items_.size()); }
    // The object of entry [index] (in the order they were added); a pending one is built.
    TfsItemList* Items(int index) const { return Resolve(items_[index].slot); }
    // The variable under [name] in this script only (nullptr when the first entry of that name
    // is not a variable).
    TfsCustomVariable* FindLocal(std::u16string_view name) const;
    // FindLocal here, then up the Parent chain.
    TfsCustomVariable* Find(std::u16string_view name) const;
    // Whether Find would find a variable under [name]; builds nothing.
    bool IsDeclared(std::u16string_view name) const;
    // The type code of the variable Find finds under [name] (nullptr: none), building a pending
    // one only when its type is not known without.
    bool FindTypeCode(std::u16string_view name, TfsVarType& typ) const;
    // Find, when the result is a class binding.
    TfsClassVariable* FindClass(std::u16string_view name) const;

    // Frees every item except the modules and the items the modules added; clears the program,
    // the executable lines and the error fields.
    void Clear();
    // Frees (last to first) every item whose AddedBy is [owner].
    void RemoveItems(std::intptr_t owner);
    // RemoveItems, then clears the program and the executable lines.
    void ClearItems(std::intptr_t owner);
    // Adds the built-in modules once.
    void AddRTTI();
    // Frees the modules and what they added.
    void ClearRTTI();

    // --- Compiling and running --------------------------------------------------------------

    // Compiles Lines in the language SyntaxType; false with ErrorMsg/ErrorPos/ErrorUnit on a
    // compile error. An unknown language raises "Language '%s' not found".
    bool Compile();
    // Runs the main statement list; runtime errors propagate.
    void Execute();
    // Compile, then Execute when it succeeded; the result of Compile.
    bool Run();
    // Asks the run to stop at the next statement (callable from any thread).
    void Terminate();
    // Compiles [expression] in a temporary script and returns its value (or the compile
    // message, with EvaluteRiseError set).
    Variant Evaluate(std::u16string_view expression);
    // Calls the script function [name] with the elements of [params] (an array) as arguments;
    // Null when there is no such function.
    Variant CallFunction(std::u16string_view name, const Variant& params);
    // CallFunction, then writes every parameter's value back into [params].
    Variant CallFunction1(std::u16string_view name, Variant& params);
    // Calls [func] (Null when nullptr).
    Variant CallFunction2(TfsProcVariable* func, const Variant& params);
    // Builds the syntax tree of Lines and writes it to [stream]; result as Compile.
    bool GetILCode(Stream& stream);
    // Reads a syntax tree from [stream] and builds the program from it; result as Compile.
    bool SetILCode(Stream& stream);
    // Records the line part of [pos] as an executable line of [unitName].
    void AddCodeLine(std::u16string_view unitName, std::u16string_view pos);
    // Whether line [lineN] was recorded for [unitName].
    bool IsExecutableLine(int lineN, std::u16string_view unitName) const;
    // The executable lines as text, one entry per unit: "UNIT=4,3,5," (lines in the order they
    // were first recorded).
    std::vector<std::u16string> UnitLines() const;

    // The first script from here up the chain with OnRunLine set receives the notification.
    // Fast path: while no script of the process has OnRunLine set or a debugger attached, one
    // test of a global count.
    // Otherwise the target is cached per script and revalidated by a global generation number
    // that every change of OnRunLine or Parent moves on.
    void NotifyRunLine(const std::u16string& unitName, const std::u16string& sourcePos) {
        if (runLineListeners.load(std::memory_order_relaxed) == 0) return;
        // Out of line: the code inlined into every statement stays one test and a call.
        NotifyRunLineListeners(unitName, sourcePos);
    }

    // --- Binding interface (binding.cpp) ----------------------------------------------------

    // Adds a type name standing for [parentType] unless the name is visible.
    void AddType(std::u16string_view typeName, TfsVarType parentType);
    // Binds a host class (nullptr when the name is visible); the host adds members on it.
    TfsClassVariable* AddClass(std::u16string_view className, std::u16string_view ancestor);
    // Adds a read-only variable of the type named [typ] unless [name] is visible.
    void AddConst(std::u16string_view name, std::u16string_view typ, const Variant& value);
    // Adds a variable of the type named [typ] unless [name] is visible.
    void AddVariable(std::u16string_view name, std::u16string_view typ, const Variant& value);
    // Adds a variable [name] of [object]'s class holding its handle.
    void AddObject(std::u16string_view name, HostObject& object);
    // Adds an enumeration [typ] with the comma-separated [names] valued 0, 1, 2, ...
    void AddEnum(std::u16string_view typ, std::u16string_view names);
    // The same with the values 1, 2, 4, 8, ...
    void AddEnumSet(std::u16string_view typ, std::u16string_view names);
    // Adds a host function described by [syntax] (new call-back form).
    TfsMethodHelper* AddMethod(std::u16string_view syntax, TfsCallMethodNewEvent callEvent,
                               std::u16string_view category = u"",
                               std::u16string_view description = u"");
    // Adds a host function described by [syntax] (plain call-back form).
    TfsMethodHelper* AddMethod(std::u16string_view syntax, TfsCallMethodEvent callEvent,
                               std::u16string_view category = u"",
                               std::u16string_view description = u"");

    // --- Fields -------------------------------------------------------------------------------

    std::intptr_t addedBy_ = 0;
    // Stop requested, exit, break and continue.
    RunFlags flags_;
    std::u16string errorMsg_;
    std::u16string errorPos_;
    std::u16string errorUnit_;
    bool extendedCharset_ = false;
    bool isRunning_ = false;
    std::vector<std::u16string> lines_;
    std::vector<std::u16string> macros_;
    bool mainProg_ = false;
    TfsGetUnitEvent onGetILUnit_;
    TfsGetUnitEvent onGetUnit_;
    TfsGetVariableValueEvent onGetVarValue_;
    TfsScript* progRunning_ = nullptr;
    bool rttiAdded_ = false;
    std::u16string syntaxType_ = u"PascalScript";
    std::vector<std::u16string> includePath_{std::u16string()};
    bool useClassLateBinding_ = false;
    bool evaluteRiseError_ = false;
    // Shows ShowMessage's text and returns when the user has closed the box; the built-in
    // ShowMessage uses the first script up the Parent chain that sets it.
    std::function<void(const std::u16string&)> onShowMessage_;

    bool Terminated() const { return flags_.Terminated(); }
    bool ExitCalled() const { return flags_.ExitCalled(); }
    TfsScript* Parent() const { return parent_; }
    void SetParent(TfsScript* parent);
    const TfsRunLineEvent& OnRunLine() const { return onRunLine_; }
    void SetOnRunLine(TfsRunLineEvent event);
    // Attaches [debugger] (nullptr: detaches): it sees every statement of this script and of
    // the scripts under it, and a stop request reaches it (engine/debugger.h).
    void SetDebugger(TfsDebugger* debugger);
    TfsDebugger* Debugger() const { return debugger_.load(std::memory_order_acquire); }
    // The main statement list.
    TfsStatement* Statement() const { return statement_.get(); }
    // The script text as one string: the lines each followed by CR LF.
    std::u16string Text() const;

    // The script whose run this one belongs to: up the Parent chain to the script below the
    // global unit (a procedure's locals belong to the program that declares it).
    TfsScript* RunRoot();
    // What this run's constructors made; Clear frees what the script left alive.
    CreatedObjects& Created() { return createdObjects_; }
    // Sets Lines from [text] split at line breaks.
    void SetText(std::u16string_view text);

  private:
    // The executable lines of one unit: a set for the lookups, the order for UnitLines.
    struct ExecutableLines {
        std::u16string unitName;
        std::vector<int> inOrder;
        std::unordered_set<int> lines;
    };
    ExecutableLines* LinesOfUnit(std::u16string_view unitName);

    // A pending entry's registration and, once built, its object (published atomically: the
    // global unit's entries are built by whichever run looks them up first).
    struct Pending {
        TfsPendingItem item;
        std::intptr_t addedBy = 0;
        std::atomic<TfsItemList*> built{nullptr};
        bool building = false;  // under buildMutex_: a lookup made while building finds nothing
    };
    // Where an entry's object is: in place, or built from a pending registration.
    struct Slot {
        TfsItemList* object;  // nullptr for a pending entry
        Pending* pending;
    };
    struct Entry {
        Slot slot;
        std::intptr_t addedBy;  // the AddedBy the entry's variable has (0 for others)
        bool isVariable;        // the object is (or will be) a TfsCustomVariable
        bool isModule;          // the object is a TfsRTTIModule
    };
    // The pending registrations, in blocks that never move (the slots point into them).
    static constexpr std::size_t kPendingBlock = 64;
    struct PendingStore {
        std::vector<std::unique_ptr<Pending[]>> blocks;
        std::size_t count = 0;
        Pending& Append();
    };

    // The object of [slot], a pending one built first (nullptr while it is being built).
    TfsItemList* Resolve(const Slot& slot) const {
        // Fast path: an object added in place, or a pending one already built.
        if (slot.pending == nullptr) return slot.object;
        if (TfsItemList* built = slot.pending->built.load(std::memory_order_acquire)) return built;
        return BuildPending(*slot.pending);
    }
    TfsItemList* BuildPending(Pending& pending) const;
    // The newest slot under [name] here; nullptr when none.
    const Slot* FindSlot(std::u16string_view name) const;
    // The object of [entry] when there is one: a pending entry not yet built has none.
    static TfsItemList* ObjectIfBuilt(const Entry& entry) {
        return entry.slot.pending != nullptr
                   ? entry.slot.pending->built.load(std::memory_order_acquire)
                   : entry.slot.object;
    }

    // Takes out every entry [doomed] selects, then frees their objects, newest first. One
    // pass, whatever the number of items.
    void FreeItemsWhere(const std::function<bool(const Entry&)>& doomed);
    void RefreshRunLineTarget();
    // NotifyRunLine past its fast path: the debugger of the first script up the chain that has
    // one, then the cached OnRunLine target.
    [[gnu::noinline]] void NotifyRunLineListeners(const std::u16string& unitName,
                                                  const std::u16string& sourcePos);
    // Builds the syntax tree of Lines; then either writes it to [treeOut] ([keepTree]) or
    // builds the program from it. The result and error fields as Compile.
    bool BuildFromText(bool keepTree, Stream* treeOut);

    static std::atomic<std::uint32_t> runLineGlobalGeneration;
    // How many scripts of the process have OnRunLine set or a debugger attached.
    static std::atomic<int> runLineListeners;
    // How many scripts of the process have a debugger attached.
    static std::atomic<int> debuggersAttached;

    // The entries in the order they were added, and by name (each name's objects, newest
    // last): adding costs the same however many items a long script declares.
    std::vector<Entry> items_;
    NameIndex names_;  // entry i's name is names_'s name i
    PendingStore pending_;
    // Serialises the building of pending entries (recursive: a declaration's default value
    // may name another pending entry).
    mutable std::recursive_mutex buildMutex_;
    std::vector<ExecutableLines> executableLines_;
    // Guards items_ against Terminate, which walks the items from another thread; the
    // executing thread reads without it (only it changes the list).
    mutable std::mutex itemsMutex_;
    TfsScript* parent_ = nullptr;
    std::unique_ptr<TfsStatement> statement_;
    TfsRunLineEvent onRunLine_;
    std::uint32_t runLineGeneration_ = 0;
    TfsScript* runLineTarget_ = nullptr;
    std::atomic<TfsDebugger*> debugger_{nullptr};
    CreatedObjects createdObjects_;
};

// The shared global unit (created with the built-in modules on first use); nullptr after
// ShutdownGlobalUnit.
TfsScript* GlobalUnit();
// Frees the global unit; afterwards neither registry is re-created.
void ShutdownGlobalUnit();
// The ordered list of module factories that AddRTTI applies. The engine names no module: the
// programs put theirs into it at start-up, before the first script is made.
std::vector<TfsRTTIModuleFactory>& RTTIModules();

}  // namespace kolvane
