/*
 * Builds the API address anew on each call, so a base URL set later counts from the next call.
 */
#include "app/CDeploymentSettings.h"

CDeploymentSettings* CDeploymentSettings::getInstance() {
    static CDeploymentSettings* s_instance = new CDeploymentSettings();
    return s_instance;
}

std::string CDeploymentSettings::getApiUrl() const {
    std::string base = apiBaseUrl_;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kApiPath;
}
