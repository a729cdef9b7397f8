// The script control's JavaScript on duktape: texts and values across the boundary, errors in
// the automation form, and the stop check duktape calls while a script runs.
#include "hostlib/automation/javascript_engine.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "duktape.h"
#include "engine/automation_error.h"
#include "util/charset.h"
#include "util/stop_request.h"

// Called by duktape every few thousand bytecode instructions: a true answer fails the running
// script with a RangeError. Defined here so that the object that makes heaps brings it along.
extern "C" int kolvane_duktape_interrupted(void*) {
    return kolvane::StopRequested() ? 1 : 0;
}

namespace kolvane {

namespace {

constexpr const char* kCompileSource = "JavaScript compilation error";
constexpr const char* kRuntimeSource = "JavaScript runtime error";

// The bytes one heap may hold at once. Past it an allocation fails, which duktape answers
// (after a full collection) with a RangeError the script can catch, instead of the process
// growing until the system swaps or ends it.
constexpr std::size_t kHeapLimitBytes = std::size_t{64} << 20;

// duktape's allocation functions over malloc with a running total: each block carries its size
// in a header, since duktape does not pass the old size to realloc and free.
struct HeapBudget {
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    std::size_t used = 0;

    static std::size_t& SizeOf(void* block) { return *static_cast<std::size_t*>(block); }

    static void* Allocate(void* udata, duk_size_t size) {
        auto& budget = *static_cast<HeapBudget*>(udata);
        if (size > kHeapLimitBytes - budget.used) return nullptr;
        void* block = std::malloc(size + kHeader);
        if (block == nullptr) return nullptr;
        SizeOf(block) = size;
        budget.used += size;
        return static_cast<char*>(block) + kHeader;
    }
    static void* Reallocate(void* udata, void* memory, duk_size_t size) {
        if (memory == nullptr) return Allocate(udata, size);
        auto& budget = *static_cast<HeapBudget*>(udata);
        void* block = static_cast<char*>(memory) - kHeader;
        const std::size_t old = SizeOf(block);
        if (size > old && size - old > kHeapLimitBytes - budget.used) return nullptr;
        void* moved = std::realloc(block, size + kHeader);
        if (moved == nullptr) return nullptr;
        SizeOf(moved) = size;
        budget.used = budget.used - old + size;
        return static_cast<char*>(moved) + kHeader;
    }
    static void Free(void* udata, void* memory) {
        if (memory == nullptr) return;
        void* block = static_cast<char*>(memory) - kHeader;
        static_cast<HeapBudget*>(udata)->used -= SizeOf(block);
        std::free(block);
    }
};

// duktape ends the process on an error outside any protected call; every call here is
// protected, so this is only a last word.
void FatalError(void*, const char* message) {
    std::fprintf(stderr, "duktape: %s\n", message != nullptr ? message : "fatal error");
    std::abort();
}

// UTF-16 text in duktape's internal form: every code unit on its own (CESU-8), so that text
// with lone surrogates crosses unchanged.
std::string TextToEngine(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t unit : text) {
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return bytes;
}

// duktape's internal form back to UTF-16: sequences of one to three bytes are one code unit,
// four-byte sequences a surrogate pair.
std::u16string EngineToText(const char* data, std::size_t length) {
    std::u16string text;
    text.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // A sequence cut off by the end takes what is there.
        if (i + extra >= length) extra = length - i - 1;
        std::uint32_t code = extra == 0   ? lead
                             : extra == 1 ? lead & 0x1F
                             : extra == 2 ? lead & 0x0F
                                          : lead & 0x07;
        for (std::size_t k = 1; k <= extra; ++k) {
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(code));
        }
    }
    return text;
}

void PushText(duk_context* context, std::u16string_view text) {
    const std::string bytes = TextToEngine(text);
    duk_push_lstring(context, bytes.data(), bytes.size());
}

// Pushes [value] as a JavaScript value: numbers, texts, Booleans, Empty as undefined, Null as
// null, a one-dimensional array as an array. Other values cannot cross.
void PushVariant(duk_context* context, const Variant& value) {
    if (value.IsEmpty()) {
        duk_push_undefined(context);
    } else if (value.IsNull()) {
        duk_push_null(context);
    } else if (value.Kind() == VarKind::Boolean) {
        duk_push_boolean(context, value.ToBoolean() ? 1 : 0);
    } else if (value.IsNumber() || value.Kind() == VarKind::Date) {
        duk_push_number(context, value.ToDouble());
    } else if (value.IsString()) {
        PushText(context, value.ToText());
    } else if (value.IsArray() && value.ArrayDimCount() == 1) {
        const duk_idx_t array = duk_push_array(context);
        const std::int32_t low = value.ArrayLowBound(1);
        const std::int32_t high = value.ArrayHighBound(1);
        for (std::int32_t i = low; i <= high; ++i) {
            PushVariant(context, value.ArrayGet(i));
            duk_put_prop_index(context, array, static_cast<duk_uarridx_t>(i - low));
        }
    } else {
        throw AutomationError(kDispatchTypeMismatch, "", "");
    }
}

// The JavaScript value at [index] as a Variant: whole numbers that fit as Integer, other
// numbers as Double, objects and functions as their text.
Variant ToVariant(duk_context* context, duk_idx_t index) {
    switch (duk_get_type(context, index)) {
        case DUK_TYPE_NONE:
        case DUK_TYPE_UNDEFINED:
            return Variant::Empty();
        case DUK_TYPE_NULL:
            return Variant::Null();
        case DUK_TYPE_BOOLEAN:
            return Variant::FromBoolean(duk_get_boolean(context, index) != 0);
        case DUK_TYPE_NUMBER: {
            const double number = duk_get_number(context, index);
            if (std::trunc(number) == number &&
                number >= std::numeric_limits<std::int32_t>::min() &&
                number <= std::numeric_limits<std::int32_t>::max() &&
                !(number == 0 && std::signbit(number))) {
                return Variant::FromInteger(static_cast<std::int32_t>(number));
            }
            return Variant::FromDouble(number);
        }
        default: {
            duk_size_t length = 0;
            const char* data = duk_safe_to_lstring(context, index, &length);
            return Variant::FromText(EngineToText(data, length));
        }
    }
}

}  // namespace

struct JavaScriptEngine::Heap {
    HeapBudget budget;  // outlives the context, which frees through it
    duk_context* context = nullptr;
    ~Heap() {
        if (context != nullptr) duk_destroy_heap(context);
    }

    // After a failed protected call: a stop unwinds the run; any other failure becomes an
    // automation error with the script's message (the error value on the stack top).
    [[noreturn]] void RaiseFailure(const char* source) {
        duk_size_t length = 0;
        const char* data = duk_safe_to_lstring(context, -1, &length);
        const std::u16string message = EngineToText(data, length);
        duk_pop(context);
        if (StopRequested()) throw RunStopped();
        throw AutomationError(kDispatchException, source, TextToUtf8(message));
    }

    // Compiles and runs [code] as global code, leaving its value on the stack.
    void Evaluate(std::u16string_view code) {
        const std::string bytes = TextToEngine(code);
        // The compile step alone tells a syntax error from a failure while running.
        if (duk_pcompile_lstring(context, DUK_COMPILE_EVAL, bytes.data(), bytes.size()) != 0) {
            RaiseFailure(kCompileSource);
        }
        if (duk_pcall(context, 0) != DUK_EXEC_SUCCESS) RaiseFailure(kRuntimeSource);
    }
};

JavaScriptEngine::JavaScriptEngine() : heap_(std::make_unique<Heap>()) {
    heap_->context = duk_create_heap(HeapBudget::Allocate, HeapBudget::Reallocate, HeapBudget::Free,
                                     &heap_->budget, FatalError);
    if (heap_->context == nullptr) throw AutomationError(kDispatchException, "", "Out of memory");
}

JavaScriptEngine::~JavaScriptEngine() = default;

void JavaScriptEngine::ExecuteStatement(std::u16string_view code) {
    heap_->Evaluate(code);
    duk_pop(heap_->context);
}

Variant JavaScriptEngine::Eval(std::u16string_view expression) {
    heap_->Evaluate(expression);
    Variant result = ToVariant(heap_->context, -1);
    duk_pop(heap_->context);
    return result;
}

Variant JavaScriptEngine::Run(std::u16string_view name, std::span<Variant> args) {
    duk_context* context = heap_->context;
    const std::string key = TextToEngine(name);
    duk_get_global_lstring(context, key.data(), key.size());
    if (!duk_is_callable(context, -1)) {
        duk_pop(context);
        throw AutomationError(kDispatchUnknownName, "", "");
    }
    try {
        for (const Variant& arg : args) PushVariant(context, arg);
    } catch (...) {
        duk_set_top(context, 0);
        throw;
    }
    if (duk_pcall(context, static_cast<duk_idx_t>(args.size())) != DUK_EXEC_SUCCESS) {
        heap_->RaiseFailure(kRuntimeSource);
    }
    Variant result = ToVariant(context, -1);
    duk_pop(context);
    return result;
}

}  // namespace kolvane
