// The language registry: grammar documents by language name.
//
// A script language is a grammar document (XML text). The registry maps a language name to its
// document; names are unique ignoring case. It is created holding the four grammars compiled into
// the program ("Basic", "Js", "Pascal", "C"), so every compile can find them from the first use
// on; the host may add or replace languages afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

struct GrammarTables;

// One grammar document compiled into the program.
struct BuiltInGrammar {
    std::u16string_view name;
    std::string_view document;    // the XML bytes as in engine/grammars/
    const GrammarTables* tables;  // [document] compiled
};

// The grammar documents compiled into the program, with their compiled forms (defined in a
// source generated from engine/grammars/*.xml at build time).
std::span<const BuiltInGrammar> BuiltInGrammars();

// Registers [document] (XML bytes) under [name]: an entry of that name (ignoring case) has its
// document replaced, otherwise a new entry is appended.
void AddLanguage(std::u16string_view name, std::string_view document);

// The document registered under [name] (ignoring case); raises "Language '%s' not found".
std::string FindLanguage(std::u16string_view name);

// A registered document as it stands, without a copy. [bytes] stays valid for as long as the
// value lives, even when the language is replaced meanwhile. [stamp] identifies this registration:
// every AddLanguage gets a new one, so whatever is derived from a document can be cached under it.
struct LanguageDocument {
    std::string_view bytes;
    std::shared_ptr<const std::string> owner;  // the registered copy; empty for a built-in
    std::uint64_t stamp = 0;
    // The compiled form of a built-in document, made when the program was built; null for a
    // document the host registered.
    const GrammarTables* builtInTables = nullptr;
};

// The document registered under [name] (ignoring case); raises "Language '%s' not found".
LanguageDocument FindLanguageDocument(std::u16string_view name);

// The registered language names in registration order.
std::vector<std::u16string> LanguageNames();

}  // namespace kolvane
