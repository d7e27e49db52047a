#pragma once
// Log and error lines of the service object. The class is split over several sources by theme,
// but its lines keep naming the one source that readers of the log know it by.

#include "QTarnisOS/ServiceLog.h"

namespace Zelqor3 {

inline constexpr const char* kServiceSourceName = "QTarnisService.cpp";

}  // namespace Zelqor3

#define SERVICE_LOG_INFO TARNIS_LOG_FROM(INFO, ::Zelqor3::kServiceSourceName)
#define SERVICE_LOG_WARNING TARNIS_LOG_FROM(WARNING, ::Zelqor3::kServiceSourceName)
#define SERVICE_LOG_ERROR TARNIS_LOG_FROM(ERROR, ::Zelqor3::kServiceSourceName)
