// Loading ICU at its first use: nothing of it is mapped until an operation needs it, the ASCII
// shortcuts answer as ICU would, and a library that cannot be loaded is an EOSError naming it,
// for the caller and for a script alike.
#include "util/icu_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/engine/script_test_host.h"
#include "util/big5.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

// The ICU libraries this process has mapped: "none", "uc" or "uc+i18n".
std::string MappedIcuLibraries() {
    std::ifstream maps("/proc/self/maps");
    bool common = false;
    bool i18n = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/libicuuc.so") != std::string::npos) common = true;
        if (line.find("/libicui18n.so") != std::string::npos) i18n = true;
    }
    if (!common && !i18n) return "none";
    return std::string(common ? "uc" : "") + (i18n ? "+i18n" : "");
}

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// The death tests run their body in a fresh process (the "threadsafe" style executes the test
// binary anew), so what is mapped there is what the body itself caused.

TEST(IcuLoadingDeathTest, PlainScriptsRunWithoutIcuUntilAConversionNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string report = "start " + MappedIcuLibraries();
            testing::ScriptTestHost host;
            const std::string logged = host.Run(
                "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                "var s = \"Hello, World\";\n"
                "log(Uppercase(s) + Lowercase(s) + NameCase(\"ab cd\"));\n"
                "log(IntToStr(fib(10)) + Copy(s, 1, 5) + Trim(\"  x  \"));\n");
            report += ", script [" + logged + "] " + MappedIcuLibraries();
            const bool scriptRan = logged == "HELLO, WORLDhello, worldAb Cd|55Hellox";
            const bool converted = EncodeText(u"\u4E2D", kCodePageGbk) == "\xD6\xD0";
            report += ", gbk " + MappedIcuLibraries();
            const bool simplified = Big5ToSimplified("\xC1\x63\xC5\xE9") == u"\u7E41\u4F53";
            report += ", big5 " + MappedIcuLibraries();
            std::fprintf(stderr, "%s\n", report.c_str());
            const bool expected = scriptRan && converted && simplified &&
                                  report.find("start none, script [") == 0 &&
                                  report.find("] none, gbk uc, big5 uc+i18n") != std::string::npos;
            std::exit(expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start none");
}

// A directory that shadows libicuuc with [library] (copied under ICU's file name), for a child
// process started with it on LD_LIBRARY_PATH.
std::string ShadowIcuDirectory(const std::string& name, const std::string& library) {
    const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::create_directories(directory);
    const std::filesystem::path target = directory / kIcuCommonLibrary;
    std::filesystem::remove(target);
    if (library.empty()) {
        std::ofstream(target, std::ios::binary) << "not a library";
    } else {
        std::filesystem::copy_file(library, target);
    }
    return directory.string();
}

// What a conversion and a script needing ICU report when it cannot be loaded; the child
// process exits with 0 only when both fail with an Error and neither crashed.
void ConvertWithoutIcu() {
    std::string report;
    bool failedCleanly = true;
    // Twice: a failed load is not remembered as a success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            EncodeText(u"\u4E2D\u6587", kCodePageGbk);
            report += "converted;";
            failedCleanly = false;
        } catch (const Error& error) {
            report += error.ClassName() + ": " + error.Message() + ";";
        }
    }
    testing::ScriptTestHost host;
    const std::string logged = host.Run("log(\"a\"); log(Uppercase(\"\xC3\xA9\")); log(\"b\");");
    report += " script [" + logged + "]";
    failedCleanly = failedCleanly && logged.rfind("a|!EOSError: ", 0) == 0;
    std::fprintf(stderr, "%s\n", report.c_str());
    std::exit(failedCleanly ? 0 : 1);
}

TEST(IcuLoadingDeathTest, UnloadableLibraryIsAnEOSError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedEnvironment path("LD_LIBRARY_PATH", ShadowIcuDirectory("kolvane_icu_garbage", ""));
    EXPECT_EXIT(ConvertWithoutIcu(), ::testing::ExitedWithCode(0),
                "EOSError: Cannot load the Unicode library libicuuc\\.so\\.[0-9]+ \\(");
}

TEST(IcuLoadingDeathTest, LibraryWithoutTheFunctionsIsAnEOSError) {
    // The shared zlib stands in for a library of the right name that lacks ICU's functions (the
    // program links its own static copy, so the shared one is opened here to find its file).
    void* zlib = ::dlopen("libz.so.1", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(zlib, nullptr) << ::dlerror();
    void* zlibFunction = ::dlsym(zlib, "zlibVersion");
    ASSERT_NE(zlibFunction, nullptr);
    Dl_info info{};
    ASSERT_NE(::dladdr(zlibFunction, &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedEnvironment path("LD_LIBRARY_PATH",
                                 ShadowIcuDirectory("kolvane_icu_foreign", info.dli_fname));
    EXPECT_EXIT(ConvertWithoutIcu(), ::testing::ExitedWithCode(0),
                "EOSError: Unicode library function missing: ucnv_open[_0-9]* in "
                "libicuuc\\.so\\.[0-9]+;");
}

TEST(IcuLibrary, OpeningAndResolvingFailuresNameTheLibrary) {
    try {
        OpenSharedLibrary("libkolvane-absent.so.1");
        ADD_FAILURE() << "opened a library that does not exist";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EOSError");
        EXPECT_EQ(
            error.Message().rfind("Cannot load the Unicode library libkolvane-absent.so.1 (", 0),
            0u)
            << error.Message();
    }
    void* library = OpenSharedLibrary(kIcuCommonLibrary);
    try {
        FindSharedSymbol(library, kIcuCommonLibrary, "ucnv_absent");
        ADD_FAILURE() << "found a function that does not exist";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EOSError");
        EXPECT_EQ(
            error.Message(),
            std::string("Unicode library function missing: ucnv_absent in ") + kIcuCommonLibrary);
    }
}

TEST(IcuLibrary, AsciiShortcutsAnswerAsIcuDoes) {
    const IcuCommonFunctions& icu = Icu();
    for (UChar32 c = 0; c < 0x80; ++c) {
        EXPECT_EQ(IcuToUpper(c), icu.u_toupper(c)) << c;
        EXPECT_EQ(IcuToLower(c), icu.u_tolower(c)) << c;
    }
    EXPECT_EQ(IcuToUpper(0xE9), 0xC9);
    EXPECT_EQ(IcuToLower(0x0416), 0x0436);

    // Pairs that the ASCII shortcut decides, and pairs where a non-ASCII character, which may
    // fold to ASCII or to several characters, hands the comparison to ICU.
    const std::u16string_view pairs[][2] = {
        {u"", u""},
        {u"abc", u"ABC"},
        {u"abc", u"ABD"},
        {u"[", u"a"},  // '[' lies between 'Z' and 'a': folding to lower case decides
        {u"_", u"A"},
        {u"ab", u"a"},
        {u"a", u"a\u0345"},
        {u"k", u"\u212A"},  // KELVIN SIGN folds to 'k'
        {u"strasse", u"STRA\u00DFE"},
        {u"stra\u00DFe", u"strasz"},
        {u"x\u00E9", u"X\u00C9"},
        {u"\u00E9", u"z"},
    };
    for (const auto& pair : pairs) {
        for (int swap = 0; swap < 2; ++swap) {
            const std::u16string_view a = pair[swap], b = pair[1 - swap];
            UErrorCode status = U_ZERO_ERROR;
            const int expected = icu.u_strCaseCompare(
                a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
            ASSERT_TRUE(U_SUCCESS(status));
            EXPECT_EQ(Sign(IcuCaseCompare(a, b)), Sign(expected))
                << TextToUtf8(a) << " vs " << TextToUtf8(b);
        }
    }
}

}  // namespace
}  // namespace kolvane
