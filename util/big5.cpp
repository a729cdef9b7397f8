// Big5 pages to simplified Chinese text on ICU's converters and its "Hant-Hans" transliterator,
// both reached through the lazily loaded ICU (util/icu_library.h).
#include "util/big5.h"

#include <algorithm>
#include <memory>

#include "util/charset.h"
#include "util/icu_library.h"

namespace kolvane {

namespace {

struct TransliteratorCloser {
    void operator()(UTransliterator* transliterator) const {
        IcuI18n().utrans_close(transliterator);
    }
};

using TransliteratorPointer = std::unique_ptr<UTransliterator, TransliteratorCloser>;

// Building the transliterator parses its rules, which is slow: each thread builds its own once
// (an instance is not to be shared between threads). Null when ICU lacks the data.
const UTransliterator* TraditionalToSimplified() {
    thread_local TransliteratorPointer transliterator = [] {
        static constexpr char16_t kId[] = u"Hant-Hans";
        const IcuI18nFunctions& icu = IcuI18n();
        UErrorCode status = U_ZERO_ERROR;
        TransliteratorPointer created(
            icu.utrans_openU(kId, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return transliterator.get();
}

// Transliterates [text] whole; the text unchanged when ICU reports a failure.
std::u16string Transliterate(const UTransliterator* transliterator, const std::u16string& text) {
    const auto length = static_cast<int32_t>(text.size());
    // The mapping is mostly one character for one; a result that outgrows the buffer is redone
    // in a buffer of the length ICU asked for.
    std::u16string buffer;
    int32_t capacity = length + length / 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        buffer.assign(static_cast<std::size_t>(capacity), u'\0');
        std::copy(text.begin(), text.end(), buffer.begin());
        int32_t resultLength = length;
        int32_t limit = length;
        UErrorCode status = U_ZERO_ERROR;
        IcuI18n().utrans_transUChars(transliterator, buffer.data(), &resultLength, capacity, 0,
                                     &limit, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && resultLength > capacity) {
            capacity = resultLength + 1;
            continue;
        }
        if (U_FAILURE(status)) return text;
        buffer.resize(static_cast<std::size_t>(resultLength));
        return buffer;
    }
    return text;
}

}  // namespace

std::u16string Big5ToSimplified(std::string_view data) {
    const std::u16string traditional = DecodeBytes(data, kCodePageBig5);
    const std::u16string representable =
        DecodeBytes(EncodeText(traditional, kCodePageGbk), kCodePageGbk);
    // ASCII has nothing to simplify and needs no transliterator.
    if (std::all_of(representable.begin(), representable.end(),
                    [](char16_t c) { return c < 0x80; }))
        return representable;
    const UTransliterator* transliterator = TraditionalToSimplified();
    if (transliterator == nullptr) return representable;
    return Transliterate(transliterator, representable);
}

}  // namespace kolvane
