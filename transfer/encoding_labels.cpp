#include "transfer/encoding_labels.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace marlowin {

namespace {

// Encodings and labels of the WHATWG Encoding Standard, from its encodings.json. GBK and
// gb18030 share ICU's gb18030 converter, which reads every GBK sequence; ICU's own "gb2312"
// alias would garble GBK characters outside GB2312. Big5 is the HKSCS superset and EUC-KR is
// Windows code page 949, as browsers decode them.
constexpr std::array kEncodings = {
    Encoding{"UTF-8", DecoderKind::Utf8, ""},
    Encoding{"IBM866", DecoderKind::Icu, "ibm-866_P100-1995"},
    Encoding{"ISO-8859-2", DecoderKind::Icu, "ISO-8859-2"},
    Encoding{"ISO-8859-3", DecoderKind::Icu, "ISO-8859-3"},
    Encoding{"ISO-8859-4", DecoderKind::Icu, "ISO-8859-4"},
    Encoding{"ISO-8859-5", DecoderKind::Icu, "ISO-8859-5"},
    Encoding{"ISO-8859-6", DecoderKind::Icu, "ISO-8859-6"},
    Encoding{"ISO-8859-7", DecoderKind::Icu, "ISO-8859-7"},
    Encoding{"ISO-8859-8", DecoderKind::Icu, "ISO-8859-8"},
    Encoding{"ISO-8859-8-I", DecoderKind::Icu, "ISO-8859-8"},
    Encoding{"ISO-8859-10", DecoderKind::Icu, "iso-8859_10-1998"},
    Encoding{"ISO-8859-13", DecoderKind::Icu, "ISO-8859-13"},
    Encoding{"ISO-8859-14", DecoderKind::Icu, "iso-8859_14-1998"},
    Encoding{"ISO-8859-15", DecoderKind::Icu, "ISO-8859-15"},
    Encoding{"ISO-8859-16", DecoderKind::Iso8859_16, ""},
    Encoding{"KOI8-R", DecoderKind::Icu, "KOI8-R"},
    Encoding{"KOI8-U", DecoderKind::Icu, "ibm-1168_P100-2002"},
    Encoding{"macintosh", DecoderKind::Icu, "macos-0_2-10.2"},
    Encoding{"windows-874", DecoderKind::Icu, "windows-874-2000"},
    Encoding{"windows-1250", DecoderKind::Icu, "ibm-5346_P100-1998"},
    Encoding{"windows-1251", DecoderKind::Icu, "ibm-5347_P100-1998"},
    Encoding{"windows-1252", DecoderKind::Icu, "ibm-5348_P100-1997"},
    Encoding{"windows-1253", DecoderKind::Icu, "ibm-5349_P100-1998"},
    Encoding{"windows-1254", DecoderKind::Icu, "ibm-5350_P100-1998"},
    Encoding{"windows-1255", DecoderKind::Icu, "ibm-9447_P100-2002"},
    Encoding{"windows-1256", DecoderKind::Icu, "ibm-9448_X100-2005"},
    Encoding{"windows-1257", DecoderKind::Icu, "ibm-9449_P100-2002"},
    Encoding{"windows-1258", DecoderKind::Icu, "ibm-5354_P100-1998"},
    Encoding{"x-mac-cyrillic", DecoderKind::Icu, "macos-7_3-10.2"},
    Encoding{"GBK", DecoderKind::Icu, "gb18030"},
    Encoding{"gb18030", DecoderKind::Icu, "gb18030"},
    Encoding{"Big5", DecoderKind::Icu, "ibm-1375_P100-2008"},
    Encoding{"EUC-JP", DecoderKind::Icu, "euc-jp-2007"},
    Encoding{"ISO-2022-JP", DecoderKind::Icu, "ISO_2022,locale=ja,version=0"},
    Encoding{"Shift_JIS", DecoderKind::Icu, "ibm-943_P15A-2003"},
    Encoding{"EUC-KR", DecoderKind::Icu, "windows-949-2000"},
    Encoding{"replacement", DecoderKind::Replacement, ""},
    Encoding{"UTF-16BE", DecoderKind::Icu, "UTF-16BE"},
    Encoding{"UTF-16LE", DecoderKind::Icu, "UTF-16LE"},
    Encoding{"x-user-defined", DecoderKind::UserDefined, ""},
};

struct Label {
    std::string_view label;
    std::string_view encoding;
};

// Sorted by label for binary search; the test checks the order and every entry.
constexpr std::array kLabels = std::to_array<Label>({
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"chinese", "GBK"},
    {"cn-big5", "Big5"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"cp819", "windows-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "Big5"},
    {"cseuckr", "EUC-KR"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GBK"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "EUC-KR"},
    {"csmacintosh", "macintosh"},
    {"csshiftjis", "Shift_JIS"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "windows-874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"},
    {"gb18030", "gb18030"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", "replacement"},
    {"ibm819", "windows-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "windows-874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-100", "windows-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "windows-1254"},
    {"iso-ir-149", "EUC-KR"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GBK"},
    {"iso8859-1", "windows-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "windows-874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "windows-1254"},
    {"iso88591", "windows-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "windows-874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "windows-1254"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"l1", "windows-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "windows-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "windows-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8-I"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "windows-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-31j", "Shift_JIS"},
    {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"},
    {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"},
    {"x-cp1253", "windows-1253"},
    {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"},
    {"x-cp1256", "windows-1256"},
    {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"x-sjis", "Shift_JIS"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"},
    {"x-x-big5", "Big5"},
});

constexpr bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

const Encoding* encoding_for_label(std::string_view label) {
    while (!label.empty() && is_ascii_whitespace(label.front())) {
        label.remove_prefix(1);
    }
    while (!label.empty() && is_ascii_whitespace(label.back())) {
        label.remove_suffix(1);
    }
    std::string key(label);
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const auto it =
        std::lower_bound(kLabels.begin(), kLabels.end(), key,
                         [](const Label& l, const std::string& k) { return l.label < k; });
    if (it == kLabels.end() || it->label != key) {
        return nullptr;
    }
    return &encoding_named(it->encoding);
}

const Encoding& encoding_named(std::string_view name) {
    for (const auto& encoding : kEncodings) {
        if (encoding.name == name) {
            return encoding;
        }
    }
    throw std::invalid_argument("unknown encoding name");
}

bool is_multibyte_or_unicode(const Encoding& encoding) {
    constexpr std::array<std::string_view, 10> kNames = {
        "UTF-8", "UTF-16BE",  "UTF-16LE", "GBK",    "gb18030",
        "Big5",  "Shift_JIS", "EUC-JP",   "EUC-KR", "ISO-2022-JP"};
    return std::find(kNames.begin(), kNames.end(), encoding.name) != kNames.end();
}

}  // namespace marlowin
