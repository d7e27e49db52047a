/*
 * Packs the service's query, compiled-program and TCP receive records into Python lists. Each
 * field is cast by pybind11 in the record's order, so Python reads the fields by position.
 */
#include "tarnis_service/ResultLists.h"

namespace py = pybind11;

namespace tarnis_binding {

py::list to_list(const Zelqor3::TaskQueryList& query) {
    py::list list;
    list.append(py::cast(query.task_state));
    list.append(py::cast(query.task_results));
    list.append(py::cast(query.error_code));
    list.append(py::cast(query.error_text));
    return list;
}

py::list to_list(const Zelqor3::CompileProgList& prog) {
    py::list list;
    list.append(py::cast(prog.first));
    list.append(py::cast(prog.second));
    list.append(py::cast(prog.prog));
    return list;
}

py::list to_list(const Zelqor3::TcpRecvList& received) {
    py::list list;
    list.append(py::cast(received.ok));
    list.append(py::cast(received.text));
    return list;
}

}  // namespace tarnis_binding
