// The wrapper of __init__ calls pybind11's own constructors, which build the held object; it
// builds nothing itself, so pybind11's warning about old-style constructors does not apply.
#define PYBIND11_DISABLE_NEW_STYLE_INIT_WARNING

#include <string>

#include "tarnis_service/Bindings.h"

namespace py = pybind11;

namespace tarnis_binding {

namespace {

// "str, bool, str; kwargs: password=str": enough to see which form was meant, nothing secret.
std::string argument_types(const py::args& args, const py::kwargs& kwargs) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += py::str(py::type::handle_of(args[i]).attr("__name__")).cast<std::string>();
    }
    if (kwargs.size() != 0) {
        text += text.empty() ? "kwargs: " : "; kwargs: ";
        bool first = true;
        for (const auto& [key, value] : kwargs) {
            if (!first) text += ", ";
            first = false;
            text += py::str(key).cast<std::string>() + "=" +
                    py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
        }
    }
    return text;
}

}  // namespace

void hide_argument_values(py::object cls, const char* name) {
    py::object inner = cls.attr(name);
    auto call = [inner](py::handle self, const py::args& args, const py::kwargs& kwargs) -> py::object {
        try {
            return inner(self, *args, **kwargs);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_TypeError)) throw;
            const std::string message = py::str(error.value()).cast<std::string>();
            const auto invoked = message.find("Invoked with: ");
            if (message.find("incompatible") == std::string::npos || invoked == std::string::npos) throw;
            throw py::type_error(message.substr(0, invoked) +
                                 "Invoked with argument types: " + argument_types(args, kwargs));
        }
    };
    // The overloads' own doc (their signatures) stays the method's doc.
    const std::string doc = py::str(inner.attr("__doc__"));
    py::options options;
    options.disable_function_signatures();
    py::cpp_function wrapper(call, py::name(name), py::is_method(cls), py::doc(doc.c_str()));
    py::setattr(cls, name, wrapper);
}

}  // namespace tarnis_binding
