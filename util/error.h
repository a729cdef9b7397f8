// The one exception type of Kolvane: a message text plus the name of the error's class.
//
// Errors travel as exceptions carrying their message; there are no error codes. The class
// name ("EConvertError", "EVariantTypeCastError", ...) is what a script's try/except sees as
// ExceptionClassName, so every raise names the class the error belongs to.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kolvane {

class Error : public std::runtime_error {
  public:
    // [message] is UTF-8 text; [className] names the error's class.
    Error(std::string className, const std::string& message)
        : std::runtime_error(message), className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }
    std::string Message() const { return what(); }

    // Where a script raised the error: the unit ("" for the main script) and the raising
    // statement's "line:column". Empty until the statement records it on the way out.
    const std::u16string& ScriptUnit() const { return scriptUnit_; }
    const std::u16string& ScriptPosition() const { return scriptPosition_; }
    void SetScriptPosition(std::u16string_view unit, std::u16string_view position) {
        scriptUnit_ = unit;
        scriptPosition_ = position;
    }

  private:
    std::string className_;
    std::u16string scriptUnit_;
    std::u16string scriptPosition_;
};

// The platform's error for [error]: an Error as it is; a failure of the C++ library (memory
// exhausted, a size past the library's limit, an index out of range, a system call refused)
// as the error the platform raises for it, so that a script's try/except catches it as any
// other and no internal text ("std::bad_alloc") reaches a user.
Error PlatformErrorOf(const std::exception& error);

// Raises an Error of class [className] with [message].
[[noreturn]] inline void Raise(const char* className, const std::string& message) {
    throw Error(className, message);
}

}  // namespace kolvane
