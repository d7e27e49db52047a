#pragma once
// Objects of a bound class made by its __new__ alone: pybind11 hands their methods raw,
// unconstructed memory (and so does any function that takes one as an argument), so every entry
// point of both modules checks its object and its arguments first.

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace binding_guard {

// Whether `obj` is an object of a bound class whose constructor never ran.
inline bool is_unconstructed(pybind11::handle obj) {
    auto* base = reinterpret_cast<PyTypeObject*>(pybind11::detail::get_internals().instance_base);
    if (!PyType_IsSubtype(Py_TYPE(obj.ptr()), base)) return false;
    auto* inst = reinterpret_cast<pybind11::detail::instance*>(obj.ptr());
    for (const auto& vh : pybind11::detail::values_and_holders(inst)) {
        if (!vh.holder_constructed()) return true;
    }
    return false;
}

inline std::runtime_error unconstructed_error(pybind11::handle obj) {
    const std::string type = pybind11::str(pybind11::type::handle_of(obj).attr("__name__"));
    return std::runtime_error("the " + type + " object was never constructed (made by __new__ alone)");
}

// Raises for an unconstructed object, looking into lists, tuples and dict values `depth` levels
// deep (a list of programs, a list of (condition, program) cases).
inline void refuse_unconstructed(pybind11::handle obj, int depth = 2) {
    if (is_unconstructed(obj)) throw unconstructed_error(obj);
    if (depth == 0) return;
    if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr())) {
        for (pybind11::handle item : pybind11::reinterpret_borrow<pybind11::sequence>(obj)) {
            refuse_unconstructed(item, depth - 1);
        }
    } else if (PyDict_Check(obj.ptr())) {
        for (const auto& item : pybind11::reinterpret_borrow<pybind11::dict>(obj)) {
            refuse_unconstructed(item.second, depth - 1);
        }
    }
}

inline void refuse_unconstructed_arguments(const pybind11::args& args, const pybind11::kwargs& kwargs) {
    for (pybind11::handle arg : args) refuse_unconstructed(arg);
    for (const auto& item : kwargs) refuse_unconstructed(item.second);
}

// The methods, static methods and properties of a bound class, wrapped so that each checks its
// object (`self_message` names the failure when given; __init__ never checks its own object) and
// its arguments before the original runs. The wrappers keep the originals' documentation.
inline void guard_class(pybind11::object cls, const char* self_message = nullptr) {
    namespace py = pybind11;
    std::vector<std::pair<std::string, py::object>> members;
    for (const auto& [key, value] : py::dict(cls.attr("__dict__"))) {
        members.emplace_back(py::str(key), py::reinterpret_borrow<py::object>(value));
    }
    const std::string message = self_message ? self_message : "";
    const py::object property = py::module_::import("builtins").attr("property");
    const py::object staticmethod = py::module_::import("builtins").attr("staticmethod");
    py::options options;
    options.disable_function_signatures();
    for (const auto& [name, value] : members) {
        if (name == "__new__" || name == "__doc__" || name == "__module__" || name == "__dict__") continue;
        if (PyInstanceMethod_Check(value.ptr())) {
            const bool check_self = name != "__init__";
            py::object inner = cls.attr(name.c_str());
            auto call = [inner, check_self, message](py::handle self, const py::args& args,
                                                     const py::kwargs& kwargs) -> py::object {
                if (check_self && is_unconstructed(self)) {
                    if (!message.empty()) throw std::runtime_error(message);
                    throw unconstructed_error(self);
                }
                refuse_unconstructed_arguments(args, kwargs);
                return inner(self, *args, **kwargs);
            };
            const std::string doc = py::str(inner.attr("__doc__"));
            py::setattr(cls, name.c_str(),
                        py::cpp_function(call, py::name(name.c_str()), py::is_method(cls), py::doc(doc.c_str())));
        } else if (py::isinstance(value, staticmethod)) {
            py::object inner = value.attr("__func__");
            auto call = [inner](const py::args& args, const py::kwargs& kwargs) -> py::object {
                refuse_unconstructed_arguments(args, kwargs);
                return inner(*args, **kwargs);
            };
            const std::string doc = py::str(inner.attr("__doc__"));
            py::setattr(cls, name.c_str(),
                        staticmethod(py::cpp_function(call, py::name(name.c_str()), py::doc(doc.c_str()))));
        } else if (py::isinstance(value, property)) {
            const py::object get = value.attr("fget");
            const py::object set = value.attr("fset");
            auto checked = [](py::handle self) {
                if (is_unconstructed(self)) throw unconstructed_error(self);
            };
            py::object new_get = py::none();
            py::object new_set = py::none();
            if (!get.is_none()) {
                new_get = py::cpp_function([get, checked](py::handle self) -> py::object {
                    checked(self);
                    return get(self);
                });
            }
            if (!set.is_none()) {
                new_set = py::cpp_function([set, checked](py::handle self, py::object v) {
                    checked(self);
                    set(self, v);
                });
            }
            py::setattr(cls, name.c_str(), property(new_get, new_set, py::none(), value.attr("__doc__")));
        }
    }
}

}  // namespace binding_guard
