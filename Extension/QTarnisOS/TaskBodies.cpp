#include "QTarnisOS/TaskBodies.h"

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/ServiceLog.h"

#include <limits>
#include <stdexcept>

namespace QTarnisOS {

namespace {

using rapidjson::Value;
using Allocator = rapidjson::Document::AllocatorType;

const char* const kCallbackAddr = "TCP_CB";
const char* const kParameterError = "Parameter error!";

// A string value holding a full copy of `text`, embedded NULs included.
Value text_value(const std::string& text, Allocator& allocator) {
    if (text.size() > std::numeric_limits<rapidjson::SizeType>::max()) {
        throw std::length_error("text too long for a JSON body");
    }
    return Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

void add(Value& object, const char* key, Value value, Allocator& allocator) {
    object.AddMember(Value(key, allocator), value, allocator);
}

void add_text(Value& object, const char* key, const std::string& text, Allocator& allocator) {
    add(object, key, text_value(text, allocator), allocator);
}

// The machine type as the bodies that send it as text write it.
std::string machine_type_text(QMType type) { return std::to_string(static_cast<int>(type)); }

Value uint_array(const std::vector<std::uint32_t>& values, Allocator& allocator) {
    Value array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(values.size()), allocator);
    for (std::uint32_t v : values) {
        array.PushBack(Value(v), allocator);
    }
    return array;
}

// Every body is an object, which the JSON writer writes as it is.
std::string to_text(const Value& body) { return JsonMsg::json_value_to_text(body); }

// The token as a body member, or the log line that explains its absence.
void add_token_if_set(Value& body, const std::string& token, Allocator& allocator) {
    if (token.empty()) {
        TARNIS_LOG_INFO << "token is empty";
    } else {
        add_text(body, "token", token, allocator);
    }
}

[[noreturn]] void parameter_error() {
    TARNIS_LOG_ERROR << kParameterError;
    throw std::runtime_error(kParameterError);
}

// "ir" of the parameter text as a one-element array, then the members both parameter bodies
// start with. The two services differ in how they want chip id and machine type: numbers for
// error mitigation, texts for noise learning.
Value parameter_body_head(const JsonMsg::JsonParser& params, bool numeric_ids, Allocator& allocator) {
    Value body(rapidjson::kObjectType);
    Value ir(rapidjson::kArrayType);
    ir.PushBack(text_value(params.get_string("ir"), allocator), allocator);
    add(body, "ir", std::move(ir), allocator);
    add(body, "callbackAddr", Value(kCallbackAddr, allocator), allocator);
    if (numeric_ids) {
        add(body, "ChipID", Value(72), allocator);
        add(body, "QMachineType", Value(static_cast<int>(QMType::REAL_CHIP)), allocator);
    } else {
        add(body, "ChipID", Value("72", allocator), allocator);
        add_text(body, "QMachineType", machine_type_text(QMType::REAL_CHIP), allocator);
    }
    return body;
}

// The optional members of a parameter-body "Configuration", each written under its own
// condition on the parameter text.
void add_int_if_int(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    if (params.is_int(key)) {
        add(conf, key, Value(params.get_int(key)), allocator);
    }
}

void add_text_if_text(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    if (params.is_string(key)) {
        add_text(conf, key, params.get_string(key), allocator);
    }
}

void add_count_if_nonzero(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    if (params.has_nonzero_int(key)) {
        add(conf, key, Value(params.get_uint(key)), allocator);
    }
}

void add_depths_if_array(Value& conf, const JsonMsg::JsonParser& params, Allocator& allocator) {
    if (params.is_array("depths")) {
        std::vector<std::uint32_t> depths;
        params.get_uint_array("depths", depths);
        add(conf, "depths", uint_array(depths, allocator), allocator);
    }
}

}  // namespace

void build_meta_json(const std::string& token, Value& prog_array, Value& body, Allocator& allocator,
                     const CalcConfig& config, QMType type) {
    add(body, "TarnisOSMachineFlag", Value(true), allocator);
    if (!config.task_describe.empty()) {
        add_text(body, "taskDescribe", config.task_describe, allocator);
    }
    for (const std::string& ir : config.ir_texts) {
        prog_array.PushBack(text_value(ir, allocator), allocator);
    }
    if (!config.ir_text.empty()) {
        prog_array.PushBack(text_value(config.ir_text, allocator), allocator);
    }
    if (!prog_array.Empty()) {
        add(body, "QProg", std::move(prog_array), allocator);
        prog_array.SetArray();
    }
    add_text(body, "QMachineType", machine_type_text(type), allocator);
    add(body, "TaskType", Value(config.task_type), allocator);
    add_token_if_set(body, token, allocator);
    add_text(body, "ChipID", config.chip_id, allocator);
}

namespace {

// The measurement options after the point label, in the order both measurement bodies send them.
void add_measure_options(Value& conf, const CalcConfig& config, Allocator& allocator) {
    add(conf, "mappingFlag", Value(config.mapping_flag), allocator);
    add(conf, "circuitOptimization", Value(config.circuit_optimization), allocator);
    add(conf, "IsProbCount", Value(config.is_prob_count), allocator);
    add(conf, "specified_block", uint_array(config.specified_block, allocator), allocator);
    if (config.pulse_period != 0) {
        add(conf, "PulsePeriod", Value(config.pulse_period), allocator);
    }
}

enum class Priority {
    none,
    after_configuration
};

// A chip task body with its programs: the members build_meta_json writes, the task's own
// "Configuration" as `fill_configuration` writes it, then callback address and token.
template <typename FillConfiguration>
std::string chip_task_body(const std::string& token, const CalcConfig& config, Priority priority,
                           FillConfiguration&& fill_configuration) {
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body(rapidjson::kObjectType);
    Value progs(rapidjson::kArrayType);
    build_meta_json(token, progs, body, allocator, config, QMType::REAL_CHIP);

    Value conf(rapidjson::kObjectType);
    fill_configuration(conf, allocator);
    add(body, "Configuration", std::move(conf), allocator);
    if (priority == Priority::after_configuration) {
        add(body, "Priority", Value(config.priority), allocator);
    }
    add(body, "callbackAddr", Value(kCallbackAddr, allocator), allocator);
    add_text(body, "token", token, allocator);
    return to_text(body);
}

}  // namespace

std::string build_chip_measure_tasks_json_msg(const std::string& token, const CalcConfig& config) {
    return chip_task_body(token, config, Priority::after_configuration, [&](Value& conf, Allocator& allocator) {
        add(conf, "shot", Value(config.shot), allocator);
        add(conf, "amendFlag", Value(config.amend_flag), allocator);
        add(conf, "PointLabel", Value(config.point_label), allocator);
        add_measure_options(conf, config, allocator);
    });
}

std::string build_chip_measure_tasks_json_msg_without_prog(const std::string& token, const CalcConfig& config) {
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body(rapidjson::kObjectType);
    if (!config.task_describe.empty()) {
        add_text(body, "taskDescribe", config.task_describe, allocator);
    }
    add_text(body, "QMachineType", machine_type_text(QMType::REAL_CHIP), allocator);
    add(body, "TaskType", Value(config.task_type), allocator);
    add_token_if_set(body, token, allocator);
    add_text(body, "ChipID", config.chip_id, allocator);

    Value conf(rapidjson::kObjectType);
    add(conf, "shot", Value(config.shot), allocator);
    add(conf, "amendFlag", Value(config.amend_flag), allocator);
    add(conf, "PointLabel", Value(config.point_label), allocator);
    add(conf, "Priority", Value(config.priority), allocator);
    add_measure_options(conf, config, allocator);
    add(body, "Configuration", std::move(conf), allocator);
    add(body, "callbackAddr", Value(kCallbackAddr, allocator), allocator);
    return to_text(body);
}

std::string build_chip_expectation_task_json_msg(const std::string& token, const CalcConfig& config,
                                                 const std::vector<std::uint32_t>& qubits) {
    return chip_task_body(token, config, Priority::none, [&](Value& conf, Allocator& allocator) {
        add(conf, "shot", Value(config.shot), allocator);
        add(conf, "amendFlag", Value(config.amend_flag), allocator);
        add(conf, "mappingFlag", Value(config.mapping_flag), allocator);
        add(conf, "circuitOptimization", Value(config.circuit_optimization), allocator);
        add_text(conf, "hamiltonian", config.hamiltonian, allocator);
        add(conf, "qubits", uint_array(qubits, allocator), allocator);
        add(conf, "specified_block", uint_array(config.specified_block, allocator), allocator);
    });
}

std::string build_chip_qst_task_json_msg(const std::string& token, const CalcConfig& config) {
    return chip_task_body(token, config, Priority::none, [&](Value& conf, Allocator& allocator) {
        add(conf, "shot", Value(config.shot), allocator);
        add(conf, "amendFlag", Value(config.amend_flag), allocator);
        add(conf, "mappingFlag", Value(config.mapping_flag), allocator);
        add(conf, "circuitOptimization", Value(config.circuit_optimization), allocator);
        add(conf, "specified_block", uint_array(config.specified_block, allocator), allocator);
    });
}

std::string build_chip_em_compute_task_json_msg(const std::string& parameters) {
    JsonMsg::JsonParser params;
    params.load(parameters);
    if (!params.is_string("ir") || !params.is_array("expectations") || !params.is_int("qem_method")) {
        parameter_error();
    }
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body = parameter_body_head(params, true, allocator);

    Value conf(rapidjson::kObjectType);
    add(conf, "qem_method", Value(params.get_int("qem_method")), allocator);
    Value expectations(rapidjson::kArrayType);
    for (const std::string& text : params.get_string_array("expectations")) {
        expectations.PushBack(text_value(text, allocator), allocator);
    }
    add(conf, "expectations", std::move(expectations), allocator);
    add_int_if_int(conf, params, "pattern", allocator);
    add_text_if_text(conf, params, "file", allocator);
    add_count_if_nonzero(conf, params, "samples", allocator);
    add_count_if_nonzero(conf, params, "nl_shots", allocator);
    add_depths_if_array(conf, params, allocator);
    add_int_if_int(conf, params, "qem_base_method", allocator);
    add_text_if_text(conf, params, "noise_model_file", allocator);
    if (params.is_int("qem_samples") && params.get_int("qem_samples") > 0) {
        add(conf, "qem_samples", Value(params.get_int("qem_samples")), allocator);
    }
    add_count_if_nonzero(conf, params, "qem_shots", allocator);
    if (params.is_array("noise_strength")) {
        std::vector<double> strengths;
        params.get_double_array("noise_strength", strengths);
        Value array(rapidjson::kArrayType);
        for (double s : strengths) {
            array.PushBack(Value(s), allocator);
        }
        add(conf, "noise_strength", std::move(array), allocator);
    }
    add(body, "Configuration", std::move(conf), allocator);
    return to_text(body);
}

std::string build_chip_noise_learning_task_json_msg(const std::string& parameters) {
    JsonMsg::JsonParser params;
    params.load(parameters);
    if (!params.is_string("ir")) {
        parameter_error();
    }
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body = parameter_body_head(params, false, allocator);

    Value conf(rapidjson::kObjectType);
    add_int_if_int(conf, params, "pattern", allocator);
    add_text_if_text(conf, params, "file", allocator);
    add_text_if_text(conf, params, "noise_model_file", allocator);
    add_count_if_nonzero(conf, params, "samples", allocator);
    add_count_if_nonzero(conf, params, "nl_shots", allocator);
    add_depths_if_array(conf, params, allocator);
    add_int_if_int(conf, params, "qem_base_method", allocator);
    add(body, "Configuration", std::move(conf), allocator);
    return to_text(body);
}

namespace {

// Members 1 to 5 of both simulator bodies.
Value simulator_body_head(const std::string& token, const std::string& prog, const std::string& cluster_id,
                          Allocator& allocator) {
    Value body(rapidjson::kObjectType);
    add_text(body, "QProg", prog, allocator);
    add_text(body, "QMachineType", machine_type_text(QMType::CLUSTER_SIMULATOR), allocator);
    add(body, "QProgLength", Value(static_cast<std::uint64_t>(prog.size())), allocator);
    add_text(body, "ClusterID", cluster_id, allocator);
    add_token_if_set(body, token, allocator);
    return body;
}

}  // namespace

std::string build_run_simulator_task_json_msg(const std::string& token, const std::string& prog,
                                              const std::string& cluster_id, const std::uint32_t& shot) {
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body = simulator_body_head(token, prog, cluster_id, allocator);
    Value conf(rapidjson::kObjectType);
    add(conf, "shot", Value(shot), allocator);
    add(conf, "measure_type", Value(1), allocator);
    add(body, "Configuration", std::move(conf), allocator);
    add(body, "callbackAddr", Value(kCallbackAddr, allocator), allocator);
    return to_text(body);
}

std::string build_run_simulator_task_json_msg(const std::string& token, const std::string& prog,
                                              const std::vector<std::uint32_t>& qubits, const std::string& cluster_id) {
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    Value body = simulator_body_head(token, prog, cluster_id, allocator);
    Value conf(rapidjson::kObjectType);
    add(conf, "qubits", uint_array(qubits, allocator), allocator);
    add(conf, "measure_type", Value(2), allocator);
    add(body, "Configuration", std::move(conf), allocator);
    add(body, "callbackAddr", Value(kCallbackAddr, allocator), allocator);
    return to_text(body);
}

std::string build_query_msg(const std::string& token, const std::string& task_id) {
    JsonMsg::JsonParser builder;
    builder.begin_object();
    builder.add_member("token", token);
    builder.add_member("taskId", task_id);
    return builder.to_string(false);
}

}  // namespace QTarnisOS
