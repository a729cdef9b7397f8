// The message texts the script engine itself raises, with the error classes they carry.
//
// Compile errors (reported through ErrorMsg/ErrorPos/ErrorUnit) and runtime errors of the
// builder, statements, expressions and designators all take their texts from here, so a test
// can match them exactly and a reader sees them all in one place. Texts with a NAME take the
// identifier in single quotes; texts with "%s" take the value shown in the comment.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The class of compile-time (semantic) errors and of the engine's own runtime errors.
inline constexpr const char* kEngineErrorClass = "Exception";

inline constexpr const char* kIdentifierRedeclared = "Identifier redeclared: ";
inline constexpr const char* kUnknownType = "Unknown type: ";
inline constexpr const char* kIncompatibleTypes = "Incompatible types";
inline constexpr const char* kExpressionExpected = "Expression expected";
inline constexpr const char* kUndeclaredIdentifier = "Undeclared identifier: ";
inline constexpr const char* kClassTypeRequired = "Class type required";
inline constexpr const char* kIndexRequired = "Index required";
inline constexpr const char* kStringsNoMembers = "Strings doesn't have properties or methods";
// %s: the class name.
inline constexpr const char* kNoDefaultProperty = "Class %s does not have a default property";
inline constexpr const char* kArrayTypeRequired = "Array type required";
inline constexpr const char* kVariableRequired = "Variable required";
inline constexpr const char* kNotEnoughParameters = "Not enough actual parameters";
inline constexpr const char* kTooManyParameters = "Too many actual parameters";
inline constexpr const char* kLeftSideCannotBeAssigned = "Left side cannot be assigned to";
inline constexpr const char* kForLoopVariableNumeric = "For loop variable must be numeric variable";
inline constexpr const char* kEventHandlerProcedure = "Event handler must be a procedure";

// Errors where the design leaves the behaviour open and the engine refuses soundly.
// A string character index outside the string: %d the index, %d the string's length.
inline constexpr const char* kStringIndexErrorClass = "ERangeError";
inline constexpr const char* kStringIndexOutOfRange = "String index out of range (%d, length %d)";
// A function declared inside a statement other than a plain block.
inline constexpr const char* kFunctionNotAllowedHere =
    "Functions may only be declared at the top level of a program, a function or a block";
// A C-style for whose first part declares several variables.
inline constexpr const char* kForFirstPartOneStatement =
    "The first part of a for loop may declare only one variable";
// A member step after a value that is no object, string, array or automation object.
inline constexpr const char* kObjectRequired = "Object required before '%s'";
// An automation call with too many arguments.
inline constexpr const char* kTooManyAutomationArguments = "Too many arguments for '%s'";
// Script calls nested deeper than the engine allows (runaway recursion).
inline constexpr const char* kCallStackOverflowClass = "EStackOverflow";
inline constexpr const char* kCallStackOverflow = "Stack overflow";
// Automation failures: "OLE error " + code + ": " + member + ": " + text.
inline constexpr const char* kOleErrorClass = "EOleException";

// Message helpers: the NAME forms ("Undeclared identifier: 'x'").
std::string QuotedNameMessage(const char* prefix, std::u16string_view name);
// "Incompatible types: 'Target', 'Source'".
std::string IncompatibleTypesMessage(std::u16string_view target, std::u16string_view source);
// Replaces the first "%s" of [format] with [value] (UTF-8).
std::string FormatMessage1(const char* format, std::u16string_view value);

// Raises an engine error (class Exception) with [message].
[[noreturn]] void RaiseEngineError(const std::string& message);

}  // namespace kolvane
