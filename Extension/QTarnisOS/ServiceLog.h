#pragma once
// The service log of the client: easylogging++'s default logger and line format on standard
// output, levels INFO, WARNING and ERROR, each message headed by the source file's base name,
// the line number and ": ". One process-wide switch turns the whole log on or off.
//
//     TARNIS_LOG_INFO << "task id:" << task_id;
//
// The operands are not evaluated while the switch is off. The login token, passwords and API
// keys never go into a log line: bodies and replies that may carry them are logged through
// loggable_body(), URLs through loggable_url().

#include <atomic>
#include <string>

#include <easylogging++.h>

#include "Core/QuantumCircuit/ErrorLine.h"

namespace QTarnisOS {

// The process-wide log switch, false until someone stores into it. The service object stores its
// log_cout here; every service log statement reads it.
std::atomic<bool>& get_log_switch();

// A JSON body or reply made fit for the log: every member named "token", "password" or "apiKey",
// at any depth, is left out. A text that is not JSON could be anything, so it is not shown at all
// (a fixed placeholder stands in for it).
std::string loggable_body(const std::string& text);

// A service URL made fit for a log line or an exception text: a user name and password in it
// ("https://user:secret@host:port") become "***" ("https://***@host:port"). Only the text shown
// changes; requests still go to the URL as given.
std::string loggable_url(const std::string& url);

}  // namespace QTarnisOS

// SOURCE_PATH names the source in the prefix. The rule: a class split over several sources by
// theme logs under the name of its main source, whichever of them the line is in (the service
// object as QTarnisService.cpp through QTarnisServiceLog.h, the machine object as
// QTarnisMachineImp.cpp through QTarnisMachineLog.h); every other source logs under its own name.
#define TARNIS_LOG_FROM(LEVEL, SOURCE_PATH)                               \
    if (!::QTarnisOS::get_log_switch().load(std::memory_order_relaxed)) { \
    } else                                                                \
        LOG(LEVEL) << ::Zelqor3::source_file_basename(SOURCE_PATH) << ' ' << __LINE__ << ": "

#define TARNIS_LOG(LEVEL) TARNIS_LOG_FROM(LEVEL, __FILE__)

#define TARNIS_LOG_INFO TARNIS_LOG(INFO)
#define TARNIS_LOG_WARNING TARNIS_LOG(WARNING)
#define TARNIS_LOG_ERROR TARNIS_LOG(ERROR)
