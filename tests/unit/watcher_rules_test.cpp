// The watcher's pure parts: the decisions of its loop over time, Steam's
// preload and the autostart entry.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/autostart.hpp"
#include "app/steam_preload.hpp"
#include "watch/watch_rules.hpp"
#include "watch/windowless_game.hpp"

namespace {

using namespace std::chrono_literals;

}  // namespace

TEST(WatchRules, RestartPausesDoubleUpToAMinuteAndResetAfterFiveCalmMinutes) {
  const WatchTiming timing;
  RestartBackoff backoff;
  auto t = WatchClock::time_point{} + 1h;
  std::vector<long> pauses;
  for (int i = 0; i < 9; ++i) {
    pauses.push_back(std::chrono::duration_cast<std::chrono::seconds>(next_restart_delay(backoff, timing, t)).count());
    t += 10s;
  }
  EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  t += 4min;  // a failure 4 min 10 s after the last: still repeated
  EXPECT_EQ(next_restart_delay(backoff, timing, t), 60s);
  t += 5min;
  EXPECT_EQ(next_restart_delay(backoff, timing, t), 1s);
  EXPECT_EQ(next_restart_delay(backoff, timing, t + 1s), 2s);
}

TEST(WatchRules, OverlayFollowsTheGameThroughAnEvening) {
  const WatchTiming timing;
  auto t = WatchClock::time_point{} + 1h;
  Watch watch = new_watch(false, t);
  see_game(watch, {}, t);
  EXPECT_EQ(next_step(watch, timing, t).action, WatchStep::wait);
  EXPECT_FALSE(next_step(watch, timing, t).wake) << "nothing to wait for without a game";

  see_game(watch, {.shown = true}, t);
  ASSERT_EQ(next_step(watch, timing, t).action, WatchStep::start_overlay);
  started_overlay(watch);
  EXPECT_EQ(next_step(watch, timing, t).action, WatchStep::wait);

  // Minimised: still there, the overlay stays.
  see_game(watch, {.shown = false, .present = true}, t + 1s);
  EXPECT_EQ(next_step(watch, timing, t + 1min).action, WatchStep::wait);

  // Gone: the overlay ends 5 s later, not before; back within the 5 s, it stays.
  see_game(watch, {}, t + 2min);
  EXPECT_EQ(next_step(watch, timing, t + 2min + 4s).wake, t + 2min + 5s);
  see_game(watch, {.shown = true}, t + 2min + 4s);
  EXPECT_EQ(next_step(watch, timing, t + 2min + 9s).action, WatchStep::wait);
  see_game(watch, {}, t + 3min);
  ASSERT_EQ(next_step(watch, timing, t + 3min + 5s).action, WatchStep::stop_overlay);
  sent_stop(watch, t + 3min + 5s);
  // Asked to end but still running after the grace: killed once.
  EXPECT_EQ(next_step(watch, timing, t + 3min + 6s).action, WatchStep::wait);
  ASSERT_EQ(next_step(watch, timing, t + 3min + 15s).action, WatchStep::kill_overlay);
  sent_kill(watch);
  EXPECT_EQ(next_step(watch, timing, t + 3min + 16s).action, WatchStep::wait);
  EXPECT_FALSE(overlay_ended(watch, timing, OverlayEnd::failed, t + 3min + 16s))
      << "an end the watcher asked for is no crash";
  EXPECT_EQ(next_step(watch, timing, t + 3min + 16s).action, WatchStep::wait);

  // The game again: a new overlay; it crashes, comes back after 1 s.
  see_game(watch, {.shown = true}, t + 4min);
  ASSERT_EQ(next_step(watch, timing, t + 4min).action, WatchStep::start_overlay);
  started_overlay(watch);
  EXPECT_EQ(overlay_ended(watch, timing, OverlayEnd::failed, t + 5min), 1s);
  EXPECT_EQ(next_step(watch, timing, t + 5min).wake, t + 5min + 1s);
  EXPECT_EQ(next_step(watch, timing, t + 5min + 1s).action, WatchStep::start_overlay);
  started_overlay(watch);

  // The player quits the overlay: it stays away while this game runs...
  EXPECT_FALSE(overlay_ended(watch, timing, OverlayEnd::normal, t + 6min));
  EXPECT_EQ(next_step(watch, timing, t + 7min).action, WatchStep::wait);
  // ... and comes with the next one.
  see_game(watch, {}, t + 8min);
  see_game(watch, {.shown = true}, t + 9min);
  EXPECT_EQ(next_step(watch, timing, t + 9min).action, WatchStep::start_overlay);
  started_overlay(watch);

  // Another overlay ran: not the player's choice. Nothing starts until it
  // has ended, then ours does, with no pause.
  EXPECT_EQ(classify_end(false, another_overlay_status), OverlayEnd::another_runs);
  EXPECT_FALSE(overlay_ended(watch, timing, OverlayEnd::another_runs, t + 9min + 1s));
  EXPECT_EQ(next_step(watch, timing, t + 9min + 30s).action, WatchStep::wait);
  other_overlay_ended(watch);
  EXPECT_EQ(next_step(watch, timing, t + 9min + 30s).action, WatchStep::start_overlay);
  started_overlay(watch);

  // SIGTERM: the overlay is asked to end, then the watcher ends with 0.
  watch.stop_requested = true;
  ASSERT_EQ(next_step(watch, timing, t + 10min).action, WatchStep::stop_overlay);
  sent_stop(watch, t + 10min);
  overlay_ended(watch, timing, OverlayEnd::normal, t + 10min + 1s);
  const WatchStep last = next_step(watch, timing, t + 10min + 1s);
  EXPECT_EQ(last.action, WatchStep::exit);
  EXPECT_EQ(last.status, 0);
}

TEST(WatchRules, CrashWithoutTheGameIsNotRestartedAndStatusTwoIsNoCrash) {
  const WatchTiming timing;
  const auto t = WatchClock::time_point{} + 1h;
  Watch watch = new_watch(false, t);
  see_game(watch, {.shown = true}, t);
  started_overlay(watch);
  see_game(watch, {}, t + 1s);
  EXPECT_FALSE(overlay_ended(watch, timing, OverlayEnd::failed, t + 2s));
  EXPECT_FALSE(next_step(watch, timing, t + 2s).wake);
  EXPECT_EQ(classify_end(false, 0), OverlayEnd::normal);
  EXPECT_EQ(classify_end(false, 2), OverlayEnd::config_error);
  EXPECT_EQ(classify_end(false, 1), OverlayEnd::failed);
  EXPECT_EQ(classify_end(true, 9), OverlayEnd::failed);
}

TEST(WatchRules, WithGameEndsWithTheGameOrAfterFiveMinutesWithoutOne) {
  const WatchTiming timing;
  const auto t = WatchClock::time_point{} + 1h;
  Watch idle = new_watch(true, t);
  see_game(idle, {}, t);
  EXPECT_EQ(next_step(idle, timing, t + 4min).wake, t + 5min);
  EXPECT_EQ(next_step(idle, timing, t + 5min).action, WatchStep::exit);

  Watch session = new_watch(true, t);
  see_game(session, {.shown = true}, t + 1min);
  ASSERT_EQ(next_step(session, timing, t + 1min).action, WatchStep::start_overlay);
  started_overlay(session);
  EXPECT_EQ(next_step(session, timing, t + 30min).action, WatchStep::wait) << "no give-up once the game came";
  see_game(session, {}, t + 40min);
  ASSERT_EQ(next_step(session, timing, t + 40min + 5s).action, WatchStep::stop_overlay);
  sent_stop(session, t + 40min + 5s);
  overlay_ended(session, timing, OverlayEnd::normal, t + 40min + 6s);
  EXPECT_EQ(next_step(session, timing, t + 40min + 6s).action, WatchStep::exit);

  // The player quits the overlay: --with-game has nothing left to do.
  Watch quit = new_watch(true, t);
  see_game(quit, {.shown = true}, t);
  started_overlay(quit);
  overlay_ended(quit, timing, OverlayEnd::normal, t + 1min);
  EXPECT_EQ(next_step(quit, timing, t + 1min).action, WatchStep::exit);
}

TEST(SteamPreload, RemovesOnlyTheOverlayRenderer) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"/usr/lib/libkeep.so", std::nullopt},
      {"/home/p/.steam/ubuntu12_32/gameoverlayrenderer.so:/home/p/.steam/ubuntu12_64/gameoverlayrenderer.so",
       ""},
      {"/a/libone.so /s/ubuntu12_64/gameoverlayrenderer.so:/b/libtwo.so", "/a/libone.so:/b/libtwo.so"},
      {"gameoverlayrenderer.so", ""},
      {"::/x/gameoverlayrenderer.so  /a/libone.so", "/a/libone.so"},
      // Only that file name: a library that merely contains it stays.
      {"/x/gameoverlayrenderer.so.1:/x/mygameoverlayrenderer.so", std::nullopt},
  };
  for (const auto& [preload, expected] : cases) {
    EXPECT_EQ(preload_without_steam_overlay(preload), expected) << preload;
  }
}

TEST(Autostart, ExecLineQuotesWhatTheDesktopEntryRulesReserve) {
  EXPECT_EQ(desktop_exec_argument("/usr/bin/the-tarnwick-overlay"), "/usr/bin/the-tarnwick-overlay");
  EXPECT_EQ(desktop_exec_argument("/home/p/My Games/overlay"), "\"/home/p/My Games/overlay\"");
  EXPECT_EQ(desktop_exec_argument("/opt/100%/o"), "/opt/100%%/o");
  EXPECT_EQ(desktop_exec_argument("/o/a\"b$c`d\\e"), "\"/o/a\\\"b\\$c\\`d\\\\e\"");
  // In the file, the value's own escaping doubles each backslash once more.
  const std::string text = autostart_entry_text("/o/a\\b c");
  EXPECT_NE(text.find("\nExec=\"/o/a\\\\\\\\b c\" --watch\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=/o/a\\\\b c\n"), std::string::npos) << text;
}

// After each lookup: while a change is recent, a game not found is looked for
// again every second (a new window may still be naming itself); after that
// only a change on the root window brings a lookup, unless no window manager
// lists its clients, where the watcher also polls.
TEST(WatchRules, LooksAgainWhileANewWindowSettlesAndPollsOnlyWithoutAClientList) {
  const LookupPace pace;
  const auto t = WatchClock::time_point{} + 1h;
  const auto never = WatchClock::time_point::max();
  const Lookups first = first_lookup(pace, t);
  EXPECT_EQ(first.look_at, t) << "the start looks at once";
  EXPECT_EQ(first.settle_until, t + 2500ms);

  struct Case {
    const char* name;
    bool shown;
    bool listed;
    std::chrono::milliseconds at;  // after t, with the settle span from t
    WatchClock::time_point next;
  };
  for (const Case& c : {Case{"not found, settling", false, true, 1s, t + 2s},
                        Case{"not found, settling, no client list", false, false, 2s, t + 3s},
                        Case{"not found, settled", false, true, 2500ms, never},
                        Case{"not found, settled, no client list", false, false, 3s, t + 5s},
                        Case{"found while settling", true, true, 1s, never},
                        Case{"found, no client list", true, false, 1s, t + 3s}}) {
    SCOPED_TRACE(c.name);
    Lookups lookups = first;
    looked(lookups, pace, c.shown, c.listed, t + c.at);
    EXPECT_EQ(lookups.look_at, c.next);
    EXPECT_EQ(lookups.settle_until, first.settle_until) << "only a change settles";
  }

  // A change: one lookup after the burst, and the settle rechecks again.
  Lookups lookups = first;
  looked(lookups, pace, false, true, t + 10s);
  ASSERT_EQ(lookups.look_at, never);
  root_changed(lookups, pace, t + 10s);
  EXPECT_EQ(lookups.look_at, t + 10s + 50ms);
  EXPECT_EQ(lookups.settle_until, t + 12500ms);
  root_changed(lookups, pace, t + 10s + 30ms);
  EXPECT_EQ(lookups.look_at, t + 10s + 50ms) << "the burst does not push the lookup back";
  looked(lookups, pace, false, true, t + 10s + 50ms);
  EXPECT_EQ(lookups.look_at, t + 11s + 50ms);
}

namespace {

// [from, to) in seconds after the watcher's start.
struct Spell {
  int from, to;
};
bool during(const std::vector<Spell>& spells, int t) {
  return std::ranges::any_of(spells, [t](const Spell& s) { return s.from <= t && t < s.to; });
}

struct WindowlessRun {
  std::vector<int> told_at;  // seconds after the start
  int looks = 0;             // looks at the processes
};

// The watcher's loop over ten minutes on a clock of its own: the game's
// process and window come and go as the spells say, and the loop wakes when
// the rule asks or when one of them changes (a window change arrives as an
// X11 event, a process change only shows at the next look).
WindowlessRun run_windowless(bool wayland, const std::vector<Spell>& process, const std::vector<Spell>& window) {
  const WindowlessTiming timing;
  const auto start = WatchClock::time_point{} + 1h;
  const auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
  const int end = 600;
  std::vector<int> changes;
  for (const auto* spells : {&process, &window}) {
    for (const Spell& s : *spells) changes.insert(changes.end(), {s.from, s.to});
  }
  WindowlessGame game = new_windowless_game(wayland, at(0));
  WindowlessRun run;
  auto now = at(0);
  for (int steps = 0; steps < 10'000; ++steps) {
    const int t = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count());
    const bool shown = during(window, t);
    window_seen(game, shown);
    const WindowlessStep step = windowless_step(game, timing, shown, now);
    if (step.look) {
      ++run.looks;
      process_looked(game, timing, during(process, t), now);
      continue;
    }
    if (step.tell) {
      run.told_at.push_back(t);
      told_player(game);
      continue;
    }
    auto next = step.wake.value_or(at(end));
    for (const int change : changes) {
      if (at(change) > now) next = std::min(next, at(change));
    }
    if (next <= now) {
      ADD_FAILURE() << "the rule asks for nothing but wakes at once, at " << t << " s";
      break;
    }
    if (next >= at(end)) break;
    now = next;
  }
  return run;
}

}  // namespace

// The game under Proton's Wayland driver has no X11 window: its process runs
// and the watcher waits. Where a Wayland session is up, the player is told
// once for that run of the game, a minute after its process was first seen
// without a window. The processes are looked at every 5 s while no game
// window exists, and not at all elsewhere.
TEST(WindowlessGame, ToldOnceARunAMinuteAfterTheProcessWithoutAWindow) {
  struct Case {
    const char* name;
    bool wayland;
    std::vector<Spell> process, window;
    std::vector<int> told_at;
    int looks = -1;  // -1: not counted
  };
  const Case cases[] = {
      {"an X11 session: no Wayland game there", false, {{10, 600}}, {}, {}, 0},
      {"no window for a minute: told once", true, {{10, 600}}, {}, {70}},
      {"told at the minute, not at a later look", true, {{12, 600}}, {}, {75}},
      {"its window within the minute: nothing to tell, and no looks while it is there", true,
       {{10, 600}}, {{40, 600}}, {}, 8},
      {"a window, then none while the process runs on: that run had its window", true, {{10, 600}},
       {{40, 300}}, {}},
      {"the game quits within the minute", true, {{10, 50}}, {}, {}},
      {"two runs without a window: told in each", true, {{10, 100}, {200, 400}}, {}, {70, 260}},
      {"a run with its window, then one without", true, {{10, 100}, {200, 400}}, {{20, 95}}, {260}},
      {"a restart between two looks is one run", true, {{10, 101}, {103, 400}}, {}, {70}},
      {"no game at all", true, {}, {}, {}, 120},
  };
  for (const Case& c : cases) {
    const WindowlessRun run = run_windowless(c.wayland, c.process, c.window);
    EXPECT_EQ(run.told_at, c.told_at) << c.name;
    if (c.looks >= 0) {
      EXPECT_EQ(run.looks, c.looks) << c.name;
    }
  }
}

TEST(WindowlessGame, AShorterNoticeLooksAtTheProcessesMoreOften) {
  const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cases[] = {
      {60s, 5s}, {10min, 5s}, {1s, 250ms}, {200ms, 100ms}, {1ms, 100ms}};
  for (const auto& [notice, poll] : cases) {
    const WindowlessTiming timing = windowless_timing(notice);
    EXPECT_EQ(timing.notice_after, notice);
    EXPECT_EQ(timing.process_poll, poll) << notice.count() << " ms";
  }
  EXPECT_EQ(windowless_timing(60s).process_poll, WindowlessTiming{}.process_poll);
}
