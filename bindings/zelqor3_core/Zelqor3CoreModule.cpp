// zelqor3_core: our own small Python front of the Zelqor3 circuit model, so that Python programs
// can build the QProg objects that tarnis_service runs. The program type is registered in
// pybind11's shared registry (not module-local): tarnis_service registers no type for it and
// recognises these objects through that registry.

#include <pybind11/pybind11.h>

#include "zelqor3_core/Bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(zelqor3_core, m) {
    m.doc() =
        "Build Zelqor3 quantum programs from Python: gates, circuits with controls and daggers,\n"
        "measurements, nested, branch and while programs, and their UlmoraIR text.";
    zelqor3_core::bind_gates(m);
    zelqor3_core::bind_programs(m);
}
