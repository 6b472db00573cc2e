// UTS #46 ToASCII by ICU's uidna, with the flags the URL Standard's "domain to ASCII" fixes:
// CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false,
// Transitional_Processing false, VerifyDnsLength false.
//
// ICU rather than libidn2: libidn2 layers IDNA2008's rules on top of the UTS #46 mapping (it
// refuses symbols and hyphen placements that UTS #46 allows and always enforces DNS lengths), so
// it reads some host names differently from the web engine; ICU implements UTS #46 itself.
#include <unicode/uidna.h>

#include <vector>

#include "url/url.h"
#include "url/url_internal.h"

namespace knb::url_detail {
namespace {

// ICU always runs the hyphen and length checks and reports them as error bits; the Standard
// turns those checks off, so these bits alone do not make the name invalid.
constexpr uint32_t IGNORED_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Opened once and never changed afterwards; ICU documents a UIDNA as safe to use from several
// threads at once.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                             UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* idna = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Runs one of ICU's UTF-8 IDNA conversions into a string, growing it once when ICU says the
// first guess was too small. Gives nullopt when ICU itself fails; the error bits it reports about
// the name are returned beside the text.
using IdnaConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                   UErrorCode*);

struct Converted {
  std::string text;
  uint32_t errors = 0;
  bool valid() const { return (errors & ~IGNORED_ERRORS) == 0; }
};

std::optional<Converted> convert(const UIDNA* idna, IdnaConversion conversion,
                                 std::string_view input) {
  std::string out(input.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        conversion(idna, input.data(), static_cast<int32_t>(input.size()), out.data(),
                   static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return Converted{std::move(out), info.errors};
  }
  return std::nullopt;
}

std::optional<std::string> convert_valid(const UIDNA* idna, std::string_view input) {
  auto converted = convert(idna, uidna_nameToASCII_UTF8, input);
  if (!converted || !converted->valid()) return std::nullopt;
  return std::move(converted->text);
}

bool decoded_label_starts_with_ace(const UIDNA* idna, std::string_view label) {
  const auto decoded = convert(idna, uidna_labelToUnicodeUTF8, label);
  return decoded && decoded->valid() && decoded->text.compare(0, 4, "xn--") == 0;
}

// UTS #46 (since 15.1) refuses a label whose decoded form itself begins with "xn--" when hyphens
// are not checked; ICU 72 predates that rule, so it is applied here. Such a label's ASCII form
// necessarily begins with "xn--xn--", so only those need decoding.
bool has_nested_ace_label(const UIDNA* idna, std::string_view ascii) {
  size_t start = 0;
  for (;;) {
    const size_t dot = ascii.find('.', start);
    const std::string_view label =
        ascii.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.substr(0, 8) == "xn--xn--" && decoded_label_starts_with_ace(idna, label)) {
      return true;
    }
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}


// ICU rewrites its whole working copy for each label it converts, so one call on a name of many
// labels costs time quadratic in its length. Long names are therefore converted in groups of
// labels of about CHUNK_BYTES. Labels are independent in UTS #46 except for the Bidi Rule, which
// every label must pass once any label of the whole name is right-to-left; the groups reproduce
// that with two probes: a group is right-to-left when adding the label "1a" (which only a Bidi
// domain name refuses) makes it fail, and each group must then also pass beside a Hebrew label.
constexpr size_t CHUNK_BYTES = 1024;
constexpr std::string_view LTR_PROBE = ".1a";
constexpr std::string_view RTL_PROBE = ".\xD7\x90";  // U+05D0 HEBREW LETTER ALEF

std::vector<std::string_view> split_into_chunks(std::string_view domain) {
  std::vector<std::string_view> chunks;
  size_t start = 0;
  while (domain.size() - start > CHUNK_BYTES) {
    const size_t dot = domain.find('.', start + CHUNK_BYTES);
    if (dot == std::string_view::npos || dot + 1 == domain.size()) break;
    chunks.push_back(domain.substr(start, dot - start));
    start = dot + 1;
  }
  chunks.push_back(domain.substr(start));
  return chunks;
}

bool fails_bidi_with(const UIDNA* idna, std::string_view chunk, std::string_view probe) {
  std::string probed(chunk);
  probed += probe;
  const auto converted = convert(idna, uidna_nameToASCII_UTF8, probed);
  return !converted || (converted->errors & UIDNA_ERROR_BIDI) != 0;
}

std::optional<std::string> chunked_to_ascii(const UIDNA* idna,
                                            const std::vector<std::string_view>& chunks) {
  std::string out;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const auto ascii = convert_valid(idna, chunks[i]);
    if (!ascii) return std::nullopt;
    if (i > 0) out.push_back('.');
    out += *ascii;
  }
  bool bidi_domain = false;
  for (const auto chunk : chunks) bidi_domain = bidi_domain || fails_bidi_with(idna, chunk, LTR_PROBE);
  if (bidi_domain) {
    for (const auto chunk : chunks) {
      if (fails_bidi_with(idna, chunk, RTL_PROBE)) return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
  const auto chunks = split_into_chunks(domain);
  auto ascii = chunks.size() == 1 ? convert_valid(idna, domain) : chunked_to_ascii(idna, chunks);
  if (!ascii || has_nested_ace_label(idna, *ascii)) return std::nullopt;
  return ascii;
}

}  // namespace knb::url_detail
