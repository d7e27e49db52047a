// The Python module tarnis_service: the client of the Tarnis quantum computing service.
//
// PYBIND11_MODULE gives the entry point its checks: the interpreter must be 3.13 (not 3.130 ...),
// the binding library's shared registry is made ready before the module exists (programs built
// by the circuit-model module are recognised through it), and a failure while the body runs
// becomes ImportError.

#include <pybind11/pybind11.h>

#include "tarnis_service/Bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(tarnis_service, m) {
    m.attr("__doc__") =
        "\n        The QTarnisOS computing service module connects users to \n"
        "        virtual machine clusters, supercomputers, and real quantum computing devices.\n    ";
    tarnis_binding::bind_service_types(m);
    tarnis_binding::bind_service_class(m);
    tarnis_binding::install_wait_interrupts(m);
    tarnis_binding::apply_timings_from_environment();
}
