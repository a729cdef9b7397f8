// A cpp-httplib server on 127.0.0.1 for the HTTP tests: a free port, started by the
// constructor and stopped by the destructor, recording every request it receives.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kolvane::testing {

// One request as the server received it.
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string version;
    std::string body;
    httplib::Headers headers;
    httplib::MultipartFormDataMap files;
    int remotePort = 0;

    // The value of [name] (the first one), "" when absent; [count] how many were sent.
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
    std::size_t HeaderCount(const std::string& name) const { return headers.count(name); }
};

class LocalHttpServer {
  public:
    // A plain server, or a TLS one with the PEM files [certificate] and [key].
    LocalHttpServer() : server_(std::make_unique<httplib::Server>()) { Prepare(); }
    LocalHttpServer(const std::string& certificate, const std::string& key)
        : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())) {
        Prepare();
    }
    ~LocalHttpServer() { Stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& Server() { return *server_; }

    // Binds to a free port and serves on a thread of its own (handlers are set before).
    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    void Stop() {
        release_ = true;
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" + [path] (https for a TLS server).
    std::string Url(const std::string& path, bool tls = false) const {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::u16string Url16(const std::string& path, bool tls = false) const {
        const std::string url = Url(path, tls);
        return std::u16string(url.begin(), url.end());
    }

    std::vector<ReceivedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    ReceivedRequest Last() const {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? ReceivedRequest{} : requests_.back();
    }

    // Serves [method] requests for [pattern] with [handler], recording each request first.
    void Handle(const std::string& method, const std::string& pattern,
                std::function<void(const httplib::Request&, httplib::Response&)> handler) {
        auto recorded = [this, handler](const httplib::Request& request,
                                        httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(ReceivedRequest{request.method, request.path, request.version,
                                                    request.body, request.headers, request.files,
                                                    request.remote_port});
            }
            handler(request, response);
        };
        if (method == "GET") server_->Get(pattern, recorded);
        if (method == "POST") server_->Post(pattern, recorded);
        if (method == "PUT") server_->Put(pattern, recorded);
    }

    // Serves GET [path] as a server that stalls: the headers and [firstBytes] go out, then
    // nothing until the server stops.
    void HandleStall(const std::string& path, const std::string& firstBytes) {
        Handle("GET", path,
               [this, firstBytes](const httplib::Request&, httplib::Response& response) {
                   response.set_chunked_content_provider(
                       "application/x-test",
                       [this, firstBytes](std::size_t offset, httplib::DataSink& sink) {
                           if (offset == 0 && !firstBytes.empty()) {
                               sink.write(firstBytes.data(), firstBytes.size());
                           }
                           while (!release_)
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                           sink.done();
                           return true;
                       });
               });
    }

    // Serves GET [path] as a slow server: a body of [chunks] times [chunkBytes] bytes ('x'),
    // of announced length, one chunk every [pause].
    void HandleSlowBody(const std::string& path, std::size_t chunks, std::size_t chunkBytes,
                        std::chrono::milliseconds pause) {
        Handle("GET", path, [=, this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                chunks * chunkBytes, "application/octet-stream",
                [=, this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    if (release_) return false;
                    const std::string chunk(std::min(length, chunkBytes), 'x');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
    }

  private:
    void Prepare() {}

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::atomic<bool> release_{false};  // lets stalled handlers end
};

}  // namespace kolvane::testing
