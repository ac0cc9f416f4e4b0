#pragma once

#include <string>

// The two deployment settings of the game: where the game server's API and the
// image server live. The host (desktop player, Android launcher) fills them in
// before the first request; the request channel and the image download read them.
class CDeploymentSettings {
public:
    static CDeploymentSettings* getInstance();

    static constexpr const char* kApiPath = "/API.asmx/AnchorAPI";
    static constexpr const char* kDefaultApiBaseUrl = "http://127.0.0.1:8080";
    static constexpr const char* kDefaultImageServerUrl = "http://127.0.0.1:8080/images/";

    void setApiBaseUrl(const std::string& url) { apiBaseUrl_ = url; }
    const std::string& getApiBaseUrl() const { return apiBaseUrl_; }
    // The base URL without a trailing '/', followed by the API path.
    std::string getApiUrl() const;

    // Image paths are appended to this text as they are.
    void setImageServerUrl(const std::string& url) { imageServerUrl_ = url; }
    const std::string& getImageServerUrl() const { return imageServerUrl_; }

private:
    CDeploymentSettings() = default;
    std::string apiBaseUrl_ = kDefaultApiBaseUrl;
    std::string imageServerUrl_ = kDefaultImageServerUrl;
};
