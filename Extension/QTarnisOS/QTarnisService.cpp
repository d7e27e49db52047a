// The service object: construction, re-configuration and login.

#include "QTarnisOS/QTarnisService.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "QTarnisOS/QTarnisServiceLog.h"

namespace Zelqor3 {

using QTarnisOS::ErrorCode;
using QTarnisOS::get_log_switch;

const std::string QTarnisService::version_string = "Version: 1.0";

namespace {

// Used only when neither set_sysinfo_path nor the environment variable gives a non-empty path.
constexpr const char* kDefaultSysinfoPath = "/etc/statetab.d/sysinfo";

// A function-local static, built on first use, so the lock exists before any caller touches the
// override.
std::mutex& sysinfo_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty means no override. set_sysinfo_path writes it and sysinfo_path reads it, both under
// sysinfo_mutex.
std::string& sysinfo_override() {
    static std::string path;
    return path;
}

// The first word of the system information file replaces the URL. The file is opened for reading
// only: this client has no business changing it, and requiring write access would make the
// setting depend on who runs the program.
void apply_sysinfo(std::string& url) {
    std::ifstream file(QTarnisService::sysinfo_path());
    // A missing or unreadable file leaves url as the caller passed it.
    if (!file.is_open()) return;
    std::string word;
    // Only the first whitespace-separated word counts, and an empty file also leaves url
    // unchanged. So the warning below fires only when both the caller's url and the file gave
    // nothing.
    if (file >> word) url = word;
    file.close();
    if (url.empty()) {
        SERVICE_LOG_WARNING << "Warn: No Permission with Tarnis, try run local.";
    }
}

}  // namespace

void QTarnisService::set_sysinfo_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(sysinfo_mutex());
    sysinfo_override() = path;
}

std::string QTarnisService::sysinfo_path() {
    {
        std::lock_guard<std::mutex> lock(sysinfo_mutex());
        if (!sysinfo_override().empty()) return sysinfo_override();
    }
    const char* from_env = std::getenv("TARNIS_SYSINFO_PATH");
    // An environment variable set to an empty text counts as unset.
    if (from_env != nullptr && *from_env != '\0') return from_env;
    return kDefaultSysinfoPath;
}

// Returns true even when the back end's init reports false, because that result is only logged;
// false comes only from a standard exception. make_unique drops any earlier back end, so a later
// call leaves the service logged out.
bool QTarnisService::configure(std::string& url, bool log_cout) {
    get_log_switch().exchange(log_cout);
    SERVICE_LOG_INFO << "***************** On QTarnisService::init " << version_string << "\n";
    try {
        apply_sysinfo(url);
        SERVICE_LOG_INFO << "Tarnis url: " << QTarnisOS::loggable_url(url);
        m_tarnis_backend = std::make_unique<QTarnisOS::QTarnisBackend>();
        const bool ready = m_tarnis_backend->init(url, log_cout);
        SERVICE_LOG_INFO << "m_tarnis_backend init return " << (ready ? 1 : 0);
        return true;
    } catch (const std::exception& e) {
        SERVICE_LOG_INFO << "Catch unknow exception" << e.what();
        return false;
    }
}

QTarnisService::QTarnisService(std::string url, bool log_cout, const std::string& username,
                               const std::string& password) {
    // Login is tried only when configure succeeded. login_tarnis catches its own standard
    // exceptions, and this try catches anything else it lets through.
    if (configure(url, log_cout)) {
        try {
            login_tarnis(username, password);
        } catch (const std::exception& e) {
            SERVICE_LOG_INFO << "Catch unknow exception" << e.what();
        }
    }
    SERVICE_LOG_INFO << "***************** on QTarnisService::init ok ****************";
}

QTarnisService::QTarnisService(std::string url, bool log_cout, const std::string& api_key) {
    if (configure(url, log_cout)) {
        try {
            login_tarnis_with_api_key(api_key);
        } catch (const std::exception& e) {
            SERVICE_LOG_INFO << "Catch unknow exception" << e.what();
        }
    }
    SERVICE_LOG_INFO << "***************** QTarnisService::init ok ****************";
}

QTarnisService::~QTarnisService() = default;

void QTarnisService::init_config(std::string& url, bool log_cout) {
    configure(url, log_cout);
    SERVICE_LOG_INFO << "***************** on QTarnisService::init ok ****************";
}

namespace {

// A refused login is logged with the service's code only: the credentials stay out of the text.
bool login_outcome(ErrorCode code) {
    // Any other code becomes a runtime_error carrying the numeric value. For example, a code of 3
    // gives a text ending in "error code:3", which the login methods catch and turn into false.
    if (code == ErrorCode::NO_ERROR_FOUND) return true;
    throw std::runtime_error("login tarnis error,please check the parms,error code:" +
                             std::to_string(static_cast<std::uint32_t>(code)));
}

}  // namespace

bool QTarnisService::login_tarnis(const std::string& username, const std::string& password) {
    try {
        // backend() throws when no back end exists, and that too ends in false here.
        return login_outcome(backend().execute_login_tarnis(username, password));
    } catch (const std::exception& e) {
        SERVICE_LOG_INFO << "Catch unknow exception" << e.what();
        return false;
    }
}

bool QTarnisService::login_tarnis_with_api_key(const std::string& api_key) {
    try {
        return login_outcome(backend().execute_login_tarnis_api(api_key));
    } catch (const std::exception& e) {
        SERVICE_LOG_INFO << "Catch unknow exception" << e.what();
        return false;
    }
}

QTarnisOS::QTarnisBackend& QTarnisService::backend() const {
    // Null only when configure stopped before make_unique finished, which happens only through an
    // exception.
    if (!m_tarnis_backend) throw std::runtime_error("the service object has no back end");
    return *m_tarnis_backend;
}

std::string QTarnisService::output_version() const { return version_string; }

}  // namespace Zelqor3
