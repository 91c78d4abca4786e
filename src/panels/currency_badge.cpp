/*
 * Draws the balance and, if there is one, the currency code, with a filled and outlined frame
 * behind them. The content is laid out first to learn its size, and draw list channels then put
 * the frame underneath.
 */
#include "panels/currency_badge.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/number_format.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

void currency_badge(const Currency& currency) {
  const TextStyle amount_style{.monospace = true, .strong = true, .size = 16.0f,
                               .colour = palette::accent};
  const TextStyle code_style{.monospace = true, .size = 9.0f, .colour = palette::currency_code_grey};
  const ImVec2 margin(pt(10.0f), pt(6.0f));

  // The frame goes behind the content, whose size is known only once drawn.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Channel 1 takes the content and channel 0 the frame; merging puts 0 first, hence behind. Split
  // and merge must stay paired.
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(origin.x + margin.x, origin.y + margin.y));
  ImGui::BeginGroup();
  {
    const float height = std::max(line_height(amount_style),
                                  currency.code ? line_height(code_style) : 0.0f);
    Row row(height);
    // A missing symbol is left out, while a missing balance reads as 0.
    label(fmt::format("{}{}", currency.symbol.value_or(""), commas(currency.balance.value_or(0.0))),
          amount_style);
    if (currency.code) label(*currency.code, code_style);
  }
  ImGui::EndGroup();
  // Valid only after EndGroup, which makes the whole group the last item.
  const ImVec2 content_max = ImGui::GetItemRectMax();
  const ImVec2 frame_max(content_max.x + margin.x, content_max.y + margin.y);
  draw->ChannelsSetCurrent(0);
  fill_rect(origin, frame_max, palette::badge_frame_fill);
  draw->AddRect(origin, frame_max, to_u32(palette::badge_frame_stroke), 0.0f, 0, pt(1.0f));
  draw->ChannelsMerge();
  // Claim the whole frame so the area fits it.
  ImGui::SetCursorScreenPos(origin);
  // At scale 1, content of 80x20 claims 100x32, margins included.
  ImGui::Dummy(ImVec2(frame_max.x - origin.x, frame_max.y - origin.y));
}
