#pragma once
// The Python lists that the query and getter methods return, built entry by entry from the
// service object's plain result records.

#include <type_traits>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "QTarnisOS/QTarnisService.h"
#include "tarnis_service/ResultDicts.h"

namespace tarnis_binding {

// [value, ErrorCode, str]; the code is an ErrorCode member, not an int.
template <typename T>
pybind11::list to_list(const Zelqor3::ResultTriple<T>& triple) {
    pybind11::list list;
    if constexpr (std::is_same_v<T, double>) {
        list.append(pybind11::cast(triple.value));
    } else {
        list.append(to_python(triple.value));
    }
    list.append(pybind11::cast(triple.error_code));
    list.append(pybind11::cast(triple.error_text));
    return list;
}

// [str task state, list[str] result texts, int error code, str error text].
pybind11::list to_list(const Zelqor3::TaskQueryList& query);
// [str, str, str]: two empty texts, then the program text.
pybind11::list to_list(const Zelqor3::CompileProgList& prog);
// [bool, str].
pybind11::list to_list(const Zelqor3::TcpRecvList& received);

}  // namespace tarnis_binding
