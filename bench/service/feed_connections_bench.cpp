// Runs the real poller loop for 50 feed polls against a local HTTP server and
// counts the TCP connections the server saw (distinct client ports). The poller
// reuses one connection, so the goal is 1.
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "service/poller.hpp"

namespace {

constexpr int polls = 50;

void BM_FeedPollConnections(benchmark::State& state) {
  std::size_t connections = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::set<int> client_ports;
    std::atomic<int> requests{0};
    std::stop_source stop;

    httplib::Server server;
    server.set_keep_alive_max_count(10 * polls);  // the server must not be the one closing
    server.set_tcp_nodelay(true);                 // else Nagle holds each body back ~40 ms
    server.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        client_ports.insert(req.remote_port);
      }
      if (++requests == polls) stop.request_stop();  // the poller ends at its next pause
      res.set_content(R"({"ok": true, "me": {"name": "bench", "x": 1.5}})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("could not bind 127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    const SharedHandle cell = make_shared_state();
    PollerTiming timing;
    timing.poll_pause = std::chrono::milliseconds(1);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/overlay/me";
    std::thread poller([&] { run_poller(*cell, {.feed_url = url, .token = "bench-token"}, timing, stop.get_token()); });
    poller.join();  // its HTTP handle, and so its connection, ends with it
    server.stop();
    listener.join();

    if (requests != polls) throw std::runtime_error("unexpected number of feed polls");
    connections = client_ports.size();
  }
  state.counters["feed_polls"] = polls;
  state.counters["tcp_connections"] = static_cast<double>(connections);
  state.counters["goal_tcp_connections"] = 1;
}

BENCHMARK(BM_FeedPollConnections)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
