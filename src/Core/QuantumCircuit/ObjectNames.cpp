#include "Core/QuantumCircuit/ObjectNames.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Zelqor3 {

std::atomic<std::size_t> quantum_register_counter{0};

namespace {

// Built on first use, so a name drawn while another source file's statics are being built still
// finds the registry ready.
struct UniqueNameRegistry {
    std::mutex unique_name_mutex;
    // 64-bit numbers: a busy transpiler run must never wrap a prefix back to a used number.
    std::map<std::string, std::int64_t> unique_name_counters;
};

UniqueNameRegistry& unique_name_registry() {
    static UniqueNameRegistry registry;
    return registry;
}

// Make sure the registry exists once the module has loaded.
[[maybe_unused]] const UniqueNameRegistry& registry_at_load = unique_name_registry();

}  // namespace

std::string make_unique_name(const std::string& prefix) {
    UniqueNameRegistry& registry = unique_name_registry();
    std::lock_guard<std::mutex> lock(registry.unique_name_mutex);
    std::int64_t& next = registry.unique_name_counters[prefix];
    std::string name = prefix + "_" + std::to_string(next);
    ++next;
    return name;
}

}  // namespace Zelqor3
