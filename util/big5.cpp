// Big5 pages to simplified Chinese text on ICU's converters and its "Hant-Hans" transliterator.
#include "util/big5.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

#include "util/charset.h"

namespace kolvane {

namespace {

// Building the transliterator parses its rules, which is slow: each thread builds its own once
// (an instance is not to be shared between threads). Null when ICU lacks the data.
icu::Transliterator* TraditionalToSimplified() {
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
            icu::UnicodeString(u"Hant-Hans"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return transliterator.get();
}

}  // namespace

std::u16string Big5ToSimplified(std::string_view data) {
    const std::u16string traditional = DecodeBytes(data, kCodePageBig5);
    const std::u16string representable =
        DecodeBytes(EncodeText(traditional, kCodePageGbk), kCodePageGbk);
    icu::Transliterator* transliterator = TraditionalToSimplified();
    if (transliterator == nullptr || representable.empty()) return representable;
    icu::UnicodeString text(representable.data(), static_cast<int32_t>(representable.size()));
    transliterator->transliterate(text);
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace kolvane
