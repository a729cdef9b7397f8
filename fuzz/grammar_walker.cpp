// Fuzzes the tokenizer and the grammar walker together. The first input byte picks one of the
// four built-in grammars (bit 2: with the extended identifier characters), or the environment
// variable KOLVANE_FUZZ_GRAMMAR (0 Js, 1 Pascal, 2 C, 3 Basic) fixes it. The rest is the script
// text, each byte one character so that every 8-bit and control character occurs; a second byte
// 0xFF switches to UTF-8 decoding, for Chinese identifiers and surrogate pairs. The first unit
// named by an import/uses statement is the text itself, later ones are empty: inclusion is
// exercised without touching files.
// Checked: the build ends (errors only as kolvane::Error: a directive naming an unknown language,
// nesting too deep); a tree has `program` as root and `types` as its last child; every `pos` and
// `pos1` is a line:column inside the text; a reported error carries such a position too.
#include "engine/grammar_walker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/tokenizer.h"
#include "util/charset.h"
#include "util/error.h"

namespace {

using kolvane::TfsXMLItem;

// Whether [position] is a line:column inside a text of [lineCount] lines.
bool ValidPosition(const std::u16string& position, int lineCount) {
    if (position.find(u':') == std::u16string::npos) return false;
    const kolvane::TextPoint point = kolvane::PosToPoint(position);
    return point.Y >= 1 && point.Y <= lineCount && point.X >= 1;
}

void CheckTree(const TfsXMLItem* item, int lineCount) {
    std::vector<const TfsXMLItem*> pending{item};
    while (!pending.empty()) {
        const TfsXMLItem* current = pending.back();
        pending.pop_back();
        if (current->Name() == u"types") continue;  // copied from the grammar, no positions
        if (current->PropExists(u"pos") && !ValidPosition(current->Prop(u"pos"), lineCount)) {
            std::abort();
        }
        if (current->Name() == u"expr" && current->PropExists(u"pos1") &&
            !ValidPosition(current->Prop(u"pos1"), lineCount)) {
            std::abort();
        }
        for (int i = 0; i < current->Count(); ++i) pending.push_back(current->Items(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    static const char16_t* const kLanguages[] = {u"Js", u"Pascal", u"C", u"Basic"};
    // KOLVANE_FUZZ_GRAMMAR=0..3 fixes the grammar, so that each one can be fuzzed on its own.
    static const char* const fixedGrammar = std::getenv("KOLVANE_FUZZ_GRAMMAR");
    const int languageIndex = fixedGrammar ? std::atoi(fixedGrammar) % 4 : data[0] % 4;
    const std::u16string language = kLanguages[languageIndex];
    std::u16string text;
    if (size >= 2 && data[1] == 0xFF) {
        text = kolvane::Utf8ToText(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    } else {
        for (std::size_t i = 1; i < size; ++i) text.push_back(data[i]);
    }
    int lineCount = 1;
    for (char16_t c : text) {
        if (c == u'\n') ++lineCount;
    }

    // Loading and compiling a grammar costs more than most walks, so one walker per language
    // is kept; a directive that selected another language retires it.
    static std::u16string unitText;
    static kolvane::ILBuildContext contexts[8];
    static std::unique_ptr<kolvane::TfsILParser> walkers[8];
    const int slot = languageIndex + (data[0] & 0x04);
    kolvane::ILBuildContext& context = contexts[slot];
    if (!walkers[slot]) {
        context.extendedCharset = slot >= 4;
        // The first unit of a run is the text itself (which may include more), the others are
        // empty: each unit costs a grammar load, and one is enough to reach every path.
        context.onGetUnit = [](const std::u16string&, std::u16string& text) {
            text = unitText;
            unitText.clear();
        };
        walkers[slot] = std::make_unique<kolvane::TfsILParser>(context);
        walkers[slot]->SelectLanguage(language);
    }
    kolvane::TfsILParser& walker = *walkers[slot];
    walker.UsesList().clear();
    context.errorMsg.clear();
    context.errorPos.clear();
    context.errorUnit.clear();
    unitText = text;

    bool built = false;
    try {
        built = walker.MakeILScript(text);
    } catch (const kolvane::Error&) {
        walkers[slot].reset();
        return 0;
    }
    if (built) {
        const TfsXMLItem* root = walker.ILScript().Root();
        if (root->Name() != u"program" || root->Count() == 0) std::abort();
        if (root->Items(root->Count() - 1)->Name() != u"types") std::abort();
        if (!context.errorMsg.empty() || !context.errorPos.empty()) std::abort();
        CheckTree(root, lineCount);
    } else if (!context.errorMsg.empty() && !ValidPosition(context.errorPos, lineCount)) {
        std::abort();
    }
    if (walker.LangName() != language) walkers[slot].reset();
    return 0;
}
