// TfsSysFunctions: basic types, constants, exception variables and the array and string
// helpers of the built-in library.
#include "engine/sys_functions.h"

namespace kolvane {

// Fills a script with the built-in names in one pass, all from the constructor: types first, then
// constants and exception variables, then the two element helpers. The later entries refer to
// their types by text, such as u"Boolean" or u"Variant", so those spellings must match the type
// table. The factory at the end only constructs the module, so calling it already changes the
// script.
TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    using enum TfsVarType;
    struct TypeName {
        const char16_t* name;
        TfsVarType typ;
    };
    // Several names share one type value: Byte and TColor are both fvtInt, so this table records
    // no difference in width or range. Pointer is likewise registered as fvtVariant.
    static constexpr TypeName kTypes[] = {
        {u"Byte", fvtInt},        {u"Word", fvtInt},       {u"Integer", fvtInt},
        {u"Longint", fvtInt},     {u"Cardinal", fvtInt},   {u"TColor", fvtInt},
        {u"Boolean", fvtBool},    {u"Real", fvtFloat},     {u"Single", fvtFloat},
        {u"Double", fvtFloat},    {u"Extended", fvtFloat}, {u"Currency", fvtFloat},
        {u"TDate", fvtFloat},     {u"TTime", fvtFloat},    {u"TDateTime", fvtFloat},
        {u"Char", fvtChar},       {u"String", fvtString},  {u"Variant", fvtVariant},
        {u"Pointer", fvtVariant}, {u"Array", fvtArray},    {u"Constructor", fvtConstructor},
    };
    for (const TypeName& type : kTypes) script->AddType(type.name, type.typ);

    script->AddConst(u"True", u"Boolean", Variant::FromBoolean(true));
    script->AddConst(u"False", u"Boolean", Variant::FromBoolean(false));
    // nil is a Byte zero typed as Variant, a different value from the Null constant that follows.
    script->AddConst(u"nil", u"Variant", Variant::FromByte(0));
    script->AddConst(u"Null", u"Variant", Variant::Null());
    struct TypeCode {
        const char16_t* name;
        std::int32_t value;
    };
    // varTypeMask covers the low 12 bits, while varArray and varByRef are single bits above them:
    // 8192 + 3 masked with 4095 gives 3, varInteger.
    static constexpr TypeCode kTypeCodes[] = {
        {u"varEmpty", 0},     {u"varNull", 1},        {u"varSmallint", 2}, {u"varInteger", 3},
        {u"varSingle", 4},    {u"varDouble", 5},      {u"varCurrency", 6}, {u"varDate", 7},
        {u"varOleStr", 8},    {u"varDispatch", 9},    {u"varError", 10},   {u"varBoolean", 11},
        {u"varVariant", 12},  {u"varShortInt", 16},   {u"varByte", 17},    {u"varWord", 18},
        {u"varLongWord", 19}, {u"varInt64", 20},      {u"varStrArg", 72},  {u"varString", 256},
        {u"varAny", 257},     {u"varTypeMask", 4095}, {u"varArray", 8192}, {u"varByRef", 16384},
    };
    for (const TypeCode& code : kTypeCodes) {
        script->AddConst(code.name, u"Integer", Variant::FromInteger(code.value));
    }
    script->AddVariable(u"ExceptionClassName", u"String", Variant::FromText(u""));
    script->AddVariable(u"ExceptionMessage", u"String", Variant::FromText(u""));

    auto* arrayHelper = new TfsArrayHelper(u"__ArrayHelper", 3, fvtVariant, u"Variant", 2);
    script->Add(arrayHelper->name_, arrayHelper);
    // Copies the script's current addedBy_ value, so it depends on what the script holds when the
    // module is built.
    arrayHelper->addedBy_ = script->addedBy_;
    auto* stringHelper = new TfsStringHelper(u"__StringHelper");
    script->Add(stringHelper->name_, stringHelper);
}

std::unique_ptr<TfsRTTIModule> MakeSysFunctions(TfsScript* script) {
    return std::make_unique<TfsSysFunctions>(script);
}

}  // namespace kolvane
