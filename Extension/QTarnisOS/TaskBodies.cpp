#include "QTarnisOS/TaskBodies.h"

#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/ServiceLog.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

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

// A parameter text whose member cannot go out as the caller wrote it is refused whole: sending a
// cut, wrapped, zeroed or dropped value would run a different task than the one asked for.
[[noreturn]] void refuse_parameter(const std::string& reason) {
    const std::string message = std::string(kParameterError) + " " + reason;
    TARNIS_LOG_ERROR << message;
    throw std::runtime_error(message);
}

const char* const kWithoutFraction = ", written without fraction or exponent";

std::string element_name(const char* key, rapidjson::SizeType index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

[[noreturn]] void refuse_non_u32(const std::string& name) {
    refuse_parameter(name + " must be an integer from 0 to 4294967295" + kWithoutFraction);
}

void refuse_unless_u32(const Value& value, const std::string& name) {
    if (!value.IsUint()) {
        refuse_non_u32(name);
    }
}

// The whole text of a string value, NUL characters included.
Value text_copy(const Value& text, Allocator& allocator) {
    return Value(text.GetString(), text.GetStringLength(), allocator);
}

// An optional member as the caller wrote it; null when absent or written as null, which both ask
// for the service's own setting.
const Value* given_member(const JsonMsg::JsonParser& params, const char* key) {
    const Value* value = params.member(key);
    return value && !value->IsNull() ? value : nullptr;
}

// "ir" of the parameter text as a one-element array, then the members both parameter bodies
// start with. The two services differ in how they want chip id and machine type: numbers for
// error mitigation, texts for noise learning.
Value parameter_body_head(const JsonMsg::JsonParser& params, bool numeric_ids, Allocator& allocator) {
    Value body(rapidjson::kObjectType);
    Value ir(rapidjson::kArrayType);
    ir.PushBack(text_copy(*params.member("ir"), allocator), allocator);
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

// The optional members of a parameter-body "Configuration": each is left out when not given,
// written as given, or refuses the text.
void add_given_int(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    const Value* value = given_member(params, key);
    if (!value) {
        return;
    }
    if (!value->IsInt()) {
        refuse_parameter(std::string(key) + " must be an integer from -2147483648 to 2147483647" + kWithoutFraction);
    }
    add(conf, key, Value(value->GetInt()), allocator);
}

void add_given_text(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    const Value* value = given_member(params, key);
    if (!value) {
        return;
    }
    if (!value->IsString()) {
        refuse_parameter(std::string(key) + " must be a text");
    }
    add(conf, key, text_copy(*value, allocator), allocator);
}

// A count, read as the configuration text reads its counts.
void add_given_count(Value& conf, const JsonMsg::JsonParser& params, const char* key, Allocator& allocator) {
    std::uint32_t count = 0;
    switch (params.given_count(key, count)) {
        case JsonMsg::JsonParser::GivenCount::nothing:
            return;
        case JsonMsg::JsonParser::GivenCount::wrong_kind:
            refuse_non_u32(key);
        case JsonMsg::JsonParser::GivenCount::count:
            add(conf, key, Value(count), allocator);
            return;
    }
}

// "qem_samples" travels as a signed number and only above 0: an integer of 0 or below leaves the
// choice to the service.
void add_given_qem_samples(Value& conf, const JsonMsg::JsonParser& params, Allocator& allocator) {
    const Value* value = given_member(params, "qem_samples");
    if (!value || (value->IsInt64() && value->GetInt64() <= 0)) {
        return;
    }
    if (!value->IsInt()) {
        refuse_parameter(std::string("qem_samples must be an integer of at most 2147483647") + kWithoutFraction);
    }
    add(conf, "qem_samples", Value(value->GetInt()), allocator);
}

// The given array member, or null; anything but an array refuses the text.
const Value* given_array(const JsonMsg::JsonParser& params, const char* key) {
    const Value* value = given_member(params, key);
    if (value && !value->IsArray()) {
        refuse_parameter(std::string(key) + " must be an array");
    }
    return value;
}

void add_given_depths(Value& conf, const JsonMsg::JsonParser& params, Allocator& allocator) {
    const Value* depths = given_array(params, "depths");
    if (!depths) {
        return;
    }
    Value array(rapidjson::kArrayType);
    array.Reserve(depths->Size(), allocator);
    for (rapidjson::SizeType i = 0; i < depths->Size(); ++i) {
        refuse_unless_u32((*depths)[i], element_name("depths", i));
        array.PushBack(Value((*depths)[i].GetUint()), allocator);
    }
    add(conf, "depths", std::move(array), allocator);
}

void add_given_noise_strength(Value& conf, const JsonMsg::JsonParser& params, const std::string& parameters,
                              Allocator& allocator) {
    const char* const key = "noise_strength";
    const Value* strengths = given_array(params, key);
    if (!strengths) {
        return;
    }
    for (rapidjson::SizeType i = 0; i < strengths->Size(); ++i) {
        if (!(*strengths)[i].IsNumber()) {
            refuse_parameter(element_name(key, i) + " must be a number");
        }
    }
    // The document's number reading can miss the nearest double of a long decimal by one unit in
    // the last place; the strengths are read again from the caller's own digits.
    const std::vector<std::string> texts = JsonMsg::array_member_number_texts(parameters, key);
    if (texts.size() != strengths->Size()) {
        throw std::logic_error("noise_strength read twice with different lengths");
    }
    Value array(rapidjson::kArrayType);
    array.Reserve(strengths->Size(), allocator);
    for (rapidjson::SizeType i = 0; i < strengths->Size(); ++i) {
        const std::string& text = texts[i];
        double strength = 0.0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), strength);
        if (read.ec != std::errc() || read.ptr != text.data() + text.size()) {
            // Only a number too close to zero for a double gets here: JSON allows no other.
            refuse_parameter(element_name(key, i) + " is beyond the range of a double");
        }
        array.PushBack(Value(strength), allocator);
    }
    add(conf, key, std::move(array), allocator);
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
    const Value& given_expectations = *params.member("expectations");
    Value expectations(rapidjson::kArrayType);
    expectations.Reserve(given_expectations.Size(), allocator);
    for (rapidjson::SizeType i = 0; i < given_expectations.Size(); ++i) {
        if (!given_expectations[i].IsString()) {
            refuse_parameter(element_name("expectations", i) + " must be a text");
        }
        expectations.PushBack(text_copy(given_expectations[i], allocator), allocator);
    }
    add(conf, "expectations", std::move(expectations), allocator);
    add_given_int(conf, params, "pattern", allocator);
    add_given_text(conf, params, "file", allocator);
    add_given_count(conf, params, "samples", allocator);
    add_given_count(conf, params, "nl_shots", allocator);
    add_given_depths(conf, params, allocator);
    add_given_int(conf, params, "qem_base_method", allocator);
    add_given_text(conf, params, "noise_model_file", allocator);
    add_given_qem_samples(conf, params, allocator);
    add_given_count(conf, params, "qem_shots", allocator);
    add_given_noise_strength(conf, params, parameters, allocator);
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
    add_given_int(conf, params, "pattern", allocator);
    add_given_text(conf, params, "file", allocator);
    add_given_text(conf, params, "noise_model_file", allocator);
    add_given_count(conf, params, "samples", allocator);
    add_given_count(conf, params, "nl_shots", allocator);
    add_given_depths(conf, params, allocator);
    add_given_int(conf, params, "qem_base_method", allocator);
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
