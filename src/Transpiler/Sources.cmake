# The transpiler's sources, one list per stage of the pipeline (see the folders beside this file).
tarnis_sources(transpiler_dag_sources
  src/Transpiler/DAG/DAGQCircuit.cpp
  src/Transpiler/DAG/TwoQubitBlocks.cpp)
tarnis_sources(transpiler_pass_sources
  src/Transpiler/Pass/GateOperands.cpp
  src/Transpiler/Pass/SchedulingPass.cpp
  src/Transpiler/Pass/TopologyGraph.cpp
  src/Transpiler/Pass/TranspilationPass.cpp)
tarnis_sources(transpiler_init_sources
  src/Transpiler/Init/InitPass.cpp
  src/Transpiler/Init/MultiControlledSU2.cpp)
tarnis_sources(transpiler_layout_sources
  src/Transpiler/Layout/LayoutPass.cpp
  src/Transpiler/Layout/LayoutSearch.cpp)
tarnis_sources(transpiler_routing_sources
  src/Transpiler/Routing/RoutingPass.cpp
  src/Transpiler/Routing/RoutingUtils.cpp
  src/Transpiler/Routing/SabreRoute.cpp)
tarnis_sources(transpiler_translation_sources
  src/Transpiler/Translation/BasicTranslationPass.cpp
  src/Transpiler/Translation/TranslateControlled.cpp
  src/Transpiler/Translation/TranslateOneQubit.cpp
  src/Transpiler/Translation/TranslateOracle.cpp
  src/Transpiler/Translation/TranslateTwoQubit.cpp
  src/Transpiler/Translation/TranslationRuleTable.cpp
  src/Transpiler/Translation/TranslationRules.cpp)
tarnis_sources(transpiler_optimization_sources
  src/Transpiler/Optimization/BlockResynthesis.cpp
  src/Transpiler/Optimization/OptimizationPass.cpp)
tarnis_sources(transpiler_default_pass_sources
  src/Transpiler/DefaultPasses.cpp)

set(transpiler_sources
  ${transpiler_dag_sources}
  ${transpiler_pass_sources}
  ${transpiler_init_sources}
  ${transpiler_layout_sources}
  ${transpiler_routing_sources}
  ${transpiler_translation_sources}
  ${transpiler_optimization_sources}
  ${transpiler_default_pass_sources})

# Linked as objects into every user of the transpiler, so that it runs at load (see CMakeLists.txt).
tarnis_sources(transpiler_load_sources
  src/Transpiler/DefaultPassesAtLoad.cpp)
