// Where gamescope draws the game on its output: scaled to fit, centred.
#include <gtest/gtest.h>

#include "platform_linux/game_picture.hpp"

TEST(GamePicture, ScaledToFitAndCentred) {
  struct Case {
    std::int32_t output_width, output_height, game_width, game_height;
    PixelRect picture;
  };
  for (const Case& c : {
           Case{1280, 800, 1280, 800, {0, 0, 1280, 800}},     // the Deck's own size
           Case{1280, 800, 1280, 720, {0, 40, 1280, 720}},    // 16:9 on 16:10: bars above and below
           Case{1280, 800, 1920, 1080, {0, 40, 1280, 720}},   // larger: scaled down
           Case{1280, 800, 640, 400, {0, 0, 1280, 800}},      // smaller: scaled up
           Case{1920, 1080, 1280, 800, {96, 0, 1728, 1080}},  // 16:10 on 16:9: bars left and right
           Case{1280, 800, 800, 800, {240, 0, 800, 800}},     // square
           Case{1280, 800, 0, 0, {0, 0, 1280, 800}},          // no game window: the whole output
       }) {
    EXPECT_EQ(game_picture(c.output_width, c.output_height, c.game_width, c.game_height), c.picture)
        << c.game_width << "x" << c.game_height << " on " << c.output_width << "x" << c.output_height;
  }
}
