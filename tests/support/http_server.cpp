/*
 * Registers the caller's routes, binds a free loopback port and then listens on a second thread;
 * the constructor returns once the server runs, and the destructor stops it before joining the
 * thread.
 */
#include "support/http_server.hpp"

#include <stdexcept>

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& routes) {
  routes(server);
  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("could not bind 127.0.0.1");
  thread = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
}

LocalHttpServer::~LocalHttpServer() {
  server.stop();
  if (thread.joinable()) thread.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}
