#include "Transpiler/DefaultPasses.h"

namespace {

// The one load-time initialiser of the transpiler (an object file linked into each user).
const bool default_passes_at_load = (Zelqor3::build_default_passes(), true);

}  // namespace
