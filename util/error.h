// The one exception type of Kolvane: a message text plus the name of the error's class.
//
// Errors travel as exceptions carrying their message; there are no error codes. The class
// name ("EConvertError", "EVariantTypeCastError", ...) is what a script's try/except sees as
// ExceptionClassName, so every raise names the class the error belongs to.
#pragma once

#include <stdexcept>
#include <string>

namespace kolvane {

class Error : public std::runtime_error {
public:
    // [message] is UTF-8 text; [className] names the error's class.
    Error(std::string className, const std::string& message)
        : std::runtime_error(message), className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }
    std::string Message() const { return what(); }

private:
    std::string className_;
};

// Raises an Error of class [className] with [message].
[[noreturn]] inline void Raise(const char* className, const std::string& message) {
    throw Error(className, message);
}

}  // namespace kolvane
