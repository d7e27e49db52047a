// A service object made by QTarnisServiceBase.__new__ alone has no QTarnisService behind it:
// pybind11 would hand the methods raw, unconstructed memory. Every method therefore first asks
// whether the object's constructor ran.

#include <string>
#include <typeinfo>
#include <vector>

#include "QTarnisOS/QTarnisService.h"
#include "tarnis_service/Bindings.h"

namespace py = pybind11;

namespace tarnis_binding {

bool constructed(py::handle self, const std::type_info& type) {
    auto* tinfo = py::detail::get_type_info(type);
    auto* inst = reinterpret_cast<py::detail::instance*>(self.ptr());
    return inst->get_value_and_holder(tinfo, false).holder_constructed();
}

namespace {

void guard_method(py::object cls, const std::string& name) {
    py::object inner = cls.attr(name.c_str());
    py::handle service_type = cls;
    auto call = [inner, service_type](py::handle self, const py::args& args, const py::kwargs& kwargs) -> py::object {
        // Anything that is not a service object gets the method's own TypeError.
        if (py::isinstance(self, service_type) && !constructed(self, typeid(Zelqor3::QTarnisService))) {
            throw std::runtime_error("the service object has no back end");
        }
        return inner(self, *args, **kwargs);
    };
    const std::string doc = py::str(inner.attr("__doc__"));
    py::options options;
    options.disable_function_signatures();
    py::cpp_function wrapper(call, py::name(name.c_str()), py::is_method(cls), py::doc(doc.c_str()));
    py::setattr(cls, name.c_str(), wrapper);
}

}  // namespace

void require_constructed(py::object cls) {
    std::vector<std::string> names;
    for (const auto& [key, value] : py::dict(cls.attr("__dict__"))) {
        const std::string name = py::str(key);
        const bool dunder = name.size() > 4 && name.compare(0, 2, "__") == 0;
        if (!dunder && PyInstanceMethod_Check(value.ptr())) names.push_back(name);
    }
    for (const std::string& name : names) guard_method(cls, name);
}

}  // namespace tarnis_binding
