// The release manifest. The generic reader must agree with nlohmann's own
// parser (it only adds the NUL rule and the nesting limit), and the update notice appears exactly
// when "version" is a string that parses and ranks above the running 0.3.0.
#include <algorithm>

#include "fuzz_check.hpp"
#include "service/json_value.hpp"
#include "service/release_manifest.hpp"
#include "service/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto value = read_json_value(text);
  const bool has_nul = text.find('\0') != std::string_view::npos;
  const nlohmann::json dom = nlohmann::json::parse(text, nullptr, false);
  const bool too_deep = !dom.is_discarded() && nesting_depth(text) > json_read::max_nesting_depth;
  FUZZ_CHECK(value.has_value() == (!has_nul && !dom.is_discarded() && !too_deep));
  if (value) FUZZ_CHECK(*value == dom);
  if (!value) check_fault_text(text, value.error());

  const auto notice = update_notice(text, "0.3.0");
  bool newer = false;
  std::string version;
  if (value && value->is_object() && value->contains("version") && (*value)["version"].is_string()) {
    version = (*value)["version"].get<std::string>();
    const auto offered = parse_semver(version);
    newer = offered && compare_versions(*offered, *parse_semver("0.3.0")) > 0;
  }
  FUZZ_CHECK(notice.has_value() == newer);
  if (notice) {
    const bool linux_build = value->contains("linux_installer_filename") &&
                             (*value)["linux_installer_filename"].is_string();
    FUZZ_CHECK(*notice == update_lines(version, "0.3.0", linux_build));
    FUZZ_CHECK(std::count(notice->begin(), notice->end(), '\n') == (linux_build ? 4 : 1));
  }
  return 0;
}
