// The library reference, read from the registration tables of the libraries.
#include "runner/library_reference.h"

#include <span>

#include "engine/binding.h"
#include "engine/grammar_compiler.h"
#include "engine/language_registry.h"
#include "engine/variables.h"
#include "hostlib/db/db_library.h"
#include "hostlib/global/global_functions.h"
#include "hostlib/http/http_library.h"
#include "hostlib/per_run/runner_functions.h"
#include "hostlib/regex/regex_library.h"
#include "library/class_bindings.h"
#include "library/component.h"
#include "library/sys_functions.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// [text] with every run of blanks shown as one blank and none at either end: some declarations
// line their names up with extra blanks, which means nothing in a tip.
std::u16string CollapseBlanks(std::u16string_view text) {
    // Blanks are never copied as they come. A flag remembers that a run was seen, and the next
    // visible character writes one space for it, so "  a \t b " gives "a b".
    std::u16string result;
    result.reserve(text.size());
    bool blank = false;
    for (const char16_t c : text) {
        // Every code unit up to the space counts as a blank, so tabs and line breaks inside a
        // declaration collapse too.
        if (c <= u' ') {
            // The flag stays false while the result is empty, which drops leading blanks. Trailing
            // ones set it, but no character follows to write the space.
            blank = !result.empty();
            continue;
        }
        if (blank) result += u' ';
        blank = false;
        result += c;
    }
    return result;
}

// The name a declaration declares. The tables hold declarations of the plain form only.
std::u16string DeclaredName(std::u16string_view declaration) {
    return std::u16string(PlainDeclaredName(declaration));
}

// The name is parsed from the raw declaration, while the text shown is the collapsed one. The
// braces fill ReferenceEntry by position, so the order here must follow its fields.
ReferenceEntry FunctionEntry(const TfsFunctionRow& row) {
    return {DeclaredName(row.declaration), CollapseBlanks(row.declaration), row.summary,
            row.category};
}

// "property Name[p0: Integer; p1: String]: Type", the way the binding declares an indexed
// property's helper (its parameters named p0, p1, ...).
std::u16string IndexPropertyDeclaration(const TfsMemberRow& member) {
    std::u16string declaration = u"property ";
    declaration += member.text;
    declaration += u'[';
    const std::u16string_view parameters = member.parameters;
    std::size_t start = 0;
    // The test is <= so that the text after the last comma, even an empty one, still gets its
    // turn. For "Integer,String" (14 characters) start goes 0, 8, 15 and the loop ends after
    // writing "p0: Integer; p1: String".
    for (int index = 0; start <= parameters.size(); ++index) {
        std::size_t comma = parameters.find(u',', start);
        // The last parameter has no comma after it, so the end of the text stands in for one;
        // start then becomes size + 1, which ends the loop.
        if (comma == std::u16string_view::npos) comma = parameters.size();
        if (index > 0) declaration += u"; ";
        declaration += u'p' + Utf8ToText(std::to_string(index)) + u": ";
        declaration += CollapseBlanks(parameters.substr(start, comma - start));
        start = comma + 1;
    }
    declaration += u"]: ";
    declaration += member.type;
    if (member.kind == TfsMemberKind::DefaultProperty) declaration += u"; default";
    return declaration;
}

// What the row's text holds depends on its kind: a whole declaration for methods and constructors,
// from which the name must be parsed, but the bare name for the property kinds, whose declaration
// is put together here. The category stays empty for members.
ReferenceEntry MemberEntry(const TfsMemberRow& member, std::u16string_view className) {
    ReferenceEntry entry;
    const std::u16string of = u" of " + std::u16string(className) + u".";
    switch (member.kind) {
        case TfsMemberKind::Method:
            entry.name = DeclaredName(member.text);
            entry.declaration = CollapseBlanks(member.text);
            entry.summary = u"Method" + of;
            break;
        case TfsMemberKind::Constructor:
            entry.name = DeclaredName(member.text);
            entry.declaration = CollapseBlanks(member.text);
            entry.summary = u"Constructor: makes a new " + std::u16string(className) + u".";
            break;
        case TfsMemberKind::Property:
            entry.name = member.text;
            entry.declaration = u"property " + entry.name + u": " + member.type;
            // A plain property is judged read-only by its missing setter; the indexed kinds below
            // are judged by indexWrite instead.
            entry.summary = (member.setter == nullptr ? u"Read-only property" : u"Property") + of;
            break;
        case TfsMemberKind::IndexProperty:
        case TfsMemberKind::DefaultProperty:
            entry.name = member.text;
            entry.declaration = IndexPropertyDeclaration(member);
            entry.summary = (member.kind == TfsMemberKind::DefaultProperty
                                 ? (member.indexWrite == nullptr ? u"Read-only default property"
                                                                 : u"Default property")
                                 : (member.indexWrite == nullptr ? u"Read-only indexed property"
                                                                 : u"Indexed property")) +
                            of;
            break;
    }
    return entry;
}

// A member the library added to a binding by code: an event, a method or a property.
ReferenceEntry AddedMemberEntry(const TfsCustomVariable& member, std::u16string_view className) {
    const std::u16string of = u" of " + std::u16string(className) + u".";
    // The member's dynamic type decides its form: a method brings its own syntax text, an event is
    // shown by name alone, and whatever is neither falls through to the property form with its
    // type name.
    if (const auto* method = dynamic_cast<const TfsMethodHelper*>(&member)) {
        return {member.name_, CollapseBlanks(method->syntax_), u"Method" + of, u""};
    }
    if (dynamic_cast<const TfsEventHelper*>(&member) != nullptr) {
        return {member.name_, u"event " + member.name_,
                u"Event" + of + u" Assign the name of a script procedure to handle it.", u""};
    }
    return {member.name_, u"property " + member.name_ + u": " + member.typeName_, u"Property" + of,
            u""};
}

// Both sides are upper-cased before the comparison. ClassEntry relies on this to find members that
// hide one another, and LanguageKeywords to find a grammar.
bool SameName(std::u16string_view left, std::u16string_view right) {
    return UpperCaseName(left) == UpperCaseName(right);
}

// Members are gathered in three steps: published properties, the table's rows, then what the
// library adds by code. The order matters, because in the last two steps a name that is already
// listed is skipped and the earlier entry stays.
ReferenceClass ClassEntry(const TfsClassRow& row) {
    ReferenceClass entry{row.name, row.ancestor, row.summary, {}};
    // The lambda holds entry by reference, so each call also sees the members added since the
    // previous one.
    const auto taken = [&entry](std::u16string_view name) {
        for (const ReferenceEntry& member : entry.members) {
            if (SameName(member.name, name)) return true;
        }
        return false;
    };
    // The binding imports the published properties first, so they take their names.
    for (const TfsPublishedProperty& property : PublishedPropertiesOf(row.name)) {
        entry.members.push_back(
            {property.name, u"property " + property.name + u": " + property.typeName,
             (property.write ? u"Published property of " : u"Read-only published property of ") +
                 entry.name + u".",
             u""});
    }
    for (const TfsMemberRow& member : row.members) {
        // The entry is built before the test because a method's name is known only once it has
        // been parsed out of its declaration. Of two rows with the same name, only the first is
        // listed.
        ReferenceEntry memberEntry = MemberEntry(member, row.name);
        if (!taken(memberEntry.name)) entry.members.push_back(std::move(memberEntry));
    }
    // A row without a complete function adds nothing beyond its tables, so no scratch script is
    // made for it.
    if (row.complete != nullptr) {
        // What the library adds to the binding after its rows (events, say) is read from a
        // binding made on a scratch script: no table lists it.
        TfsScript scratch;
        AddClass(scratch, row);
        if (const TfsClassVariable* binding = scratch.FindClass(row.name)) {
            // The binding's list can also hold members already listed above; the taken test leaves
            // those out, so only new names are added. The entries own copies of their strings and
            // outlive the scratch script.
            for (int i = 0; i < binding->members_.Count(); ++i) {
                const auto* member =
                    dynamic_cast<const TfsCustomVariable*>(binding->members_.Items(i));
                if (member == nullptr || taken(member->name_)) continue;
                entry.members.push_back(AddedMemberEntry(*member, entry.name));
            }
        }
    }
    return entry;
}

// One library: its function rows and its class rows.
ReferenceLibrary MakeLibrary(const char16_t* title, const char16_t* about,
                             std::span<const TfsFunctionRow> functions,
                             std::span<const TfsClassRow* const> classes) {
    ReferenceLibrary library{title, about, {}, {}};
    for (const TfsFunctionRow& row : functions) {
        // A row without a handler is not registered, so no script can call it.
        if (row.handler != nullptr) library.functions.push_back(FunctionEntry(row));
    }
    // The pointers are dereferenced unchecked, so a caller must pass no null rows.
    for (const TfsClassRow* row : classes) library.classes.push_back(ClassEntry(*row));
    return library;
}

std::vector<ReferenceLibrary> MakeReference() {
    // The published properties are registered when a library first binds its classes; the
    // reference may come before any run.
    RegisterComponentProperties();
    // All these registrations must come before the first MakeLibrary call that passes classes:
    // ClassEntry copies the published properties at that moment, and LibraryReference keeps the
    // result, so a later registration would not show up.
    RegisterHttpGetProperties();
    RegisterRegExpProperties();
    RegisterDatabaseProperties();

    // MakeLibrary takes a span of row pointers, so a single class row is wrapped in an array of
    // one. The span owns nothing and is used only during the call.
    const TfsClassRow* const httpClass[] = {&HttpGetClassRow()};
    const TfsClassRow* const regExpClass[] = {&RegExpClassRow()};
    // These rows come as a sequence of rows rather than of pointers, so their addresses are
    // collected first.
    std::vector<const TfsClassRow*> builtInClasses;
    for (const TfsClassRow& row : ClassBindingRows()) builtInClasses.push_back(&row);
    std::vector<ReferenceLibrary> libraries;
    // The order of these calls is the order of the sections in the Markdown document.
    libraries.push_back(MakeLibrary(
        u"Runner functions",
        u"Registered on the script of every run: logging, dialogs, delays, saving, downloads, "
        u"regular expressions, databases and other script engines.",
        RunnerFunctionRows(), {}));
    libraries.push_back(MakeLibrary(
        u"HTTP client", u"The class of the run's HTTP client; the object _Get is the current one.",
        {}, httpClass));
    libraries.push_back(
        MakeLibrary(u"Regular expressions",
                    u"The regular-expression class; the object _RegExp is the run's default one.",
                    CreateRegRows(), regExpClass));
    libraries.push_back(MakeLibrary(
        u"Databases", u"Connections and queries; the run closes what the script leaves open.", {},
        DatabaseClassRows()));
    libraries.push_back(MakeLibrary(u"Global functions",
                                    u"Registered once on the global unit that every script sees: "
                                    u"text, encodings, digests, files, processes and the system.",
                                    GlobalFunctionRows(), {}));
    libraries.push_back(MakeLibrary(
        u"Built-in functions",
        u"The engine's own library: conversions, dates, formatting, text and arithmetic.",
        SysFunctionRows(), {}));
    libraries.push_back(MakeLibrary(u"Built-in classes",
                                    u"The engine's general classes: lists, string lists, "
                                    u"streams, components and XML trees.",
                                    {}, builtInClasses));
    return libraries;
}

// The name is not written separately, since the declaration already contains it. Without a summary
// the line ends after the declaration, with no dash.
void AppendEntry(std::string& out, const ReferenceEntry& entry) {
    out += "- `" + TextToUtf8(entry.declaration) + "`";
    if (!entry.summary.empty()) out += " — " + TextToUtf8(entry.summary);
    out += "\n";
}

}  // namespace

const std::vector<ReferenceLibrary>& LibraryReference() {
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait for it. If it throws, the next call tries again.
    static const std::vector<ReferenceLibrary> reference = MakeReference();
    return reference;
}

std::string LibraryReferenceMarkdown() {
    std::string out =
        "# Kolvane library reference\n\n"
        "Every host function and class a script can call, grouped by library, with its "
        "declaration. Names are found without regard to case; a parameter with a default may be "
        "left out. Written by `kolvane-run --reference` from the tables the libraries register "
        "themselves with.\n";
    for (const ReferenceLibrary& library : LibraryReference()) {
        out += "\n## " + TextToUtf8(library.title) + "\n\n" + TextToUtf8(library.about) + "\n";
        std::u16string category;
        bool listOpen = false;
        for (const ReferenceEntry& function : library.functions) {
            // A heading is due whenever the category differs from the previous function's, so rows
            // of one category must stand together or its heading repeats. The listOpen test covers
            // the first function: with an empty category it equals the initial value, yet still
            // needs the blank line that opens the list.
            if (function.category != category || !listOpen) {
                category = function.category;
                out += "\n";
                if (!category.empty()) out += "### Category " + TextToUtf8(category) + "\n\n";
                listOpen = true;
            }
            AppendEntry(out, function);
        }
        for (const ReferenceClass& entry : library.classes) {
            out += "\n### Class " + TextToUtf8(entry.name) + "\n\n";
            if (!entry.summary.empty()) out += TextToUtf8(entry.summary) + "\n";
            // Inherited members are only pointed to by the ancestor's name, because entry.members
            // holds just what the class itself brings.
            if (!entry.ancestor.empty()) {
                out += "The members of " + TextToUtf8(entry.ancestor) + " apply too.\n";
            }
            // The blank line parts the bullets from the text above; a class without members gets
            // neither.
            if (!entry.members.empty()) out += "\n";
            for (const ReferenceEntry& member : entry.members) AppendEntry(out, member);
        }
    }
    return out;
}

std::vector<std::u16string> LanguageKeywords(std::u16string_view language) {
    std::vector<std::u16string> keywords;
    for (const BuiltInGrammar& grammar : BuiltInGrammars()) {
        // The search goes on after a match, so grammars sharing a name would all add their
        // keywords. When none matches, the list stays empty.
        if (!SameName(grammar.name, language)) continue;
        for (const GrammarText& keyword : grammar.tables->keywords) {
            keywords.emplace_back(grammar.tables->Text(keyword));
        }
    }
    return keywords;
}

}  // namespace kolvane
