#pragma once
// Log lines of the machine object. The class is split over several sources by theme, but its
// lines keep naming the one source that readers of the log know it by (the rule in ServiceLog.h).

#include "QTarnisOS/ServiceLog.h"

namespace QTarnisOS {

inline constexpr const char* kMachineSourceName = "QTarnisMachineImp.cpp";

}  // namespace QTarnisOS

#define MACHINE_LOG_INFO TARNIS_LOG_FROM(INFO, ::QTarnisOS::kMachineSourceName)
#define MACHINE_LOG_WARNING TARNIS_LOG_FROM(WARNING, ::QTarnisOS::kMachineSourceName)
#define MACHINE_LOG_ERROR TARNIS_LOG_FROM(ERROR, ::QTarnisOS::kMachineSourceName)
