// The language registry: an unsorted list of (name, grammar document) entries behind a lock.
//
// The list is filled with the built-in grammars when it is first used, which stands for the
// registration that runs while the engine's units initialise. The built-in documents are used
// where the program holds them; a document the host adds is copied once and shared, so a later
// replacement never pulls text from under a compile that is running.
#include "engine/language_registry.h"

#include <mutex>

#include "engine/messages.h"
#include "util/ascii_case.h"
#include "util/error.h"

namespace kolvane {
namespace {

struct LanguageEntry {
    std::u16string name;
    std::string_view document;                 // the built-in text, or *owner
    std::shared_ptr<const std::string> owner;  // empty for a built-in
    std::uint64_t stamp = 0;
    const GrammarTables* builtInTables = nullptr;  // the built-in text compiled
};

class Registry {
  public:
    Registry() {
        for (const BuiltInGrammar& grammar : BuiltInGrammars()) {
            entries_.push_back({std::u16string(grammar.name), grammar.document, nullptr, ++stamps_,
                                grammar.tables});
        }
    }

    void Add(std::u16string_view name, std::string_view document) {
        auto owner = std::make_shared<const std::string>(document);
        std::lock_guard lock(mutex_);
        for (LanguageEntry& entry : entries_) {
            if (SameIgnoringAsciiCase(entry.name, name)) {
                entry.document = *owner;
                entry.owner = std::move(owner);
                entry.stamp = ++stamps_;
                entry.builtInTables = nullptr;
                return;
            }
        }
        const std::string_view bytes = *owner;
        entries_.push_back({std::u16string(name), bytes, std::move(owner), ++stamps_});
    }

    LanguageDocument Find(std::u16string_view name) {
        {
            std::lock_guard lock(mutex_);
            for (const LanguageEntry& entry : entries_) {
                if (SameIgnoringAsciiCase(entry.name, name)) {
                    return {entry.document, entry.owner, entry.stamp, entry.builtInTables};
                }
            }
        }
        Raise(kLanguageErrorClass, FormatMessage1(kLanguageNotFound, name));
    }

    std::vector<std::u16string> Names() {
        std::lock_guard lock(mutex_);
        std::vector<std::u16string> names;
        for (const LanguageEntry& entry : entries_) names.push_back(entry.name);
        return names;
    }

  private:
    std::mutex mutex_;
    std::vector<LanguageEntry> entries_;
    std::uint64_t stamps_ = 0;  // the last stamp given out
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void AddLanguage(std::u16string_view name, std::string_view document) {
    TheRegistry().Add(name, document);
}

std::string FindLanguage(std::u16string_view name) {
    return std::string(TheRegistry().Find(name).bytes);
}

LanguageDocument FindLanguageDocument(std::u16string_view name) {
    return TheRegistry().Find(name);
}

std::vector<std::u16string> LanguageNames() {
    return TheRegistry().Names();
}

}  // namespace kolvane
