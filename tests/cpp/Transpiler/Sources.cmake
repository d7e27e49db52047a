# The transpiler's tests (the test_transpiler program), one list per stage, paths from the project root.
set(transpiler_test_sources
  tests/cpp/Transpiler/DefaultPasses_test.cpp
  tests/cpp/Transpiler/Pass/TopologyGraph_test.cpp
  tests/cpp/Transpiler/Routing/RoutingUtils_test.cpp
  tests/cpp/Transpiler/Routing/SabreRoute_test.cpp
  tests/cpp/Transpiler/Routing/Topologies_test.cpp
  tests/cpp/support/Topologies.cpp)
