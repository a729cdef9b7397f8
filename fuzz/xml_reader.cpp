// Fuzzes the XML reader: any bytes either load or raise "Invalid file format" (or a conversion
// error when an attribute is read); whatever was loaded, even in part, saves and loads back to
// the same tree (names through the ANSI code page, attribute texts up to the blanks at their
// ends, which the byte format does not keep; a name ending in "/" before attributes is the one
// thing the format cannot carry, and so is a text ending in "/" and blanks on an element with
// children); and writing an attribute reads back its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace {

using kolvane::TfsXMLDocument;
using kolvane::TfsXMLItem;

std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

// Whether [reloaded] is what saving [original] must give back.
bool SameTree(const TfsXMLItem* original, const TfsXMLItem* reloaded) {
    std::vector<std::pair<const TfsXMLItem*, const TfsXMLItem*>> pending{{original, reloaded}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        // A name ending in "/" followed by attributes cannot be written back: the reader takes
        // that "/" for the mark of an empty element, as the format has it.
        const bool slashName = !a->Name().empty() && a->Name().back() == u'/' && !a->Text().empty();
        if (!slashName) {
            if (kolvane::AnsiToText(kolvane::TextToAnsi(a->Name())) != b->Name()) return false;
            if (TrimBlanks(a->Text()) != TrimBlanks(b->Text())) return false;
        }
        if (a->Count() != b->Count()) return false;
        for (int i = 0; i < a->Count(); ++i) pending.emplace_back(a->Items(i), b->Items(i));
    }
    return true;
}

// Whether the byte format can carry [root]'s structure: the reader drops one trailing blank of a
// tag and then takes a final "/" for the mark of an empty element, so an element with children
// whose attribute text ends in "/" and blanks would come back without them.
bool FormatCanCarry(const TfsXMLItem* root) {
    std::vector<const TfsXMLItem*> pending{root};
    while (!pending.empty()) {
        const TfsXMLItem* item = pending.back();
        pending.pop_back();
        std::u16string_view text = item->Text();
        while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
        if (item->Count() > 0 && !text.empty() && text.back() == u'/') return false;
        for (int i = 0; i < item->Count(); ++i) pending.push_back(item->Items(i));
    }
    return true;
}

void CheckError(const kolvane::Error& error) {
    if (error.Message() != kolvane::kInvalidFileFormat) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TfsXMLDocument document;
    kolvane::MemoryStream input(bytes);
    bool loaded = true;
    try {
        document.LoadFromStream(input);
    } catch (const kolvane::Error& error) {
        CheckError(error);
        loaded = false;
    }
    // The reader stops right after the last byte it consumed, never past the data.
    if (input.Position() > static_cast<std::int64_t>(size)) std::abort();

    // A partly read document must be as writable as a whole one.
    for (bool indent : {false, true}) {
        if (!FormatCanCarry(document.Root())) break;
        document.SetAutoIndent(indent);
        kolvane::MemoryStream saved;
        document.SaveToStream(saved);
        saved.SetPosition(0);
        TfsXMLDocument reloaded;
        reloaded.LoadFromStream(saved);  // must not raise
        if (!SameTree(document.Root(), reloaded.Root())) std::abort();
        // Without indenting, the last byte of the data is the root's last ">".
        if (!indent && saved.Position() != saved.Size()) std::abort();
    }

    if (loaded && document.Root()->Count() > 0) {
        // Attribute reads decode or raise a conversion error, nothing else.
        TfsXMLItem* item = document.Root()->Items(0);
        try {
            item->Prop(u"text");
        } catch (const kolvane::Error& error) {
            if (error.ClassName() != "EConvertError") std::abort();
        }
    }

    // Writing an attribute reads back its value ("&quot;" counts as one double quote).
    std::u16string value(bytes.begin(), bytes.end());
    for (char16_t& c : value) c &= 0xFF;
    std::u16string expected;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value.compare(i, 6, u"&quot;") == 0) {
            expected.push_back(u'"');
            i += 5;
        } else {
            expected.push_back(value[i]);
        }
    }
    TfsXMLItem* root = document.Root();
    root->SetProp(u"kolvane", value);
    if (root->Prop(u"KOLVANE") != expected) std::abort();
    return 0;
}
