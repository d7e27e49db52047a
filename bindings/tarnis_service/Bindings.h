#pragma once
// The parts of the tarnis_service module, registered in this order by the module body.

#include <pybind11/pybind11.h>

namespace tarnis_binding {

// TarnisNoiseParams, then ErrorCode with its members, also as module attributes.
void bind_service_types(pybind11::module_& m);
// QTarnisServiceBase and its methods.
void bind_service_class(pybind11::module_& m);

// Makes every wait of the client notice Ctrl-C, and turns an abandoned wait into the pending
// Python exception (KeyboardInterrupt).
void install_wait_interrupts(pybind11::module_& m);

// Test runs shorten the client's waits through the environment variable TARNIS_SERVICE_TIMINGS,
// read once at import: "name=milliseconds,..." with the names of QTarnisOS::ServiceTimings
// (post_attempts is a count). Unknown names or bad numbers make the import fail.
void apply_timings_from_environment();

// Replaces the method `name` of `cls` by a wrapper that calls it unchanged but, when no overload
// accepts the arguments, raises a TypeError that names the argument types instead of showing
// their values: these methods take passwords, API keys and tokens.
void hide_argument_values(pybind11::object cls, const char* name);

}  // namespace tarnis_binding
