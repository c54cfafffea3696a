#include "transfer/address.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "workflow/transfer_error.h"

namespace marlowin {
namespace {

TEST(NormalizeAddress, IsLenientAsAnAddressBar) {
    const struct {
        const char* typed;
        const char* url;
    } rows[] = {
        {"example.com", "http://example.com/"},
        {"  http://example.com/a  ", "http://example.com/a"},
        {"\x01\thttp://example.com/\r\n", "http://example.com/"},
        {"HTTPS://Example.com", "https://Example.com/"},
        {"127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080/x?y=1"},
        {"localhost:8080", "http://localhost:8080/"},
        {"http://exa\nmple.com/p\tath", "http://example.com/path"},
        {"http://example.com/a b?q=c d", "http://example.com/a%20b?q=c%20d"},
        {"http://example.com/中文?关键词=值",
         "http://example.com/%E4%B8%AD%E6%96%87?%E5%85%B3%E9%94%AE%E8%AF%8D=%E5%80%BC"},
        {"http://example.com/\"<>`{}", "http://example.com/%22%3C%3E%60%7B%7D"},
        {"http://example.com/?q='x'", "http://example.com/?q=%27x%27"},
        {"http://example.com/already%20encoded", "http://example.com/already%20encoded"},
        {"http://example.com/#fragment", "http://example.com/"},
        {"http://example.com?q", "http://example.com/?q"},
        {R"(http:\\example.com\a\b)", "http://example.com/a/b"},
        {"http:example.com", "http://example.com/"},
        {"http://中文.com/", "http://xn--fiq228c.com/"},
        {"http://bücher.example:81/", "http://xn--bcher-kva.example:81/"},
        {"http://user:pw@example.com/", "http://user:pw@example.com/"},
        {"http://us@er:p:w@example.com/", "http://us%40er:p%3Aw@example.com/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[2001:db8::7]/", "http://[2001:db8::7]/"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:127.0.0.1]/"},
        {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalize_address(row.typed), row.url) << row.typed;
    }
}

TEST(NormalizeAddress, RefusesWhatCannotBeFetchedOverHttp) {
    const struct {
        std::string typed;
        int number;
    } rows[] = {
        {"", CURLE_URL_MALFORMAT},
        {"   \t ", CURLE_URL_MALFORMAT},
        {"http://", CURLE_URL_MALFORMAT},
        {"http://exa mple.com/", CURLE_URL_MALFORMAT},
        {"http://a<b>/", CURLE_URL_MALFORMAT},
        {"http://a%41/", CURLE_URL_MALFORMAT},
        {"localh(st:8080", CURLE_URL_MALFORMAT},
        {"http://a,b;c=d/", CURLE_URL_MALFORMAT},
        {"http://example.com:99999/", CURLE_URL_MALFORMAT},
        {"http://example.com:8o/", CURLE_URL_MALFORMAT},
        {"http://[::1/", CURLE_URL_MALFORMAT},
        {"http://[:aaaaaa:0]:81/", CURLE_URL_MALFORMAT},
        {"http://[1::2::3]/", CURLE_URL_MALFORMAT},
        {"http://[1:2:3:4:5:6:7:8:9]/", CURLE_URL_MALFORMAT},
        {"http://[::1.2.3.256]/", CURLE_URL_MALFORMAT},
        {"[::4.1.5.05]", CURLE_URL_MALFORMAT},
        {"http://[]/", CURLE_URL_MALFORMAT},
        {"file:///etc/passwd", CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp://example.com/", CURLE_UNSUPPORTED_PROTOCOL},
        {"gopher://example.com/", CURLE_UNSUPPORTED_PROTOCOL},
        {"dict://example.com/", CURLE_UNSUPPORTED_PROTOCOL},
        {"javascript:alert(1)", CURLE_UNSUPPORTED_PROTOCOL},
        {"mailto:someone@example.com", CURLE_UNSUPPORTED_PROTOCOL},
        // longer than libcurl can put into a request
        {"http://example.com/" + std::string(1'000'000, 'a'), CURLE_OUT_OF_MEMORY},
    };
    for (const auto& row : rows) {
        try {
            static_cast<void>(normalize_address(row.typed));
            ADD_FAILURE() << "accepted: " << row.typed.substr(0, 100);
        } catch (const TransferError& error) {
            EXPECT_EQ(error.number(), row.number) << row.typed.substr(0, 100);
            EXPECT_FALSE(error.description().empty());
        }
    }
}

}  // namespace
}  // namespace marlowin
