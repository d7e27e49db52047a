#include "Transpiler/DefaultPasses.h"

#include <atomic>

namespace Zelqor3 {

namespace {

std::atomic<bool>& built_flag() {
    static std::atomic<bool> built{false};
    return built;
}

}  // namespace

void build_default_passes() {
    // The pass objects join here as function-local statics, touched in their written order.
    built_flag().store(true);
}

bool default_passes_built() { return built_flag().load(); }

}  // namespace Zelqor3
