#include "transfer/curl_transfer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "tests/shared/local_http_server.h"
#if !defined(_WIN32)
#include "tests/shared/local_h2_server.h"
#endif
#include "tests/shared/process_usage.h"
#include "tests/shared/test_requests.h"
#include "tests/shared/test_setup.h"
#include "tests/transfer/transfer_test_helpers.h"
#include "transfer/error_catalogue.h"

#if MARLOWIN_HAVE_HTTPLIB
#include <httplib.h>

#include <unistd.h>
#include <filesystem>
#endif

namespace marlowin {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::expect_transfer_error;
using testing::gzip;
using testing::HttpRequest;
using testing::LocalHttpServer;
using testing::quick_options;
using Source = EncodingSource;

constexpr int number(Failure failure) {
    return static_cast<int>(failure);
}

// Pages served as a real server sends them, one route per way of declaring, mis-declaring or
// not declaring the encoding. Each body is ASCII markup followed by encoded text, and reads as
// the same markup followed by that text, in the encoding and by the rule the row names: a row
// that comes out right for the wrong reason fails too.
TEST(CurlTransfer, DecodesEveryWayAPageDeclaresItsEncoding) {
    const std::string gbk = "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2";   // 百度一下
    const std::string big5 = "\xA4\xA4\xA4\xE5\xBC\xD0\xC3\x44";  // 中文標題
    const std::string korean =  // in the Unified Hangul Code, which uchardet names UHC
        "\xb8\xae\xc4\xab\xb3\xdd\xbf\xa1\x20\xbf\xc0\xbd\xc5\x20\xb0\xcd\xc0\xbb\x20\xc8\xaf\xbf"
        "\xb5\xc7\xd5\xb4\xcf\xb4\xd9\x2e\x20\xa1\xd9\xc5\xe4\xb8\xae\xbf\xb5\xc0\xcc\xb3\xd7\xa2"
        "\xbd\x20\xc7\xd1\xb1\xb9\xbe\xee\x20\xc0\xa5\x20\xc6\xe4\xc0\xcc\xc1\xf6\xc0\xd4\xb4\xcf"
        "\xb4\xd9\x2e";
    const std::string korean_text =
        "리카넷에 오신 것을 환영합니다. ☆토리영이네♡ 한국어 웹 페이지입니다.";
    const auto x = [](std::size_t size) { return std::string(size, 'x'); };
    const std::string script = "<script>var s = '" + x(2000);
    const auto forty = [](const std::string& text) {  // enough for the detector to be sure
        std::string all;
        for (int i = 0; i < 40; ++i) {
            all += text;
        }
        return all;
    };
    const std::string xml_gbk = R"(<?xml version="1.0" encoding="gbk"?><rss>)";
    const struct {
        const char* charset;  // in the Content-Type; nullptr: no Content-Type at all
        std::string markup;
        std::string bytes;
        std::string text;
        const char* encoding;
        Source source;
    } pages[] = {
        // A byte order mark wins.
        {"big5", "", "\xEF\xBB\xBF\xE4\xB8\xAD", "中", "UTF-8", Source::ByteOrderMark},
        {"", "", std::string("\xFF\xFE<\0t\0>\0\x19\x6A", 10), "<t>標", "UTF-16LE",
         Source::ByteOrderMark},
        // Then the header, then the page's <meta> in its first kilobyte.
        {"gb2312", "<meta charset=big5>", "\xD6\xEC\xE9\x46\xBB\xF9", "朱镕基", "GBK",
         Source::ContentType},  // 镕 is GBK beyond GB2312
        {"shift_jis", "", "\x93\xFA\x96\x7B\x8C\xEA", "日本語", "Shift_JIS", Source::ContentType},
        {"euc-kr", "", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어", "EUC-KR", Source::ContentType},
        {"latin1", "", "\x80\x93x\x94", "€“x”", "windows-1252", Source::ContentType},
        {"bogus", "<meta charset=\"gb2312\">", gbk, "百度一下", "GBK", Source::MetaPrescan},
        {"", R"(<meta http-equiv="Content-Type" content="text/html; charset=big5">)", big5,
         "中文標題", "Big5", Source::MetaPrescan},
        // Undeclared: UTF-8, the detector (whose UHC is EUC-KR), GB18030, windows-1252.
        {nullptr, "<b>", "\xE4\xB8\xAD", "中", "UTF-8", Source::Utf8Check},
        {"", "<p>",
         forty("\xA4\xA4\xA4\xE5\xBC\xD0\xC3\x44\xA1\x41\xC1\x63\xC5\xE9\xA6\x72\xAA\xBA\xBA\xF4"
               "\xAD\xB6\xA4\xBA\xAE\x65\xA1\x43"),
         forty("中文標題，繁體字的網頁內容。"), "Big5", Source::Detector},
        {"", "<p>", korean, korean_text, "EUC-KR", Source::Detector},
        {"", "<title>", gbk, "百度一下", "gb18030", Source::Gb18030Check},
        {"", "<p>", "caf\xE9 cr\xE8me br\xFBl\xE9\xFF", "café crème brûléÿ", "windows-1252",
         Source::Detector},
        // A legacy charset in the header, a page in UTF-8; ASCII is UTF-8 too, and ISO-2022-JP.
        {"gbk", "<p>", "服务器默认", "服务器默认", "UTF-8", Source::Utf8Check},
        {"ISO-8859-1", "<p>", "头部写错", "头部写错", "UTF-8", Source::Utf8Check},
        {"iso-2022-jp", "<b>", "\x1B$B$3$s$K$A$O\x1B(B", "こんにちは", "ISO-2022-JP",
         Source::ContentType},
        // UTF-8 in the header, a page that is not: its own declaration, else a guess, which
        // says UTF-8 for UTF-8 text with a stray byte.
        {"utf-8", "<meta charset=gbk>", gbk, "百度一下", "GBK", Source::MetaPrescan},
        {"UTF-8", "<!--" + x(2000) + "--><meta charset=big5>", big5, "中文標題", "Big5",
         Source::LateMeta},
        {"utf-8", xml_gbk, gbk, "百度一下", "GBK", Source::XmlDeclaration},
        {"utf-8", "<title>", gbk, "百度一下", "gb18030", Source::Gb18030Check},
        {"utf-8", "<p>", "服务器默认的编码\xFF", "服务器默认的编码\xEF\xBF\xBD", "UTF-8",
         Source::Detector},
        // A Western charset, a CJK page that says so and reads cleanly in it.
        {"iso-8859-1", "<meta charset=gbk>", gbk, "百度一下", "GBK", Source::MetaPrescan},
        {"us-ascii", "<meta charset=big5>", big5, "中文標題", "Big5", Source::MetaPrescan},
        // Honest pages never change.
        {"gbk", "<meta charset=utf-8>", gbk, "百度一下", "GBK", Source::ContentType},
        {"iso-8859-1", "<meta charset=gbk>", "caf\xE9 cr\xE8me", "café crème", "windows-1252",
         Source::ContentType},
        {"utf-8", "<meta charset=\"gbk\">", "服务器", "服务器", "UTF-8", Source::ContentType},
        // Declared late: after long comments, a script block, in the body; not in a comment or
        // in a script's text.
        {"", "<!--" + x(2000) + "--><meta charset=big5>", big5, "中文標題", "Big5",
         Source::LateMeta},
        {"", "<!--" + x(8000) + "--><meta charset=big5>", big5, "中文標題", "Big5",
         Source::LateMeta},
        {"", script + "';</script><meta charset=big5>", big5, "中文標題", "Big5", Source::LateMeta},
        {"", "<title>t</title><body>" + x(2000) + "<meta charset=big5>", big5, "中文標題", "Big5",
         Source::LateMeta},
        {"", "<!--" + x(2000) + "<meta charset=big5>--><b>", gbk, "百度一下", "gb18030",
         Source::Gb18030Check},
        {"", script + "<meta charset=big5>';</script><b>", gbk, "百度一下", "gb18030",
         Source::Gb18030Check},
        // An XML declaration, where nothing else declares; a UTF-16 one means UTF-8, a UTF-8
        // one the bytes are not counts for nothing, and a <meta> comes first.
        {"", xml_gbk, gbk, "百度一下", "GBK", Source::XmlDeclaration},
        {"", "<?xml version='1.0' encoding='utf-16'?>", "ok", "ok", "UTF-8",
         Source::XmlDeclaration},
        {"", R"(<?xml version="1.0" encoding="utf-8"?>)", gbk, "百度一下", "gb18030",
         Source::Gb18030Check},
        {"", xml_gbk + "<meta charset=big5>", big5, "中文標題", "Big5", Source::MetaPrescan},
    };
    LocalHttpServer server([&](const HttpRequest& request, Connection& connection) {
        const auto& page = pages[std::stoul(request.target.substr(1))];
        const std::string type = page.charset == nullptr ? ""
                                 : *page.charset == '\0'
                                     ? "text/html"
                                     : "text/html; charset=" + std::string(page.charset);
        connection.respond(200, page.markup + page.bytes, type);
    });
    CurlTransfer transfer(quick_options());
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        const DecodedPage page = transfer.fetch_page(server.url("/") + std::to_string(i));
        const std::string expected = pages[i].markup + pages[i].text;
        EXPECT_EQ(page.text, expected) << "page " << i;
        EXPECT_EQ(page.encoding->name, pages[i].encoding) << "page " << i;
        EXPECT_EQ(page.source, pages[i].source) << "page " << i;
    }
}

// A server that negotiates serves the Chinese, compressed HTML variant to a browser, and turns
// away clients that do not look like one.
TEST(CurlTransfer, NegotiatingServersServeWhatABrowserGets) {
    const std::string page = "<title>压缩</title>" + std::string(10000, 'x');
    LocalHttpServer server([&](const HttpRequest& request, Connection& connection) {
        const std::string accept = request.header("accept");
        if (!request.header("user-agent").starts_with("Mozilla/")) {
            connection.respond(403, "robots go away");
        } else if (accept.find("text/html") == std::string::npos &&
                   accept.find("*/*") == std::string::npos) {
            connection.respond(406, "");
        } else if (!request.header("accept-language").starts_with("zh")) {
            connection.respond(200, "<title>English</title>");
        } else if (request.header("accept-encoding").find("gzip") != std::string::npos) {
            connection.respond(200, gzip(page), "text/html", "Content-Encoding: gzip\r\n");
        } else {
            connection.respond(200, "<title>uncompressed</title>");
        }
    });
    CurlTransfer transfer(quick_options());
    EXPECT_EQ(transfer.open_url(server.url("/")), page);
}

// Redirects are followed with the cookies they set, to http and https only, and never tell
// the next host where the person came from.
TEST(CurlTransfer, FollowsRedirectsWithCookiesButNoRefererNorOtherSchemes) {
    std::vector<std::string> referers;
    LocalHttpServer server([&](const HttpRequest& request, Connection& connection) {
        referers.push_back(request.header("referer"));
        const std::string host = request.header("host");
        const std::string port = host.substr(host.find(':'));
        if (request.target == "/start?secret=1") {
            connection.respond(302, "", "", "Location: /middle\r\nSet-Cookie: visit=1; Path=/\r\n");
        } else if (request.target == "/middle") {  // to another host this time, and a 301
            connection.respond(301, "", "", "Location: http://localhost" + port + "/end\r\n");
        } else if (request.target == "/end") {
            connection.respond(200, "end", "text/plain");
        } else if (request.target == "/cookie") {
            connection.respond(200, "cookie=" + request.header("cookie"), "text/plain");
        } else if (request.target == "/to-ftp") {
            connection.respond(302, "", "", "Location: ftp://127.0.0.1/\r\n");
        } else if (request.target == "/set") {
            connection.respond(302, "", "", "Location: /cookie\r\nSet-Cookie: visit=2\r\n");
        } else {
            connection.respond(302, "", "", "Location: " + request.target + "x\r\n");
        }
    });
    CurlTransfer transfer(quick_options());
    EXPECT_EQ(transfer.open_url(server.url("/start?secret=1")), "end");
    EXPECT_EQ(referers, std::vector<std::string>(3)) << "no Referer, to any host";
    EXPECT_EQ(transfer.open_url(server.url("/set")), "cookie=visit=2");
    EXPECT_EQ(transfer.open_url(server.url("/cookie")), "cookie=") << "cookies last one transfer";
    expect_transfer_error([&] { return transfer.open_url(server.url("/to-ftp")); },
                          CURLE_UNSUPPORTED_PROTOCOL);
    const int before = server.requests();
    expect_transfer_error([&] { return transfer.open_url(server.url("/loop")); },
                          CURLE_TOO_MANY_REDIRECTS);
    EXPECT_EQ(server.requests() - before, 21) << "the first request and 20 redirects";
}

// Odd Location values lead where the URL Standard, and so a browser, resolves them: libcurl's
// resolution where it agrees, Marlowin's own where a row here shows libcurl's differs. One
// naming this very document is no redirect: its own body is the page.
TEST(CurlTransfer, OddLocationsLeadWhereBrowsersGo) {
    // clang-format off
    const std::pair<const char*, const char*> rows[] = {
        {"", "self"}, {"#top", "self"}, {"http:/x", "/x"}, {"http:x", "/dir/x"}, {"\\x", "/x"},
        {"/a/../b", "/b"}, {"?q=1", "/dir/page?q=1"}, {"..", "/"}, {" /spaced ", "/spaced"},
        {"/a b", "/a%20b"}, {"x?y#z", "/dir/x?y"}, {"/\xC3\xBC", "/%C3%BC"}, {"/a\t/b", "/a/b"},
    };
    // clang-format on
    LocalHttpServer server([&](const HttpRequest& request, Connection& connection) {
        if (request.target.starts_with("/dir/page?i=")) {
            const auto& row = rows[std::stoul(request.target.substr(12))];
            connection.respond(302, "self", "text/plain",
                               std::string("Location: ") + row.first + "\r\n");
        } else {
            connection.respond(200, request.target, "text/plain");
        }
    });
    CurlTransfer transfer(quick_options());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(transfer.open_url(server.url("/dir/page?i=") + std::to_string(i)), rows[i].second)
            << "Location: " << rows[i].first;
    }
}

// Cancel stops a transfer at once: while the body stalls, while a header line that never ends
// trickles in (the bytes received still grow meanwhile), and after the last byte.
TEST(CurlTransfer, CancelStopsATransferAtOnceEvenAfterItsLastByte) {
    LocalHttpServer stalled([&](const HttpRequest& request, Connection& connection) {
        if (request.target == "/trickle") {
            connection.send("HTTP/1.1 200 OK\r\nX-Slow: ");
            while (connection.wait(20ms) && connection.send("x")) {
            }
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                            std::string(5000, 'x'));
            connection.wait(30s);
        }
    });
    CurlTransfer transfer;  // the program's 60-second time-outs: only cancel can end these
    for (const char* path : {"/", "/trickle"}) {
        std::promise<void> arriving;
        bool signalled = false;
        std::vector<std::uint64_t> received;
        const auto progress = [&](std::uint64_t bytes, bool /*all_arrived*/) {
            received.push_back(bytes);
            // The stalled body after its first 5000 bytes; the trickle once it has grown a while.
            const bool ready = path[1] == '\0' ? bytes >= 5000 : received.size() >= 5;
            if (ready && !std::exchange(signalled, true)) {
                arriving.set_value();
            }
        };
        std::stop_source stop;
        auto fetching = std::async(std::launch::async, [&] {
            return transfer.fetch(stalled.url(path), stop.get_token(), progress);
        });
        ASSERT_EQ(arriving.get_future().wait_for(10s), std::future_status::ready) << path;
        stop.request_stop();
        ASSERT_EQ(fetching.wait_for(5s), std::future_status::ready) << path;
        EXPECT_THROW(fetching.get(), TransferCancelled) << path;
        EXPECT_TRUE(std::is_sorted(received.begin(), received.end())) << path;
    }

    // Every byte has arrived when the cancel comes.
    const std::string page(std::size_t{8} << 20, 'a');
    LocalHttpServer plain([&](const HttpRequest&, Connection& c) { c.respond(200, page, ""); });
    std::stop_source stop;
    const auto cancel_at_the_end = [&](std::uint64_t bytes, bool /*all_arrived*/) {
        if (bytes >= page.size()) {
            stop.request_stop();
        }
    };
    EXPECT_THROW(
        static_cast<void>(transfer.fetch(plain.url(), stop.get_token(), cancel_at_the_end)),
        TransferCancelled);
    EXPECT_EQ(transfer.open_url(plain.url()).size(), page.size())
        << "the next fetch is not cancelled";
}

// The silence clock counts raw bytes off the wire: a status line trickled a byte at a time,
// or the headers of a compressed body, which inflate to nothing, are arriving, not silent,
// though each takes longer than the time-out.
TEST(CurlTransfer, BytesStillArrivingAreNotSilence) {
    std::string page = "<title>slow</title>";
    for (int i = 0; page.size() < 20000; ++i) {
        page += std::to_string(i * 7919 % 10007) + " ";
    }
    const std::string compressed = gzip(page);
    LocalHttpServer trickle([&](const HttpRequest& request, Connection& connection) {
        const bool gzipped = request.target == "/gzip";
        const std::string& body = gzipped ? compressed : page;
        const std::string response =
            "HTTP/1.1 200 OK\r\n" + std::string(gzipped ? "Content-Encoding: gzip\r\n" : "") +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::size_t slow_from = gzipped ? response.size() - body.size() : 0;
        connection.send(response.substr(0, slow_from));
        for (std::size_t i = slow_from; i < slow_from + 40 && connection.wait(30ms); ++i) {
            connection.send(response.substr(i, 1));
        }
        connection.send(response.substr(slow_from + 40));
    });
    TransferOptions options = quick_options();
    options.idle_timeout = 300ms;
    CurlTransfer transfer(options);
    EXPECT_EQ(transfer.open_url(trickle.url("/status-line")), page);
    EXPECT_EQ(transfer.open_url(trickle.url("/gzip")), page);
}

// Servers that misbehave on purpose: every failure ends as a TransferError whose number and
// description name the cause, never as a crash, a hang or a document silently cut short.
TEST(CurlTransferFaults, MisbehavingServersEndInErrorsThatNameTheCause) {
    LocalHttpServer server([](const HttpRequest& request, Connection& connection) {
        const std::string& path = request.target;
        if (path == "/reset") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                            std::string(5000, 'x'));
            connection.wait(100ms);
            connection.reset();
        } else if (path == "/too-large") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nstart");
        } else if (path == "/short") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this much");
        } else if (path == "/two-lengths") {
            connection.send(
                "HTTP/1.1 200 OK\r\nContent-Length: 14\r\nContent-Length: 5\r\n\r\n"
                "<title>t</tit");
        } else if (path == "/two-locations") {
            connection.respond(302, "", "", "Location: /a\r\nLocation: /b\r\n");
        } else if (path == "/silent") {
            connection.wait(30s);
        } else if (path == "/stalled") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
            connection.wait(30s);
        } else if (path == "/long-header-line") {
            connection.send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(150000, 'h') + "\r\n\r\n");
        } else if (path == "/endless-status-line") {
            connection.send("HTTP/1.1 200 " + std::string(std::size_t{4} << 20, 'x'));
        } else if (path == "/http09") {
            connection.send("<html><title>no status line</title></html>");
        } else if (path == "/garbage-status") {
            connection.send("SSH-2.0-OpenSSH_9.2\r\n\r\n");
        } else if (path == "/to-garbage") {
            connection.respond(302, "", "", "Location: /garbage-status\r\n");
        } else if (path == "/continue-with-body") {
            connection.send(
                "HTTP/1.1 100 Continue\r\nContent-Length: 5\r\n\r\nhello"
                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        } else if (path == "/199") {
            connection.send("HTTP/1.1 199 Odd\r\nContent-Length: 2\r\n\r\nok");
        } else if (path == "/101") {
            connection.send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n<title>x");
        } else if (path.starts_with("/cut-")) {  // the reply ends inside its headers
            connection.send(path == "/cut-in-a-line" ? "HTTP/1.1 200 OK\r\nContent-Type: te"
                                                     : "HTTP/1.1 200 OK\r\nA: b\r\n");
        } else if (path == "/404" || path == "/418") {
            connection.respond(std::stoi(path.substr(1)), "<title>not here</title>");
        }  // "/nothing" closes without a word
    });
    const std::string cut_off = "连接在传输中断开";
    const std::string timed_out = "服务器响应超时（长时间没有收到数据）";
    const std::string headers_too_long = "服务器发送的响应头过长，已停止接收";
    const std::string not_http = "服务器的回应不是有效的 HTTP";
    const struct {
        const char* path;
        int number;
        std::string description;
    } rows[] = {
        // Wine's sockets sometimes close gracefully when told to reset: 18 then, not 56.
        {"/reset", testing::running_under_wine() ? 0 : CURLE_RECV_ERROR, cut_off},
        {"/short", CURLE_PARTIAL_FILE, cut_off},
        {"/two-lengths", number(Failure::ConflictingLengths),
         "服务器声明的内容长度前后矛盾，已拒绝接收"},
        {"/too-large", number(Failure::TooLarge), "文档太大（超过 64 MiB），已拒绝接收"},
        {"/two-locations", number(Failure::TwoLocations), ""},
        {"/nothing", CURLE_GOT_NOTHING, cut_off},
        {"/silent", number(Failure::Silence), timed_out},
        {"/stalled", number(Failure::Silence), timed_out},
        {"/long-header-line", number(Failure::HeadersTooLong), headers_too_long},
        {"/endless-status-line", number(Failure::HeadersTooLong), headers_too_long},
        {"/http09", CURLE_WEIRD_SERVER_REPLY, not_http},
        {"/garbage-status", CURLE_WEIRD_SERVER_REPLY, not_http},
        {"/to-garbage", CURLE_WEIRD_SERVER_REPLY, not_http},
        {"/continue-with-body", CURLE_WEIRD_SERVER_REPLY, not_http},
        {"/199", CURLE_WEIRD_SERVER_REPLY, not_http},
        {"/101", number(Failure::SwitchedProtocols), "服务器改用了其他协议，回应的不是网页"},
        {"/cut-in-a-line", CURLE_PARTIAL_FILE, cut_off},
        {"/cut-before-blank-line", CURLE_PARTIAL_FILE, cut_off},
        {"/404", 404, "服务器返回 404（未找到）"},
        {"/418", 418, "服务器返回 418（请求错误）"},
    };
    CurlTransfer transfer(quick_options());
    for (const auto& row : rows) {
        expect_transfer_error([&] { return transfer.open_url(server.url(row.path)); }, row.number,
                              row.description, row.path);
    }
    // The details name the same cause, not what libcurl took it for.
    for (const auto& [path, detail] :
         {std::pair{"/long-header-line", "a header line longer"},
          std::pair{"/endless-status-line", "a header line longer"},
          std::pair{"/199", "after the informational status 199"},
          std::pair{"/continue-with-body", "informational status 100"}}) {
        try {
            static_cast<void>(transfer.open_url(server.url(path)));
        } catch (const TransferError& error) {
            EXPECT_NE(error.detail().find(detail), std::string::npos)
                << path << ": " << error.detail();
        }
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::refused_port());
    expect_transfer_error([&] { return transfer.open_url(refused); }, CURLE_COULDNT_CONNECT,
                          "无法连接到服务器（连接被拒绝）");
}

// Each request gets the answer its own server sent it: bytes a server writes onto an idle
// connection never become the next page, and a redirect's body is never read, whatever it
// declares.
TEST(CurlTransferFaults, EachAnswerIsJudgedOnItsOwn) {
    LocalHttpServer server([](const HttpRequest& request, Connection& connection) {
        const std::string& path = request.target;
        if (path == "/then-smuggle" || path == "/204-then-smuggle") {
            connection.send(
                path == "/204-then-smuggle"
                    ? "HTTP/1.1 204 No Content\r\n\r\n<title>SMUGGLED</title>"
                    : "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n<title>first</title>");
            connection.wait(200ms);
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\n<title>SMUGGLED</title>");
            connection.wait(5s);  // kept alive, for a request that should never come here
        } else if (path == "/huge-redirect") {
            connection.send(
                "HTTP/1.1 302 Found\r\nLocation: /small\r\n"
                "Content-Length: 1000000000\r\n\r\n");
            connection.wait(5s);
        } else if (path == "/small") {
            connection.respond(200, "small", "text/plain");
        } else {
            connection.respond(404, "");
        }
    });
    CurlTransfer transfer(quick_options());
    for (const char* first : {"/then-smuggle", "/204-then-smuggle"}) {
        static_cast<void>(transfer.open_url(server.url(first)));
        std::this_thread::sleep_for(400ms);  // the second response is on the idle socket
        expect_transfer_error([&] { return transfer.open_url(server.url("/404")); }, 404,
                              "服务器返回 404（未找到）", first);
    }
    EXPECT_EQ(transfer.open_url(server.url("/huge-redirect")), "small");
}

// A proxy that refuses the tunnel to an https:// address says so: sign-in wanted, or its
// status.
TEST(CurlTransferFaults, AProxyRefusingTheTunnelIsNamed) {
    LocalHttpServer proxy([](const HttpRequest& request, Connection& connection) {
        if (request.target.starts_with("sign-in.example")) {
            connection.respond(407, "", "", "Proxy-Authenticate: Basic realm=\"office\"\r\n");
        } else {
            connection.respond(404, "");
        }
    });
    testing::set_environment("https_proxy", proxy.url().c_str());
    CurlTransfer transfer(quick_options());
    expect_transfer_error([&] { return transfer.open_url("https://sign-in.example/"); }, 1407,
                          "代理服务器要求登录（407）");
    expect_transfer_error([&] { return transfer.open_url("https://elsewhere.example/"); }, 1404,
                          "代理服务器拒绝了连接（状态 404）");
    testing::set_environment("https_proxy", nullptr);
}

// What the person reads is Chinese whatever went wrong (libcurl's English goes into the
// details), and no description or detail repeats a user name, a password, or a query, where
// tokens live.
TEST(CurlTransferFaults, ReportsAreChineseAndKeepCredentialsToThemselves) {
    const auto chinese = [](const std::string& text) {
        const bool has_hanzi = std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0xE4 && static_cast<unsigned char>(c) <= 0xE9;
        });
        std::string rest = text;
        for (const char* name : {"http://", "https://", "HTTPS", "HTTP", "TLS", "SOCKS", "MiB"}) {
            for (std::size_t at; (at = rest.find(name)) != std::string::npos;) {
                rest.erase(at, std::string_view(name).size());
            }
        }
        return has_hanzi && std::none_of(rest.begin(), rest.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
               });
    };
    // Every number a report can carry has one Chinese text; the texts of Marlowin's own
    // numbers and of the statuses are each theirs alone.
    std::map<std::string, int> owners;
    std::vector<int> numbers;
    for (int code = 1; code < CURL_LAST; ++code) {
        numbers.push_back(code);
    }
    for (int status = 400; status < 600; ++status) {
        numbers.insert(numbers.end(), {status, kProxyRefusalBase + status});
    }
    for (const Failure failure : kFailures) {
        numbers.push_back(number(failure));
    }
    for (const int n : numbers) {
        const std::string text = describe_number(n, std::size_t{64} << 20);
        EXPECT_TRUE(chinese(text)) << n << " " << text;
        if (n >= CURL_LAST) {
            const auto [owner, fresh] = owners.emplace(text, n);
            EXPECT_TRUE(fresh) << n << " shares \"" << text << "\" with " << owner->second;
        }
    }
    EXPECT_EQ(describe_number(kComponentMissing, 0), "") << "the window's own number is taken";

    LocalHttpServer server([](const HttpRequest& request, Connection& connection) {
        if (request.target == "/moved") {
            connection.respond(302, "", "", "Location: /secret\r\n");
        } else {
            connection.respond(404, "");
        }
    });
    const std::string port = server.url().substr(server.url().rfind(':') + 1, 5);
    const std::string refused = std::to_string(testing::refused_port());
    CurlTransfer transfer(quick_options());
    for (const std::string& address : std::vector<std::string>{
             "http://u5er:pa55w0rd@127.0.0.1:" + port + "/secret?404&token=pa55w0rd#pa55w0rd",
             "u5er:pa55w0rd@127.0.0.1:" + port + "/moved",
             "http://u5er:pa55w0rd@127.0.0.1:" + refused, "http://u5er:pa55w0rd@exa mple.com/",
             "ftp://u5er:pa55w0rd@127.0.0.1/",
             "http://u5er:pa55w0rd@" + std::string(1'000'001, 'a')}) {
        try {
            static_cast<void>(transfer.open_url(address));
            ADD_FAILURE() << address << ": no error";
        } catch (const TransferError& error) {
            const std::string all = error.description() + "\n" + error.detail();
            EXPECT_TRUE(chinese(error.description())) << error.description();
            EXPECT_EQ(all.find("u5er"), std::string::npos) << all.substr(0, 200);
            EXPECT_EQ(all.find("pa55w0rd"), std::string::npos) << all.substr(0, 200);
        }
    }
}

// The cap counts the document after decompression, up to the byte. A gzip bomb, a quarter of
// a megabyte that inflates to half a gigabyte, is refused, and the process never holds much
// more than the cap.
TEST(CurlTransferFaults, TheCapCountsTheDocumentAfterDecompression) {
    const std::string bomb = testing::gzip(std::string(std::size_t{1} << 20, '\0'), 512);
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    LocalHttpServer server([&](const HttpRequest&, Connection& connection) {
        connection.respond(200, bomb, "text/html", "Content-Encoding: gzip\r\n");
    });
    CurlTransfer transfer(quick_options());  // the program's 64 MiB cap
    [[maybe_unused]] const auto before = testing::ProcessUsage::now();
    [[maybe_unused]] const bool peak_measurable = testing::ProcessUsage::reset_peak();
    expect_transfer_error([&] { return transfer.open_url(server.url("/bomb")); },
                          number(Failure::TooLarge), "文档太大（超过 64 MiB），已拒绝接收");
// AddressSanitizer's quarantine holds freed memory back on purpose, and ThreadSanitizer's
// shadow memory grows with what the program touches: neither peak is the program's.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (peak_measurable) {
        const std::size_t peak_kib = testing::ProcessUsage::now().peak_kib - before.resident_kib;
        EXPECT_LT(peak_kib, (std::size_t{64} + 16) << 10) << "peak " << peak_kib << " KiB";
    }
#endif
}

#if MARLOWIN_HAVE_HTTPLIB
// An HTTPS server on 127.0.0.1 with a certificate made for this run: trusted through the CA
// file, the fetch works; unknown to the system's trust store, the certificate is refused, a
// proxy's as a server's.
// A certificate for 127.0.0.1 made for this run, and its key.
class CurlTransferTls : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("marlowin-tls-" + std::to_string(::getpid()));
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
};

// An HTTPS server on 127.0.0.1: trusted through the CA file, the fetch works; unknown to the
// system's trust store, the certificate is refused, a proxy's as a server's.
TEST_F(CurlTransferTls, CertificatesAreAlwaysVerified) {
    httplib::SSLServer server(cert.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>安全</title>", "text/html; charset=utf-8");
    });
    // As a proxy: the absolute form of an http:// address.
    server.Get("http://page.test/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>经 TLS 代理</title>", "text/html; charset=utf-8");
    });
    const std::string url =
        "https://127.0.0.1:" + std::to_string(server.bind_to_any_port("127.0.0.1"));
    std::thread serving([&] { server.listen_after_bind(); });

    EXPECT_EQ(CurlTransfer({}, testing::test_requests({}, cert)).open_url(url),
              "<title>安全</title>");
    testing::expect_transfer_error([&] { return CurlTransfer().open_url(url); },
                                   CURLE_PEER_FAILED_VERIFICATION, "服务器的安全证书无法验证");
    // The same server as an https:// proxy: the certificate refused is the proxy's.
    testing::set_environment("http_proxy", url.c_str());
    testing::expect_transfer_error([&] { return CurlTransfer().open_url("http://page.test/"); },
                                   number(Failure::ProxyCertificate),
                                   "代理服务器的安全证书无法验证");
    // A PAC script's HTTPS entry is such a proxy, spoken to over TLS.
    LocalHttpServer pac([&](const HttpRequest&, Connection& connection) {
        connection.respond(
            200, "function FindProxyForURL(u, h) { return 'HTTPS " + url.substr(8) + "'; }");
    });
    testing::set_environment("http_proxy", ("pac+" + pac.url("/tls.pac")).c_str());
    EXPECT_EQ(CurlTransfer({}, testing::test_requests({}, cert)).open_url("http://page.test/"),
              "<title>经 TLS 代理</title>");
    testing::set_environment("http_proxy", nullptr);
    server.stop();
    serving.join();
}

// HTTP/2 as browsers speak it where libcurl no longer stalls on a large header block (8.13 on),
// and a header block over 256 KB then ends in the report that says so; HTTP/1.1 before.
TEST_F(CurlTransferTls, Http2WhereLibcurlIsFixed) {
    std::map<std::string, std::string> filler;
    for (int i = 0; i < 300; ++i) {
        filler["x-filler-" + std::to_string(i)] = std::string(1000, 'h');
    }
    testing::LocalH2Server server(
        cert, key,
        {{"/page", {{{"content-type", "text/html"}}, "<title>h2</title>"}},
         {"/huge", {filler, "<title>never</title>"}}});
    CurlTransfer transfer(quick_options(), testing::test_requests({}, cert));
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (curl->version_num < 0x080D00 || (curl->features & CURL_VERSION_HTTP2) == 0) {
        EXPECT_ANY_THROW(static_cast<void>(transfer.open_url(server.url("/page"))));
        EXPECT_EQ(server.protocols(), "http/1.1") << curl->version << " asks for HTTP/1.1";
        return;
    }
    EXPECT_EQ(transfer.open_url(server.url("/page")), "<title>h2</title>");
    EXPECT_EQ(server.protocols(), "h2");
    expect_transfer_error([&] { return transfer.open_url(server.url("/huge")); },
                          number(Failure::HeadersTooLong), "服务器发送的响应头过长，已停止接收");
}
#else
TEST(CurlTransferTls, CertificatesAreAlwaysVerified) {
    GTEST_SKIP() << "Wine's Schannel accepts a self-signed certificate and a wrong host name, so "
                    "a certificate test proves nothing here; the Linux run covers verification";
}
#endif

}  // namespace
}  // namespace marlowin
