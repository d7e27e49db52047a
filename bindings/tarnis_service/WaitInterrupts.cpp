#include <Python.h>

#include "QTarnisOS/ServiceTimings.h"
#include "tarnis_service/Bindings.h"

namespace py = pybind11;

namespace tarnis_binding {

namespace {

// Every service call keeps the interpreter lock for its whole wait, so Python's own signal
// handling never runs meanwhile; this check runs it. A pending error (KeyboardInterrupt, or
// whatever a handler raised) keeps asking the wait to stop until it reaches Python.
bool python_wants_stop() {
    if (!PyGILState_Check()) return false;  // only the calling Python thread may look
    if (PyErr_Occurred()) return true;
    return PyErr_CheckSignals() != 0;
}

}  // namespace

void install_wait_interrupts(py::module_&) {
    QTarnisOS::set_stop_check(&python_wants_stop);
    py::register_local_exception_translator([](std::exception_ptr thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const QTarnisOS::WaitInterrupted&) {
            // The stop check left the handler's exception pending; it is what the caller sees.
            if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
    });
}

}  // namespace tarnis_binding
