// THttpThread: the HTTP half of the runner thread. It owns the run's client (THttpGet), replaces
// it on request, breaks its transfers off when the run is stopped, and hooks the client's
// progress so that a transfer that began after a stop still ends at its next notification.
// The runner (TKolvane) derives from it and supplies the terminated flag.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "hostlib/http/http_get.h"

namespace kolvane {

class THttpThread {
  public:
    THttpThread(const THttpThread&) = delete;
    THttpThread& operator=(const THttpThread&) = delete;
    virtual ~THttpThread();

    // The current client. Present from construction until FreeHttpGet.
    THttpGet& HttpGet() const { return *httpGet_; }
    // Replaces the client by a fresh one with the request defaults (its cookies, headers,
    // proxy and last response are gone) and returns it.
    THttpGet& ReCreateHttpGet();
    // Frees the client at the end of the run; HttpGet must not be used afterwards.
    void FreeHttpGet();
    // Breaks the current client's transfer off; callable from any thread, errors ignored.
    void DisconnectHttpGet();

    // Whether the thread has been asked to end (read without a lock; only goes to true).
    virtual bool Terminated() const = 0;

    // Notifications forwarded from the client after the hooks have run.
    THttpGet::WorkEvent onBeginWork_;
    THttpGet::WorkEvent onWork_;
    THttpGet::WorkEndEvent onEndWork_;
    THttpGet::RedirectEvent onRedirectURL_;
    std::function<void()> onDisconnect_;  // nothing raises it

  protected:
    // Makes the first client.
    THttpThread();

  private:
    // The hooks attached to every client.
    void DoWorkBegin(THttpGet& sender, THttpGet::WorkMode mode, std::int64_t countMax);
    void DoWork(THttpGet& sender, THttpGet::WorkMode mode, std::int64_t count);
    void DoWorkEnd(THttpGet& sender, THttpGet::WorkMode mode);
    void DoRedirectURL(THttpGet& sender, std::u16string& destination);

    // Guards httpGet_ against DisconnectHttpGet from another thread while it is replaced.
    mutable std::mutex clientMutex_;
    std::unique_ptr<THttpGet> httpGet_;
};

}  // namespace kolvane
