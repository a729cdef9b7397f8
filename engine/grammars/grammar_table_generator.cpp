// Writes the C++ source that builds the grammar documents into the program: each document's
// bytes, and its tables as the engine's own grammar compiler makes them, as constant data.
// A built-in language thus needs neither an XML parse nor a compile when a script selects it.
//
// Run by the build: grammar_table_generator OUTPUT SOURCE_DIR NAME FILE [NAME FILE ...]
// Every (NAME, FILE) pair becomes one entry of BuiltInGrammars() (engine/language_registry.h).
// OUTPUT is only rewritten when its text changes, so an unchanged grammar rebuilds nothing.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/grammar_compiler.h"
#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"
#include "util/stream.h"

namespace kolvane {
namespace {

constexpr std::string_view kRawDelimiter = "kvgrammar";

// The bytes of the file [path].
std::string ReadFile(const std::string& path) {
    return FileStream(path, FileStream::kOpenRead).ReadRest();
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

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// Writes [span] as an initializer.
std::ostream& operator<<(std::ostream& out, GrammarText span) {
    return out << '{' << span.offset << ", " << span.length << '}';
}

// The constant definition of an array named [name] of [type] with the rows written to Row(),
// and the span expression that views it (an empty span when there are no rows: C++ has no
// empty arrays).
class ArrayWriter {
  public:
    ArrayWriter(std::ostream& out, std::string type, std::string name)
        : out_(out), type_(std::move(type)), name_(std::move(name)) {}

    // The stream to write one row to; the row ends at the next call or at Finish.
    std::ostream& Row() {
        if (count_++ > 0) rows_ << ",\n";
        rows_ << "    ";
        return rows_;
    }

    // Writes the definition; returns the span expression.
    std::string Finish() {
        const std::string span = "std::span<const " + type_ + ">(";
        if (count_ == 0) return span + ")";
        out_ << "constexpr " << type_ << ' ' << name_ << "[] = {\n" << rows_.str() << ",\n};\n";
        return span + name_ + ")";
    }

  private:
    std::ostream& out_;
    std::string type_;
    std::string name_;
    std::ostringstream rows_;
    int count_ = 0;
};

// Writes the definitions of grammar [index] (named [name], read from [file] holding
// [document]) to [out]; returns its entry of the built-in list.
std::string WriteGrammar(std::ostream& out, int index, const std::string& name,
                         const std::string& document, const std::string& file) {
    std::string closing = ")";
    closing.append(kRawDelimiter).append("\"");
    if (document.find(closing) != std::string::npos) {
        throw std::runtime_error(file + " contains the raw-string delimiter");
    }
    TfsXMLDocument loaded;
    loaded.LoadFromBytes(document);
    GrammarTableStorage storage;
    CompileGrammar(loaded, storage);
    const GrammarTables tables = storage.View();

    const std::string prefix = "kGrammar" + std::to_string(index);
    out << "// " << name << " (" << file << ")\n\n";
    out << "constexpr std::string_view " << prefix << "Document = R\"" << kRawDelimiter << '('
        << document << ')' << kRawDelimiter << "\";\n\n";
    out << "constexpr char16_t " << prefix << "Pool[] =\n    " << Utf16Literal(tables.pool)
        << ";\n\n";

    ArrayWriter elements(out, "GrammarElement", prefix + "Elements");
    for (const GrammarElement& e : tables.elements) {
        elements.Row() << "{static_cast<GrammarElementKind>(" << static_cast<int>(e.kind) << "), "
                       << Bool(e.hasError) << ", " << Bool(e.term) << ", " << Bool(e.noSkip) << ", "
                       << Bool(e.dropErrorAfterIteration) << ", " << Bool(e.nodeIsUses) << ", "
                       << Bool(e.nodeIsExpr) << ", " << e.target << ", " << e.firstChild << ", "
                       << e.childCount << ", " << e.text << ", " << e.addText << ", "
                       << e.errorMessage << ", " << e.node << ", " << e.add << '}';
    }
    const std::string elementsSpan = elements.Finish();

    ArrayWriter children(out, "std::int32_t", prefix + "Children");
    for (std::size_t at = 0; at < tables.children.size(); at += 16) {
        std::ostream& row = children.Row();
        for (std::size_t i = at; i < tables.children.size() && i < at + 16; ++i) {
            row << (i > at ? ", " : "") << tables.children[i];
        }
    }
    const std::string childrenSpan = children.Finish();

    ArrayWriter settings(out, "GrammarSettingValue", prefix + "Settings");
    for (const GrammarSettingValue& setting : tables.settings) {
        settings.Row() << "{static_cast<GrammarSetting>(" << static_cast<int>(setting.setting)
                       << "), " << setting.value << '}';
    }
    const std::string settingsSpan = settings.Finish();

    ArrayWriter keywords(out, "GrammarText", prefix + "Keywords");
    for (const GrammarText keyword : tables.keywords) keywords.Row() << keyword;
    const std::string keywordsSpan = keywords.Finish();

    ArrayWriter types(out, "GrammarTypesItem", prefix + "Types");
    for (const GrammarTypesItem& item : tables.types) {
        types.Row() << '{' << item.depth << ", " << item.name << ", " << item.text << '}';
    }
    const std::string typesSpan = types.Finish();

    out << "constexpr GrammarTables " << prefix << "Tables{\n    " << elementsSpan << ",\n    "
        << childrenSpan << ",\n    std::u16string_view(" << prefix << "Pool, " << tables.pool.size()
        << "),\n    " << settingsSpan << ",\n    " << keywordsSpan << ",\n    " << typesSpan
        << ",\n    " << tables.programRule << "};\n\n";
    std::ostringstream entry;
    entry << "    {u\"" << name << "\", " << prefix << "Document, &" << prefix << "Tables},\n";
    return entry.str();
}

int Run(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s OUTPUT SOURCE_DIR NAME FILE [NAME FILE ...]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::string sourceDir = argv[2];
    std::ostringstream source;
    source << "// Generated at build time from engine/grammars/*.xml by grammar_table_generator. "
              "Do not edit.\n#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
              "#include \"engine/grammar_compiler.h\"\n#include \"engine/language_registry.h\"\n\n"
              "namespace kolvane {\nnamespace {\n\n";
    std::string entries;
    for (int at = 3; at + 1 < argc; at += 2) {
        const std::string name = argv[at];
        const std::string file = argv[at + 1];
        const std::string document = ReadFile(sourceDir + "/" + file);
        try {
            entries += WriteGrammar(source, (at - 3) / 2, name, document, file);
        } catch (const Error& error) {
            throw std::runtime_error(file + ": " + error.Message());
        }
    }
    source << "constexpr BuiltInGrammar kBuiltInGrammars[] = {\n"
           << entries << "};\n\n"
           << "}  // namespace\n\nstd::span<const BuiltInGrammar> BuiltInGrammars() { return "
              "kBuiltInGrammars; }\n\n}  // namespace kolvane\n";
    const std::string out = source.str();

    if (std::filesystem::exists(output) && ReadFile(output) == out) return 0;
    FileReplacement replacement(output);
    replacement.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    replacement.Commit(false);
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
