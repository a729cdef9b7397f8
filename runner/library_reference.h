// The library reference: every host function and class a script can call, with its declaration
// and one line about it, read from the very tables the libraries register themselves with (the
// function and class rows), so that it cannot fall out of step with what scripts see. The
// editor's completion, call tips and help and `kolvane-run --reference` all read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// A function or a member of a class.
struct ReferenceEntry {
    std::u16string name;         // as registered, with its case
    std::u16string declaration;  // the declaration, runs of blanks shown as one
    std::u16string summary;      // one line about it
    std::u16string category;     // the function's category ("" for most)
};

// A bound class with its members in the order a member lookup tries them: the published
// properties first, then the rows; a row whose name an earlier member already takes is left out,
// because no script can reach it. The ancestor's members apply too.
struct ReferenceClass {
    std::u16string name;
    std::u16string ancestor;  // "" for none
    std::u16string summary;
    std::vector<ReferenceEntry> members;
};

// One library: the functions and classes one registration table (or a few of one folder) adds.
struct ReferenceLibrary {
    std::u16string title;
    std::u16string about;  // one line: where it is registered and what it covers
    std::vector<ReferenceEntry> functions;
    std::vector<ReferenceClass> classes;
};

// The libraries a run's script sees, its own first, then the global unit's. Made at the first
// call (from any thread), then kept for the life of the process.
const std::vector<ReferenceLibrary>& LibraryReference();

// The reference as a Markdown document (UTF-8): every library, function and class with its
// declaration and summary.
std::string LibraryReferenceMarkdown();

// The keywords of the built-in grammar of [language] (a name such as "js" or "Pascal", ignoring
// case) in the grammar's order and spelling; empty for a language without a built-in grammar.
std::vector<std::u16string> LanguageKeywords(std::u16string_view language);

}  // namespace kolvane
