#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/json_value.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files(char prefix) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(OVERLAY_SOURCE_DIR) / "tests/data/JSONTestSuite/test_parsing";
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 2 && name[0] == prefix && name[1] == '_') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The JSON conformance corpus: the generic reader accepts exactly the valid
// documents and describes every rejection with a position.
TEST(JsonConformance, RejectsEveryInvalidDocumentWithAPosition) {
  const auto files = corpus_files('n');
  ASSERT_FALSE(files.empty()) << "the JSONTestSuite corpus is missing";
  EXPECT_GT(files.size(), 150u);
  for (const auto& file : files) {
    const auto value = read_json_value(file_text(file));
    ASSERT_FALSE(value.has_value()) << file.filename();
    EXPECT_NE(value.error().find("line "), std::string::npos) << file.filename() << ": " << value.error();
    EXPECT_NE(value.error().find("column "), std::string::npos) << file.filename() << ": " << value.error();
  }
}

TEST(JsonConformance, AcceptsEveryValidDocument) {
  const auto files = corpus_files('y');
  ASSERT_FALSE(files.empty()) << "the JSONTestSuite corpus is missing";
  EXPECT_GT(files.size(), 90u);
  for (const auto& file : files) {
    const auto value = read_json_value(file_text(file));
    EXPECT_TRUE(value.has_value()) << file.filename() << ": " << (value ? "" : value.error());
  }
}

TEST(JsonConformance, ImplementationDefinedDocumentsDoNotCrash) {
  const auto files = corpus_files('i');
  ASSERT_FALSE(files.empty()) << "the JSONTestSuite corpus is missing";
  for (const auto& file : files) {
    const auto value = read_json_value(file_text(file));
    // Either outcome is fine; a rejection still names its position.
    if (!value) {
      EXPECT_NE(value.error().find("line "), std::string::npos) << file.filename();
    }
  }
}

TEST(JsonReader, GenericValueKeepsEverythingAsRead) {
  const auto value = read_json_value(R"({"a": [1, -2, 2.5, "x", true, null, {"b": {}}], "a2": 18446744073709551615})");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse(R"({"a": [1, -2, 2.5, "x", true, null, {"b": {}}], "a2": 18446744073709551615})"));
  EXPECT_TRUE((*value)["a2"].is_number_unsigned());
  // A repeated key is allowed in a generic value; the last one wins.
  EXPECT_EQ(read_json_value(R"({"k": 1, "k": 2})").value()["k"], 2);
  EXPECT_EQ(read_json_value(" 7 ").value(), 7);
}

struct FaultCase {
  const char* text;
  const char* fragment;  // expected inside the description
};

TEST(JsonReader, FaultsNameTheirLineAndColumn) {
  const FaultCase cases[] = {
      {"{\n  \"a\": tx\n}", "line 2, column"},
      {"[1, 2] [3]", "line 1, column 8"},
      {"", "line 1, column 1"},
      // nlohmann's overflow error carries no position of its own.
      {"[\n  1e400\n]", "number overflow parsing '1e400' at line 2, column 7"},
      {"{\"a\": \"\xff\"}", "line 1"},
  };
  for (const auto& c : cases) {
    const auto value = read_json_value(c.text);
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_NE(value.error().find(c.fragment), std::string::npos) << c.text << " -> " << value.error();
    EXPECT_EQ(value.error().find('\n'), std::string::npos) << value.error();
    EXPECT_EQ(value.error().find("[json.exception"), std::string::npos) << value.error();
  }
}

// Values kept as read are copied and compared recursively (the feed's
// "server" once per frame), so nesting is limited while reading: a deeper
// document is refused instead of overflowing the stack later.
TEST(JsonReader, NestingDeeperThanTheLimitIsRejected) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read_json_value(nested(json_read::max_nesting_depth)).has_value());
  std::string on_line_two = "\n";  // (g++ 12 warns falsely about "\n" + string)
  on_line_two += nested(json_read::max_nesting_depth + 1);
  const auto deep = read_json_value(on_line_two);
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("nesting deeper than 128 levels at line 2, column 129"), std::string::npos)
      << deep.error();
  const auto objects = read_json_value(R"({"a": {"b": )" + nested(127) + "}}");
  ASSERT_FALSE(objects.has_value());
  EXPECT_NE(objects.error().find("nesting deeper"), std::string::npos) << objects.error();
}

}  // namespace
