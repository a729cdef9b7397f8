// The message catalogue: every text the engine and the built-in library raise, grouped by area,
// each beside the error class it carries, and the helpers that compose and raise them.
//
// Tests match these texts exactly, and a script sees the class as ExceptionClassName, so a text
// is changed here or nowhere. Texts with a NAME take the identifier in single quotes; "%s" and
// "%d" take the values named in the comment, in order (FormatMessage). The helpers below the
// tables live in messages.cpp. The layers below the engine (util/) keep the texts they raise
// themselves; the library includes this header for its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kolvane {

enum class VarKind : std::uint16_t;

// --- Compile errors -------------------------------------------------------------------------
// Reported through ErrorMsg/ErrorPos/ErrorUnit; the builder raises them with RaiseEngineError,
// which is also the class of the engine's other plain runtime errors.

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
// A function declared inside a statement other than a plain block.
inline constexpr const char* kFunctionNotAllowedHere =
    "Functions may only be declared at the top level of a program, a function or a block";
// A C-style for whose first part declares several variables.
inline constexpr const char* kForFirstPartOneStatement =
    "The first part of a for loop may declare only one variable";
// The grammar walk failed without a message of the grammar's own.
inline constexpr const char* kSyntaxError = "Syntax error";
// Text after the last construct the grammar accepted, at the first token left unread: the
// wording the Js, C and Pascal grammars list among their own messages.
inline constexpr const char* kStatementExpected = "Statement expected";

// Raises an engine error (class Exception) with [message].
[[noreturn]] void RaiseEngineError(const std::string& message);
// The NAME forms: [prefix] + "'name'" ("Undeclared identifier: 'x'").
std::string QuotedNameMessage(const char* prefix, std::u16string_view name);
// "Incompatible types: 'Target', 'Source'".
std::string IncompatibleTypesMessage(std::u16string_view target, std::u16string_view source);

// --- Runtime errors of the engine -----------------------------------------------------------

// A string character index outside the string: %d the index, %d the string's length.
inline constexpr const char* kStringIndexErrorClass = "ERangeError";
inline constexpr const char* kStringIndexOutOfRange = "String index out of range (%d, length %d)";
// A member step after a value that is no object, string, array or automation object.
inline constexpr const char* kObjectRequired = "Object required before '%s'";
// An automation call with too many arguments.
inline constexpr const char* kTooManyAutomationArguments = "Too many arguments for '%s'";
// Script calls, or grammar rules, nested deeper than the engine allows (runaway recursion).
inline constexpr const char* kStackOverflowClass = "EStackOverflow";
inline constexpr const char* kStackOverflow = "Stack overflow";
// Automation failures: %s the code (8 hex digits), %s the member, %s the member's own text.
inline constexpr const char* kOleErrorClass = "EOleException";
inline constexpr const char* kOleError = "OLE error %s: %s: %s";
// The lines that follow it when the object supplied them: %s the source, the description, the
// help file.
inline constexpr const char* kOleErrorSource = "\r\nSource        ::  %s";
inline constexpr const char* kOleErrorDescription = "\r\nDescription ::  %s";
inline constexpr const char* kOleErrorHelpFile = "\r\nHelp File     ::  %s";
// The system's texts for the automation failure codes.
inline constexpr const char* kOleTextUnknownName = "Unknown name.";
inline constexpr const char* kOleTextException = "Exception occurred.";
inline constexpr const char* kOleTextBadParamCount = "Invalid number of parameters.";
inline constexpr const char* kOleTextTypeMismatch = "Type mismatch.";
inline constexpr const char* kOleTextMemberNotFound = "Member not found.";
inline constexpr const char* kOleTextUnspecified = "Unspecified error";

// --- Languages, grammars and XML documents --------------------------------------------------

inline constexpr const char* kLanguageErrorClass = "Exception";
// %s: the language name.
inline constexpr const char* kLanguageNotFound = "Language '%s' not found";
inline constexpr const char* kInvalidLanguageDefinition = "Invalid language definition";
// Malformed bytes of a grammar document or syntax tree.
inline constexpr const char* kXmlErrorClass = "Exception";
inline constexpr const char* kInvalidFileFormat = "Invalid file format";

// --- The debugger ------------------------------------------------------------------------------

// An inspection asked while the run is not paused.
inline constexpr const char* kDebugNotPaused = "The run is not paused";

// --- Values and conversions -----------------------------------------------------------------

// Variant conversions and operations; %s: kind names (VarTypeName, VarKindName).
inline constexpr const char* kVariantTypeCastErrorClass = "EVariantTypeCastError";
inline constexpr const char* kVariantTypeCastMessage =
    "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* kVariantOverflowErrorClass = "EVariantOverflowError";
inline constexpr const char* kVariantOverflowMessage =
    "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const char* kVariantInvalidOpErrorClass = "EVariantInvalidOpError";
inline constexpr const char* kVariantInvalidOpMessage = "Invalid variant operation";
inline constexpr const char* kVariantBadIndexErrorClass = "EVariantBadIndexError";
inline constexpr const char* kVariantBadIndexMessage = "Variant or safe array index out of bounds";
// Integer division (EDivByZero) and float division (EZeroDivide) by zero.
inline constexpr const char* kDivByZeroErrorClass = "EDivByZero";
inline constexpr const char* kZeroDivideErrorClass = "EZeroDivide";
inline constexpr const char* kDivisionByZeroMessage = "Division by zero";
// Arrays, handle tables and memory streams past what the engine allows.
inline constexpr const char* kOutOfMemoryErrorClass = "EOutOfMemory";
inline constexpr const char* kOutOfMemoryMessage = "Out of memory";
// Number texts (literals, character references, defaults, StrToInt, StrToFloat); %s: the text.
inline constexpr const char* kConvertErrorClass = "EConvertError";
inline constexpr const char* kInvalidIntegerValue = "'%s' is not a valid integer value";
inline constexpr const char* kInvalidFloatValue = "'%s' is not a valid floating point value";

// Raise the conversion, overflow, invalid-operation and index errors of Variants.
[[noreturn]] void RaiseVariantTypeCast(std::uint16_t fromType, VarKind toKind);
[[noreturn]] void RaiseVariantOverflow(std::uint16_t fromType, VarKind toKind);
[[noreturn]] void RaiseVariantInvalidOp();
[[noreturn]] void RaiseVariantBadIndex();
// Raises "Division by zero" with [className] (kDivByZeroErrorClass or kZeroDivideErrorClass).
[[noreturn]] void RaiseDivisionByZero(const char* className);
// Raises EConvertError with [format]'s placeholder replaced by [text].
[[noreturn]] void RaiseConvertError(const char* format, std::u16string_view text);

// --- Handles and objects --------------------------------------------------------------------

// A handle that names no live object; %d: the handle.
inline constexpr const char* kInvalidPointerErrorClass = "EInvalidPointer";
inline constexpr const char* kInvalidObjectReferenceMessage = "Invalid object reference (%d)";
inline constexpr const char* kAbstractErrorClass = "EAbstractError";
inline constexpr const char* kAbstractError = "Abstract Error";
// Assign between classes that cannot copy each other; %s the source, %s the target class.
inline constexpr const char* kAssignErrorClass = "EConvertError";
inline constexpr const char* kAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* kInvalidCastClass = "EInvalidCast";
inline constexpr const char* kInvalidCast = "Invalid class typecast";
inline constexpr const char* kRangeErrorClass = "ERangeError";
inline constexpr const char* kRangeError = "Range check error";
// Moves and ownerships that would break a tree; %s: the item's or component's name.
inline constexpr const char* kInvalidOperationClass = "EInvalidOperation";
// Moving an XML item below itself, or moving a document's root.
inline constexpr const char* kXmlItemCannotMove = "Cannot move item %s there";
// A component cannot own itself or one of its owners.
inline constexpr const char* kComponentOwnerLoop = "Component %s cannot own its own owner";

// Raises "Invalid object reference (%d)" (EInvalidPointer) for [handle].
[[noreturn]] void RaiseInvalidObjectReference(std::int64_t handle);
// Raises "Abstract Error" (EAbstractError).
[[noreturn]] void RaiseAbstractError();
// Raises "Cannot assign a SOURCE to a TARGET" (EConvertError) with the two class names.
[[noreturn]] void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass);

// --- Lists and streams ----------------------------------------------------------------------
// (Stream read, write, create and open errors are raised below the engine, in util/stream.h;
// a memory stream past its limit raises the out-of-memory error above.)

// %d: the index.
inline constexpr const char* kListErrorClass = "EListError";
inline constexpr const char* kListIndexOutOfBounds = "List index out of bounds (%d)";
inline constexpr const char* kDuplicateString = "String list does not allow duplicates";
inline constexpr const char* kSortedListError = "Operation not allowed on sorted list";

// Raises "List index out of bounds (%d)" (EListError) for [index].
[[noreturn]] void RaiseListIndexError(long long index);

// --- Formats and dates (class EConvertError) ------------------------------------------------

// Format; %s: the format string.
inline constexpr const char* kInvalidFormatMessage =
    "Format '%s' invalid or incompatible with argument";
inline constexpr const char* kArgumentMissingMessage = "No argument for format '%s'";
// The date-time parsers; %s: the text.
inline constexpr const char* kInvalidDateMessage = "'%s' is not a valid date";
inline constexpr const char* kInvalidTimeMessage = "'%s' is not a valid time";
inline constexpr const char* kInvalidDateTimeMessage = "'%s' is not a valid date and time";
// EncodeDate and EncodeTime out of range.
inline constexpr const char* kDateEncodeErrorMessage = "Invalid argument to date encode";
inline constexpr const char* kTimeEncodeErrorMessage = "Invalid argument to time encode";
// StrToFloat takes the number-text message above (kInvalidFloatValue).

// --- The library's functions ----------------------------------------------------------------
// In a namespace of their own, as other layers name some of the same classes.

namespace sys_errors {
// StrToInt and its kin; %s: the text.
inline constexpr const char* kInvalidIntegerMessage = kInvalidIntegerValue;
// RaiseException: a plain Exception with the script's own text.
inline constexpr const char* kPlainExceptionClass = "Exception";
// CreateOleObject with a class name no automation server answers.
inline constexpr const char* kOleSysErrorClass = "EOleSysError";
inline constexpr const char* kInvalidClassStringMessage = "Invalid class string";
// VarArrayCreate with bad bounds or element type.
inline constexpr const char* kArrayCreateErrorClass = "EVariantArrayCreateError";
inline constexpr const char* kArrayCreateMessage = "Error creating variant or safe array";
inline constexpr const char* kBadVarTypeErrorClass = "EVariantBadVarTypeError";
inline constexpr const char* kBadVarTypeMessage = "Invalid variant type";
// The floating-point checks of the arithmetic functions (zero division: kZeroDivideErrorClass).
inline constexpr const char* kInvalidOpErrorClass = "EInvalidOp";
inline constexpr const char* kInvalidOpMessage = "Invalid floating point operation";
inline constexpr const char* kZeroDivideMessage = "Floating point division by zero";
inline constexpr const char* kOverflowErrorClass = "EOverflow";
inline constexpr const char* kOverflowMessage = "Floating point overflow";
}  // namespace sys_errors

// --- Downloads (log lines of Down) -----------------------------------------------------------

namespace http_texts {
// A multipart POST names a file that does not exist; %s: the path.
inline constexpr const char* kPostFileMissing = "无法POST，文件%s不存在";
// The class of the errors below.
inline constexpr const char* kRequestErrorClass = "Exception";
// A request header's name or value holds a CR or LF, which would start a line of its own on the
// wire; %s: the header's name.
inline constexpr const char* kHeaderLineBreak =
    "The request header %s may not contain a line break (CR or LF)";
// The same for the request method.
inline constexpr const char* kMethodLineBreak =
    "The request method may not contain a line break (CR or LF)";
}  // namespace http_texts

// --- Composing messages ---------------------------------------------------------------------

// [format] with its placeholders ("%s", "%d") replaced in order by [values]; placeholders past
// the last value stay, and a value is copied as it is (a "%s" inside it is not replaced).
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> values);
// [format] with its first placeholder replaced by [value] (written as UTF-8).
std::string FormatMessage1(const char* format, std::u16string_view value);

}  // namespace kolvane
