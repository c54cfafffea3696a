// The proxy each request takes, as the person's system names it: the rules read off proxy
// settings, then real fetches through a recording proxy on 127.0.0.1 chosen by a PAC script
// or a manual proxy in the system's settings (GNOME's through libproxy on Linux, Internet
// Options through WinHTTP on Windows), and each fault of a misbehaving proxy as the person
// reads it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/shared/local_http_server.h"
#include "tests/shared/process_usage.h"
#include "tests/shared/system_proxy_settings.h"
#include "tests/shared/test_requests.h"
#include "tests/shared/test_setup.h"
#include "tests/transfer/transfer_test_helpers.h"
#include "transfer/curl_transfer.h"
#include "transfer/pac_answer.h"
#include "transfer/proxy_route.h"
#include "transfer/request_outcome.h"
#include "transfer/windows_proxy_list.h"

namespace marlowin {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::HttpRequest;
using testing::LocalHttpServer;

TEST(ProxyRules, ReadAsTheSystemWritesThem) {
    // clang-format off
    const std::vector<std::pair<std::string, bool>> loopback{
        {"localhost", true}, {"LocalHost", true}, {"a.localhost", true}, {"localhost.", true},
        {"a.localhost.", true}, {"localhost.localdomain", true}, {"127.0.0.1", true},
        {"127.255.0.9", true}, {"[::1]", true}, {"[::ffff:127.0.0.1]", true},
        {"[::ffff:7f00:1]", true}, {"[0:0::1]", true}, {"[::127.0.0.1]", true},
        {"localhost.example", false}, {"128.0.0.1", false}, {"127.example", false},
        {"[::2]", false}, {"[::ffff:10.0.0.1]", false}, {"notlocalhost", false},
        {"localhost..", false},
    };
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> answers{
        {{"direct://"}, {""}}, {{"http://p:1", "direct://"}, {"http://p:1", ""}},
        {{"socks://s:2"}, {"socks5h://s:2"}}, {{"socks4://s:2"}, {"socks4a://s:2"}},
        {{"https://p:3"}, {"https://p:3"}}, {{"ftp://f:4", "http://p:1"}, {"http://p:1"}},
        {{"ftp://f:4"}, {""}}, {{"http://"}, {""}}, {{}, {""}},
    };
    // A PAC script's answer, and whether it was cut short where it was read.
    const std::vector<std::tuple<std::string, bool, std::vector<std::string>>> pac_answers{
        {"PROXY a:1; proxy b:2 ;DIRECT", false, {"http://a:1", "http://b:2", ""}},
        {" HTTPS\ts:3 ; SOCKS t:4; SOCKS5 u:5; SOCKS4 v:6; HTTP w:7", false,
         {"https://s:3", "socks5h://t:4", "socks5h://u:5", "socks4a://v:6", "http://w:7"}},
        {"PROXY a:1; PROXY b:2", true, {"http://a:1"}},  // b:2 may be a cut "b:2345"
        {"PROXY a:1; PROXY a:1; FOO x; PROXY; PROXY c; PROXY d:1/x", false, {"http://a:1"}},
        {"", false, {""}}, {"nonsense", false, {""}},
    };
    const std::vector<std::pair<std::string, std::string>> questions{
        {"https://u:p@secure.test:8443/path?q=1", "https://secure.test:8443/"},
        {"http://u:p@plain.test/a/b?q=\\", "http://plain.test/a/b?q=%5C"},
    };
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> lists{
        {"127.0.0.1:3128", "https", {"http://127.0.0.1:3128"}},
        {"http=a:1;https=b:2", "https", {"http://b:2"}},
        {"http=a:1;https=b:2", "http", {"http://a:1"}},
        {"http=a:1;socks=s:9", "https", {"socks4://s:9"}},
        {"HTTP=a:1 c:3", "http", {"http://a:1", "http://c:3"}},
        {"https=https://t:4;", "https", {"https://t:4"}},
        {"ftp=f:21;http=", "http", {}},
    };
    const std::vector<std::tuple<std::string, std::string, bool>> bypass{
        {"<local>", "intranet", true}, {"<local>", "intranet.corp", false},
        {"<local>", "[::1]", false}, {"*.corp.example", "a.corp.example", true},
        {"*.corp.example", "corp.example", false}, {"10.*", "10.1.2.3", true},
        {"10.*", "110.1.2.3", false}, {"a.test;b.test", "B.TEST", true},
        {"a.test, b.test", "b.test", true}, {"http://*.web.test", "x.web.test", true},
        {"*.port.test:8080", "x.port.test", true}, {"w*d.test", "wild.test", true},
        {"w*d.test", "wild.test.x", false}, {"", "a.test", false},
    };
    // clang-format on
    for (const auto& [host, expected] : loopback) {
        EXPECT_EQ(is_loopback_host(host), expected) << host;
    }
    for (const auto& [answer, expected] : answers) {
        std::vector<std::string> proxies;
        for (const ProxyRoute& route : routes_from_answer(answer)) {
            proxies.push_back(route.proxy);
        }
        EXPECT_EQ(proxies, expected) << ::testing::PrintToString(answer);
    }
    for (const auto& [answer, cut_short, expected] : pac_answers) {
        std::vector<std::string> proxies;
        for (const ProxyRoute& route : routes_from_pac_answer(answer, cut_short)) {
            proxies.push_back(route.proxy);
        }
        EXPECT_EQ(proxies, expected) << answer;
    }
    for (const auto& [url, expected] : questions) {
        EXPECT_EQ(resolver_question(url), expected) << url;
    }
    for (const auto& [list, scheme, expected] : lists) {
        EXPECT_EQ(proxies_from_windows_list(list, scheme), expected) << list << " / " << scheme;
    }
    for (const auto& [list, host, expected] : bypass) {
        EXPECT_EQ(windows_bypass_covers(list, host), expected) << list << " / " << host;
    }
}

// The environment decides by libcurl's rule alone, no_proxy with its names and networks:
// each row an environment, an address's scheme and host, and the proxy it takes ("" direct).
TEST(ProxyRules, TheEnvironmentDecidesByLibcurlsRule) {
    struct Row {
        std::vector<std::pair<const char*, const char*>> environment;
        const char* scheme;
        const char* host;
        const char* proxy;
    };
    const char* p = "http://p.test:1";
    // clang-format off
    const std::vector<Row> rows{
        {{{"http_proxy", p}}, "http", "a.test", p},
#if !defined(_WIN32)  // Windows has one variable whatever its case
        {{{"HTTP_PROXY", p}}, "http", "a.test", ""},  // upper case: never for http
#endif
        {{{"http_proxy", p}}, "https", "a.test", ""},
        {{{"HTTPS_PROXY", p}}, "https", "a.test", p},
        {{{"ALL_PROXY", "socks5h://s.test:2"}}, "https", "a.test", "socks5h://s.test:2"},
        {{{"http_proxy", "q.test:3"}}, "http", "a.test", "http://q.test:3"},
        {{{"http_proxy", p}, {"no_proxy", "*"}}, "http", "a.test", ""},
        {{{"http_proxy", p}, {"no_proxy", "a.test"}}, "http", "x.A.test", ""},
        {{{"http_proxy", p}, {"no_proxy", ".a.test."}}, "http", "a.test.", ""},
        {{{"http_proxy", p}, {"no_proxy", "a.test"}}, "http", "ba.test", p},
        {{{"http_proxy", p}, {"NO_PROXY", "b.test , a.test"}}, "http", "a.test", ""},
        {{{"http_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "http", "10.1.2.3", ""},
        {{{"http_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "http", "11.1.2.3", p},
        {{{"http_proxy", p}, {"no_proxy", "192.168.1.1"}}, "http", "192.168.1.10", p},
        {{{"http_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "http", "ten.test", p},
        {{{"http_proxy", p}, {"no_proxy", "fd00::/8"}}, "http", "[fd12::1]", ""},
        {{{"http_proxy", p}, {"no_proxy", "fd00::/8"}}, "http", "[fe80::1]", p},
        {{{"http_proxy", p}, {"no_proxy", "[2001:db8::1]"}}, "http", "[2001:db8::1]", ""},
        {{{"http_proxy", p}, {"no_proxy", "2001:db8::/33"}}, "http", "[2001:db8:8000::1]", p},
    };
    // clang-format on
    for (const Row& row : rows) {
        for (const auto& [name, value] : row.environment) {
            testing::set_environment(name, value);
        }
        const std::optional<ProxyRoute> route = environment_route(row.scheme, row.host);
        EXPECT_EQ(route ? route->proxy : "(the system's)", row.proxy)
            << ::testing::PrintToString(row.environment) << " " << row.host;
        for (const auto& [name, value] : row.environment) {
            testing::set_environment(name, nullptr);
        }
    }
    EXPECT_EQ(environment_route("http", "a.test"), std::nullopt) << "an empty environment";
}

// A proxy on 127.0.0.1 that answers every request itself and keeps the absolute-form targets.
class RecordingProxy {
public:
    RecordingProxy()
        : server_([this](const HttpRequest& request, Connection& connection) {
              {
                  const std::lock_guard lock(mutex_);
                  seen_.push_back(request.target);
              }
              if (request.target.ends_with("/hop")) {
                  connection.respond(302, "", "", "Location: " + hop_to_ + "\r\n");
              } else {
                  connection.respond(200, "<title>经代理</title>");
              }
          }) {}

    [[nodiscard]] std::string address() const { return server_.url("").substr(7); }
    [[nodiscard]] std::vector<std::string> seen() {
        const std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }
    void redirect_hops_to(std::string url) { hop_to_ = std::move(url); }

private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
    std::string hop_to_;
    LocalHttpServer server_;
};

std::string port_of(const LocalHttpServer& server) {
    const std::string url = server.url("");
    return url.substr(url.rfind(':') + 1);
}

// The recording proxy; the server that 127.0.0.1, direct.test, a.direct.test and intranet stand
// for (where "/3" redirects to "/2" and on to "/0"); page.test, which unproxied meets a closed
// port here, not DNS; and a fetcher that knows those names.
class ProxiedFetch : public ::testing::Test {
protected:
    [[nodiscard]] std::string at(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + port_of(direct) + path;
    }

    RecordingProxy proxy;
    LocalHttpServer direct{[](const HttpRequest& request, Connection& connection) {
        const std::string hop = request.target.substr(1);
        if (!hop.empty() && hop != "0" &&
            hop.find_first_not_of("0123456789") == std::string::npos) {
            const std::string next = std::to_string(std::stoi(hop) - 1);
            connection.respond(302, "", "", "Location: /" + next + "\r\n");
        } else {
            connection.respond(200, "<title>直连 " + request.target + "</title>");
        }
    }};
    const std::string closed = "127.0.0.1:" + std::to_string(testing::refused_port());
    CurlTransfer transfer{
        testing::quick_options(), [this] {
            std::vector<std::string> names{"page.test:80:127.0.0.1"};
            for (const char* name : {"direct.test", "a.direct.test", "intranet"}) {
                names.push_back(std::string(name) + ":" + port_of(direct) + ":127.0.0.1");
            }
            return testing::test_requests(names);
        }()};
};

// A PAC script in GNOME's settings sends page.test through the proxy and direct.test straight,
// and every redirect hop is decided anew; loopback is never proxied, whatever the script
// says. The script sees no credentials, and its answer is read as browsers read it
// (white space after its last entry too).
TEST_F(ProxiedFetch, APacScriptSendsEachHostItsWay) {
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  if (host == 'direct.test') return 'DIRECT';\n"
        "  if (url.indexOf('u5er') >= 0) return 'PROXY " +
        closed +
        "';\n"
        "  return ' proxy  " +
        proxy.address() + " ; ';\n}\n";
    LocalHttpServer pac([&](const HttpRequest&, Connection& connection) {
        connection.respond(200, script, "application/x-ns-proxy-autoconfig");
    });
    testing::SystemProxySettings settings;
    settings.use_pac(pac.url("/proxy.pac"));
    const std::string direct_url = at("direct.test", "/d");

    EXPECT_EQ(transfer.open_url("http://u5er:pa55@page.test/p?a=\\"), "<title>经代理</title>");
    EXPECT_EQ(proxy.seen(), std::vector<std::string>{"http://page.test/p?a=\\"});
    EXPECT_EQ(transfer.open_url(direct_url), "<title>直连 /d</title>");
    EXPECT_EQ(transfer.open_url(direct.url("/loop")), "<title>直连 /loop</title>");
    proxy.redirect_hops_to(direct_url);
    EXPECT_EQ(transfer.open_url("http://page.test/hop"), "<title>直连 /d</title>");
    EXPECT_EQ(proxy.seen(), std::vector<std::string>{"http://page.test/hop"});
}

#if !defined(_WIN32)
// Answers of any size and every kind of entry, each from its own script: the first usable
// entries are taken, and a proxy out of reach leaves the next; only the last one's fault is
// reported. (On Windows WinHTTP runs PAC scripts, named in its own settings.)
TEST_F(ProxiedFetch, PacAnswersOfAnySizeAndTheirFallbacks) {
    const struct {
        std::string answer;  // a JavaScript expression
        const char* page;    // nullptr: the proxy's fault
    } rows[] = {
        {"'PROXY " + closed + "; DIRECT'", "<title>直连 /d</title>"},
        {"'PROXY " + closed + "; PROXY " + proxy.address() + "'", "<title>经代理</title>"},
        {"'SOCKS5 " + closed + "; HTTP " + proxy.address() + "'", "<title>经代理</title>"},
        {"Array(40001).join('PROXY " + proxy.address() + "; ')", "<title>经代理</title>"},
        {"'FOO bar; PROXY; PROXY a b:1'", "<title>直连 /d</title>"},
        {"'PROXY " + closed + "'", nullptr},
    };
    LocalHttpServer pac([&](const HttpRequest& request, Connection& connection) {
        const auto& row = rows[std::stoul(request.target.substr(1))];
        connection.respond(200, "function FindProxyForURL(u, h) { return " + row.answer + "; }",
                           "application/x-ns-proxy-autoconfig");
    });
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        testing::set_environment("http_proxy", ("pac+" + pac.url("/") + std::to_string(i)).c_str());
        const std::string url = at("direct.test", "/d");
        if (rows[i].page != nullptr) {
            EXPECT_EQ(transfer.open_url(url), rows[i].page) << rows[i].answer.substr(0, 80);
        } else {
            testing::expect_transfer_error([&] { return transfer.open_url(url); },
                                           static_cast<int>(Failure::ProxyUnreachable));
        }
    }
    testing::set_environment("http_proxy", nullptr);
}

// PAC sources that never end, stall, loop or eat memory: the page comes direct within the
// resolver's budget, an endless one is given up at its cap, and each is asked once, not again
// on the next hop nor the next retrieval. A cancel ends any question at once and leaves no
// process, thread or descriptor behind.
TEST_F(ProxiedFetch, HostilePacSourcesCostTheirBudgetOnce) {
    std::mutex mutex;
    std::map<std::string, int> asked;
    std::map<std::string, std::size_t> sent;
    LocalHttpServer pac([&](const HttpRequest& request, Connection& connection) {
        const std::string path = request.target;
        std::size_t bytes = 0;
        {
            const std::lock_guard lock(mutex);
            ++asked[path];
        }
        if (path.starts_with("/stall")) {
            connection.wait(30s);
        } else if (path == "/endless-status" || path == "/endless-body") {
            connection.send(path == "/endless-body" ? "HTTP/1.1 200 OK\r\n\r\n" : "HTTP/1.1 200 ");
            const std::string chunk(65536, 'x');
            while (bytes < (std::size_t{256} << 20) && connection.send(chunk)) {
                bytes += chunk.size();
            }
        } else {
            const std::string body = path == "/loop"   ? "while (true) {}"
                                     : path == "/grow" ? "var s = 'x'; while (true) s += s;"
                                                       : "syntax error (";
            connection.respond(200, body + " function FindProxyForURL(u, h) { return 'DIRECT'; }");
        }
        const std::lock_guard lock(mutex);
        sent[path] = bytes;
    });
    const std::string chain = at("direct.test", "/3");
    for (const std::string path :
         {"/stall", "/endless-status", "/endless-body", "/loop", "/grow", "/broken"}) {
        testing::set_environment("http_proxy", ("pac+" + pac.url(path)).c_str());
        EXPECT_EQ(transfer.open_url(chain), "<title>直连 /0</title>") << path;
        EXPECT_EQ(transfer.open_url(chain), "<title>直连 /0</title>") << path;
        const std::lock_guard lock(mutex);
        EXPECT_EQ(asked[path], 1) << path;
        EXPECT_LT(sent[path], std::size_t{16} << 20) << path << ": not given up at its cap";
    }

    const auto before = testing::ProcessUsage::now();
    std::optional<LocalHttpServer> silent(std::in_place,
                                          [](const HttpRequest&, Connection& c) { c.wait(30s); });
    testing::set_environment("http_proxy", ("pac+" + silent->url("/silent")).c_str());
    for (int i = 0; i < 20; ++i) {
        std::stop_source stop;
        auto fetch = std::async(std::launch::async,
                                [&] { return transfer.fetch(chain, stop.get_token(), {}); });
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
        ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready) << "the cancel waited";
        EXPECT_THROW(static_cast<void>(fetch.get()), TransferCancelled);
    }
    silent.reset();  // and with it the connections the helpers left
    const auto after = testing::ProcessUsage::now();
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.open_files, before.open_files);
    EXPECT_EQ(testing::ProcessUsage::children(), 0);
    testing::set_environment("http_proxy", nullptr);
}
#endif

// A manual proxy in the system's settings, with the hosts that bypass it: Windows' "Use a
// proxy server" with its exceptions and <local>, or GNOME's manual proxy and ignored hosts.
TEST_F(ProxiedFetch, ManualSettingsAndTheirBypassList) {
    testing::SystemProxySettings settings;
#if defined(_WIN32)
    settings.use_manual(proxy.address(), "<local>;*.direct.test");
#else
    settings.use_manual(proxy.address(), "['*.direct.test']");
#endif
    EXPECT_EQ(transfer.open_url("http://page.test/p"), "<title>经代理</title>");
#if defined(_WIN32)
    EXPECT_EQ(transfer.open_url(at("intranet", "/i")), "<title>直连 /i</title>");
#endif
    EXPECT_EQ(transfer.open_url(at("a.direct.test", "/b")), "<title>直连 /b</title>");
    EXPECT_EQ(transfer.open_url(direct.url("/loop")), "<title>直连 /loop</title>");
    EXPECT_EQ(proxy.seen(), std::vector<std::string>{"http://page.test/p"});
}

#if defined(_WIN32)
// A proxy that asks for Windows sign-in gets the person's own credentials through SSPI,
// Negotiate or NTLM, without a prompt: the next request carries the first token.
TEST(SystemProxy, AProxyAskingForWindowsSignInGetsTheHandshake) {
    std::mutex mutex;
    std::vector<std::string> schemes;
    LocalHttpServer proxy([&](const HttpRequest& request, Connection& connection) {
        const std::string token = request.header("proxy-authorization");
        if (token.empty()) {
            connection.respond(407, "", "",
                               "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n");
            return;
        }
        const std::lock_guard lock(mutex);
        schemes.push_back(token.substr(0, token.find(' ')));
        connection.respond(200, "<title>已登录</title>");
    });
    // The libcurl shipped can take part: Windows' SSPI, with Negotiate and NTLM.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    for (const int feature : {CURL_VERSION_SSPI, CURL_VERSION_SPNEGO, CURL_VERSION_NTLM}) {
        EXPECT_NE(curl->features & feature, 0) << "libcurl lacks feature " << feature;
    }
    testing::set_environment("http_proxy", proxy.url("").c_str());
    CurlTransfer transfer(testing::quick_options());
    std::string page;
    try {
        page = transfer.open_url("http://page.test/");
    } catch (const TransferError& error) {
        testing::set_environment("http_proxy", nullptr);
        if (testing::running_under_wine() && schemes.empty()) {
            // WINEDEBUG=+secur32 shows libcurl asking for the current user's Negotiate
            // credentials, which Wine's Kerberos does not have.
            GTEST_SKIP() << "Wine's SSPI makes no Negotiate or NTLM token for the current user "
                            "(no Kerberos ticket, and NTLM would need Samba's winbind), so no "
                            "token reaches the proxy here: "
                         << error.number() << " " << error.description();
        }
        FAIL() << error.number() << " " << error.description();
    }
    testing::set_environment("http_proxy", nullptr);
    EXPECT_EQ(page, "<title>已登录</title>");
    ASSERT_FALSE(schemes.empty());
    EXPECT_TRUE(schemes.front() == "Negotiate" || schemes.front() == "NTLM") << schemes.front();
}
#endif

// Each fault of a proxy, as the person reads it, with its number; a name and password in the
// proxy setting appear nowhere, however malformed the setting.
TEST(SystemProxy, EachProxyFaultIsNamed) {
    LocalHttpServer sign_in([](const HttpRequest&, Connection& connection) {
        connection.respond(407, "", "", "Proxy-Authenticate: Basic realm=\"office\"\r\n");
    });
    LocalHttpServer closing([](const HttpRequest&, Connection&) {});
    LocalHttpServer garbage([](const HttpRequest&, Connection& c) { c.send("SSH-2.0-x\r\n"); });
    CurlTransfer transfer(testing::quick_options());
    const std::string closed = "127.0.0.1:" + std::to_string(testing::refused_port());
    const auto number = [](Failure failure) { return static_cast<int>(failure); };
    const struct {
        std::string proxy;
        int number;
    } rows[] = {
        {"http://" + closed, number(Failure::ProxyUnreachable)},
        {"http://alice:s3cret@" + closed, number(Failure::ProxyUnreachable)},
        {"socks5h://alice:s3cret@" + closed, number(Failure::ProxyUnreachable)},
        {sign_in.url(""), 1407},
        {closing.url(""), number(Failure::ProxyClosed)},
        {garbage.url(""), number(Failure::ProxyNotHttp)},
        {"ftp://alice:s3cret@" + closed, number(Failure::ProxyKindUnsupported)},
        {"http://alice:s3cret@127.0.0.1:99999", number(Failure::ProxySettingMalformed)},
        {"http://alice:s3cret@[::1:80", number(Failure::ProxySettingMalformed)},
    };
    for (const auto& row : rows) {
        testing::set_environment("http_proxy", row.proxy.c_str());
        try {
            static_cast<void>(transfer.open_url("http://page.test/?token=t0k"));
            ADD_FAILURE() << row.proxy << ": no error";
        } catch (const TransferError& error) {
            EXPECT_EQ(error.number(), row.number) << row.proxy;
            EXPECT_EQ(error.description(), describe_number(row.number, 0)) << row.proxy;
            for (const char* secret : {"alice", "s3cret", "t0k"}) {
                EXPECT_EQ((error.description() + error.detail()).find(secret), std::string::npos)
                    << row.proxy << ": " << error.detail();
            }
        }
    }
    testing::set_environment("http_proxy", nullptr);
    // libcurl's messages quote addresses; the credentials of the address and the proxy go.
    EXPECT_EQ(without_credentials("Unsupported proxy syntax in 'http://alice:s3cret@h:99999' for "
                                  "http://u5er:pa%3As@page/ and socks5://x:y@z/",
                                  "http://u5er:pa%3As@page/", "http://alice:s3cret@h:99999"),
              "Unsupported proxy syntax in 'http://h:99999' for http://page/ and socks5://z/");
    EXPECT_EQ(without_credentials("u5er pa:s alice", "http://u5er:pa%3As@page/", "alice@x:1"),
              "… … …");
}

}  // namespace
}  // namespace marlowin
