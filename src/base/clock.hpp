#pragma once
// The one clock of the frame and its schedules: monotonic, so a changed wall
// clock never stalls or hurries a schedule.
#include <chrono>

using Clock = std::chrono::steady_clock;
