#include "Transpiler/DefaultPasses.h"

#include <gtest/gtest.h>

// Nothing in this program calls build_default_passes(): only the load-time initialiser can have run.
TEST(default_passes, built_at_load) { EXPECT_TRUE(Zelqor3::default_passes_built()); }
