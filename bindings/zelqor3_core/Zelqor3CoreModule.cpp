// zelqor3_core: our own small Python front of the Zelqor3 circuit model, so that Python programs
// can build the QProg objects that tarnis_service runs. The program type is registered in
// pybind11's shared registry (not module-local): tarnis_service registers no type for it and
// recognises these objects through that registry.

// The wrapper that guard_class puts around __init__ calls pybind11's own constructors, which
// build the held object; it builds nothing itself, so pybind11's warning about old-style
// constructors does not apply.
#define PYBIND11_DISABLE_NEW_STYLE_INIT_WARNING

#include <pybind11/pybind11.h>

#include "Unconstructed.h"
#include "zelqor3_core/Bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(zelqor3_core, m) {
    m.doc() =
        "Build Zelqor3 quantum programs from Python: gates, circuits with controls and daggers,\n"
        "measurements, nested, branch and while programs, and their UlmoraIR text.";
    zelqor3_core::bind_gates(m);
    zelqor3_core::bind_programs(m);
    // An object made by a class's __new__ alone holds raw memory: every method and property
    // refuses it, as does every call that is handed one.
    for (const char* name : {"QGate", "QCircuit", "Karus", "QMeasure", "QProg"}) {
        binding_guard::guard_class(m.attr(name));
    }
}
