// KParams: the parameters of a query's statement, the ":name" placeholders its text holds, with
// the values a script gives them; Open and execute bind these values, so they never become
// part of the SQL text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object_handles.h"
#include "engine/variant.h"

namespace kolvane {

class KParams final : public HostObject {
  public:
    std::string ClassName() const override { return "KParams"; }

    struct Param {
        std::string name;  // as the statement writes it, without the colon
        Variant value = Variant::Null();
    };

    // Makes the list the placeholders of [sql], in order of first appearance; a parameter whose
    // name is kept keeps its value.
    void ReadFrom(std::string_view sql);
    const std::vector<Param>& Items() const { return params_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(params_.size()); }
    // The parameter at [index], or the one named [index] (ASCII case ignored); raises when
    // there is none.
    Param& Find(const Variant& index);

  private:
    std::vector<Param> params_;
};

// The names of the ":name" placeholders in [sql], each once, in order of first appearance.
// Quoted text and identifiers, comments, "::" casts and ":=" are no placeholders.
std::vector<std::string> PlaceholderNames(std::string_view sql);

}  // namespace kolvane
