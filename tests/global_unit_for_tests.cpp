// A host for the global functions with no editor (apppath answers the program folder) and no
// window to close.
#include "tests/global_unit_for_tests.h"

#include "hostlib/global/global_functions.h"

namespace kolvane {

namespace {

class HeadlessGlobalHost final : public GlobalHost {
  public:
    std::u16string EditorFileName() override { return {}; }
    void StopRunAndClose() override {}
};

}  // namespace

void PrepareGlobalUnitForTests() {
    static HeadlessGlobalHost host;
    static GlobalFunctions functions(host);
    functions.PrepareUnit(*GlobalUnit());
}

}  // namespace kolvane
