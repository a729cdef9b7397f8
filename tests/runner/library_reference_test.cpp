// The library reference against what a run's script really sees: the libraries are registered
// on a script the way a run registers them, and every function, class and member found there
// must be in the reference with the same declaration, and nothing else may be.
#include "runner/library_reference.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/script.h"
#include "engine/variables.h"
#include "hostlib/per_run/runner_functions.h"
#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "util/charset.h"

namespace kolvane {
namespace {

std::string Upper(std::u16string_view name) {
    return TextToUtf8(UpperCaseName(name));
}

// A declaration with every run of blanks shown as one, as the reference shows it.
std::u16string Collapsed(std::u16string_view text) {
    std::u16string result;
    for (const char16_t c : text) {
        if (c <= u' ') {
            if (!result.empty() && result.back() != u' ') result += u' ';
        } else {
            result += c;
        }
    }
    while (!result.empty() && result.back() == u' ') result.pop_back();
    return result;
}

// What the reference lists: the declarations of each function name, and the member names of
// each class (upper case).
struct Listed {
    std::map<std::string, std::set<std::u16string>> functions;
    std::map<std::string, std::set<std::string>> classes;
};

Listed ListedInReference() {
    Listed listed;
    for (const ReferenceLibrary& library : LibraryReference()) {
        for (const ReferenceEntry& function : library.functions) {
            listed.functions[Upper(function.name)].insert(function.declaration);
        }
        for (const ReferenceClass& entry : library.classes) {
            auto& members = listed.classes[Upper(entry.name)];
            for (const ReferenceEntry& member : entry.members) members.insert(Upper(member.name));
        }
    }
    return listed;
}

// Functions and classes visible from [script]: its own items, then up the Parent chain. A name
// hidden by a nearer one is still listed (the reference lists both libraries' rows).
struct Visible {
    std::map<std::string, std::set<std::u16string>> functions;
    std::map<std::string, std::set<std::string>> classes;
};

Visible VisibleFrom(TfsScript& script) {
    Visible visible;
    for (TfsScript* level = &script; level != nullptr; level = level->Parent()) {
        for (int i = 0; i < level->Count(); ++i) {
            TfsItemList* item = level->Items(i);
            if (auto* function = dynamic_cast<TfsMethodHelper*>(item)) {
                visible.functions[Upper(function->name_)].insert(Collapsed(function->syntax_));
            } else if (auto* binding = dynamic_cast<TfsClassVariable*>(item)) {
                auto& members = visible.classes[Upper(binding->name_)];
                for (int m = 0; m < binding->members_.Count(); ++m) {
                    auto* member = dynamic_cast<TfsCustomVariable*>(binding->members_.Items(m));
                    EXPECT_NE(member, nullptr);
                    if (member != nullptr) members.insert(Upper(member->name_));
                }
            }
        }
    }
    return visible;
}

class LibraryReferenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareGlobalUnitForTests();
        script_.SetParent(GlobalUnit());
        RegisterRunnerLibrary(script_, runner_);
    }

    TKolvane runner_{u""};
    TfsScript script_;
};

TEST_F(LibraryReferenceTest, ListsExactlyWhatARunSees) {
    const Visible visible = VisibleFrom(script_);
    const Listed listed = ListedInReference();
    // The run sees host functions and classes from four tables at least; an empty walk would
    // make the comparison below prove nothing.
    ASSERT_GT(visible.functions.size(), 100u);
    ASSERT_GT(visible.classes.size(), 15u);

    for (const auto& [name, declarations] : visible.functions) {
        const auto found = listed.functions.find(name);
        ASSERT_NE(found, listed.functions.end()) << "missing function " << name;
        EXPECT_EQ(found->second, declarations) << name;
    }
    for (const auto& [name, members] : visible.classes) {
        const auto found = listed.classes.find(name);
        ASSERT_NE(found, listed.classes.end()) << "missing class " << name;
        EXPECT_EQ(found->second, members) << name;
    }
    for (const auto& [name, declarations] : listed.functions) {
        EXPECT_TRUE(visible.functions.contains(name)) << "listed but not registered: " << name;
    }
    for (const auto& [name, members] : listed.classes) {
        EXPECT_TRUE(visible.classes.contains(name)) << "listed but not registered: " << name;
    }
}

TEST_F(LibraryReferenceTest, EveryFunctionAndClassSaysWhatItIsFor) {
    for (const ReferenceLibrary& library : LibraryReference()) {
        for (const ReferenceEntry& function : library.functions) {
            EXPECT_FALSE(function.summary.empty()) << TextToUtf8(function.name);
        }
        for (const ReferenceClass& entry : library.classes) {
            EXPECT_FALSE(entry.summary.empty()) << TextToUtf8(entry.name);
            for (const ReferenceEntry& member : entry.members) {
                EXPECT_FALSE(member.summary.empty()) << TextToUtf8(member.name);
            }
        }
    }
}

TEST(LibraryReferenceMarkdown, GroupsDeclarationsByLibrary) {
    const std::string markdown = LibraryReferenceMarkdown();
    const auto at = [&markdown](const std::string& text) {
        const std::size_t position = markdown.find(text);
        EXPECT_NE(position, std::string::npos) << text;
        return position;
    };
    // Blanks that line names up in a declaration are shown as one.
    const std::size_t alert =
        at("- `function alert(const msg:variant;tp:integer=0;mb:integer=0):integer;` — ");
    const std::size_t replace = at(
        "- `function replace(s,s1,s2:string;icase:boolean=true;iglobal:boolean=true):string` — ");
    const std::size_t regExp = at("### Class TRegExp\n");
    // The published properties come first, as a member lookup takes them.
    const std::size_t regEx = at("- `property RegEx: String` — ");
    const std::size_t match = at("- `function Match(Source:string;pattern:string=''):boolean` — ");
    const std::size_t stringList = at("### Class TStringList\n");
    at("The members of TStrings apply too.\n");
    at("- `property Items[p0: Integer]: TObject; default` — ");
    EXPECT_LT(at("## Runner functions\n"), alert);
    EXPECT_LT(alert, at("## Regular expressions\n"));
    EXPECT_LT(at("## Regular expressions\n"), regExp);
    EXPECT_LT(regExp, regEx);
    EXPECT_LT(regEx, match);
    EXPECT_LT(at("## Global functions\n"), replace);
    EXPECT_LT(at("## Built-in classes\n"), stringList);
    EXPECT_LT(at("### Category ctMath\n"), at("- `function Sqrt(e: Extended): Extended` — "));
    EXPECT_EQ(markdown.find("function  "), std::string::npos);
}

TEST(LanguageKeywords, ComeFromTheLanguagesGrammar) {
    const auto has = [](std::u16string_view language, std::u16string_view keyword) {
        for (const std::u16string& word : LanguageKeywords(language)) {
            if (word == keyword) return true;
        }
        return false;
    };
    EXPECT_TRUE(has(u"js", u"function"));
    EXPECT_TRUE(has(u"JS", u"var"));
    EXPECT_FALSE(has(u"js", u"dim"));
    EXPECT_TRUE(has(u"basic", u"dim"));
    EXPECT_TRUE(has(u"Pascal", u"begin"));
    EXPECT_TRUE(LanguageKeywords(u"cobol").empty());
}

}  // namespace
}  // namespace kolvane
