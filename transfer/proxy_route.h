#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace marlowin {

/// How one request reaches its server: straight, or through the proxy named (in libcurl's
/// form, "http://host:port", "https://host:port", "socks5h://host:port").
struct ProxyRoute {
    std::string proxy;  ///< empty: a direct connection

    [[nodiscard]] bool direct() const { return proxy.empty(); }
    /// Whether the setting holds a user name or password for the proxy.
    [[nodiscard]] bool has_credentials() const;
    /// Whether the connection to the proxy itself is TLS (an https:// proxy).
    [[nodiscard]] bool over_tls() const { return proxy.starts_with("https://"); }

    bool operator==(const ProxyRoute&) const = default;
};

/// The routes to try for one address, best first: a PAC script may name fallbacks, each tried
/// in turn when the one before cannot be reached. Never empty.
using ProxyRoutes = std::vector<ProxyRoute>;

/// Whether @p host (as a normalised URL holds it) is this machine's loopback, in any spelling
/// that resolves locally: localhost and its subdomains (a trailing dot too),
/// localhost.localdomain, 127.0.0.0/8, and [::1] with its IPv4-mapped and IPv4-compatible
/// forms of 127.x.y.z.
[[nodiscard]] bool is_loopback_host(std::string_view host);

/// The route a proxy setting names ("host:port", "http://user:pass@host:port", "socks5://...").
/// Throws TransferError when its kind is not one libcurl speaks (ftp://) or it is malformed.
[[nodiscard]] ProxyRoute route_from_setting(std::string_view setting);

/// The environment's route for an address of @p scheme to @p host, by libcurl's own rule
/// (http_proxy in lower case only; https_proxy or HTTPS_PROXY; all_proxy or ALL_PROXY; then
/// no_proxy or NO_PROXY); nullopt when the environment names no proxy at all, so that the
/// system's settings decide. A PAC address in libproxy's form ("pac+http://...") is the
/// system's business.
[[nodiscard]] std::optional<ProxyRoute> environment_route(std::string_view scheme,
                                                          std::string_view host);

/// The routes a resolver's answer names, in libproxy's form ("direct://", "http://host:port",
/// "socks://host:port"...), in order, without those libcurl cannot follow; a direct
/// connection when none is left.
[[nodiscard]] ProxyRoutes routes_from_answer(const std::vector<std::string>& answer);

/// What the system's resolver is asked about @p url, as browsers ask a PAC script: never a
/// user name or password, and of an https:// address only its scheme, host and port.
[[nodiscard]] std::string resolver_question(const std::string& url);

/**
 * The routes of one retrieval's requests, decided as the person's system decides them:
 * loopback never through a proxy; the environment's proxy when it names one; otherwise the
 * system's own settings (PAC scripts, automatic detection, the desktop's manual proxy). Each
 * distinct question is put to the system once per retrieval. Throws TransferCancelled as soon
 * as @p stop is requested, even while a PAC script is fetched or run.
 */
class RouteChooser {
public:
    [[nodiscard]] ProxyRoutes routes_for(const std::string& url, const std::stop_token& stop);

private:
    std::map<std::string, ProxyRoutes> answered_;
};

/// The system's routes for @p question (see resolver_question()) to @p host; a direct
/// connection when the system has no answer in time. One per platform.
[[nodiscard]] ProxyRoutes system_routes(const std::string& question, const std::string& host,
                                        const std::stop_token& stop);

}  // namespace marlowin
