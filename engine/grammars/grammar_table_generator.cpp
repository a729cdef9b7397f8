// Writes the C++ source that builds the grammar documents into the program: each document's
// bytes, and its tables as the engine's own grammar compiler makes them, as constant data.
// A built-in language thus needs neither an XML parse nor a compile when a script selects it.
//
// Run by the build: grammar_table_generator OUTPUT SOURCE_DIR NAME FILE [NAME FILE ...]
// Every (NAME, FILE) pair becomes one entry of BuiltInGrammars() (engine/language_registry.h).
// OUTPUT is only rewritten when its text changes, so an unchanged grammar rebuilds nothing.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/grammar_compiler.h"
#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

constexpr std::string_view kRawDelimiter = "kvgrammar";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// [text] as a sequence of UTF-16 literals, a line of source every so many characters. Printable
// ASCII stands as it is; anything else is a hex escape, after which the literal is closed so
// that a following hex digit cannot extend the escape.
std::string Utf16Literal(std::u16string_view text) {
    std::string out = "u\"";
    int column = 0;
    for (const char16_t c : text) {
        if (column >= 96) {
            out += "\"\n    u\"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            out += static_cast<char>(c);
            ++column;
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\x%X\" u\"", static_cast<unsigned>(c));
            out += escape;
            column += 8;
        }
    }
    return out + "\"";
}

std::string Span(GrammarText span) {
    return "{" + std::to_string(span.offset) + ", " + std::to_string(span.length) + "}";
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// The constant definition of an array named [name] of [type] with [rows], and the span
// expression that views it (an empty span when there are no rows: C++ has no empty arrays).
class ArrayWriter {
  public:
    ArrayWriter(std::string& out, std::string type, std::string name)
        : out_(out), type_(std::move(type)), name_(std::move(name)) {}

    void Row(const std::string& row) { rows_ += "    " + row + ",\n"; ++count_; }

    // Writes the definition; returns the span expression.
    std::string Finish() {
        if (count_ == 0) return "std::span<const " + type_ + ">()";
        out_ += "constexpr " + type_ + " " + name_ + "[] = {\n" + rows_ + "};\n";
        return "std::span<const " + type_ + ">(" + name_ + ")";
    }

  private:
    std::string& out_;
    std::string type_;
    std::string name_;
    std::string rows_;
    int count_ = 0;
};

// Writes the definitions of grammar [index] (named [name], read from [document]) to [out];
// returns the entry of the built-in list.
std::string WriteGrammar(std::string& out, int index, const std::string& name,
                         const std::string& document, const std::string& file) {
    if (document.find(")" + std::string(kRawDelimiter) + "\"") != std::string::npos) {
        throw std::runtime_error(file + " contains the raw-string delimiter");
    }
    TfsXMLDocument loaded;
    loaded.LoadFromBytes(document);
    GrammarTableStorage storage;
    CompileGrammar(loaded, storage);
    const GrammarTables tables = storage.View();

    const std::string prefix = "kGrammar" + std::to_string(index);
    out += "// " + name + " (" + file + ")\n\n";
    out += "constexpr std::string_view " + prefix + "Document = R\"" + std::string(kRawDelimiter) +
           "(" + document + ")" + std::string(kRawDelimiter) + "\";\n\n";
    out += "constexpr char16_t " + prefix + "Pool[] =\n    " + Utf16Literal(tables.pool) + ";\n\n";

    ArrayWriter elements(out, "GrammarElement", prefix + "Elements");
    for (const GrammarElement& e : tables.elements) {
        elements.Row("{static_cast<GrammarElementKind>(" + std::to_string(int(e.kind)) + "), " +
                     Bool(e.hasError) + ", " + Bool(e.term) + ", " + Bool(e.noSkip) + ", " +
                     Bool(e.dropErrorAfterIteration) + ", " + Bool(e.nodeIsUses) + ", " +
                     Bool(e.nodeIsExpr) + ", " + std::to_string(e.target) + ", " +
                     std::to_string(e.firstChild) + ", " + std::to_string(e.childCount) + ", " +
                     Span(e.text) + ", " + Span(e.addText) + ", " + Span(e.errorMessage) + ", " +
                     Span(e.node) + ", " + Span(e.add) + "}");
    }
    const std::string elementsSpan = elements.Finish();

    ArrayWriter children(out, "std::int32_t", prefix + "Children");
    for (std::size_t at = 0; at < tables.children.size(); at += 16) {
        std::string row;
        for (std::size_t i = at; i < tables.children.size() && i < at + 16; ++i) {
            if (i > at) row += ", ";
            row += std::to_string(tables.children[i]);
        }
        children.Row(row);
    }
    const std::string childrenSpan = children.Finish();

    ArrayWriter settings(out, "GrammarSettingValue", prefix + "Settings");
    for (const GrammarSettingValue& setting : tables.settings) {
        settings.Row("{static_cast<GrammarSetting>(" + std::to_string(int(setting.setting)) +
                     "), " + Span(setting.value) + "}");
    }
    const std::string settingsSpan = settings.Finish();

    ArrayWriter keywords(out, "GrammarText", prefix + "Keywords");
    for (const GrammarText keyword : tables.keywords) keywords.Row(Span(keyword));
    const std::string keywordsSpan = keywords.Finish();

    ArrayWriter types(out, "GrammarTypesItem", prefix + "Types");
    for (const GrammarTypesItem& item : tables.types) {
        types.Row("{" + std::to_string(item.depth) + ", " + Span(item.name) + ", " +
                  Span(item.text) + "}");
    }
    const std::string typesSpan = types.Finish();

    out += "constexpr GrammarTables " + prefix + "Tables{\n    " + elementsSpan + ",\n    " +
           childrenSpan + ",\n    std::u16string_view(" + prefix + "Pool, " +
           std::to_string(tables.pool.size()) + "),\n    " + settingsSpan + ",\n    " +
           keywordsSpan + ",\n    " + typesSpan + ",\n    " + std::to_string(tables.programRule) +
           "};\n\n";
    return "    {u\"" + name + "\", " + prefix + "Document, &" + prefix + "Tables},\n";
}

int Run(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s OUTPUT SOURCE_DIR NAME FILE [NAME FILE ...]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::string sourceDir = argv[2];
    std::string out =
        "// Generated at build time from engine/grammars/*.xml by grammar_table_generator. Do not "
        "edit.\n#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
        "#include \"engine/grammar_compiler.h\"\n#include \"engine/language_registry.h\"\n\n"
        "namespace kolvane {\nnamespace {\n\n";
    std::string entries;
    for (int at = 3; at + 1 < argc; at += 2) {
        const std::string name = argv[at];
        const std::string file = argv[at + 1];
        const std::string document = ReadFile(sourceDir + "/" + file);
        try {
            entries += WriteGrammar(out, (at - 3) / 2, name, document, file);
        } catch (const Error& error) {
            throw std::runtime_error(file + ": " + error.Message());
        }
    }
    out += "constexpr BuiltInGrammar kBuiltInGrammars[] = {\n" + entries + "};\n\n";
    out += "}  // namespace\n\nstd::span<const BuiltInGrammar> BuiltInGrammars() { return "
           "kBuiltInGrammars; }\n\n}  // namespace kolvane\n";

    std::ifstream existing(output, std::ios::binary);
    if (existing) {
        std::ostringstream bytes;
        bytes << existing.rdbuf();
        if (bytes.str() == out) return 0;
    }
    const std::string temporary = output + ".tmp";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file || std::rename(temporary.c_str(), output.c_str()) != 0) {
        throw std::runtime_error("cannot write " + output);
    }
    return 0;
}

}  // namespace
}  // namespace kolvane

int main(int argc, char** argv) {
    try {
        return kolvane::Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "grammar_table_generator: %s\n", error.what());
        return 1;
    }
}
