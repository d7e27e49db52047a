# The transpiler's tests (the test_transpiler program), one list per stage, paths from the project root.
set(transpiler_test_sources
  tests/cpp/Transpiler/DefaultPasses_test.cpp
  tests/cpp/Transpiler/Pass/TopologyGraph_test.cpp
  tests/cpp/Transpiler/Init/MultiControlledSU2_test.cpp
  tests/cpp/Transpiler/Translation/TranslationFunctions_test.cpp
  tests/cpp/Transpiler/Translation/TranslationRules_test.cpp)
