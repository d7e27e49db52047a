# The transpiler's tests (the test_transpiler program), one list per stage, paths from the project root.
set(transpiler_test_sources
  tests/cpp/Transpiler/DAG/DAGQCircuit_test.cpp
  tests/cpp/Transpiler/DAG/TwoQubitBlocks_test.cpp
  tests/cpp/Transpiler/DefaultPasses_test.cpp
  tests/cpp/Transpiler/Layout/LayoutPass_test.cpp
  tests/cpp/Transpiler/Layout/LayoutSearch_test.cpp
  tests/cpp/Transpiler/Optimization/BlockResynthesis_test.cpp
  tests/cpp/Transpiler/Optimization/OptimizationPass_test.cpp
  tests/cpp/Transpiler/Pass/TopologyGraph_test.cpp
  tests/cpp/Transpiler/Pass/TranspilationPass_test.cpp
  tests/cpp/Transpiler/Routing/RoutingPass_test.cpp
  tests/cpp/Transpiler/Routing/RoutingUtils_test.cpp
  tests/cpp/Transpiler/Routing/SabreRoute_test.cpp
  tests/cpp/Transpiler/Routing/Topologies_test.cpp
  tests/cpp/support/DenseSimulator_test.cpp
  tests/cpp/support/PermutationEquivalence_test.cpp
  tests/cpp/support/RandomCircuits_test.cpp)
