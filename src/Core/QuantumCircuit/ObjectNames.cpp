#include "Core/QuantumCircuit/ObjectNames.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>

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

std::string source_file_basename(const char* path) {
    if (const char* slash = std::strrchr(path, '/')) {
        return slash + 1;
    }
    if (const char* backslash = std::strrchr(path, '\\')) {
        return backslash + 1;
    }
    return path;
}

std::string make_unique_name(const std::string& prefix) {
    UniqueNameRegistry& registry = unique_name_registry();
    std::lock_guard<std::mutex> lock(registry.unique_name_mutex);
    std::int64_t& next = registry.unique_name_counters[prefix];
    std::string name = prefix + "_" + std::to_string(next);
    ++next;
    return name;
}

void write_error_line(const char* source_file, int line, const char* function_name, const std::string& message) {
    std::cerr << source_file_basename(source_file) << " " << line << " " << function_name << " " << message
              << std::endl;
}

void throw_with_error_line(const char* source_file, int line, const char* function_name, const std::string& message) {
    write_error_line(source_file, line, function_name, message);
    throw std::runtime_error(message);
}

}  // namespace Zelqor3
