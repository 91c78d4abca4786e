#pragma once
// A real HTTP server on 127.0.0.1 with a free port, serving on its own thread.
#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

struct LocalHttpServer {
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::string url(const std::string& path) const;

  httplib::Server server;
  int port = 0;
  std::thread thread;
};
