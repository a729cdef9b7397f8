// The language registry: an unsorted list of (name, grammar document) entries behind a lock.
//
// The list is filled with the built-in grammars when it is first used, which stands for the
// registration that runs while the engine's units initialise. Lookups copy the document out, so a
// later replacement never pulls text from under a compile that is running.
#include "engine/language_registry.h"

#include <mutex>

#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

struct LanguageEntry {
    std::u16string name;
    std::string document;
};

// Whether [a] and [b] are equal when ASCII letters are compared without regard to case.
bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

class Registry {
  public:
    Registry() {
        for (const BuiltInGrammar& grammar : BuiltInGrammars()) {
            Add(grammar.name, grammar.document);
        }
    }

    void Add(std::u16string_view name, std::string_view document) {
        std::lock_guard lock(mutex_);
        for (LanguageEntry& entry : entries_) {
            if (SameTextAscii(entry.name, name)) {
                entry.document = document;
                return;
            }
        }
        entries_.push_back({std::u16string(name), std::string(document)});
    }

    std::string Find(std::u16string_view name) {
        std::lock_guard lock(mutex_);
        for (const LanguageEntry& entry : entries_) {
            if (SameTextAscii(entry.name, name)) return entry.document;
        }
        std::string message = kLanguageNotFound;
        message.replace(message.find("%s"), 2, TextToUtf8(name));
        Raise(kLanguageErrorClass, message);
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
    return TheRegistry().Find(name);
}

std::vector<std::u16string> LanguageNames() {
    return TheRegistry().Names();
}

}  // namespace kolvane
