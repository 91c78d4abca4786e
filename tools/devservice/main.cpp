// tarnwick-devservice: plays the Tarnwick web service on 127.0.0.1 so the
// overlay's live path (linking, feed, 401, update check) can be tried without
// an account. Tokens and secrets never appear in its output.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts.hpp"
#include "options.hpp"
#include "world.hpp"

namespace {

// Shared by reference between the HTTP handlers and the terminal thread. The options are set
// before the server listens and only read afterwards, so they need no lock; accounts brings its
// own mutex.
struct Service {
  DevOptions options;
  Accounts accounts;
  ServiceClock::time_point started = ServiceClock::now();
  // The party of the last feed served, so joins and leaves can be told.
  std::mutex party_mutex;
  // Guarded by party_mutex. Holds just the "party" entry of that feed, and is null until the first
  // one is served.
  nlohmann::json last_feed;
};

// One line on standard error; fmt writes it with a single call on the unbuffered stream.
template <typename... Args>
void note(fmt::format_string<Args...> format, Args&&... args) {
  fmt::print(stderr, "[devservice] {}\n", fmt::format(format, std::forward<Args>(args)...));
}

// Request paths come from the client: keep control characters off the terminal.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 200)) out += (c >= ' ' && c <= '~') ? c : '?';
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  // One pass over the input, so the ampersands it adds are not escaped again: "<a>" becomes
  // "&lt;a&gt;".
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Some of these bodies carry tokens or link secrets, which no cache should keep.
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

void reply_page(httplib::Response& res, int status, std::string_view title, std::string_view text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // The page's address carries the approval secret: never pass it on.
  res.set_header("Referrer-Policy", "no-referrer");
  // Title and text are escaped here, so callers pass plain text, even with a code taken from the
  // query; escaping it beforehand would show the entities on the page.
  res.set_content(fmt::format("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                              "<title>{0} - Tarnwick development service</title></head>\n"
                              "<body><h1>{0}</h1><p>{1}</p></body></html>\n",
                              html_escape(title), html_escape(text)),
                  "text/html; charset=utf-8");
}

// Only requests addressed to this machine by name or number are served, so a
// web page cannot reach the service through a rebound DNS name.
bool host_allowed(const httplib::Request& req) {
  // HTTP/1.0 clients may leave the header out, whereas browsers send it.
  if (!req.has_header("Host")) return true;
  // get_header_value returns a copy: keep it alive while the view looks at it.
  const std::string header = req.get_header_value("Host");
  std::string_view host = header;
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
  return host == "127.0.0.1" || host == "localhost";
}

// The token of an "Authorization: Bearer <token>" header (the scheme's case does not matter).
std::string bearer_token(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "bearer ";
  // An absent header reads as an empty string and ends here too. At least one character must
  // follow the scheme and its space, so "Bearer " alone gives no token.
  if (header.size() <= scheme.size()) return {};
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // tolower is undefined for negative values other than EOF, hence the cast. The scheme constant
    // must stay in lower case for this comparison.
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return {};
  }
  return header.substr(scheme.size());
}

// The handlers keep a reference to service and run on the server's worker threads, so service must
// outlive the listening and whatever they change in it needs a lock.
void add_routes(httplib::Server& server, Service& service) {
  server.Get("/api/overlay/me", [&service](const httplib::Request& req, httplib::Response& res) {
    const std::string token = bearer_token(req);
    // A missing, unknown or used-up token gets the same 401. use_token also counts the feed, so it
    // must be called just once per request.
    if (token.empty() || !use_token(service.accounts, token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      reply_json(res, 401, {{"ok", false}, {"error", "unauthorized"}});
      return;
    }
    const std::chrono::duration<double> since = ServiceClock::now() - service.started;
    const WorldStyle style{.world_names = service.options.world_names,
                           .party_churn = static_cast<double>(service.options.party_churn)};
    // World time is the running time multiplied by the pace: 30 seconds after the start, a pace of
    // 10 asks for the world at 300 seconds.
    nlohmann::json feed = feed_at(since.count() * service.options.pace, style);
    if (!service.options.quiet) {
      // Held over both the comparison and the update, so two simultaneous requests cannot report
      // the same join or leave twice.
      const std::lock_guard lock(service.party_mutex);
      const PartyChange change = party_change(service.last_feed, feed);
      for (const auto& name : change.joined) note("{} joined the party", name);
      for (const auto& name : change.left) note("{} left the party", name);
      service.last_feed = {{"party", feed.at("party")}};
    }
    reply_json(res, 200, feed);
  });

  server.Post("/api/overlay/link/start", [&service](const httplib::Request&, httplib::Response& res) {
    const auto issued = start_pairing(service.accounts, ServiceClock::now());
    // Happens when the limit on live codes is reached; room returns as codes expire or are
    // revoked.
    if (!issued) {
      reply_json(res, 503, {{"error", "too many pending codes"}});
      return;
    }
    if (!service.options.quiet) note("code {} issued", issued->code);
    // Both secrets leave the service in this answer alone; the note above names just the code.
    reply_json(res, 200,
               {{"code", issued->code},
                {"secret", issued->secret},
                {"approval_secret", issued->approval_secret},
                {"expires_in", issued->expires_in}});
  });

  server.Get("/api/overlay/link/status", [&service](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    if (code.empty()) {
      reply_json(res, 400, {{"error", "missing code"}});
      return;
    }
    // The link secret comes in a header rather than in the query, apart from the code.
    const PollAnswer answer = poll_pairing(service.accounts, code, req.get_header_value("X-Overlay-Link-Secret"),
                                           ServiceClock::now());
    switch (answer.outcome) {
      case PollOutcome::Pending:
        reply_json(res, 200, {{"status", "pending"}});
        break;
      case PollOutcome::Linked:
        // Repeated polls return the same token with just_linked false, so the link is noted once.
        if (answer.just_linked && !service.options.quiet) note("code {} linked, token issued", printable(code));
        reply_json(res, 200, {{"status", "linked"}, {"token", answer.token}});
        break;
      case PollOutcome::Expired:
        // Sent with status 200 and an "error" entry in place of "status", unlike the wrong secret
        // below, which is a 403.
        reply_json(res, 200, {{"error", "expired"}});
        break;
      case PollOutcome::WrongSecret:
        reply_json(res, 403, {{"error", "wrong link secret"}});
        break;
    }
  });

  server.Get("/account/overlay", [&service](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    const std::string approval = req.get_param_value("approval");
    if (code.empty() || approval.empty()) {
      reply_page(res, 400, "Incomplete link", "This address lacks the pairing code or its approval.");
      return;
    }
    // Approving a code again before it expires gives the same page. The token is not shown here:
    // the overlay collects it with its next status poll.
    switch (approve_pairing(service.accounts, code, approval, ServiceClock::now())) {
      case ApprovalOutcome::Approved:
        if (!service.options.quiet) note("code {} approved on the web page", printable(code));
        reply_page(res, 200, "Overlay approved",
                   fmt::format("Code {} is approved. The overlay links within a few seconds; "
                               "you can close this page.",
                               code));
        break;
      case ApprovalOutcome::WrongSecret:
        reply_page(res, 403, "Not approved", "This approval link does not belong to that code.");
        break;
      case ApprovalOutcome::Expired:
        reply_page(res, 410, "Code expired",
                   "This code has expired or is unknown. The overlay asks for a new one by itself.");
        break;
    }
  });

  server.Get("/api/overlay/releases/stable.json", [&service](const httplib::Request&, httplib::Response& res) {
    const std::string& version = service.options.version;
    // The version appears both by itself and in the file name: 0.3.0 gives
    // "the-tarnwick-overlay-0.3.0-linux.sh".
    reply_json(res, 200,
               {{"version", version},
                {"linux_installer_filename", fmt::format("the-tarnwick-overlay-{}-linux.sh", version)}});
  });

  server.Post("/dev/revoke", [&service](const httplib::Request&, httplib::Response& res) {
    // Pending pairings are dropped as well, so an overlay in the middle of linking has to start
    // over with a new code. The count covers tokens only.
    const std::size_t count = revoke_all(service.accounts);
    if (!service.options.quiet) note("{} token(s) revoked; the overlay will link again", count);
    reply_json(res, 200, {{"revoked", count}});
  });
}

// The operator approves every pending code by pressing Enter.
void read_terminal(Service& service) {
  std::string line;
  // What is typed does not matter, only that a line ends. End of input ends this loop while the
  // server keeps running.
  while (std::getline(std::cin, line)) {
    const auto codes = approve_all_pending(service.accounts, ServiceClock::now());
    if (codes.empty()) note("no code is waiting for approval");
    for (const auto& code : codes) note("code {} approved from the terminal", code);
  }
}

}  // namespace

// Exit status 0 means help or a normal stop, 1 that the port could not be bound or listening
// failed, and 2 bad arguments. Signals, accounts and routes are set up before the server accepts
// requests.
int main(int argc, char** argv) {
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<ShowUsage>(parsed)) {
    fmt::print("{}", usage_text());
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    fmt::print(stderr, "tarnwick-devservice: {}\n{}", *error, usage_text());
    return 2;
  }

  // Blocked before any thread starts, so only the waiter below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  // Threads inherit the mask of the thread that creates them, so this covers the server's workers
  // as well.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  Service service;
  service.options = std::get<DevOptions>(parsed);
  // Accounts holds a mutex and cannot be assigned as a whole, so only its settings are. Without
  // --token-file the path becomes empty, which means tokens stay in memory.
  service.accounts.settings = {
      .approve_after = service.options.approve_after,
      .approve_now = service.options.approve_now,
      .expires_in = std::chrono::seconds(service.options.expires_in),
      .revoke_after = service.options.revoke_after,
      .token_file = service.options.token_file.value_or(""),
  };
  if (service.options.token) add_token(service.accounts, *service.options.token);
  const std::size_t kept = load_kept_tokens(service.accounts);

  httplib::Server server;
  server.set_payload_max_length(64 * 1024);  // no request here carries a body worth more
  // Runs before routing: Unhandled lets the request go on to its route, while Handled sends the
  // 403 and no route sees it.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (host_allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
    reply_json(res, 403, {{"error", "unexpected Host header"}});
    return httplib::Server::HandlerResponse::Handled;
  });
  if (!service.options.quiet) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // The path only: the approval page's query holds a secret.
      note("{} {} {}", printable(req.method), printable(req.path), res.status);
    });
  }
  add_routes(server, service);

  int port = service.options.port;
  if (port == 0) {
    // Binding is separate from listening, so the port the system picked for 0 can be printed
    // first. Either kind of failure ends up as a value the check below rejects.
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    fmt::print(stderr, "tarnwick-devservice: cannot listen on 127.0.0.1:{}\n", service.options.port);
    return 1;
  }
  const std::string base = fmt::format("http://127.0.0.1:{}", port);
  fmt::print("listening on {}\n", base);
  // Standard output is fully buffered when it is a pipe; without the flush, a script waiting for
  // the address would not see it while the service runs.
  std::fflush(stdout);
  if (!service.options.quiet) {
    note("feed: {}/api/overlay/me", base);
    if (kept > 0) note("{} token(s) kept from an earlier run accepted", kept);
    if (service.options.approve_now) {
      note("pairing codes are approved at once");
    } else {
      note("pairing codes link after {} status poll(s){}", service.options.approve_after,
           isatty(STDIN_FILENO) ? ", or press Enter to approve them now" : "");
    }
  }

  // Stopping the server makes listen_after_bind return, and main then ends. The thread is detached
  // because sigwait would block a join if listening ended without a signal.
  std::thread([&server, stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
  }).detach();
  // Started only for a real terminal, so input from a pipe or file approves nothing. std::ref is
  // needed because std::thread copies its arguments and Service cannot be copied.
  if (isatty(STDIN_FILENO)) std::thread(read_terminal, std::ref(service)).detach();

  return server.listen_after_bind() ? 0 : 1;
}
