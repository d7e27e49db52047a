#pragma once
// Probability and count maps as Python dicts. A result can hold 2^20 outcomes or more, so the
// dict is built directly: sized once, ASCII keys copied without a decoding pass, in the map's
// (ascending byte) order. Keys that are not valid UTF-8 raise UnicodeDecodeError, as any text
// result does.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

namespace tarnis_binding {

using ProbDict = pybind11::typing::Dict<pybind11::str, pybind11::float_>;
using CountDict = pybind11::typing::Dict<pybind11::str, pybind11::int_>;
using ProbDictList = pybind11::typing::List<ProbDict>;
using CountDictList = pybind11::typing::List<CountDict>;

ProbDict to_dict(const std::map<std::string, double>& map);
// Pairs already in map order (see QTarnisOS::parse_task_result_entries).
ProbDict to_dict(const std::vector<std::pair<std::string_view, double>>& entries);
CountDict to_dict(const std::map<std::string, std::uint64_t>& map);
ProbDictList to_dict_list(const std::vector<std::map<std::string, double>>& maps);
CountDictList to_dict_list(const std::vector<std::map<std::string, std::uint64_t>>& maps);

// One name for the four, for the method bodies.
inline ProbDict to_python(const std::map<std::string, double>& map) { return to_dict(map); }
inline CountDict to_python(const std::map<std::string, std::uint64_t>& map) { return to_dict(map); }
inline ProbDictList to_python(const std::vector<std::map<std::string, double>>& maps) { return to_dict_list(maps); }
inline CountDictList to_python(const std::vector<std::map<std::string, std::uint64_t>>& maps) {
    return to_dict_list(maps);
}

}  // namespace tarnis_binding
