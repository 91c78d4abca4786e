// The build's check of the layers' includes (no relative path out of a
// layer's folder, no layer it does not link), run as the build runs it, on
// source trees of the test's own.
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Checked {
  RunResult result;
  bool stamped = false;
};

// Checks src/FOLDER of the tree as the layer that links LAYERS ("a,b") and,
// when said, links the toolkit or not.
Checked check_folder(const TempDir& tree, const std::string& folder, const std::string& layers,
                     std::optional<bool> toolkit = std::nullopt) {
  const auto stamp = tree.path / (folder + ".includes-checked");
  std::vector<std::string> args{"-D", "SRC=" + (tree.path / "src").string(), "-D", "FOLDER=" + folder,
                                "-D", "LAYERS=" + layers, "-D", "STAMP=" + stamp.string()};
  if (toolkit) args.insert(args.end(), {"-D", *toolkit ? "TOOLKIT=ON" : "TOOLKIT=OFF"});
  args.insert(args.end(), {"-P", std::string(OVERLAY_SOURCE_DIR) + "/cmake/check_layer_includes.cmake"});
  Checked checked;
  checked.result = run_binary({.args = std::move(args), .program = CMAKE_PROGRAM});
  checked.stamped = std::filesystem::exists(stamp);
  return checked;
}

void write_source(const TempDir& tree, const std::string& name, const std::string& text) {
  const auto path = tree.path / "src" / name;
  std::filesystem::create_directories(path.parent_path());
  write_file(path, text);
}

// The "file:line:" of each error line the check printed.
std::set<std::string> reported_places(const std::string& err) {
  std::set<std::string> places;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(": error: ");
    if (at != std::string::npos) places.insert(line.substr(0, at));
  }
  return places;
}

}  // namespace

// Each way out of the folder is refused at its own line, named as the build
// shows it, with the rooted name to use instead where the layer links the
// header's; includes that stay in the folder or use a rooted name pass, and so
// does a comment that only mentions one.
TEST(LayerIncludes, RefusesEveryRelativePathOutOfTheFolder) {
  TempDir tree;
  for (const char* folder : {"app", "panels", "ui", "service"}) {
    std::filesystem::create_directories(tree.path / "src" / folder);
  }
  write_source(tree, "base/utf8.cpp",
               "#include \"base/utf8.hpp\"\n"
               "#include <vector>\n"
               "#include \"../app/window_signals.hpp\"\n");
  write_source(tree, "map/map_view.cpp",
               "// #include \"../panels/old.hpp\" was here\n"
               "#include \"map/map_view.hpp\"\n"
               "#include \"map_view_math..inl.hpp\"\n"
               "int grid[3]; const char* open = \"[\"; \\\n"
               "  // a continued line\n"
               "\n"
               "#include \"../panels/my_dino_panel.hpp\"\n"
               "  #  include \"map/../app/app.hpp\"\n"
               "#include <../ui/theme.hpp>\n"
               "#include \"/usr/include/stdio.h\"\n"
               "#include \"../../tests/support/temp_dir.hpp\"\n"
               "#include_next \"./../service/feed.hpp\"\n");
  write_source(tree, "map/map_view.hpp", "#pragma once\n#include \"base/geometry.hpp\"\n");
  write_source(tree, "map/layers/map_layers.hpp", "#pragma once\n#include \"../../app/app.hpp\"\n");

  const Checked base = check_folder(tree, "base", "");
  EXPECT_NE(base.result.status, 0) << base.result.err;
  EXPECT_FALSE(base.stamped);
  EXPECT_EQ(reported_places(base.result.err), std::set<std::string>{"src/base/utf8.cpp:3"}) << base.result.err;
  EXPECT_NE(base.result.err.find("src/base/utf8.cpp:3: error: #include \"../app/window_signals.hpp\" leaves "
                                 "src/base/ by a relative path; it leads into src/app/, a layer src/base/ does "
                                 "not link: move what both need down to a layer both stand on"),
            std::string::npos)
      << base.result.err;

  const Checked map = check_folder(tree, "map", "ui,service,base");
  EXPECT_NE(map.result.status, 0) << map.result.err;
  EXPECT_FALSE(map.stamped);
  const std::set<std::string> expected{"src/map/map_view.cpp:7",  "src/map/map_view.cpp:8",
                                       "src/map/map_view.cpp:9",  "src/map/map_view.cpp:10",
                                       "src/map/map_view.cpp:11", "src/map/map_view.cpp:12",
                                       "src/map/layers/map_layers.hpp:2"};
  EXPECT_EQ(reported_places(map.result.err), expected) << map.result.err;
  for (const char* advice : {":7: error: #include \"../panels/my_dino_panel.hpp\" leaves src/map/ by a relative "
                             "path; it leads into src/panels/, a layer src/map/ does not link",
                             ":8: error: #include \"map/../app/app.hpp\" leaves src/map/ by a relative path; it "
                             "leads into src/app/",
                             ":9: error: #include \"../ui/theme.hpp\" leaves src/map/ by a relative path; use the "
                             "rooted form \"ui/theme.hpp\"",
                             ":12: error: #include \"./../service/feed.hpp\" leaves src/map/ by a relative path; use "
                             "the rooted form \"service/feed.hpp\"",
                             "map_layers.hpp:2: error: #include \"../../app/app.hpp\" leaves src/map/ by a relative "
                             "path; it leads into src/app/"}) {
    EXPECT_NE(map.result.err.find(advice), std::string::npos) << advice << "\n" << map.result.err;
  }
  EXPECT_NE(map.result.err.find("src/map/map_view.cpp:11: error: #include \"../../tests/support/temp_dir.hpp\" "
                                "leaves src/map/ by a relative path; it leads out of src/"),
            std::string::npos)
      << map.result.err;
}

// A folder whose includes all stay inside, and src/ itself (the files beside
// the layers), pass and leave the stamp the build waits for.
TEST(LayerIncludes, PassesAFolderThatStaysInside) {
  TempDir tree;
  write_source(tree, "ui/theme.cpp",
               "#include \"ui/theme.hpp\"\n#include \"theme.hpp\"\n#include \"base/utf8.hpp\"\n"
               "#include <imgui.h>\n#include <map>\n#include <xcb/xcb.h>\n");
  write_source(tree, "ui/theme.hpp", "#pragma once\n#include \"./palette.hpp\"\n");
  write_source(tree, "base/utf8.hpp", "#pragma once\n");
  write_source(tree, "main.cpp", "#include \"app/startup.hpp\"\n#include \"base/utf8.hpp\"\n");
  write_source(tree, "app/startup.cpp", "#include \"../ui/theme.hpp\"\n");  // not src/'s own file

  for (const auto& [folder, layers] : {std::pair{"ui", "base"}, std::pair{".", "app,ui,base"}}) {
    SCOPED_TRACE(folder);
    const Checked checked = check_folder(tree, folder, layers);
    EXPECT_EQ(checked.result.status, 0) << checked.result.err;
    EXPECT_TRUE(checked.stamped);
    EXPECT_TRUE(reported_places(checked.result.err).empty()) << checked.result.err;
  }
}

// A rooted include of a layer the folder does not link is refused too, in a
// header that no file of its own layer includes as much as anywhere else;
// the layers it links, and system headers, pass.
TEST(LayerIncludes, RefusesALayerTheFolderDoesNotLink) {
  TempDir tree;
  for (const char* folder : {"app", "panels", "ui", "service", "base"}) {
    std::filesystem::create_directories(tree.path / "src" / folder);
  }
  write_source(tree, "base/unused.hpp", "#pragma once\n#include <vector>\n#include \"app/window_signals.hpp\"\n");
  write_source(tree, "map/map_panel.cpp",
               "#include \"map/map_panel.hpp\"\n"
               "#include \"ui/theme.hpp\"\n"
               "#include \"service/feed.hpp\"\n"
               "#include <map>\n"
               "#include <xcb/xcb.h>\n"
               "#include <panels/chrome.hpp>\n"
               "#include \"panels/my_dino_panel.hpp\"\n");

  const Checked base = check_folder(tree, "base", "");
  EXPECT_NE(base.result.status, 0) << base.result.err;
  EXPECT_FALSE(base.stamped);
  EXPECT_EQ(reported_places(base.result.err), std::set<std::string>{"src/base/unused.hpp:3"}) << base.result.err;
  EXPECT_NE(base.result.err.find("src/base/unused.hpp:3: error: #include \"app/window_signals.hpp\" reaches "
                                 "into src/app/, a layer src/base/ does not link"),
            std::string::npos)
      << base.result.err;

  const Checked map = check_folder(tree, "map", "ui,service,base");
  EXPECT_NE(map.result.status, 0) << map.result.err;
  EXPECT_EQ(reported_places(map.result.err),
            (std::set<std::string>{"src/map/map_panel.cpp:6", "src/map/map_panel.cpp:7"}))
      << map.result.err;

  // The same files pass as a layer that links what they include.
  const Checked app_view = check_folder(tree, "map", "panels,ui,service,base");
  EXPECT_EQ(app_view.result.status, 0) << app_view.result.err;
  EXPECT_TRUE(app_view.stamped);
}

// A layer that does not link the toolkit (the overlay window's X side, the
// watcher) may not include its headers, which the include path finds all the
// same; a layer that links it may, and other system headers pass either way.
TEST(LayerIncludes, RefusesTheToolkitWhereTheLayerDoesNotLinkIt) {
  TempDir tree;
  std::filesystem::create_directories(tree.path / "src" / "base");
  write_source(tree, "overlay_x11/overlay_window.cpp",
               "#include \"overlay_x11/overlay_window.hpp\"\n"
               "#include <imgui.h>\n"
               "#include <xcb/xcb.h>\n"
               "#include \"GLFW/glfw3.h\"\n"
               "#include <SDL2/SDL.h>\n"
               "#include <backends/imgui_impl_opengl3.h>\n"
               "#include <X11/Xlib.h>\n"
               "#include <imgui_internal.h>\n");

  const Checked refused = check_folder(tree, "overlay_x11", "base", false);
  EXPECT_NE(refused.result.status, 0) << refused.result.err;
  EXPECT_FALSE(refused.stamped);
  EXPECT_EQ(reported_places(refused.result.err),
            (std::set<std::string>{"src/overlay_x11/overlay_window.cpp:2", "src/overlay_x11/overlay_window.cpp:4",
                                   "src/overlay_x11/overlay_window.cpp:5", "src/overlay_x11/overlay_window.cpp:6",
                                   "src/overlay_x11/overlay_window.cpp:8"}))
      << refused.result.err;
  EXPECT_NE(refused.result.err.find("src/overlay_x11/overlay_window.cpp:2: error: #include \"imgui.h\" is a header "
                                    "of the toolkit (ImGui, GLFW, SDL), which src/overlay_x11/ does not link"),
            std::string::npos)
      << refused.result.err;

  const Checked linked = check_folder(tree, "overlay_x11", "base", true);
  EXPECT_EQ(linked.result.status, 0) << linked.result.err;
  EXPECT_TRUE(linked.stamped);
}
