#include "transfer/address.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/transfer/transfer_test_helpers.h"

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
        {"HTTPS://Example.com", "https://example.com/"},
        {"127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080/x?y=1"},
        {"localhost:8080", "http://localhost:8080/"},
        {"http://exa\nmple.com/p\tath", "http://example.com/path"},
        {"http://example.com/a b?q=c d", "http://example.com/a%20b?q=c%20d"},
        {"http://example.com/中文?关键词=值",
         "http://example.com/%E4%B8%AD%E6%96%87?%E5%85%B3%E9%94%AE%E8%AF%8D=%E5%80%BC"},
        {"http://example.com/\"<>`{}^\x7F", "http://example.com/%22%3C%3E%60%7B%7D%5E%7F"},
        {"http://example.com/?q='x'", "http://example.com/?q=%27x%27"},
        {"http://example.com/already%20encoded", "http://example.com/already%20encoded"},
        {"http://example.com/#fragment", "http://example.com/"},
        {"http://example.com?q", "http://example.com/?q"},
        {R"(http:\\example.com\a\b)", "http://example.com/a/b"},
        {"http:example.com", "http://example.com/"},
        {"http://中文.com/", "http://xn--fiq228c.com/"},
        {"http://bücher.example:81/", "http://xn--bcher-kva.example:81/"},
        {"http://user:pw@example.com/", "http://user:pw@example.com/"},
        {"user:pw@127.0.0.1:8080/x", "http://user:pw@127.0.0.1:8080/x"},
        {"user@example.com", "http://user@example.com/"},
        {"http://us@er:p:w@example.com/", "http://us%40er:p%3Aw@example.com/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalize_address(row.typed), row.url) << row.typed;
    }
}

TEST(NormalizeAddress, RefusesWhatCannotBeFetchedOverHttp) {
    const struct {
        int number;
        std::vector<std::string> typed;
    } groups[] = {
        {CURLE_URL_MALFORMAT,
         {"", "   \t ", "http://", "http://exa mple.com/", "http://a<b>/", "http://a%zz/",
          "localh(st:8080", "http://a,b;c=d/", "http://example.com:99999/",
          "http://example.com:8o/", "http://[::1/", "http://[:aaaaaa:0]:81/", "http://[1::2::3]/",
          "http://[1:2:3:4:5:6:7:8:9]/", "http://[::1.2.3.256]/", "[::4.1.5.05]", "http://[]/"}},
        {CURLE_UNSUPPORTED_PROTOCOL,
         {"file:///etc/passwd", "ftp://example.com/", "gopher://example.com/",
          "dict://example.com/", "javascript:alert(1)", "mailto:someone@example.com"}},
        // longer than libcurl can put into a request
        {static_cast<int>(Failure::AddressTooLong),
         {"http://example.com/" + std::string(1'000'000, 'a')}},
    };
    for (const auto& group : groups) {
        for (const std::string& typed : group.typed) {
            testing::expect_transfer_error([&] { return normalize_address(typed); }, group.number,
                                           {}, typed.substr(0, 100));
        }
    }
}

}  // namespace
}  // namespace marlowin
