#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "server/Api.h"
#include "server/Metrics.h"
#include "server/Net.h"

namespace tessaly::server {

// Hands a request body to the Api for a connection that lives on `executor`, and gives the reply
// to `deliver` on that executor. Most requests are answered inside Handle, on this thread: then
// `deliver` runs right after Handle returns, without a trip through the reactor. A request that
// writes to the account store is answered from the store's writer thread once the write is on
// disk: its reply is posted to the executor.
// The request is counted in `metrics` under `link`, with the time until its reply was ready.
template <class Executor, class Deliver>
void HandleOn(const Executor& executor, Api& api, std::string_view body, Api::PeerName peer, Metrics& metrics,
              Metrics::Link link, Deliver deliver) {
    struct Pending {
        std::thread::id thread = std::this_thread::get_id();
        std::atomic<bool> handling{true};
        std::optional<Reply> early;   // written only on `thread`, while `handling`
    };
    auto pending = std::make_shared<Pending>();
    auto start = std::chrono::steady_clock::now();
    api.Handle(body, std::move(peer), [pending, executor, deliver, start, &metrics, link](Reply reply) {
        metrics.Request(link, reply.code, reply.response,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (pending->handling && std::this_thread::get_id() == pending->thread) {
            pending->early = std::move(reply);
            return;
        }
        asio::post(executor, [deliver, reply = std::move(reply)]() mutable { deliver(std::move(reply)); });
    });
    pending->handling = false;
    if (pending->early) deliver(std::move(*pending->early));
}

} // namespace tessaly::server
