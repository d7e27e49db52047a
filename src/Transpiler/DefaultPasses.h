#pragma once

namespace Zelqor3 {

// Builds the transpiler's default pass objects once, in their written order; later calls find them
// built. Runs at load in every program that links the transpiler.
void build_default_passes();

// Whether the default pass objects have been built.
bool default_passes_built();

}  // namespace Zelqor3
