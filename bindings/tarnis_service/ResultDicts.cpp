/*
 * Turns C++ maps from outcome strings to probabilities or counts into Python dicts, and vectors of
 * such maps into lists of dicts. Each key becomes a Python str: it is taken as ASCII when no byte
 * has the high bit set, and is decoded as UTF-8 otherwise. Each value becomes a float or an int.
 * On any failed conversion the Python error stays set and is thrown again as error_already_set;
 * the references already held in the staging vectors are released as the exception unwinds.
 */
#include "tarnis_service/ResultDicts.h"

#include <Python.h>

#include <cstring>

namespace py = pybind11;

namespace tarnis_binding {

namespace {

// One scan of the bytes picks the path: a single byte of 0x80 or above sends the whole key through
// the strict UTF-8 decoder, which returns null with the error set on bad input.
PyObject* key_object(std::string_view key) {
    for (const char c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return PyUnicode_DecodeUTF8(key.data(), static_cast<Py_ssize_t>(key.size()), nullptr);
        }
    }
    // A maximum character of 127 gives a compact one-byte string, so the key's bytes are its
    // storage and memcpy fills it directly.
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(key.size()), 127);
    if (text != nullptr) std::memcpy(PyUnicode_DATA(text), key.data(), key.size());
    return text;
}

PyObject* value_object(double value) { return PyFloat_FromDouble(value); }
PyObject* value_object(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }

// All keys and values are made (and the keys hashed) before the first insert: filling a dict of a
// million entries is bound by cache misses in its tables, and keeping object allocation out of
// that loop makes it markedly faster.
template <typename Dict, typename Map>
Dict build_dict(const Map& map) {
    std::vector<py::object> keys;
    std::vector<py::object> values;
    keys.reserve(map.size());
    values.reserve(map.size());
    for (const auto& [key, value] : map) {
        keys.push_back(py::reinterpret_steal<py::object>(key_object(key)));
        // Hashing now stores the hash inside the str, so PyDict_SetItem below reuses it; a result
        // of -1 means hashing failed.
        if (!keys.back() || PyObject_Hash(keys.back().ptr()) == -1) throw py::error_already_set();
        values.push_back(py::reinterpret_steal<py::object>(value_object(value)));
        if (!values.back()) throw py::error_already_set();
    }
    // Because the dict is presized for map.size(), it does not resize during the inserts. In the
    // pair form a repeated key keeps its later value, and the dict ends up smaller.
    auto dict = py::reinterpret_steal<Dict>(_PyDict_NewPresized(static_cast<Py_ssize_t>(map.size())));
    if (!dict) throw py::error_already_set();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (PyDict_SetItem(dict.ptr(), keys[i].ptr(), values[i].ptr()) != 0) throw py::error_already_set();
    }
    return dict;
}

template <typename List, typename Map>
List build_list(const std::vector<Map>& maps) {
    auto list = py::reinterpret_steal<List>(PyList_New(static_cast<Py_ssize_t>(maps.size())));
    if (!list) throw py::error_already_set();
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // PyList_SET_ITEM steals a reference into an empty slot, so release() hands the new dict's
        // only reference to the list.
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), to_dict(maps[i]).release().ptr());
    }
    return list;
}

}  // namespace

ProbDict to_dict(const std::map<std::string, double>& map) { return build_dict<ProbDict>(map); }
// No sorting is done: the dict keeps the pairs in the order given.
ProbDict to_dict(const std::vector<std::pair<std::string_view, double>>& entries) {
    return build_dict<ProbDict>(entries);
}
CountDict to_dict(const std::map<std::string, std::uint64_t>& map) { return build_dict<CountDict>(map); }
ProbDictList to_dict_list(const std::vector<std::map<std::string, double>>& maps) {
    return build_list<ProbDictList>(maps);
}
CountDictList to_dict_list(const std::vector<std::map<std::string, std::uint64_t>>& maps) {
    return build_list<CountDictList>(maps);
}

}  // namespace tarnis_binding
